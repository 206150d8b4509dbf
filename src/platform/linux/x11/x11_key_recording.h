#pragma once

#include "platform/linux/x11/x11_display.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>

namespace velto {

// One device event as RECORD reported it, or a request of the key tap's own that marks a place among them.
struct RecordedEvent {
    enum class Kind { keyPress, keyRelease, buttonPress, buttonRelease, keyboardFrozen, marker } kind;
    unsigned detail = 0;
    unsigned long time = 0;
    unsigned device = 0;
    // For an event that a client posted through XTest, that client as RECORD names it (its resource-id base);
    // 0 where the server did not say.
    unsigned long poster = 0;
};

// The recording of every key and button event of the session through the RECORD extension, on a connection of
// its own, in the order the server takes them: XInput device events, which name their source device and
// include the auto-repeats, as each enters the server's queue (a frozen keyboard's too). Among them, the key
// tap's own grabs that freeze the keyboard and its no-ops, which mark places in that order; and the client that
// posted each synthetic event, whose request the server handles at once.
class X11KeyRecording final {
public:
    X11KeyRecording() = default;
    ~X11KeyRecording();
    X11KeyRecording(const X11KeyRecording&) = delete;
    X11KeyRecording& operator=(const X11KeyRecording&) = delete;

    // Records the device events and the requests of `control`'s connection that freeze a keyboard or do
    // nothing; false where the server refuses the recording. A server that refuses only the requests records
    // the events alone.
    bool open(X11Display& control, int xiOpcode, int xiEventBase);
    // Ends the recording; the events not taken yet are dropped.
    void close();

    // Takes what the recording connection has received into events().
    void take();
    // The recorded events taken so far and not yet handled, oldest first.
    std::deque<RecordedEvent>& events() { return events_; }
    const std::deque<RecordedEvent>& events() const { return events_; }
    // The recording connection's descriptor, to wait on with others.
    int fd() const;
    // Waits until the recording connection has something to read; false once the deadline has passed.
    bool waitUntilReadable(std::chrono::steady_clock::time_point deadline);

    // Whether the server records the requests that mark places among the events.
    bool recordsOwnRequests() const { return recordsOwnRequests_; }
    // A request that RECORD reports has been sent, or the server refused it (and records nothing of it).
    void ownRequestSent() { ++ownRequestsSent_; }
    void ownRequestRefused() { --ownRequestsSent_; }
    // Waits until RECORD has reported each of the requests sent so far; false at the deadline.
    bool waitForOwnRequests(std::chrono::steady_clock::time_point deadline);

private:
    friend struct X11KeyRecordingCallback;
    // What RECORD reports: an event the server sent, or a request of the control connection.
    void receive(bool fromServer, unsigned long client, const unsigned char* bytes, std::size_t length);

    X11Display* control_ = nullptr;
    std::unique_ptr<X11Display> data_;
    unsigned long context_ = 0;
    int xiOpcode_ = 0;
    int xiEventBase_ = 0;
    int xtestOpcode_ = 0;
    // The XTest request last recorded, whose event the server records next.
    struct Posted {
        unsigned long client = 0;
        unsigned type = 0;
        unsigned detail = 0;
    };
    std::optional<Posted> posted_;
    std::deque<RecordedEvent> events_;
    bool recordsOwnRequests_ = false;
    std::uint64_t ownRequestsSent_ = 0;
    std::uint64_t ownRequestsRecorded_ = 0;
};

} // namespace velto
