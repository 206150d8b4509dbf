/*
 * Lets a test play the system's event tap: run() loops on one thread while the test sends events
 * and wakes from another. They meet in the channel, whose mutex guards the queue, the counters and
 * the verdict, and whose one condition variable signals every change. The sink is called with the
 * mutex released.
 */
#include "support/fake_key_event_tap.h"

#include <gtest/gtest.h>

#include <chrono>

namespace velto::test {

TapVerdict FakeKeyEventTap::Channel::send(const InputEvent& event) {
    std::unique_lock lock(mutex_);
    // Gives run() up to ten seconds to begin, so a test may send right after starting the thread.
    changed_.wait_for(lock, std::chrono::seconds(10), [this] { return running_ || stopping_; });
    if (!running_) {
        ADD_FAILURE() << "event sent to a tap that does not run";
        return TapVerdict::passed(event);
    }
    verdict_.reset();
    events_.push_back(event);
    changed_.notify_all();
    // Also ends when the tap stops; an event left without a verdict then counts as passed.
    changed_.wait(lock, [this] { return verdict_.has_value() || !running_; });
    return verdict_.value_or(TapVerdict::passed(event));
}

void FakeKeyEventTap::Channel::settle() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(10), [this] { return running_ || stopping_; });
    changed_.wait(lock, [this] { return answeredWakes_ >= wakes_ || !running_; });
}

void FakeKeyEventTap::Channel::letGoOfKeyboard() {
    {
        // The lock must end with this block, since settle() takes the same mutex.
        const std::lock_guard guard(mutex_);
        keepsKeyboard = false;
        // The wake makes run() ask the sink again, which is where take() can notice that the hold
        // has ended.
        ++wakes_;
        changed_.notify_all();
    }
    settle();
}

HoldBackRequest FakeKeyEventTap::Channel::request() const {
    const std::lock_guard guard(mutex_);
    return request_;
}

bool FakeKeyEventTap::Channel::isRunning() const {
    const std::lock_guard guard(mutex_);
    return running_;
}

void FakeKeyEventTap::run(KeyEventSink& sink) {
    Channel& c = *channel_;
    std::unique_lock lock(c.mutex_);
    c.running_ = true;
    c.changed_.notify_all();
    lock.unlock();
    sink.tapStarted();
    lock.lock();
    for (;;) {
        c.changed_.wait(lock, [&c] { return c.stopping_ || !c.events_.empty() || c.answeredWakes_ < c.wakes_; });
        if (c.stopping_)
            break;
        if (c.answeredWakes_ < c.wakes_) {
            // Read before unlocking: if it is 3 and a fourth wake comes during the sink's call, 3
            // < 4 brings another round.
            const std::uint64_t wakes = c.wakes_;
            lock.unlock();
            HoldBackRequest request = sink.holdBackRequest(true);
            lock.lock();
            take(sink, std::move(request), lock);
            c.answeredWakes_ = wakes;
            c.changed_.notify_all();
            continue;
        }
        const InputEvent event = c.events_.front();
        c.events_.pop_front();
        lock.unlock();
        const TapVerdict verdict = sink.handle(event);
        HoldBackRequest request = sink.holdBackRequest(false);
        lock.lock();
        // Done before the verdict is published, so request() is up to date once send() returns.
        take(sink, std::move(request), lock);
        c.verdict_ = verdict;
        c.changed_.notify_all();
    }
    c.running_ = false;
    c.changed_.notify_all();
}

void FakeKeyEventTap::take(KeyEventSink& sink, HoldBackRequest request, std::unique_lock<std::mutex>& lock) {
    Channel& c = *channel_;
    c.keyboardHoldAsked_ = c.keyboardHoldAsked_ || request.keyboard;
    // A hold ends only after it was asked for, is no longer asked for, and the keyboard is not
    // kept. Until then the flag carries it over to later requests.
    const bool holdEnded = c.keyboardHoldAsked_ && !request.keyboard && !c.keepsKeyboard;
    c.request_ = std::move(request);
    if (!holdEnded)
        return;
    c.keyboardHoldAsked_ = false;
    // The sink may call wake() or stop(), which would deadlock on a held mutex.
    lock.unlock();
    sink.keyboardHoldEnded();
    lock.lock();
}

void FakeKeyEventTap::stop() {
    const std::lock_guard guard(channel_->mutex_);
    channel_->stopping_ = true;
    channel_->changed_.notify_all();
}

void FakeKeyEventTap::wake() {
    const std::lock_guard guard(channel_->mutex_);
    ++channel_->wakes_;
    channel_->changed_.notify_all();
}

void FakeKeyEventTap::enable() {
    channel_->enabled = true;
    ++channel_->enableCount_;
}

std::unique_ptr<KeyEventTap> FakeKeyEventTaps::create() {
    auto tap = std::make_unique<FakeKeyEventTap>();
    tap->channel().opens = opens;
    // Lets the test reach the newest tap after its ownership has gone to the caller.
    latest = tap->sharedChannel();
    ++created;
    return tap;
}

} // namespace velto::test
