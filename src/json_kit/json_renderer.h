#pragma once

#include <QByteArray>
#include <QString>

#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace velto {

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
    QByteArray treeHTML;
    // UTF-8: pretty-printed for JSON, one compact line per record for JSON Lines.
    QByteArray rawFormattedJSON;
    // The number of nodes for JSON, the number of records for JSON Lines.
    qsizetype itemCount = 0;
    bool isJSONLines = false;
};

// The JSON reader's complaint about a document that is neither JSON nor JSON Lines.
struct ReadError {
    QString message;
};

struct ErrorInfo {
    QString message;
    // Both counted from 1.
    qsizetype line = 1;
    qsizetype column = 1;

    bool operator==(const ErrorInfo&) const = default;
};

// Renders the document; `isJSONL` only decides which reading is tried first. A failure always carries the
// JSON reader's message, never a JSON Lines one.
std::variant<RenderResult, ReadError> render(const QByteArray& data, const JSONConfig& config, bool isJSONL);

// Where the reader's message says the error is; line 1, column 1 when it names no place.
ErrorInfo parseError(const QByteArray& data, const ReadError& error);

// Line and column (from 1) of the character at `offset` (from 0, in user-perceived characters) in `text`.
// A line feed, alone or after a carriage return, ends a line.
std::pair<qsizetype, qsizetype> findLineAndColumn(const QString& text, qsizetype offset);

// Replaces "&", "<", ">", '"' and "'" by their entities; used for text and attribute values alike.
QString escapeHTML(const QString& text);
void appendEscapedHTML(QByteArray& out, std::string_view text);

// The JSONPath segment of an object key, without the brackets: the key as a JSON string, with a backslash
// before '"' and '\' and \u escapes for control characters, so that the path is valid for every key.
QByteArray escapeJSONKey(std::string_view key);

} // namespace JSONRenderer
} // namespace velto
