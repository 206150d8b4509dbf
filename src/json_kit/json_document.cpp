/*
 * Parses JSON text into a flat document and writes such a document out again as compact JSON. The
 * reader walks the bytes once and adds a node per value; children wait in one shared list until
 * their container closes, then move as a block to the document's child list, objects sorted by key
 * and without duplicates. Strings and numbers are kept as spans of the source, and only strings
 * with escapes are decoded into a separate text buffer. Errors are recorded once, with their place
 * in the whole source. Reading and writing both keep their own stack, so deep nesting cannot
 * exhaust the call stack.
 */
#include "json_kit/json_document.h"

#include "base/large_pages.h"
#include "base/text_decoding.h"
#include "json_kit/chunked_writer.h"
#include "json_kit/text_escaping.h"
#include "json_kit/word_scan.h"

#include <QList>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <optional>

namespace velto {

using namespace std::string_view_literals;
namespace {

// Only the four characters that JSON allows between tokens; a form feed or a no-break space there
// is an error.
bool isJsonWhitespace(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Marks the bytes of a word that a string does not hold as they are: non-ASCII bytes, which must be valid
// UTF-8, and quotes, backslashes and control characters.
std::uint64_t stringSpecialBytes(std::uint64_t word) {
    using namespace word_scan;
    // One pass over eight bytes replaces eight comparisons; a result of 0 lets readString skip the
    // whole word.
    return nonAscii(word) | below(word, 0x20) | equal(word, '"') | equal(word, '\\');
}

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Expects a code point that is no surrogate; readEscape has joined or refused those. U+00E9
// becomes C3 A9: 0xC0 | 3, then 0x80 | 0x29. U+20AC takes three bytes, E2 82 AC.
void appendUtf8(std::string& out, char32_t codePoint) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

// The value of exactly four hex digits in either case, or nothing when fewer bytes are left or one
// is no hex digit. "00e9" gives 0xE9.
std::optional<char32_t> hexQuad(QByteArrayView bytes, qsizetype at) {
    if (at + 4 > bytes.size())
        return std::nullopt;
    char32_t value = 0;
    for (qsizetype i = at; i < at + 4; ++i) {
        const char c = bytes[i];
        value <<= 4;
        if (isDigit(c))
            value |= static_cast<char32_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            value |= static_cast<char32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            value |= static_cast<char32_t>(c - 'A' + 10);
        else
            return std::nullopt;
    }
    return value;
}

// Line and column (both from 1) of a byte offset: lines end at line feeds, as the error view splits them,
// and the column counts user-perceived characters, so a letter with a combining accent is one column.
std::pair<qsizetype, qsizetype> lineAndColumnAt(QByteArrayView bytes, qsizetype offset) {
    // In "ab\ncd", offset 4 is the "d": one line feed comes before it, so the line is 2 and its
    // start 3; the text before the offset is "c", one character, so the column is 2.
    qsizetype line = 1;
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i < offset; ++i) {
        if (bytes[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    // Only the part of the line before the offset is decoded, as the column is the number of
    // characters in it plus one.
    const QString text = QString::fromUtf8(bytes.sliced(lineStart, offset - lineStart));
    qsizetype characters = 0;
    QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, text);
    while (boundaries.toNextBoundary() > 0)
        ++characters;
    return {line, characters + 1};
}

// How a character the reader did not expect is named in its message.
QString describeCharacter(QByteArrayView bytes, qsizetype at) {
    const auto byte = static_cast<unsigned char>(bytes[at]);
    // The space is left out, since quotes around it would show little: it is named U+0020, and a
    // line feed U+000A.
    if (byte > 0x20 && byte < 0x7F)
        return QStringLiteral("'%1'").arg(QLatin1Char(static_cast<char>(byte)));
    const qsizetype length = utf8SequenceLength(bytes, at);
    // An invalid sequence decodes to U+FFFD.
    const QString text = QString::fromUtf8(bytes.sliced(at, qMax<qsizetype>(length, 1)));
    return QStringLiteral("U+%1").arg(text.toUcs4().value(0), 4, 16, QLatin1Char('0')).toUpper();
}

} // namespace

// Scalars have no children: the content of a string or number is a span of text, not of children_.
// The result is a view into children_, so adding to the document may invalidate it.
std::span<const JsonDocument::NodeIndex> JsonDocument::children(NodeIndex node) const {
    const Node& n = nodes_[node];
    if (n.kind != Kind::Object && n.kind != Kind::Array)
        return {};
    return std::span(children_).subspan(n.content.offset, n.content.length);
}

JsonDocument::JsonDocument(QByteArray source)
    : source_(std::move(source)) {
    // Room for every value the source can hold at once, instead of growing step by step: every value but the
    // first takes at least two bytes ("0," or "[]"). Room never used costs address space, not memory.
    const auto values = static_cast<std::size_t>(source_.size()) / 2 + 1;
    // "[1,2,3]" has 7 bytes, which gives room for 4 nodes: the array and its three numbers.
    nodes_.reserve(values);
    children_.reserve(values);
    // Comes after the reservations, because they decide where the lists lie in memory.
    adviseLargePages(nodes_.data(), nodes_.capacity() * sizeof(Node));
    adviseLargePages(children_.data(), children_.capacity() * sizeof(NodeIndex));
}

// Puts values that are already in the document under a new array without a key. Its node comes
// after those of its elements, whereas the reader adds a container's node before its children.
JsonDocument::NodeIndex JsonDocument::addArray(const std::vector<NodeIndex>& elements) {
    const Span content = Span::between(children_.size(), children_.size() + elements.size());
    children_.insert(children_.end(), elements.begin(), elements.end());
    nodes_.push_back({Kind::Array, {}, content});
    return static_cast<NodeIndex>(nodes_.size() - 1);
}

// Reads one value into a document with an explicit stack of open containers instead of recursion.
class JsonReader final {
public:
    // Reads the bytes from `begin` up to `end` of the document's source, which must lie within it.
    // Positions in the reader count from `begin`; base_ is added wherever a span or an error
    // refers to the source.
    JsonReader(JsonDocument& document, qsizetype begin, qsizetype end)
        : bytes_(QByteArrayView(document.source_).sliced(begin, end - begin))
        , base_(static_cast<std::size_t>(begin))
        , document_(document) {
        // As the document's own lists: room for every value the bytes can hold, so that a long array's
        // elements are never copied to a larger list while they are read.
        pendingChildren_.reserve(static_cast<std::size_t>(bytes_.size()) / 2 + 1);
        adviseLargePages(pendingChildren_.data(), pendingChildren_.capacity() * sizeof(NodeIndex));
    }

    // Meant for one call per reader: the position, the root and the error are not reset.
    JsonReadResult read();

private:
    using Kind = JsonDocument::Kind;
    using NodeIndex = JsonDocument::NodeIndex;

    // A container whose closing bracket has not been read yet. The innermost one is at the back of
    // open_.
    struct OpenContainer {
        NodeIndex node;
        bool isObject;
        // Where this container's children begin in pendingChildren_.
        std::size_t firstChild;
        // The key of the member being read, for an object.
        JsonDocument::Span key;
    };

    // A member of the object being closed, with what is needed to sort it and to drop duplicates.
    struct Member {
        std::string_view key;
        // The canonical form of a key that is not plain ASCII; ASCII keys are their own canonical form.
        std::string canonicalKey;
        NodeIndex node;
        // Its place in reading order, which settles which of two equal keys came last.
        std::size_t position;

        std::string_view sortKey() const {
            return canonicalKey.empty() ? key : std::string_view(canonicalKey);
        }
    };

    // peek() does not check the bounds, so atEnd() has to be ruled out before it.
    bool atEnd() const { return pos_ >= bytes_.size(); }
    char peek() const { return bytes_[pos_]; }
    void skipWhitespace() {
        while (!atEnd() && isJsonWhitespace(peek()))
            ++pos_;
    }

    // Records the first error; the return value lets callers write `return fail(...)`.
    bool fail(const QString& what, qsizetype at);
    bool failUnexpected();
    // The outcome once an error is recorded.
    JsonReadResult failed() const { return {0, error_, errorLine_, errorColumn_, endedEarly_}; }

    // Adds a node under the key of the member being read, if the innermost open container is an
    // object.
    NodeIndex addNode(Kind kind, JsonDocument::Span content = {});
    bool openContainer(bool isObject);
    void closeContainer();
    void valueCompleted(NodeIndex node);
    bool readMemberKey();
    bool readScalar();
    bool readString(JsonDocument::Span& span);
    bool readEscape(qsizetype backslash);
    bool readNumber();
    bool readLiteral(std::string_view literal, Kind kind);

    QByteArrayView bytes_;
    // Where bytes_ begins in the document's source.
    std::size_t base_;
    JsonDocument& document_;
    qsizetype pos_ = 0;
    std::vector<OpenContainer> open_;
    // Finished children of all open containers, those of the innermost at the end. Each container
    // owns the part from its firstChild up to where the next one begins.
    std::vector<NodeIndex> pendingChildren_;
    // Working space of closeContainer; as a field it keeps its capacity from one object to the
    // next.
    std::vector<Member> members_;
    // Set when the outermost value is complete, which ends the loop of read().
    std::optional<NodeIndex> root_;
    QString error_;
    qsizetype errorLine_ = 1;
    qsizetype errorColumn_ = 1;
    bool endedEarly_ = false;
};

// Later errors are ignored, so the message names the place where reading first went wrong. `at` is
// the position to report, while whether the text ended early is judged from pos_; the two may
// differ.
bool JsonReader::fail(const QString& what, qsizetype at) {
    if (error_.isEmpty()) {
        // Counted in the whole source, so that a record of JSON Lines names its line in the file.
        std::tie(errorLine_, errorColumn_) =
            lineAndColumnAt(QByteArrayView(document_.source_), static_cast<qsizetype>(base_) + at);
        // Every reading step that runs out of bytes fails with the position at the end.
        endedEarly_ = atEnd();
        error_ = QStringLiteral("%1 around line %2, column %3.").arg(what).arg(errorLine_).arg(errorColumn_);
    }
    return false;
}

// The end is checked first, since the other two cases look at the byte at pos_.
bool JsonReader::failUnexpected() {
    if (atEnd())
        return fail(QStringLiteral("Unexpected end of the document"), pos_);
    if (utf8SequenceLength(bytes_, pos_) == 0)
        return fail(QStringLiteral("Invalid UTF-8"), pos_);
    return fail(QStringLiteral("Unexpected character %1").arg(describeCharacter(bytes_, pos_)), pos_);
}

JsonReader::NodeIndex JsonReader::addNode(Kind kind, JsonDocument::Span content) {
    JsonDocument::Span key;
    if (!open_.empty() && open_.back().isObject)
        key = open_.back().key;
    // Nodes are named by index and not by address, as the list may move when it grows.
    document_.nodes_.push_back({kind, key, content});
    return static_cast<NodeIndex>(document_.nodes_.size() - 1);
}

bool JsonReader::openContainer(bool isObject) {
    // Checked before the node is added, so open_ never holds more than maxJsonNesting containers.
    if (open_.size() >= maxJsonNesting)
        return fail(QStringLiteral("Nesting deeper than %1 levels").arg(maxJsonNesting), pos_);
    // The node has to be added before the push: addNode takes the key from open_.back(), which
    // must still be the parent.
    const NodeIndex node = addNode(isObject ? Kind::Object : Kind::Array);
    open_.push_back({node, isObject, pendingChildren_.size(), {}});
    ++pos_;
    return true;
}

// Moves the container's children to the document in one block. For "[1,[2,3]]" the pending list is
// 1, 2, 3 when the inner array closes; 2 and 3 move to children_, the inner array takes their
// place, and the outer array then closes with 1 and the inner array.
void JsonReader::closeContainer() {
    // A copy, because the entry is gone after the pop. The pop must come before valueCompleted,
    // which would otherwise hand the container to itself as a child.
    const OpenContainer container = open_.back();
    open_.pop_back();
    auto first = pendingChildren_.begin() + static_cast<std::ptrdiff_t>(container.firstChild);
    std::vector<NodeIndex>& children = document_.children_;
    const std::size_t offset = children.size();
    if (!container.isObject) {
        children.insert(children.end(), first, pendingChildren_.end());
    } else {
        members_.clear();
        for (auto it = first; it != pendingChildren_.end(); ++it) {
            Member member{document_.key(*it), {}, *it, members_.size()};
            if (!isAscii(member.key))
                member.canonicalKey =
                    QString::fromUtf8(member.key).normalized(QString::NormalizationForm_C).toStdString();
            members_.push_back(std::move(member));
        }
        // Sorts by canonical key, then by the bytes as written, then by reading order. A
        // precomposed "é" and an "e" with a combining accent thus stand side by side, yet differ
        // in their bytes and are both kept.
        std::sort(members_.begin(), members_.end(), [](const Member& a, const Member& b) {
            if (const int order = a.sortKey().compare(b.sortKey()))
                return order < 0;
            if (const int order = a.key.compare(b.key))
                return order < 0;
            return a.position < b.position;
        });
        // {"b":1,"a":2,"b":3} is sorted to a=2, b=1, b=3; b=1 is skipped because an equal key
        // follows, which leaves a=2 and b=3.
        for (std::size_t i = 0; i < members_.size(); ++i) {
            // Of equal keys, now side by side, the one read last wins.
            if (i + 1 < members_.size() && members_[i + 1].key == members_[i].key)
                continue;
            children.push_back(members_[i].node);
        }
    }
    // The children must go before valueCompleted adds the container itself to the same list.
    pendingChildren_.erase(first, pendingChildren_.end());
    // Only now is the block's place known: containers inside this one have added their own blocks
    // to children_ in the meantime.
    document_.nodes_[container.node].content = JsonDocument::Span::between(offset, children.size());
    valueCompleted(container.node);
}

void JsonReader::valueCompleted(NodeIndex node) {
    if (open_.empty())
        root_ = node;
    else
        pendingChildren_.push_back(node);
}

// Called right after "{" or ",", and leaves pos_ behind the colon. As a key is required here,
// {"a":1,} fails at the closing brace.
bool JsonReader::readMemberKey() {
    skipWhitespace();
    if (atEnd() || peek() != '"')
        return atEnd() ? failUnexpected() : fail(QStringLiteral("Expected a string key"), pos_);
    // The key is stored in the open container, from where addNode copies it to the node of the
    // member's value.
    if (!readString(open_.back().key))
        return false;
    skipWhitespace();
    if (atEnd() || peek() != ':')
        return atEnd() ? failUnexpected() : fail(QStringLiteral("Expected ':' after an object key"), pos_);
    ++pos_;
    return true;
}

JsonReadResult JsonReader::read() {
    // Texts never grow when decoded, and there is at most one node per byte: with a source below 2 GiB, every
    // offset and length fits the 31 and 32 bits of a span.
    if (static_cast<std::uint64_t>(document_.source_.size()) >= (std::uint64_t{1} << 31))
        return {0, QStringLiteral("The document is too large.")};
    skipWhitespace();
    if (atEnd())
        return {0, QStringLiteral("The document is empty.")};
    // True where a value must come next, false where a comma or a closing bracket must. For
    // "[1,2]" it stays true after "[", turns false after 1, true after the comma and false after
    // 2; "]" then completes the root.
    bool expectingValue = true;
    while (!root_) {
        skipWhitespace();
        if (atEnd()) {
            failUnexpected();
            return failed();
        }
        const char c = peek();
        if (expectingValue) {
            if (c == '{' || c == '[') {
                const bool isObject = c == '{';
                if (!openContainer(isObject))
                    return failed();
                skipWhitespace();
                // An empty container can close only here, directly after its opening bracket.
                // After a comma a value is expected, so "[1,]" fails at the "]".
                if (!atEnd() && peek() == (isObject ? '}' : ']')) {
                    ++pos_;
                    closeContainer();
                    expectingValue = false;
                } else if (isObject && !readMemberKey()) {
                    return failed();
                }
                continue;
            }
            if (!readScalar())
                return failed();
            expectingValue = false;
            continue;
        }
        // open_ cannot be empty here: a value completed outside any container has set root_ and
        // ended the loop.
        const OpenContainer& container = open_.back();
        if (c == ',') {
            ++pos_;
            if (container.isObject && !readMemberKey())
                return failed();
            expectingValue = true;
        } else if (c == (container.isObject ? '}' : ']')) {
            ++pos_;
            closeContainer();
        } else {
            fail(container.isObject ? QStringLiteral("Expected ',' or '}' after an object member")
                                    : QStringLiteral("Expected ',' or ']' after an array element"),
                 pos_);
            return failed();
        }
    }
    // Only whitespace may follow the value, up to the end of the range given to the reader.
    skipWhitespace();
    if (!atEnd()) {
        fail(QStringLiteral("Unexpected text after the JSON value"), pos_);
        return failed();
    }
    // The empty error marks success. The index alone cannot, since a failure returns 0, which is
    // also a valid node.
    return {*root_, {}};
}

// Called with pos_ on the first byte of the value, which decides its kind.
bool JsonReader::readScalar() {
    const char c = peek();
    if (c == '"') {
        JsonDocument::Span span;
        if (!readString(span))
            return false;
        valueCompleted(addNode(Kind::String, span));
        return true;
    }
    if (c == '-' || isDigit(c))
        return readNumber();
    if (c == 't')
        return readLiteral("true", Kind::True);
    if (c == 'f')
        return readLiteral("false", Kind::False);
    if (c == 'n')
        return readLiteral("null", Kind::Null);
    return failUnexpected();
}

// Starts on the opening quote and ends behind the closing one. The span excludes the quotes and
// points into the source, or into texts_ once an escape has been met. Spans hold offsets, so they
// stay right when texts_ grows and moves.
bool JsonReader::readString(JsonDocument::Span& span) {
    const qsizetype start = pos_;
    const char* data = bytes_.data();
    ++pos_;
    // Most strings have no escapes: they stay in the source, and only those with escapes are decoded.
    bool decoding = false;
    std::string& texts = document_.texts_;
    std::size_t decodedStart = 0;
    while (true) {
        // A run is a stretch without escapes, copied in one piece if the string is being decoded.
        const qsizetype runStart = pos_;
        while (!atEnd()) {
            // With fewer bytes left than a word, they are checked one by one, so the load never
            // reads beyond the range.
            if (bytes_.size() - pos_ >= static_cast<qsizetype>(word_scan::size)) {
                const std::uint64_t special = stringSpecialBytes(word_scan::load(data + pos_));
                if (special == 0) {
                    pos_ += static_cast<qsizetype>(word_scan::size);
                    continue;
                }
                pos_ += static_cast<qsizetype>(word_scan::firstMarked(special));
            }
            const auto byte = static_cast<unsigned char>(data[pos_]);
            if (byte == '"' || byte == '\\' || byte < 0x20)
                break;
            if (byte < 0x80) {
                ++pos_;
                continue;
            }
            // Steps over the whole sequence, so that its continuation bytes are never taken for
            // the start of a character.
            const qsizetype length = utf8SequenceLength(bytes_, pos_);
            if (length == 0)
                return fail(QStringLiteral("Invalid UTF-8 in a string"), pos_);
            pos_ += length;
        }
        if (decoding)
            texts.append(data + runStart, static_cast<std::size_t>(pos_ - runStart));
        if (atEnd())
            return fail(QStringLiteral("Unterminated string"), start);
        const auto byte = static_cast<unsigned char>(data[pos_]);
        if (byte == '"') {
            // In ["ab"] the quotes are at 1 and 4, so the span runs from 2 to 4. The last argument
            // marks a span of the source.
            span = decoding ? JsonDocument::Span::between(decodedStart, texts.size())
                            : JsonDocument::Span::between(base_ + static_cast<std::size_t>(start + 1),
                                                          base_ + static_cast<std::size_t>(pos_), true);
            ++pos_;
            return true;
        }
        if (byte < 0x20) {
            return fail(QStringLiteral("Unescaped control character %1 in a string")
                            .arg(describeCharacter(bytes_, pos_)),
                        pos_);
        }
        // At the first escape, everything since the opening quote is copied to texts_. For "a\nb"
        // that is "a"; readEscape then adds the line feed, and the next run adds "b".
        if (!decoding) {
            decoding = true;
            decodedStart = texts.size();
            texts.append(data + start + 1, static_cast<std::size_t>(pos_ - start - 1));
        }
        if (!readEscape(pos_))
            return false;
    }
}

// Decodes one escape to the end of texts_ and leaves pos_ behind it. Errors are reported at the
// backslash.
bool JsonReader::readEscape(qsizetype backslash) {
    std::string& texts = document_.texts_;
    pos_ = backslash + 1;
    if (atEnd())
        return fail(QStringLiteral("Unterminated string"), backslash);
    const char c = peek();
    ++pos_;
    switch (c) {
    case '"':
    case '\\':
    case '/':
        // These three stand for themselves.
        texts += c;
        return true;
    case 'b':
        texts += '\b';
        return true;
    case 'f':
        texts += '\f';
        return true;
    case 'n':
        texts += '\n';
        return true;
    case 'r':
        texts += '\r';
        return true;
    case 't':
        texts += '\t';
        return true;
    case 'u':
        break;
    default:
        return fail(QStringLiteral("Invalid escape sequence in a string"), backslash);
    }
    const auto invalidUnicodeEscape = [&] {
        return fail(QStringLiteral("Invalid Unicode escape in a string"), backslash);
    };
    // A low surrogate cannot come first; it is valid only as the second half of the pair read
    // below.
    std::optional<char32_t> unit = hexQuad(bytes_, pos_);
    if (!unit || (*unit >= 0xDC00 && *unit <= 0xDFFF))
        return invalidUnicodeEscape();
    pos_ += 4;
    char32_t codePoint = *unit;
    if (*unit >= 0xD800 && *unit <= 0xDBFF) {
        // A high surrogate must be followed by an escaped low one; together they name one character.
        if (pos_ + 2 > bytes_.size() || bytes_[pos_] != '\\' || bytes_[pos_ + 1] != 'u')
            return invalidUnicodeEscape();
        const std::optional<char32_t> low = hexQuad(bytes_, pos_ + 2);
        if (!low || *low < 0xDC00 || *low > 0xDFFF)
            return invalidUnicodeEscape();
        // Skips the second escape: backslash, "u" and four digits.
        pos_ += 6;
        // D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        codePoint = 0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00);
    }
    appendUtf8(texts, codePoint);
    return true;
}

// Checks the form of a number without converting it. The node keeps the digits as written, so no
// precision is lost and 1.0 stays 1.0 when written out.
bool JsonReader::readNumber() {
    const qsizetype start = pos_;
    // Skips digits and tells whether there was at least one: "1." and "1e+" fail for lack of them.
    const auto digits = [&] {
        const qsizetype first = pos_;
        while (!atEnd() && isDigit(peek()))
            ++pos_;
        return pos_ > first;
    };
    const auto invalidNumber = [&] { return fail(QStringLiteral("Invalid number"), start); };
    if (peek() == '-')
        ++pos_;
    if (atEnd() || !isDigit(peek()))
        return invalidNumber();
    // A leading zero is the whole integer part, so in "01" the 1 is left over and refused by the
    // check at the end.
    if (peek() == '0')
        ++pos_;
    else
        digits();
    if (!atEnd() && peek() == '.') {
        ++pos_;
        if (!digits())
            return invalidNumber();
    }
    if (!atEnd() && (peek() == 'e' || peek() == 'E')) {
        ++pos_;
        if (!atEnd() && (peek() == '+' || peek() == '-'))
            ++pos_;
        if (!digits())
            return invalidNumber();
    }
    // "01", "1.2.3" or "1e5e5" would otherwise read as a number followed by stray text.
    if (!atEnd()) {
        const char next = peek();
        if (isDigit(next) || next == '.' || next == 'e' || next == 'E' || next == '+' || next == '-')
            return invalidNumber();
    }
    valueCompleted(
        addNode(Kind::Number, JsonDocument::Span::between(base_ + static_cast<std::size_t>(start),
                                                          base_ + static_cast<std::size_t>(pos_), true)));
    return true;
}

// Compares no more bytes than are left. In "truex" the literal is accepted, and read() then
// reports the "x" as unexpected.
bool JsonReader::readLiteral(std::string_view literal, Kind kind) {
    const auto size = static_cast<qsizetype>(literal.size());
    const qsizetype available = std::min(size, bytes_.size() - pos_);
    const auto present = static_cast<std::size_t>(available);
    if (std::string_view(bytes_.data() + pos_, present) != literal.substr(0, present))
        return fail(QStringLiteral("Invalid literal"), pos_);
    if (available < size) {
        // The start of the literal where the bytes end ("tru"): it was cut short, not misspelt.
        const qsizetype start = pos_;
        // fail() judges by pos_ whether the text ended early, so it moves to the end while the
        // error still names the literal's start.
        pos_ = bytes_.size();
        return fail(QStringLiteral("Invalid literal"), start);
    }
    pos_ += size;
    valueCompleted(addNode(kind));
    return true;
}

// Each call adds to the document, so several ranges of one source can be read into it in turn. A
// failed read leaves the nodes and texts it had added in place.
JsonReadResult readJson(JsonDocument& document, qsizetype begin, qsizetype end) {
    return JsonReader(document, begin, end).read();
}

JsonReadResult readJson(JsonDocument& document) {
    return readJson(document, 0, document.source().size());
}

// Writes without any whitespace, with members in the order of the child list: {"b":1, "a":[]} was
// sorted when read and comes out as {"a":[],"b":1}.
void writeJson(const JsonDocument& document, JsonDocument::NodeIndex root, ChunkedWriter& writer,
               JsonEmbedding embedding) {
    using Kind = JsonDocument::Kind;
    const bool html = embedding == JsonEmbedding::Html;
    // The quotes around strings are written here and not by appendEscaped, so they need their HTML
    // form too.
    const std::string_view quote = html ? "&quot;"sv : "\""sv;
    const Escaping escaping = html ? Escaping::JsonStringInHtml : Escaping::JsonString;
    // Stays valid across flushes, which empty the string but do not replace it.
    std::string& out = writer.buffer();
    struct OpenContainer {
        std::span<const JsonDocument::NodeIndex> children;
        bool isObject;
        std::size_t next;
    };
    std::vector<OpenContainer> open;
    // Writes a scalar or an empty container whole, or opens a container and leaves it to the loop.
    const auto writeValue = [&](JsonDocument::NodeIndex node) {
        const Kind kind = document.kind(node);
        switch (kind) {
        case Kind::Object:
        case Kind::Array:
            out += kind == Kind::Object ? '{' : '[';
            if (const auto children = document.children(node); children.empty())
                out += kind == Kind::Object ? '}' : ']';
            else
                open.push_back({children, kind == Kind::Object, 0});
            break;
        case Kind::String:
            out += quote;
            appendEscaped(out, document.text(node), escaping);
            out += quote;
            break;
        case Kind::Number:
            out += document.text(node);
            break;
        case Kind::True:
            out += "true"sv;
            break;
        case Kind::False:
            out += "false"sv;
            break;
        case Kind::Null:
            out += "null"sv;
            break;
        }
    };
    // A scalar or an empty container is complete after this, and the loop does not run.
    writeValue(root);
    while (!open.empty()) {
        OpenContainer& container = open.back();
        if (container.next == container.children.size()) {
            out += container.isObject ? '}' : ']';
            open.pop_back();
            continue;
        }
        const JsonDocument::NodeIndex child = container.children[container.next];
        // Counts the child before it is written; a comma goes before every child but the first.
        if (container.next++ > 0)
            out += ',';
        if (container.isObject) {
            out += quote;
            appendEscaped(out, document.key(child), escaping);
            out += quote;
            out += ':';
        }
        // The reference `container` must not be used after this call, which may push to `open` and
        // move its entries.
        writeValue(child);
        // Checked after each child, so the buffer may exceed a chunk by one long string. What is
        // left at the end waits for the writer's next flush or its destructor.
        writer.flushIfFull();
    }
}

} // namespace velto
