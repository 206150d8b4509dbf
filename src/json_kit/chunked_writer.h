#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace velto {

// Output text gathered in a buffer of bounded size and handed on whenever a chunk is full, so that a page
// of a hundred megabytes can go to a file without ever being held whole.
class ChunkedWriter final {
public:
    using Consumer = std::function<void(std::string_view)>;

    explicit ChunkedWriter(Consumer consumer);
    // Hands on what is left.
    ~ChunkedWriter();
    ChunkedWriter(const ChunkedWriter&) = delete;
    ChunkedWriter& operator=(const ChunkedWriter&) = delete;

    ChunkedWriter& operator<<(std::string_view text) {
        buffer_.append(text);
        flushIfFull();
        return *this;
    }
    ChunkedWriter& operator<<(char c) {
        buffer_ += c;
        return *this;
    }

    // Appends `text` with "&", "<", ">", '"' and "'" replaced by their entities.
    ChunkedWriter& escaped(std::string_view text);

    // The buffer, for helpers that append to a string; call flushIfFull() after a large addition.
    std::string& buffer() { return buffer_; }
    void flushIfFull() {
        if (buffer_.size() >= chunkSize)
            flush();
    }
    void flush();

private:
    static constexpr std::size_t chunkSize = 256 * 1024;

    Consumer consumer_;
    std::string buffer_;
};

} // namespace velto
