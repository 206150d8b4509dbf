/*
 * Frames outgoing messages and takes incoming ones apart. feed() alternates between a header state
 * and a content state kept in the members, so a frame may be cut at any byte between two calls,
 * even inside its length.
 */
#include "safari_host/native_messaging.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace velto::NativeMessaging {

std::string frame(std::string_view message) {
    if (message.size() > std::numeric_limits<std::uint32_t>::max())
        return {};
    const auto length = static_cast<std::uint32_t>(message.size());
    std::string framed(sizeof length, '\0');
    std::memcpy(framed.data(), &length, sizeof length);
    framed.append(message);
    return framed;
}

void FrameReader::feed(std::string_view bytes, std::vector<Frame>& completed) {
    while (!bytes.empty()) {
        if (!inContent_) {
            const std::size_t taken = std::min(bytes.size(), sizeof header_ - headerSize_);
            std::memcpy(header_ + headerSize_, bytes.data(), taken);
            headerSize_ += taken;
            bytes.remove_prefix(taken);
            if (headerSize_ < sizeof header_)
                return;
            std::uint32_t length = 0;
            // memcpy rather than a cast, since header_ need not be aligned for a 32-bit read. On a
            // little-endian machine the bytes 5, 0, 0, 0 give 5.
            std::memcpy(&length, header_, sizeof length);
            headerSize_ = 0;
            inContent_ = true;
            remaining_ = length;
            keeping_ = length <= maxKeptMessage;
            content_.clear();
            if (keeping_)
                content_.reserve(length);
        }
        // Runs in the same pass that completes a header: a frame of length 0 takes nothing here
        // and is finished at once, without waiting for more input.
        const auto taken = static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), remaining_));
        if (keeping_)
            content_.append(bytes.substr(0, taken));
        bytes.remove_prefix(taken);
        remaining_ -= taken;
        if (remaining_ == 0) {
            inContent_ = false;
            completed.push_back(keeping_ ? Frame{std::move(content_), false} : Frame{{}, true});
            content_ = {};
        }
    }
}

} // namespace velto::NativeMessaging
