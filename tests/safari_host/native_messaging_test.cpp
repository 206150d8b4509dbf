// The framing of native messages, fed in pieces of every size.
#include "safari_host/native_messaging.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace velto {
namespace {

using NativeMessaging::FrameReader;
using NativeMessaging::frame;

// The messages (skipped ones as "<skipped>") that `input` completes when fed `pieceSize` bytes at a time.
std::vector<std::string> readAll(const std::string& input, std::size_t pieceSize, bool* insideFrame = nullptr) {
    // A single reader takes all the pieces, since a length or content begun in one piece has to be
    // carried over to the next.
    FrameReader reader;
    std::vector<FrameReader::Frame> frames;
    // The last piece may be shorter: ten bytes in pieces of four come as 4, 4 and 2. A piece size
    // of zero would never advance.
    for (std::size_t start = 0; start < input.size(); start += pieceSize)
        reader.feed(std::string_view(input).substr(start, pieceSize), frames);
    if (insideFrame)
        *insideFrame = reader.insideFrame();
    std::vector<std::string> messages;
    for (const FrameReader::Frame& completed : frames)
        messages.push_back(completed.skipped ? "<skipped>" : completed.message);
    return messages;
}

TEST(NativeMessagingTest, FramesComeOutWholeHoweverTheInputIsCut) {
    const std::string tooLong(NativeMessaging::maxKeptMessage + 1, 'x');
    struct Case {
        const char* name;
        std::string input;
        std::vector<std::string> messages;
        bool endsInsideFrame;
    };
    // The last two inputs break off at different places: after two of the four length bytes, and
    // after the length and one of two content bytes. The frame before each must still come out.
    const Case cases[] = {
        {"one message", frame(R"({"command":"getConfig"})"), {R"({"command":"getConfig"})"}, false},
        {"two messages in a row", frame("[1]") + frame("{}"), {"[1]", "{}"}, false},
        {"an empty message", frame("") + frame("2"), {"", "2"}, false},
        {"a message past the limit is skipped, the next one read", frame(tooLong) + frame("3"),
         {"<skipped>", "3"},
         false},
        {"the input ends in the length", frame("4") + std::string("\x05\x00", 2), {"4"}, true},
        {"the input ends in the content", frame("5") + frame("67").substr(0, 5), {"5"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Single bytes cut at every position, and three does not divide the four-byte length, so
        // cuts fall inside it; the input's own size feeds it all at once.
        for (const std::size_t pieceSize : {std::size_t{1}, std::size_t{3}, std::size_t{4096}, c.input.size()}) {
            SCOPED_TRACE(pieceSize);
            bool insideFrame = false;
            EXPECT_EQ(readAll(c.input, pieceSize, &insideFrame), c.messages);
            EXPECT_EQ(insideFrame, c.endsInsideFrame);
        }
    }
}

TEST(NativeMessagingTest, TheLengthIsA32BitNumberInTheMachinesOrder) {
    const std::string framed = frame("abc");
    std::uint32_t length = 0;
    // Copied into an integer as it lies in memory, so the check holds in whichever byte order the
    // machine uses.
    std::memcpy(&length, framed.data(), sizeof length);
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(framed.substr(4), "abc");
}

} // namespace
} // namespace velto
