#include "json_kit/json_renderer.h"

#include "base/text_decoding.h"
#include "json_kit/json_config.h"
#include "json_kit/json_document.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <charconv>
#include <optional>

namespace velto {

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

void appendNumber(QByteArray& out, qsizetype value) {
    char buffer[24];
    const auto result = std::to_chars(std::begin(buffer), std::end(buffer), value);
    out.append(buffer, result.ptr - buffer);
}

// Appends the HTML of one value and everything below it. Containers are opened and closed through an explicit
// stack, so that a document at the nesting limit costs no deep recursion.
class TreeWriter final {
public:
    TreeWriter(const JsonDocument& document, qint64 defaultExpandDepth, QByteArray& out)
        : document_(document)
        , defaultExpandDepth_(defaultExpandDepth)
        , out_(out) {}

    // Returns the number of nodes written.
    qsizetype write(NodeIndex root);

private:
    struct OpenContainer {
        NodeIndex node;
        std::size_t next;
        qsizetype pathLength;
        int level;
    };

    void writeValue(NodeIndex node, int level);
    void appendPath() { appendEscapedHTML(out_, std::string_view(path_.constData(), path_.size())); }

    const JsonDocument& document_;
    const qint64 defaultExpandDepth_;
    QByteArray& out_;
    QByteArray path_ = "$";
    std::vector<OpenContainer> open_;
    qsizetype count_ = 0;
};

qsizetype TreeWriter::write(NodeIndex root) {
    writeValue(root, 0);
    while (!open_.empty()) {
        OpenContainer& container = open_.back();
        const auto children = document_.children(container.node);
        const bool isObject = document_.kind(container.node) == Kind::Object;
        if (container.next > 0) {
            // The previous child is complete: end its row.
            if (container.next < children.size())
                out_ += "<span class=\"json-punct\">,</span>";
            out_ += "</div>";
        }
        if (container.next == children.size()) {
            out_ += isObject ? "</div><span class=\"json-punct\">}</span></div>"
                             : "</div><span class=\"json-punct\">]</span></div>";
            open_.pop_back();
            continue;
        }
        const NodeIndex child = children[container.next];
        path_.resize(container.pathLength);
        path_ += '[';
        if (isObject)
            path_ += escapeJSONKey(document_.key(child));
        else
            appendNumber(path_, static_cast<qsizetype>(container.next));
        path_ += ']';
        ++container.next;
        out_ += "<div class=\"json-row\">";
        if (isObject) {
            out_ += "<span class=\"json-key\" data-path=\"";
            appendPath();
            out_ += "\">\"";
            appendEscapedHTML(out_, document_.key(child));
            out_ += "\"</span><span class=\"json-punct\">: </span>";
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
        out_ += isObject ? "<div class=\"json-node json-object" : "<div class=\"json-node json-array";
        if (defaultExpandDepth_ >= 0 && level >= defaultExpandDepth_)
            out_ += " collapsed";
        out_ += "\" data-level=\"";
        appendNumber(out_, level);
        out_ += "\" data-path=\"";
        appendPath();
        out_ += "\"><span class=\"json-caret\"></span>";
        out_ += isObject ? "<span class=\"json-punct\">{</span>" : "<span class=\"json-punct\">[</span>";
        if (count == 0) {
            out_ += isObject ? "<span class=\"json-punct\">}</span></div>"
                             : "<span class=\"json-punct\">]</span></div>";
            return;
        }
        out_ += "<span class=\"json-badge\">";
        appendNumber(out_, static_cast<qsizetype>(count));
        if (isObject)
            out_ += count == 1 ? " key" : " keys";
        else
            out_ += count == 1 ? " item" : " items";
        out_ += "</span><div class=\"json-children\">";
        open_.push_back({node, 0, path_.size(), level});
        return;
    }
    const auto openScalar = [&](const char* classes) {
        out_ += "<span class=\"";
        out_ += classes;
        out_ += "\" data-path=\"";
        appendPath();
        out_ += "\">";
    };
    switch (kind) {
    case Kind::String: {
        const std::string_view text = document_.text(node);
        openScalar("json-val json-string");
        if (text.starts_with("https://") || text.starts_with("http://")) {
            out_ += "\"<a href=\"";
            appendEscapedHTML(out_, text);
            out_ += "\" class=\"json-link\" target=\"_blank\">";
            appendEscapedHTML(out_, text);
            out_ += "</a>\"";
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
        appendBytes(out_, document_.text(node));
        break;
    case Kind::True:
    case Kind::False:
        openScalar("json-val json-boolean");
        out_ += kind == Kind::True ? "true" : "false";
        break;
    case Kind::Null:
        openScalar("json-val json-null");
        out_ += "null";
        break;
    case Kind::Object:
    case Kind::Array:
        break;
    }
    out_ += "</span>";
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
    return withoutUtf8ByteOrderMark(data).toByteArray();
}

// Space separators (Unicode category Zs) and the horizontal tab, in UTF-8.
qsizetype spaceLengthAt(std::string_view text, std::size_t at, bool backwards) {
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
        if (backwards ? text.substr(0, at).ends_with(space) : text.substr(at).starts_with(space))
            return static_cast<qsizetype>(space.size());
    }
    return 0;
}

std::string_view trimSpaces(std::string_view line) {
    std::size_t start = 0;
    while (const qsizetype length = spaceLengthAt(line, start, false))
        start += static_cast<std::size_t>(length);
    std::size_t end = line.size();
    while (end > start) {
        const qsizetype length = spaceLengthAt(line, end, true);
        if (length == 0)
            break;
        end -= static_cast<std::size_t>(length);
    }
    return line.substr(start, end - start);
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

std::variant<RenderResult, JSONError> renderJSONLines(const QByteArray& data, const JSONConfig& config) {
    const QByteArray text = toValidUtf8(data);
    const std::vector<std::string_view> lines = splitLines(std::string_view(text.constData(), text.size()));
    if (lines.size() < 2)
        return JSONError::parseError(QStringLiteral("Not JSON Lines"));
    JsonDocument document;
    std::vector<NodeIndex> records;
    for (const std::string_view line : lines) {
        const std::string_view trimmed = trimSpaces(line);
        if (trimmed.empty())
            continue;
        const JsonReadResult read =
            readJson(QByteArrayView(trimmed.data(), static_cast<qsizetype>(trimmed.size())), document);
        if (!read.error.isEmpty())
            return JSONError::parseError(QStringLiteral("Invalid line in JSON Lines"));
        records.push_back(read.root);
    }
    if (records.empty())
        return JSONError::parseError(QStringLiteral("Empty JSON Lines"));
    RenderResult result;
    TreeWriter(document, config.defaultExpandDepth, result.treeHTML).write(document.addArray(records));
    for (const NodeIndex record : records) {
        if (record != records.front())
            result.rawFormattedJSON += '\n';
        writeJson(document, record, JsonLayout::Compact, result.rawFormattedJSON);
    }
    result.itemCount = static_cast<qsizetype>(records.size());
    result.isJSONLines = true;
    return result;
}

} // namespace

std::variant<RenderResult, ReadError> render(const QByteArray& data, const JSONConfig& config, bool isJSONL) {
    const QByteArray bytes = documentBytes(data);
    if (isJSONL) {
        if (auto lines = renderJSONLines(bytes, config); auto* result = std::get_if<RenderResult>(&lines))
            return std::move(*result);
    }
    JsonDocument document;
    const JsonReadResult read = readJson(bytes, document);
    if (!read.error.isEmpty()) {
        if (!isJSONL) {
            if (auto lines = renderJSONLines(bytes, config); auto* result = std::get_if<RenderResult>(&lines))
                return std::move(*result);
        }
        return ReadError{read.error};
    }
    RenderResult result;
    result.itemCount = TreeWriter(document, config.defaultExpandDepth, result.treeHTML).write(read.root);
    const Kind rootKind = document.kind(read.root);
    if (rootKind == Kind::Object || rootKind == Kind::Array) {
        writeJson(document, read.root, JsonLayout::Pretty, result.rawFormattedJSON);
    } else {
        result.rawFormattedJSON = toValidUtf8(bytes);
    }
    return result;
}

ErrorInfo parseError(const QByteArray& data, const ReadError& error) {
    static const QRegularExpression linePattern(QStringLiteral("around line (\\d+), column (\\d+)"));
    static const QRegularExpression characterPattern(QStringLiteral("around character (\\d+)"));
    const QString& message = error.message;
    if (const QRegularExpressionMatch match = linePattern.match(message); match.hasMatch()) {
        bool lineRead = false;
        bool columnRead = false;
        const qsizetype line = match.captured(1).toLongLong(&lineRead);
        const qsizetype column = match.captured(2).toLongLong(&columnRead);
        if (lineRead && columnRead)
            return {message, line, column};
    }
    if (const QRegularExpressionMatch match = characterPattern.match(message); match.hasMatch()) {
        bool read = false;
        const qsizetype offset = match.captured(1).toLongLong(&read);
        if (read) {
            const auto [line, column] = findLineAndColumn(QString::fromUtf8(data), offset);
            return {message, line, column};
        }
    }
    return {message, 1, 1};
}

std::pair<qsizetype, qsizetype> findLineAndColumn(const QString& text, qsizetype offset) {
    qsizetype line = 1;
    qsizetype column = 1;
    QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype index = 0; index < offset; ++index) {
        const qsizetype end = boundaries.toNextBoundary();
        if (end < 0)
            break;
        const QStringView character = QStringView(text).sliced(start, end - start);
        if (character == u"\n" || character == u"\r\n") {
            ++line;
            column = 1;
        } else {
            ++column;
        }
        start = end;
    }
    return {line, column};
}

void appendEscapedHTML(QByteArray& out, std::string_view text) {
    std::size_t runStart = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char* entity = nullptr;
        switch (text[i]) {
        case '&':
            entity = "&amp;";
            break;
        case '<':
            entity = "&lt;";
            break;
        case '>':
            entity = "&gt;";
            break;
        case '"':
            entity = "&quot;";
            break;
        case '\'':
            entity = "&#39;";
            break;
        default:
            continue;
        }
        appendBytes(out, text.substr(runStart, i - runStart));
        out += entity;
        runStart = i + 1;
    }
    appendBytes(out, text.substr(runStart));
}

QString escapeHTML(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    appendEscapedHTML(out, std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
    return QString::fromUtf8(out);
}

QByteArray escapeJSONKey(std::string_view key) {
    QByteArray segment = "\"";
    appendJsonStringBody(segment, key, ControlEscapes::Unicode);
    segment += '"';
    return segment;
}

} // namespace JSONRenderer
} // namespace velto
