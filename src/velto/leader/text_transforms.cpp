/*
 * Turns a string into a re-cased or re-indented one; no state outlives a call. Both case
 * conversions cut the text into word runs and differ in where they cut and how they join the runs.
 * JSON goes from UTF-16 to UTF-8, through the reader into a node tree, and a recursive writer then
 * builds the output from that tree, sorting each object's members on the way. The order of those
 * members comes from a key comparison that can also be called by itself.
 */
#include "velto/leader/text_transforms.h"

#include "json_kit/json_document.h"
#include "json_kit/text_escaping.h"

#include <QRegularExpression>

#include <algorithm>
#include <string>
#include <vector>

namespace velto {
namespace {

// Decides by Unicode category, so accented and non-Latin letters count, and combining marks stay
// with their letter. Whatever falls to the default separates words: spaces, punctuation and also
// the underscore, which toSnakeCase relies on.
bool isWordCharacter(char32_t codePoint) {
    switch (QChar::category(codePoint)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
        return true;
    default:
        return false;
    }
}

// The number of UTF-16 units of the code point at `at`: a lone surrogate counts as a code point of its own.
qsizetype codePointUnits(QStringView text, qsizetype at) {
    return text[at].isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate() ? 2 : 1;
}

char32_t codePointAt(QStringView text, qsizetype at) {
    return codePointUnits(text, at) == 2 ? QChar::surrogateToUcs4(text[at], text[at + 1])
                                         : text[at].unicode();
}

// The runs of word characters, judged per code point.
std::vector<QString> words(const QString& text) {
    std::vector<QString> pieces;
    QString current;
    for (qsizetype at = 0; at < text.size();) {
        const qsizetype units = codePointUnits(text, at);
        if (isWordCharacter(codePointAt(text, at))) {
            current += QStringView(text).sliced(at, units);
        } else if (!current.isEmpty()) {
            // The exchange empties `current` for the next run, so several separators in a row add
            // no empty piece; capitalized() depends on that.
            pieces.push_back(std::exchange(current, QString()));
        }
        at += units;
    }
    // A text that ends inside a word has no separator to close its last run.
    if (!current.isEmpty())
        pieces.push_back(current);
    return pieces;
}

// The word must not be empty, since its first unit is read unchecked. Cutting by code point keeps
// a surrogate pair whole for toUpper(): "wORLD" gives "World".
QString capitalized(const QString& word) {
    const qsizetype first = codePointUnits(word, 0);
    return word.first(first).toUpper() + word.sliced(first).toLower();
}

bool isAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// The run of ASCII digits from `at`, without its leading zeros; `at` moves past it.
QStringView digitRun(QStringView text, qsizetype& at) {
    const qsizetype start = at;
    while (at < text.size() && isAsciiDigit(text[at]))
        ++at;
    qsizetype first = start;
    // Stops before the last digit, so "007" gives "7" and "000" gives "0", not an empty run.
    while (first + 1 < at && text[first] == u'0')
        ++first;
    return text.sliced(first, at - first);
}

// Appends the text of a node and all below it to `out`. It keeps only a reference to the document,
// which must outlive it.
class FormattedJsonWriter {
public:
    explicit FormattedJsonWriter(const JsonDocument& document)
        : document_(document) {}

    void write(JsonDocument::NodeIndex node, std::size_t depth) {
        using Kind = JsonDocument::Kind;
        switch (document_.kind(node)) {
        case Kind::Object:
            writeContainer(node, depth, '{', '}');
            break;
        case Kind::Array:
            writeContainer(node, depth, '[', ']');
            break;
        case Kind::String:
            writeString(document_.text(node));
            break;
        case Kind::Number:
            out += document_.text(node);
            break;
        case Kind::True:
            out += "true";
            break;
        case Kind::False:
            out += "false";
            break;
        case Kind::Null:
            out += "null";
            break;
        }
    }

    std::string out;

private:
    // The depth is bounded by the reader's nesting limit, so the recursion is too.
    void writeContainer(JsonDocument::NodeIndex node, std::size_t depth, char open, char close) {
        std::vector<JsonDocument::NodeIndex> children(document_.children(node).begin(),
                                                      document_.children(node).end());
        const bool isObject = open == '{';
        if (isObject) {
            // Keys are converted once, before the sort, because formattedKeyLess compares UTF-16
            // text and would otherwise need a conversion at every comparison. Arrays skip this and
            // keep their order.
            std::vector<std::pair<QString, JsonDocument::NodeIndex>> keyed;
            keyed.reserve(children.size());
            for (const JsonDocument::NodeIndex child : children) {
                const std::string_view key = document_.key(child);
                keyed.emplace_back(QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())), child);
            }
            std::sort(keyed.begin(), keyed.end(),
                      [](const auto& a, const auto& b) { return formattedKeyLess(a.first, b.first); });
            std::transform(keyed.begin(), keyed.end(), children.begin(),
                           [](const auto& entry) { return entry.second; });
        }
        out += open;
        // An empty container is written as "{}" or "[]", with no line break between the brackets.
        if (children.empty()) {
            out += close;
            return;
        }
        bool first = true;
        for (const JsonDocument::NodeIndex child : children) {
            if (!first)
                out += ',';
            first = false;
            newLine(depth + 1);
            if (isObject) {
                writeString(document_.key(child));
                out += " : ";
            }
            write(child, depth + 1);
        }
        newLine(depth);
        out += close;
    }

    void newLine(std::size_t depth) {
        out += '\n';
        out.append(depth * 2, ' ');
    }

    void writeString(std::string_view text) {
        out += '"';
        // Only the stretches between slashes go through appendEscaped; the backslash put before a
        // slash is added directly, so it isn't escaped a second time. "a/b" comes out as "a\/b".
        for (std::size_t slash = text.find('/'); slash != std::string_view::npos; slash = text.find('/')) {
            appendEscaped(out, text.substr(0, slash), Escaping::JsonString);
            out += "\\/";
            text.remove_prefix(slash + 1);
        }
        appendEscaped(out, text, Escaping::JsonString);
        out += '"';
    }

    const JsonDocument& document_;
};

} // namespace

// Case changes inside a run do not split it: "hello big_world" gives "helloBigWorld", but "fooBar"
// is one word and gives "foobar".
QString toCamelCase(const QString& text) {
    const std::vector<QString> pieces = words(text);
    if (pieces.empty())
        return text;
    QString result = pieces.front().toLower();
    for (auto piece = pieces.begin() + 1; piece != pieces.end(); ++piece)
        result += capitalized(*piece);
    return result;
}

QString toSnakeCase(const QString& text) {
    static const QRegularExpression wordBreak(QStringLiteral("([a-z0-9])([A-Z])"));
    QString broken = text;
    // The inserted underscore is no word character, so words() splits there: "fooBar2Baz" becomes
    // "foo_Bar2_Baz", then "foo_bar2_baz". Capitals in a row stay together: "parseHTTP" gives
    // "parse_http".
    broken.replace(wordBreak, QStringLiteral("\\1_\\2"));
    QStringList pieces;
    for (const QString& piece : words(broken))
        pieces.append(piece.toLower());
    return pieces.join(u'_');
}

bool formattedKeyLess(QStringView a, QStringView b) {
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (isAsciiDigit(a[i]) && isAsciiDigit(b[j])) {
            const QStringView left = digitRun(a, i);
            const QStringView right = digitRun(b, j);
            // Without leading zeros the longer run is the larger number, and runs of equal length
            // compare digit by digit. Nothing is converted to an integer, so no length can
            // overflow. "a2" against "a10" is decided here, 1 digit against 2.
            if (left.size() != right.size())
                return left.size() < right.size();
            if (const int order = left.compare(right); order != 0)
                return order < 0;
            continue;
        }
        const QChar left = a[i++].toCaseFolded();
        const QChar right = b[j++].toCaseFolded();
        if (left != right)
            return left < right;
    }
    // One key has run out while the other goes on: the shorter comes first, "a" before "ab".
    if ((i < a.size()) != (j < b.size()))
        return j < b.size();
    // Reached by keys that differ only in case or leading zeros, such as "a01" and "a1"; the plain
    // comparison puts "a01" first.
    return a.compare(b) < 0;
}

std::optional<QString> formatJSON(const QString& text) {
    JsonDocument document(text.toUtf8());
    const JsonReadResult read = readJson(document);
    // The root is used only once the error is known to be empty.
    if (!read.error.isEmpty())
        return std::nullopt;
    const JsonDocument::Kind kind = document.kind(read.root);
    if (kind != JsonDocument::Kind::Object && kind != JsonDocument::Kind::Array)
        return std::nullopt;
    FormattedJsonWriter writer(document);
    // Room for the added indentation, a starting size and not a limit: deep nesting can make the
    // string grow further.
    writer.out.reserve(static_cast<std::size_t>(document.source().size()) * 2);
    writer.write(read.root, 0);
    return QString::fromStdString(writer.out);
}

} // namespace velto
