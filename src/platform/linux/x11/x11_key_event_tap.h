#pragma once

#include "base/unique_fd.h"
#include "platform/key_event_tap.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace velto {

class KeyTapPulse;
class PostedKeyLedger;

// The key event tap of an X display ($DISPLAY). It observes every key and button event of the session through
// the RECORD extension, as XInput device events that name their source device, and holds events back with
// synchronous passive grabs through XInput 2 on the keys its client asks for, on every master keyboard (the
// whole keyboard while it asks for every key): the verdict consumes a held-back key or replays it to the
// focused window, which reads it in the layout it was typed in. A hold of the whole keyboard ends with the
// keyboard frozen, so that the keys it kept come before those typed while it ends. A remapped modifier key
// gets an XKB action that sets the remap's modifiers, so the server presents them with the key itself. A
// watchdog replays an event held back for a second and drops every grab until the tap
// is enabled again. Keys that the program posts itself are told apart through the ledger. Its progress goes
// to the pulse, where one is given, for the keyboard watch outside the process.
class X11KeyEventTap final : public KeyEventTap {
public:
    explicit X11KeyEventTap(std::shared_ptr<PostedKeyLedger> ledger, std::shared_ptr<KeyTapPulse> pulse = nullptr);
    ~X11KeyEventTap() override;
    X11KeyEventTap(const X11KeyEventTap&) = delete;
    X11KeyEventTap& operator=(const X11KeyEventTap&) = delete;

    // False without a display or without the RECORD, XInput, XTEST or XKB extension.
    bool open() override;
    void run(KeyEventSink& sink) override;
    void stop() override;
    void wake() override;
    bool isEnabled() const override { return enabled_; }
    void enable() override;
    // X offers no such protection: a program that grabs the keyboard (a password prompt) simply keeps the
    // keys from the focused window, while RECORD still sees them.
    bool isSecureInputActive() const override { return false; }

    // Whether everything asked for before the last wake() is in place on the server: tests wait on it
    // before they press keys.
    bool isSettled() const { return started_ && settledWakes_ >= wakes_; }
    // Runs on the tap's thread whenever a hold of the whole keyboard ends, once every key its grab took so far
    // has been handled and before the keyboard is let go of: what a test types there comes at the very end of
    // the hold. Set before open().
    void setLettingGoHook(std::function<void()> hook) { lettingGoHook_ = std::move(hook); }
    // Runs on the tap's thread whenever a hold of the whole keyboard ends with the keyboard frozen, before the
    // keys it kept are typed into the server's queue: what a test types there waits in the queue ahead of
    // them. Set before open().
    void setFrozenEndHook(std::function<void()> hook) { frozenEndHook_ = std::move(hook); }
    // Runs on the tap's thread while a hold of the whole keyboard lets go of the core keyboard for an instant to
    // type a key of the program's own, once the server has taken that key and before it grabs the keyboard
    // again: what a test types there comes in that instant. Set before open().
    void setOwnKeyGapHook(std::function<void()> hook) { ownKeyGapHook_ = std::move(hook); }
    // Runs on the tap's thread as it types a repeat of a key it repeats itself
    // (HoldBackRequest::slashRepeatKey), once it has found the key still down and its client has passed the
    // repeat, before the repeat goes out: what a test types there comes in that instant. Set before open().
    void setOwnRepeatHook(std::function<void()> hook) { ownRepeatHook_ = std::move(hook); }

private:
    class Session;
    friend class Session;

    std::shared_ptr<PostedKeyLedger> ledger_;
    std::shared_ptr<KeyTapPulse> pulse_;
    UniqueFd wakeFd_;
    std::atomic<bool> stopping_ = false;
    std::atomic<bool> enabled_ = true;
    std::atomic<std::uint64_t> wakes_ = 0;
    std::atomic<std::uint64_t> settledWakes_ = 0;
    // The first request is in place.
    std::atomic<bool> started_ = false;
    std::function<void()> lettingGoHook_;
    std::function<void()> frozenEndHook_;
    std::function<void()> ownKeyGapHook_;
    std::function<void()> ownRepeatHook_;
    std::unique_ptr<Session> session_;
};

// Makes the taps of the key engines of this process.
class X11KeyEventTaps final : public KeyEventTaps {
public:
    explicit X11KeyEventTaps(std::shared_ptr<PostedKeyLedger> ledger, std::shared_ptr<KeyTapPulse> pulse = nullptr)
        : ledger_(std::move(ledger))
        , pulse_(std::move(pulse)) {}
    std::unique_ptr<KeyEventTap> create() override { return std::make_unique<X11KeyEventTap>(ledger_, pulse_); }

private:
    std::shared_ptr<PostedKeyLedger> ledger_;
    std::shared_ptr<KeyTapPulse> pulse_;
};

} // namespace velto
