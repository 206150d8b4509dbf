/*
 * Puts a time limit on how long keys stay held back. Calls that report verdicts and holds store
 * start times and flags under one mutex and raise a generation count; the guard's own thread
 * sleeps until the nearest deadline or until that count moves. A hold that expires during a
 * verdict is ended from here, any other by the woken tap's thread, which confirms with
 * holdEnded().
 */
#include "platform/linux/x11/x11_key_tap_guard.h"

#include <QLoggingCategory>

#include <algorithm>
#include <utility>

namespace velto {
namespace {

Q_LOGGING_CATEGORY(lcTap, "velto.platform.keytap")

} // namespace

X11KeyTapGuard::X11KeyTapGuard(Actions actions)
    : actions_(std::move(actions))
    , thread_([this] { run(); }) {
}

X11KeyTapGuard::~X11KeyTapGuard() {
    {
        // Set under the mutex, so run() cannot miss it between testing its condition and falling
        // asleep.
        const std::lock_guard guard(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void X11KeyTapGuard::changed() {
    ++generation_;
    changed_.notify_all();
}

void X11KeyTapGuard::beginVerdict(bool frozen) {
    const std::lock_guard guard(mutex_);
    inVerdict_ = true;
    if (frozen) {
        frozenSince_ = std::chrono::steady_clock::now();
        watchdogFired_ = false;
    }
    changed();
}

X11KeyTapGuard::VerdictEnd X11KeyTapGuard::endVerdict() {
    const std::lock_guard guard(mutex_);
    inVerdict_ = false;
    frozenSince_.reset();
    changed();
    return {std::exchange(watchdogFired_, false), holdEndedByGuard_};
}

void X11KeyTapGuard::setHolding(bool holding) {
    const std::lock_guard guard(mutex_);
    // A repeated report keeps the first start time, so it cannot stretch the hold.
    if (holding == holdSince_.has_value())
        return;
    if (holding)
        holdSince_ = std::chrono::steady_clock::now();
    else
        holdSince_.reset();
    changed();
}

bool X11KeyTapGuard::holdBoundReached() {
    const std::lock_guard guard(mutex_);
    return holdBoundReached_ || holdEndedByGuard_;
}

void X11KeyTapGuard::holdEnded() {
    const std::lock_guard guard(mutex_);
    holdSince_.reset();
    holdBoundReached_ = false;
    holdEndedByGuard_ = false;
    changed();
}

void X11KeyTapGuard::run() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        std::optional<std::chrono::steady_clock::time_point> deadline;
        if (frozenSince_)
            deadline = *frozenSince_ + watchdogLimit;
        // The earlier deadline wins: a key frozen at 0 ms and a hold begun at 400 ms give 1000 ms
        // first, then 1400 ms.
        if (holdSince_ && !holdBoundReached_ && !holdEndedByGuard_ &&
            (!deadline || *holdSince_ + keyboardHoldLimit < *deadline))
            deadline = *holdSince_ + keyboardHoldLimit;
        const std::uint64_t generation = generation_;
        const auto changedSince = [&] { return stopping_ || generation_ != generation; };
        if (!deadline) {
            changed_.wait(lock, changedSince);
            continue;
        }
        if (changed_.wait_until(lock, *deadline, changedSince))
            continue;
        const auto now = std::chrono::steady_clock::now();
        if (frozenSince_ && now >= *frozenSince_ + watchdogLimit) {
            qCInfo(lcTap) << "A key was held back for a second; the key tap lets go of the keyboard";
            // The mutex stays locked during the action: endVerdict() cannot return to the tap's
            // thread before it is done, and the action must not call back into the guard.
            actions_.letGoOfEverything();
            watchdogFired_ = true;
            frozenSince_.reset();
        }
        if (holdSince_ && now >= *holdSince_ + keyboardHoldLimit && !holdBoundReached_ &&
            !holdEndedByGuard_) {
            if (inVerdict_) {
                // The tap's thread is busy with the client: the keyboard goes back to the user at once.
                actions_.letGoOfKeyboard();
                holdEndedByGuard_ = true;
            } else {
                // Also takes the hold out of the deadlines, so the wake is not repeated.
                holdBoundReached_ = true;
                actions_.wake();
            }
        }
    }
}

} // namespace velto
