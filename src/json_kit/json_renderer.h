#pragma once

#include "json_kit/json_document.h"

#include <QByteArray>
#include <QString>

#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace velto {

class ChunkedWriter;
struct JSONConfig;

// Errors of the JSON kit; `errorDescription()` is the text shown to users.
class JSONError final {
public:
    enum class Kind { MissingAsset, ParseError };

    static JSONError missingAsset(const QString& name) { return {Kind::MissingAsset, name}; }
    static JSONError parseError(const QString& message) { return {Kind::ParseError, message}; }

    Kind kind() const { return kind_; }
    QString errorDescription() const;

private:
    JSONError(Kind kind, QString detail)
        : kind_(kind)
        , detail_(std::move(detail)) {}

    Kind kind_;
    QString detail_;
};

// Turns a JSON or JSON Lines document into the HTML of the collapsible tree, the text of the raw view and a
// node count. Every container carries its level and every node its JSONPath in data attributes, which the
// viewer script reads.
namespace JSONRenderer {

struct RenderResult {
    // UTF-8, already escaped where needed.
    std::string treeHTML;
    // UTF-8: pretty-printed for JSON, one compact line per record for JSON Lines.
    std::string rawFormattedJSON;
    // The number of nodes for JSON, the number of records for JSON Lines.
    qsizetype itemCount = 0;
    bool isJSONLines = false;
};

// The JSON reader's complaint about a document that is neither JSON nor JSON Lines, with the place it names
// (both counted from 1; line 1, column 1 when it names none).
struct ReadError {
    QString message;
    qsizetype line = 1;
    qsizetype column = 1;

    bool operator==(const ReadError&) const = default;
};

// A document read as JSON or as JSON Lines, ready to be written out.
struct ParsedDocument {
    explicit ParsedDocument(QByteArray source)
        : document(std::move(source)) {}

    JsonDocument document;
    JsonDocument::NodeIndex root = 0;
    // The records of JSON Lines, each a value of its own; empty for JSON.
    std::vector<JsonDocument::NodeIndex> records;
    bool isJSONLines = false;
};

// Reads the document as JSON or as JSON Lines; `isJSONL` only decides which reading is tried first. A failure
// always carries the JSON reader's message, never a JSON Lines one. UTF-16 with a byte-order mark is read
// too, and a UTF-8 byte-order mark is skipped.
std::variant<ParsedDocument, ReadError> read(const QByteArray& data, bool isJSONL);

// Writes the HTML of the tree and returns the item count: the nodes for JSON, the records for JSON Lines.
qsizetype writeTree(const ParsedDocument& parsed, qint64 defaultExpandDepth, ChunkedWriter& out);

// Writes the raw text: pretty-printed with sorted keys for JSON (a bare value as it was read), one compact
// line per record for JSON Lines; escaped for HTML when embedded in a page.
void writeRawText(const ParsedDocument& parsed, ChunkedWriter& out,
                  JsonEmbedding embedding = JsonEmbedding::None);

// Reads and writes the tree and the raw text in memory.
std::variant<RenderResult, ReadError> render(const QByteArray& data, const JSONConfig& config, bool isJSONL);

// Replaces "&", "<", ">", '"' and "'" by their entities; used for text and attribute values alike.
QString escapeHTML(const QString& text);

// The JSONPath segment of an object key, without the brackets: the key as a JSON string, with a backslash
// before '"' and '\' and \u escapes for control characters, so that the path is valid for every key.
std::string escapeJSONKey(std::string_view key);

} // namespace JSONRenderer
} // namespace velto
