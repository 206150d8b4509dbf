#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velto {

// The framing of native messaging between a browser and its host: each message is its length as a 32-bit
// number in the machine's byte order, followed by that many bytes of UTF-8 JSON.
namespace NativeMessaging {

// The largest message that is kept; the content of a longer one is read past without being stored.
inline constexpr std::size_t maxKeptMessage = 1024 * 1024;

// `message` with its length in front; nothing for a message too long for the length field.
std::string frame(std::string_view message);

// Takes the input as it comes, in pieces of any size, and gives back the messages it completes. Memory
// stays flat whatever length a frame claims.
class FrameReader final {
public:
    struct Frame {
        std::string message;
        // The message was longer than maxKeptMessage: its content was skipped, `message` is empty.
        bool skipped = false;
    };

    // Adds the next bytes of input; the frames they complete are appended to `completed`.
    void feed(std::string_view bytes, std::vector<Frame>& completed);
    // Whether the input so far ends inside a frame.
    bool insideFrame() const { return headerSize_ > 0 || inContent_; }

private:
    unsigned char header_[4] = {};
    std::size_t headerSize_ = 0;
    bool inContent_ = false;
    std::uint64_t remaining_ = 0;
    bool keeping_ = false;
    std::string content_;
};

} // namespace NativeMessaging

} // namespace velto
