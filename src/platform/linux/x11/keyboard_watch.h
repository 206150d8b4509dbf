#pragma once

#include "base/unique_fd.h"

#include <chrono>
#include <memory>

namespace velto {

// What the key tap shows of its progress to the keyboard watch, in memory shared with the watch's process: a
// stopped or hung process cannot make it look fresh.
class KeyTapPulse final {
public:
    struct State {
        // A tap session runs: its grabs may freeze a keyboard until it handles the key.
        bool tapRuns = false;
        // One of its grabs holds a keyboard now.
        bool holdsKeyboard = false;
        // The server time of the last key the tap has handled.
        unsigned long lastKeyTime = 0;
    };

    // What the two processes share; the watch reads it.
    struct Record;

    // The shared record; nothing where the memory could not be had.
    static std::shared_ptr<KeyTapPulse> create();
    ~KeyTapPulse();
    KeyTapPulse(const KeyTapPulse&) = delete;
    KeyTapPulse& operator=(const KeyTapPulse&) = delete;

    // From the tap's thread, once the requests that made the state are on their way to the server: a state
    // said before its grab was sent could let a stop between them go unseen.
    void publish(const State& state);

private:
    friend class KeyboardWatch;
    KeyTapPulse(Record* record, UniqueFd wakeWrite);

    Record* record_;
    // Written once when the tap begins to hold a keyboard, so that the watch takes its deadline at once.
    UniqueFd wakeWrite_;
    bool held_ = false;
};

// A process of its own, with its own connection to the X display, that ends every connection of this process
// to the display where its key tap has left a key that the server delivered unhandled, or held a keyboard,
// for `bound` without showing progress: the server then drops the process's grabs, so that a stopped (SIGSTOP,
// a debugger) or hung agent keeps no keyboard, and the agent's loss of the display says what happened once it
// runs again. The watch sees the server's keys as raw XInput 2 events, which reach it whoever grabs the
// keyboard, and grabs nothing itself. Started while the process has one thread; it ends with the process,
// whose end closes the pipe it waits on.
class KeyboardWatch final {
public:
    // The bound that a healthy tap keeps: its own guard lets go of a key held back for a second.
    static constexpr std::chrono::milliseconds bound{1200};

    // Nothing where the watch's process could not be started.
    static std::unique_ptr<KeyboardWatch> start();
    KeyboardWatch(const KeyboardWatch&) = delete;
    KeyboardWatch& operator=(const KeyboardWatch&) = delete;

    // What the key taps of this process publish to.
    const std::shared_ptr<KeyTapPulse>& pulse() const { return pulse_; }

private:
    explicit KeyboardWatch(std::shared_ptr<KeyTapPulse> pulse)
        : pulse_(std::move(pulse)) {}

    std::shared_ptr<KeyTapPulse> pulse_;
};

} // namespace velto
