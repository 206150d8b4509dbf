#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace velto {

// The guard of the key tap's holds, on a thread of its own, outside the logic that holds keys back: a key
// held back for a second is let go of with every grab (the watchdog), and a hold of the keyboard ends a
// second after it began, whatever the tap's client asks. It acts on the X connection itself only while the
// tap's thread waits for a verdict, which makes no X requests; otherwise it wakes the tap's thread, which
// ends the hold.
class X11KeyTapGuard final {
public:
    // A held-back event whose verdict takes this long is let go, and the tap stops holding events back.
    static constexpr std::chrono::milliseconds watchdogLimit{1000};
    // A hold of the keyboard ends this long after it began at the latest, whatever the client asks.
    static constexpr std::chrono::milliseconds keyboardHoldLimit{1000};

    struct Actions {
        // Lets go of every key and keyboard, while the tap's thread waits for a verdict.
        std::function<void()> letGoOfEverything;
        // Ends the grab of the whole keyboard, while the tap's thread waits for a verdict.
        std::function<void()> letGoOfKeyboard;
        // Has the tap's thread end the hold.
        std::function<void()> wake;
    };
    struct VerdictEnd {
        // The event was held back for a second: the watchdog let it go and dropped every grab.
        bool watchdogFired = false;
        // The hold of the keyboard reached its bound meanwhile: the guard has let go of the keyboard.
        bool holdEnded = false;
    };

    explicit X11KeyTapGuard(Actions actions);
    ~X11KeyTapGuard();
    X11KeyTapGuard(const X11KeyTapGuard&) = delete;
    X11KeyTapGuard& operator=(const X11KeyTapGuard&) = delete;

    // Around each verdict of the tap's client; `frozen` where the keyboard waits for it.
    void beginVerdict(bool frozen);
    VerdictEnd endVerdict();
    // Whether the keyboard is held now: a hold is bounded from the moment it begins.
    void setHolding(bool holding);
    // Whether the hold has reached its bound, or the guard has ended it itself: the tap's thread ends it.
    bool holdBoundReached();
    // The tap's thread has ended the hold that reached its bound.
    void holdEnded();

private:
    void run();
    // Has the guard take its deadlines again.
    void changed();

    Actions actions_;
    std::mutex mutex_;
    std::condition_variable changed_;
    // Raised at every change below.
    std::uint64_t generation_ = 0;
    std::optional<std::chrono::steady_clock::time_point> frozenSince_;
    bool watchdogFired_ = false;
    // The tap's thread waits for a verdict and makes no X requests.
    bool inVerdict_ = false;
    // The whole keyboard is held, for keys that go on to windows, since then.
    std::optional<std::chrono::steady_clock::time_point> holdSince_;
    bool holdBoundReached_ = false;
    // The guard let go of the keyboard itself, during a verdict.
    bool holdEndedByGuard_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace velto
