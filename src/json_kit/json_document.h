#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velto {

// A parsed JSON document held flat, for speed and memory on large files: the nodes in one array, their texts
// in one buffer. Numbers keep the text they had in the input, so no digit of an integer is lost at any size.
// The members of each object are kept once per key, the last of duplicate keys winning, and sorted by key in
// code-point order of the keys' canonical (NFC) forms.
class JsonDocument final {
public:
    enum class Kind : std::uint8_t { Object, Array, String, Number, True, False, Null };
    using NodeIndex = std::size_t;

    Kind kind(NodeIndex node) const { return nodes_[node].kind; }
    // The node's key in its parent object; empty for array elements and top-level values.
    std::string_view key(NodeIndex node) const { return textOf(nodes_[node].key); }
    // The decoded content of a string, or the input text of a number.
    std::string_view text(NodeIndex node) const { return textOf(nodes_[node].content); }
    // The members of an object in key order, or the elements of an array.
    std::span<const NodeIndex> children(NodeIndex node) const;

    // Adds an array of values already read and returns it.
    NodeIndex addArray(const std::vector<NodeIndex>& elements);

private:
    friend class JsonReader;

    struct Span {
        std::size_t offset = 0;
        std::size_t length = 0;
    };
    struct Node {
        Kind kind;
        Span key;
        // Strings and numbers: a span of texts_; objects and arrays: a span of children_.
        Span content;
    };

    std::string_view textOf(Span span) const {
        return std::string_view(texts_).substr(span.offset, span.length);
    }

    std::vector<Node> nodes_;
    std::string texts_;
    std::vector<NodeIndex> children_;
};

// The outcome of reading one JSON value: its root node, or the reader's message when the bytes are not JSON.
struct JsonReadResult {
    JsonDocument::NodeIndex root = 0;
    // Empty on success. Every message about a place in the input ends with "around line N, column M."
    // (both from 1, the column in characters); a document with no value at all gets one without a place.
    QString error;
};

// Objects and arrays may be nested this deep; one more level is refused with an error.
inline constexpr std::size_t maxJsonNesting = 512;

// Reads exactly one JSON value of any kind (a bare string, number, Boolean or null too) from UTF-8 bytes,
// surrounded by nothing but whitespace, into `document`. Works without recursion, so no input can exhaust
// the stack.
JsonReadResult readJson(QByteArrayView bytes, JsonDocument& document);

enum class JsonLayout {
    // Two spaces per level, one member or element per line.
    Pretty,
    // No whitespace at all.
    Compact,
};

// Appends the value as JSON text to `out`: keys in the document's order, "/" and non-ASCII characters
// unescaped, numbers with their input text.
void writeJson(const JsonDocument& document, JsonDocument::NodeIndex root, JsonLayout layout,
               QByteArray& out);

enum class ControlEscapes {
    // \b, \f, \n, \r and \t where they exist, \u00XX for the other control characters.
    Short,
    // \u00XX for every control character.
    Unicode,
};

// Appends `text` as the body of a JSON string, without the quotes: a backslash before '"' and '\', and the
// control characters (U+0000 to U+001F) escaped.
void appendJsonStringBody(QByteArray& out, std::string_view text, ControlEscapes escapes);

inline void appendBytes(QByteArray& out, std::string_view text) {
    out.append(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace velto
