#include "json_kit/json_renderer.h"

#include "base/text_decoding.h"
#include "json_kit/chunked_writer.h"
#include "json_kit/text_escaping.h"

#include <QStringDecoder>

#include <algorithm>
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

// Why a document is not JSON Lines: the reader's complaint about its first record that does not parse, or
// nothing when it has fewer than two lines or no record at all.
using NotJSONLines = std::optional<ReadError>;

std::variant<ParsedDocument, NotJSONLines> readJSONLines(const QByteArray& data) {
    ParsedDocument parsed(toValidUtf8(data));
    const QByteArray& text = parsed.document.source();
    const std::vector<std::string_view> lines = splitLines(std::string_view(text.constData(), text.size()));
    if (lines.size() < 2)
        return NotJSONLines{};
    for (const std::string_view line : lines) {
        const std::string_view trimmed = trimSpaces(line);
        if (trimmed.empty())
            continue;
        const qsizetype begin = trimmed.data() - text.constData();
        const qsizetype end = begin + static_cast<qsizetype>(trimmed.size());
        const JsonReadResult read = readJson(parsed.document, begin, end);
        if (!read.error.isEmpty())
            return NotJSONLines{
                ReadError{read.error, read.line, read.column, read.endedEarly && end == text.size()}};
        parsed.records.push_back(read.root);
    }
    if (parsed.records.empty())
        return NotJSONLines{};
    parsed.root = parsed.document.addArray(parsed.records);
    parsed.isJSONLines = true;
    return parsed;
}

} // namespace

std::variant<ParsedDocument, ReadError> read(const QByteArray& data, bool isJSONL) {
    const QByteArray bytes = documentBytes(data);
    NotJSONLines recordError;
    if (isJSONL) {
        auto lines = readJSONLines(bytes);
        if (auto* parsed = std::get_if<ParsedDocument>(&lines))
            return std::move(*parsed);
        recordError = std::get<NotJSONLines>(lines);
    }
    ParsedDocument parsed(bytes);
    const JsonReadResult result = readJson(parsed.document);
    if (!result.error.isEmpty()) {
        if (!isJSONL) {
            if (auto lines = readJSONLines(bytes); auto* lineParsed = std::get_if<ParsedDocument>(&lines))
                return std::move(*lineParsed);
        }
        // In a file named as JSON Lines the fault is its first record that does not parse; the JSON reader
        // would only trip over the second record, whatever it holds.
        if (recordError)
            return *recordError;
        return ReadError{result.error, result.line, result.column, result.endedEarly};
    }
    parsed.root = result.root;
    return parsed;
}

qsizetype itemCount(const ParsedDocument& parsed) {
    if (parsed.isJSONLines)
        return static_cast<qsizetype>(parsed.records.size());
    // Only containers wait their turn, so a long array of scalars needs no list as long as itself.
    qsizetype count = 1;
    std::vector<NodeIndex> pending{parsed.root};
    while (!pending.empty()) {
        const NodeIndex node = pending.back();
        pending.pop_back();
        const auto children = parsed.document.children(node);
        count += static_cast<qsizetype>(children.size());
        for (const NodeIndex child : children) {
            const Kind kind = parsed.document.kind(child);
            if (kind == Kind::Object || kind == Kind::Array)
                pending.push_back(child);
        }
    }
    return count;
}

void writeText(const ParsedDocument& parsed, ChunkedWriter& out, JsonEmbedding embedding) {
    if (parsed.isJSONLines) {
        for (const NodeIndex record : parsed.records) {
            if (record != parsed.records.front())
                out << '\n';
            writeJson(parsed.document, record, out, embedding);
        }
        return;
    }
    const Kind rootKind = parsed.document.kind(parsed.root);
    if (rootKind == Kind::Object || rootKind == Kind::Array) {
        writeJson(parsed.document, parsed.root, out, embedding);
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

QString escapeHTML(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    std::string out;
    appendEscapedHTML(out, std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
    return QString::fromStdString(out);
}

} // namespace JSONRenderer
} // namespace velto
