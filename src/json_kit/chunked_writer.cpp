#include "json_kit/chunked_writer.h"

#include "json_kit/text_escaping.h"

#include <algorithm>

namespace velto {

ChunkedWriter::ChunkedWriter(Consumer consumer)
    : consumer_(std::move(consumer)) {
    buffer_.reserve(chunkSize + chunkSize / 4);
}

ChunkedWriter::~ChunkedWriter() {
    flush();
}

ChunkedWriter& ChunkedWriter::escaped(std::string_view text) {
    // In slices, so that a long text does not grow the buffer far beyond a chunk.
    constexpr std::size_t slice = chunkSize / 4;
    for (std::size_t start = 0; start < text.size(); start += slice) {
        appendEscapedHTML(buffer_, text.substr(start, std::min(slice, text.size() - start)));
        flushIfFull();
    }
    return *this;
}

void ChunkedWriter::flush() {
    if (buffer_.empty())
        return;
    consumer_(buffer_);
    buffer_.clear();
}

} // namespace velto
