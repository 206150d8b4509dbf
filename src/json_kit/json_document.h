#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velto {

class ChunkedWriter;

// A parsed JSON document held flat, for speed and memory on large files: the nodes in one array; numbers and
// strings without escapes left where they are in the source text, other strings decoded into one buffer.
// Numbers keep the text they had in the input, so no digit of an integer is lost at any size.
// The members of each object are kept once per key, the last of duplicate keys winning, and sorted by key in
// code-point order of the keys' canonical (NFC) forms.
class JsonDocument final {
public:
    enum class Kind : std::uint8_t { Object, Array, String, Number, True, False, Null };
    // 32 bits keep the nodes small; a document holds at most 2 GiB of text (see readJson).
    using NodeIndex = std::uint32_t;

    // A document whose values are read from `source` (see readJson).
    explicit JsonDocument(QByteArray source = {});

    const QByteArray& source() const { return source_; }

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
        std::uint32_t offset = 0;
        std::uint32_t length : 31 = 0;
        // For texts: in source_ rather than texts_.
        std::uint32_t inSource : 1 = 0;

        static Span between(std::size_t begin, std::size_t end, bool inSource = false) {
            return {static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(end - begin), inSource};
        }
    };
    struct Node {
        Kind kind;
        Span key;
        // Strings and numbers: a text span; objects and arrays: a span of children_.
        Span content;
    };

    std::string_view textOf(Span span) const {
        if (span.inSource)
            return std::string_view(source_.constData() + span.offset, span.length);
        return std::string_view(texts_).substr(span.offset, span.length);
    }

    QByteArray source_;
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
    // The place the message names, as numbers, counted in the whole source (also for a value read from a
    // part of it); 1 and 1 when it names none.
    qsizetype line = 1;
    qsizetype column = 1;
    // The bytes ended before the value did: more text could have completed it.
    bool endedEarly = false;
};

// Objects and arrays may be nested this deep; one more level is refused with an error.
inline constexpr std::size_t maxJsonNesting = 512;

// Reads exactly one JSON value of any kind (a bare string, number, Boolean or null too), surrounded by
// nothing but whitespace, from the bytes `begin` to `end` of the document's source, which is UTF-8. Works
// without recursion, so no input can exhaust the stack. A source of 2 GiB or more is refused.
JsonReadResult readJson(JsonDocument& document, qsizetype begin, qsizetype end);
// The same for the whole source.
JsonReadResult readJson(JsonDocument& document);

// Where written JSON goes.
enum class JsonEmbedding {
    // Nowhere special: plain JSON text.
    None,
    // Into the text of an HTML element: escaped for HTML as it is written.
    Html,
};

// Appends the value as compact JSON text (no whitespace) to `out`: keys in the document's order, "/" and
// non-ASCII characters unescaped, numbers with their input text.
void writeJson(const JsonDocument& document, JsonDocument::NodeIndex root, ChunkedWriter& out,
               JsonEmbedding embedding = JsonEmbedding::None);

} // namespace velto
