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

// Reads a JSON or JSON Lines document for the page: the node count, the error's place, and the document
// text that the viewer script builds the tree from.
namespace JSONRenderer {

// The JSON reader's complaint about a document that is neither JSON nor JSON Lines, with the place it names
// (both counted from 1; line 1, column 1 when it names none).
struct ReadError {
    QString message;
    qsizetype line = 1;
    qsizetype column = 1;
    // The document stopped before the value did: text cut off, not wrong text.
    bool endedEarly = false;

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

// Reads the document as JSON or as JSON Lines; `isJSONL` decides which reading is tried first. A failure
// always carries the JSON reader's message: for a document named as JSON Lines (`isJSONL`) the one about its
// first record that does not parse, else the one about the whole document. UTF-16 with a byte-order mark is
// read too, and a UTF-8 byte-order mark is skipped.
std::variant<ParsedDocument, ReadError> read(const QByteArray& data, bool isJSONL);

// The nodes of a JSON document (objects, arrays and scalars alike), the records of JSON Lines.
qsizetype itemCount(const ParsedDocument& parsed);

// Writes the document as the page carries it: compact JSON with sorted keys (a bare value as it was read),
// one compact line per record for JSON Lines; escaped for HTML when embedded in a page.
void writeText(const ParsedDocument& parsed, ChunkedWriter& out, JsonEmbedding embedding = JsonEmbedding::None);

// Replaces "&", "<", ">", '"' and "'" by their entities; used for text and attribute values alike.
QString escapeHTML(const QString& text);

} // namespace JSONRenderer
} // namespace velto
