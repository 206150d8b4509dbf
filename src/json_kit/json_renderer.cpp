#include "json_kit/json_renderer.h"

#include "base/text_decoding.h"
#include "json_kit/chunked_writer.h"
#include "json_kit/json_config.h"
#include "json_kit/text_escaping.h"

#include <QStringDecoder>

#include <algorithm>
#include <charconv>
#include <optional>

namespace velto {

using namespace std::string_view_literals;

QString JSONError::errorDescription() const {
    switch (kind_) {
    case Kind::MissingAsset:
        return QStringLiteral("JSON asset %1 is missing").arg(detail_);
    case Kind::ParseError:
        return QStringLiteral("JSON parser error: %1").arg(detail_);
    }
    return detail_;
}

namespace JSONRenderer {
namespace {

using NodeIndex = JsonDocument::NodeIndex;
using Kind = JsonDocument::Kind;

void appendNumber(std::string& out, qsizetype value) {
    char buffer[24];
    const auto result = std::to_chars(std::begin(buffer), std::end(buffer), value);
    out.append(buffer, result.ptr);
}

// Appends the HTML of one value and everything below it. Containers are opened and closed through an explicit
// stack, so that a document at the nesting limit costs no deep recursion.
class TreeWriter final {
public:
    TreeWriter(const JsonDocument& document, qint64 defaultExpandDepth, ChunkedWriter& writer)
        : document_(document)
        , defaultExpandDepth_(defaultExpandDepth)
        , writer_(writer)
        , out_(writer.buffer()) {}

    // Returns the number of nodes written.
    qsizetype write(NodeIndex root);

private:
    struct OpenContainer {
        NodeIndex node;
        std::size_t next;
        std::size_t pathLength;
        int level;
    };

    void writeValue(NodeIndex node, int level);
    void appendPath() { out_ += escapedPath_; }

    const JsonDocument& document_;
    const qint64 defaultExpandDepth_;
    ChunkedWriter& writer_;
    // The writer's buffer, for appending without a flush check on every piece.
    std::string& out_;
    // The path of the node being written, escaped for an attribute. Escaping works byte by byte, so the path
    // of a child is its parent's escaped path followed by its own escaped segment.
    std::string escapedPath_ = "$";
    std::vector<OpenContainer> open_;
    qsizetype count_ = 0;
};

qsizetype TreeWriter::write(NodeIndex root) {
    writeValue(root, 0);
    while (!open_.empty()) {
        writer_.flushIfFull();
        OpenContainer& container = open_.back();
        const auto children = document_.children(container.node);
        const bool isObject = document_.kind(container.node) == Kind::Object;
        if (container.next > 0) {
            // The previous child is complete: end its row.
            if (container.next < children.size())
                out_ += "<span class=\"json-punct\">,</span>"sv;
            out_ += "</div>"sv;
        }
        if (container.next == children.size()) {
            out_ += isObject ? "</div><span class=\"json-punct\">}</span></div>"sv
                             : "</div><span class=\"json-punct\">]</span></div>"sv;
            open_.pop_back();
            continue;
        }
        const NodeIndex child = children[container.next];
        escapedPath_.resize(container.pathLength);
        escapedPath_ += '[';
        if (isObject)
            appendEscapedHTML(escapedPath_, escapeJSONKey(document_.key(child)));
        else
            appendNumber(escapedPath_, static_cast<qsizetype>(container.next));
        escapedPath_ += ']';
        ++container.next;
        out_ += "<div class=\"json-row\">"sv;
        if (isObject) {
            out_ += "<span class=\"json-key\" data-path=\""sv;
            appendPath();
            out_ += "\">\""sv;
            appendEscapedHTML(out_, document_.key(child));
            out_ += "\"</span><span class=\"json-punct\">: </span>"sv;
        }
        // May open a container, which then is the top of the stack.
        writeValue(child, container.level + 1);
    }
    return count_;
}

void TreeWriter::writeValue(NodeIndex node, int level) {
    ++count_;
    const Kind kind = document_.kind(node);
    if (kind == Kind::Object || kind == Kind::Array) {
        const bool isObject = kind == Kind::Object;
        const std::size_t count = document_.children(node).size();
        out_ += isObject ? "<div class=\"json-node json-object"sv : "<div class=\"json-node json-array"sv;
        if (defaultExpandDepth_ >= 0 && level >= defaultExpandDepth_)
            out_ += " collapsed"sv;
        out_ += "\" data-level=\""sv;
        appendNumber(out_, level);
        out_ += "\" data-path=\""sv;
        appendPath();
        out_ += "\"><span class=\"json-caret\"></span>"sv;
        out_ += isObject ? "<span class=\"json-punct\">{</span>"sv : "<span class=\"json-punct\">[</span>"sv;
        if (count == 0) {
            out_ += isObject ? "<span class=\"json-punct\">}</span></div>"sv
                             : "<span class=\"json-punct\">]</span></div>"sv;
            return;
        }
        out_ += "<span class=\"json-badge\">"sv;
        appendNumber(out_, static_cast<qsizetype>(count));
        if (isObject)
            out_ += count == 1 ? " key"sv : " keys"sv;
        else
            out_ += count == 1 ? " item"sv : " items"sv;
        out_ += "</span><div class=\"json-children\">"sv;
        open_.push_back({node, 0, escapedPath_.size(), level});
        return;
    }
    const auto openScalar = [&](std::string_view classes) {
        out_ += "<span class=\""sv;
        out_ += classes;
        out_ += "\" data-path=\""sv;
        appendPath();
        out_ += "\">"sv;
    };
    switch (kind) {
    case Kind::String: {
        const std::string_view text = document_.text(node);
        openScalar("json-val json-string");
        if (text.starts_with("https://") || text.starts_with("http://")) {
            out_ += "\"<a href=\""sv;
            appendEscapedHTML(out_, text);
            out_ += "\" class=\"json-link\" target=\"_blank\">"sv;
            appendEscapedHTML(out_, text);
            out_ += "</a>\""sv;
        } else {
            out_ += '"';
            appendEscapedHTML(out_, text);
            out_ += '"';
        }
        break;
    }
    case Kind::Number:
        openScalar("json-val json-number");
        // Digits, signs, a point and exponent letters only: nothing to escape.
        out_ += document_.text(node);
        break;
    case Kind::True:
    case Kind::False:
        openScalar("json-val json-boolean");
        out_ += kind == Kind::True ? "true"sv : "false"sv;
        break;
    case Kind::Null:
        openScalar("json-val json-null");
        out_ += "null"sv;
        break;
    case Kind::Object:
    case Kind::Array:
        break;
    }
    out_ += "</span>"sv;
}

// The bytes the reader sees: UTF-16 with a byte-order mark becomes UTF-8, a UTF-8 byte-order mark is dropped.
QByteArray documentBytes(const QByteArray& data) {
    if (hasUtf16ByteOrderMark(data)) {
        QStringDecoder decoder(QStringConverter::Utf16, QStringConverter::Flag::Stateless);
        const QString text = decoder.decode(data);
        if (!decoder.hasError())
            return text.toUtf8();
        return data;
    }
    // Shares the bytes instead of copying them when there is no mark.
    const qsizetype mark = data.size() - withoutUtf8ByteOrderMark(data).size();
    return mark == 0 ? data : data.sliced(mark);
}

// Length in bytes of the space separator (Unicode category Zs) or horizontal tab that begins or, with
// `atEnd`, ends `text`; 0 when there is none.
std::size_t spaceLength(std::string_view text, bool atEnd) {
    static constexpr std::string_view spaces[] = {
        "\t",           " ",
        "\xC2\xA0",     "\xE1\x9A\x80",
        "\xE2\x80\x80", "\xE2\x80\x81",
        "\xE2\x80\x82", "\xE2\x80\x83",
        "\xE2\x80\x84", "\xE2\x80\x85",
        "\xE2\x80\x86", "\xE2\x80\x87",
        "\xE2\x80\x88", "\xE2\x80\x89",
        "\xE2\x80\x8A", "\xE2\x80\xAF",
        "\xE2\x81\x9F", "\xE3\x80\x80",
    };
    for (const std::string_view space : spaces) {
        if (atEnd ? text.ends_with(space) : text.starts_with(space))
            return space.size();
    }
    return 0;
}

std::string_view trimSpaces(std::string_view line) {
    while (const std::size_t length = spaceLength(line, false))
        line.remove_prefix(length);
    while (const std::size_t length = spaceLength(line, true))
        line.remove_suffix(length);
    return line;
}

// The lines of JSON Lines text, split at line feeds, carriage returns, vertical tabs and form feeds, none of
// which can stand unescaped inside a JSON string; empty lines are dropped.
std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && std::string_view("\n\r\v\f").find(text[i]) == std::string_view::npos)
            continue;
        if (i > start)
            lines.push_back(text.substr(start, i - start));
        start = i + 1;
    }
    return lines;
}

std::variant<ParsedDocument, JSONError> readJSONLines(const QByteArray& data) {
    ParsedDocument parsed(toValidUtf8(data));
    const QByteArray& text = parsed.document.source();
    const std::vector<std::string_view> lines = splitLines(std::string_view(text.constData(), text.size()));
    if (lines.size() < 2)
        return JSONError::parseError(QStringLiteral("Not JSON Lines"));
    for (const std::string_view line : lines) {
        const std::string_view trimmed = trimSpaces(line);
        if (trimmed.empty())
            continue;
        const qsizetype begin = trimmed.data() - text.constData();
        const JsonReadResult read =
            readJson(parsed.document, begin, begin + static_cast<qsizetype>(trimmed.size()));
        if (!read.error.isEmpty())
            return JSONError::parseError(QStringLiteral("Invalid line in JSON Lines"));
        parsed.records.push_back(read.root);
    }
    if (parsed.records.empty())
        return JSONError::parseError(QStringLiteral("Empty JSON Lines"));
    parsed.root = parsed.document.addArray(parsed.records);
    parsed.isJSONLines = true;
    return parsed;
}

} // namespace

std::variant<ParsedDocument, ReadError> read(const QByteArray& data, bool isJSONL) {
    const QByteArray bytes = documentBytes(data);
    if (isJSONL) {
        if (auto lines = readJSONLines(bytes); auto* parsed = std::get_if<ParsedDocument>(&lines))
            return std::move(*parsed);
    }
    ParsedDocument parsed(bytes);
    const JsonReadResult result = readJson(parsed.document);
    if (!result.error.isEmpty()) {
        if (!isJSONL) {
            if (auto lines = readJSONLines(bytes); auto* lineParsed = std::get_if<ParsedDocument>(&lines))
                return std::move(*lineParsed);
        }
        return ReadError{result.error, result.line, result.column};
    }
    parsed.root = result.root;
    return parsed;
}

qsizetype writeTree(const ParsedDocument& parsed, qint64 defaultExpandDepth, ChunkedWriter& out) {
    const qsizetype nodes = TreeWriter(parsed.document, defaultExpandDepth, out).write(parsed.root);
    return parsed.isJSONLines ? static_cast<qsizetype>(parsed.records.size()) : nodes;
}

void writeRawText(const ParsedDocument& parsed, ChunkedWriter& out, JsonEmbedding embedding) {
    if (parsed.isJSONLines) {
        for (const NodeIndex record : parsed.records) {
            if (record != parsed.records.front())
                out << '\n';
            writeJson(parsed.document, record, JsonLayout::Compact, out, embedding);
        }
        return;
    }
    const Kind rootKind = parsed.document.kind(parsed.root);
    if (rootKind == Kind::Object || rootKind == Kind::Array) {
        writeJson(parsed.document, parsed.root, JsonLayout::Pretty, out, embedding);
        return;
    }
    // A bare value is written as it was read; the reader accepted it, so it is valid UTF-8.
    const QByteArray& text = parsed.document.source();
    const std::string_view view(text.constData(), static_cast<std::size_t>(text.size()));
    if (embedding == JsonEmbedding::Html)
        out.escaped(view);
    else
        out << view;
}

std::variant<RenderResult, ReadError> render(const QByteArray& data, const JSONConfig& config, bool isJSONL) {
    auto outcome = read(data, isJSONL);
    if (auto* error = std::get_if<ReadError>(&outcome))
        return std::move(*error);
    const ParsedDocument& parsed = std::get<ParsedDocument>(outcome);
    RenderResult result;
    {
        ChunkedWriter tree([&](std::string_view chunk) { result.treeHTML += chunk; });
        result.itemCount = writeTree(parsed, config.defaultExpandDepth, tree);
        ChunkedWriter raw([&](std::string_view chunk) { result.rawFormattedJSON += chunk; });
        writeRawText(parsed, raw);
    }
    result.isJSONLines = parsed.isJSONLines;
    return result;
}

QString escapeHTML(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    std::string out;
    appendEscapedHTML(out, std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
    return QString::fromStdString(out);
}

std::string escapeJSONKey(std::string_view key) {
    std::string segment = "\"";
    appendEscaped(segment, key, Escaping::JsonStringUnicodeControls);
    segment += '"';
    return segment;
}

} // namespace JSONRenderer
} // namespace velto
