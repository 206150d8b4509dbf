#pragma once

#include "platform/key_event_tap.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

namespace velto::test {

// A tap that the test feeds: run() hands each event the test sends to the sink on the tap's own thread, and
// the test gets the verdict and the hold-back request that followed it.
class FakeKeyEventTap final : public KeyEventTap {
public:
    // The test's side, which outlives the tap that the engine owns.
    class Channel final {
    public:
        // Delivers one event and waits until the sink has handled it.
        TapVerdict send(const InputEvent& event);
        // Waits until the tap runs and the sink has answered every wake so far.
        void settle();
        // What the sink asked to hold back after the last event or wake.
        HoldBackRequest request() const;
        bool isRunning() const;
        int enableCount() const { return enableCount_; }

        // Lets go of a keyboard kept with keepsKeyboard, and waits until the sink has been told.
        void letGoOfKeyboard();

        // Set by the test: whether open() succeeds, and the secure-input answer.
        std::atomic<bool> opens = true;
        std::atomic<bool> secureInput = false;
        std::atomic<bool> enabled = true;
        // The keyboard the sink asked to hold stays held once it no longer asks, until letGoOfKeyboard(), as a
        // tap still typing what its hold kept does; otherwise the sink is told at once that the hold ended.
        std::atomic<bool> keepsKeyboard = false;

    private:
        friend class FakeKeyEventTap;
        mutable std::mutex mutex_;
        std::condition_variable changed_;
        std::deque<InputEvent> events_;
        std::optional<TapVerdict> verdict_;
        HoldBackRequest request_;
        std::uint64_t wakes_ = 0;
        std::uint64_t answeredWakes_ = 0;
        bool running_ = false;
        bool stopping_ = false;
        bool keyboardHoldAsked_ = false;
        std::atomic<int> enableCount_ = 0;
    };

    explicit FakeKeyEventTap(std::shared_ptr<Channel> channel = std::make_shared<Channel>())
        : channel_(std::move(channel)) {}

    Channel& channel() { return *channel_; }
    std::shared_ptr<Channel> sharedChannel() const { return channel_; }

    bool open() override { return channel_->opens; }
    void run(KeyEventSink& sink) override;
    void stop() override;
    void wake() override;
    bool isEnabled() const override { return channel_->enabled; }
    void enable() override;
    bool isSecureInputActive() const override { return channel_->secureInput; }

private:
    // Takes the request that followed an event or a wake, with the channel locked by `lock`; tells the sink
    // when the hold of the keyboard has ended.
    void take(KeyEventSink& sink, HoldBackRequest request, std::unique_lock<std::mutex>& lock);

    std::shared_ptr<Channel> channel_;
};

// Makes fake taps and keeps the channel of the latest one.
class FakeKeyEventTaps final : public KeyEventTaps {
public:
    std::unique_ptr<KeyEventTap> create() override;

    // Whether the taps made from now on open.
    bool opens = true;
    int created = 0;
    std::shared_ptr<FakeKeyEventTap::Channel> latest;
};

} // namespace velto::test
