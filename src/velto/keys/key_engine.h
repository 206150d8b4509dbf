#pragma once

#include "platform/key_event_tap.h"
#include "velto/config/key_types.h"
#include "velto/keys/gesture_recognizer.h"
#include "velto/keys/slash_tracker.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace velto {

class MainQueue;
class Scheduler;

// How long right Option is held before push-to-talk starts.
inline constexpr std::chrono::milliseconds pushToTalkDelay{250};

// The mark that the program's own slash carries in its user data: the bytes "VLTSLASH".
inline constexpr std::int64_t syntheticSlashMarker = 0x564C54534C415348;

// Sees every keyboard and mouse event of the user on a thread of its own ("Velto.KeyEngine") and decides for
// each held-back event whether it passes, passes with other modifier flags, or is swallowed: it turns the
// right-hand Command and Option keys into Hyper or Meh keys, recognises their taps and double taps, captures
// keys for leader mode, swallows Escape while a feature asks for it, follows slash commands and reports
// throttled activity. Every result is a callback on the main queue, in the order the engine made it; only the
// slash handlers' questions are asked on the engine's thread.
//
// The owner and the app shell write the shared settings from the main thread, each under the engine's lock;
// every write wakes the engine's thread so that it holds back what the new settings need. Created through
// create(), started once and stopped once; a stopped engine is not started again.
class KeyEngine final : public KeyEventSink, public std::enable_shared_from_this<KeyEngine> {
public:
    using Time = std::chrono::nanoseconds;

    struct Settings {
        // The remapped keys and the modifier flags each adds while held; empty when nothing is remapped.
        std::map<ModifierKey, EventFlags> remapped;
        Time tapMax = std::chrono::milliseconds(300);
        Time doubleTapWindow = std::chrono::milliseconds(300);
        // Holding right Option starts dictation. Where that key types no modifier (Hangul in a Korean
        // layout), its press is held back, with the keys typed after it, until it is known whether the hold is
        // dictation's; it is typed in its place where it is not.
        bool pushToTalk = false;

        friend bool operator==(const Settings&, const Settings&) = default;
    };

    // Called on the main thread.
    struct Callbacks {
        std::function<void(const KeyGesture&)> onGesture = [](const KeyGesture&) {};
        // An Escape key-down was swallowed (auto-repeats are not reported).
        std::function<void()> onEscape = [] {};
        std::function<void()> onActivity = [] {};
        // A key-down captured for leader mode: the characters as typed (nothing when it types none), the
        // virtual key code, and what the key types in the first Latin layout where the active one is not
        // Latin (nothing otherwise).
        std::function<void(const std::optional<std::u16string>& characters, std::uint16_t keyCode,
                           const std::optional<std::u16string>& latinCharacters)>
            onLeaderKey = [](const std::optional<std::u16string>&, std::uint16_t,
                             const std::optional<std::u16string>&) {};
        std::function<void(ModifierKey)> onModifierDown = [](ModifierKey) {};
        // Sent before the gesture that the release completes.
        std::function<void(ModifierKey)> onModifierUp = [](ModifierKey) {};
        // A mouse button, a key captured for leader mode or a change of another modifier.
        std::function<void()> onModifierInterrupt = [] {};
        // Right Option has been held as long as dictation waits, with nothing typed or pressed meanwhile
        // (Settings::pushToTalk): dictation's hold begins, and a press held back for it is never typed.
        std::function<void()> onPushToTalkStart = [] {};
    };

    // `mainQueue` takes the callbacks; `scheduler` (of the main thread) times the deferred work and gives
    // the clock, which the engine's thread reads too.
    static std::shared_ptr<KeyEngine> create(Settings settings, Callbacks callbacks,
                                             std::unique_ptr<KeyEventTap> tap, MainQueue& mainQueue,
                                             Scheduler& scheduler);
    ~KeyEngine() override;
    KeyEngine(const KeyEngine&) = delete;
    KeyEngine& operator=(const KeyEngine&) = delete;

    // Opens the tap and starts the engine's thread, and returns once the tap holds back what the settings
    // written so far ask for, so that a key typed from then on is the engine's; false when the tap cannot be
    // opened or ends before that (the engine is then of no use).
    bool start();
    // Stops the tap and waits for the engine's thread to end. Safe on an engine that never started.
    void stop();

    // Shared settings, written from the main thread.
    void setSettings(const Settings& settings);
    void setSlashHandlers(const SlashHandlers& handlers);
    // While set, Escape key-downs are swallowed and reported.
    void setSwallowEscape(bool swallow);
    void setReportsActivity(bool reports);
    void setCurrentSourceId(const std::string& sourceId);
    // Focus or the pane context moved: the next event restarts the slash tracking.
    void requestLineReset();
    // Leader mode is active: keys are captured for the leader handler.
    void setLeaderActive(bool active);
    void setLeaderEnabled(bool enabled);
    void setLeaderKey(ModifierKey key);
    // The lower-cased command keys that holding the remapped leader key captures.
    void setLeaderKeys(std::set<std::u16string> keys);
    // While set, an action types into the focused window: the keys the user types meanwhile are held back
    // (by the tap, a second at most) and reach the window after what the action types.
    void setActionTyping(bool typing);

    // The tap's side, on the engine's thread.
    TapVerdict handle(const InputEvent& event) override;
    const HoldBackRequest& holdBackRequest(bool refresh) override;
    void keyboardHoldEnded() override;
    void tapStarted() override;

private:
    // What holding right Option is while push-to-talk is on: not known yet, dictation's, or the key's own
    // (a tap, or a chord).
    enum class RightOptionHold : std::uint8_t { none, undecided, dictation, key };

    struct Held {
        ModifierKey key = ModifierKey::rightCommand;
        EventFlags flags = 0;
    };

    KeyEngine(Settings settings, Callbacks callbacks, std::unique_ptr<KeyEventTap> tap, MainQueue& mainQueue,
              Scheduler& scheduler);

    // Copies the shared fields when a write has changed them; with `takeLineReset` also takes a pending
    // line reset, and says whether there was one. One critical section.
    bool copySharedFields(bool takeLineReset);
    TapVerdict keyDown(const InputEvent& event);
    TapVerdict modifierChanged(const InputEvent& event);
    // Waits, a second at most, until the main thread has handled the keys captured in leader mode, or the
    // engine stops: one may have ended the mode, and the key after it is then the window's.
    void awaitLeaderKeysHandled();
    // Runs the slash tracking for a key-down; true when it swallows the key.
    bool trackSlash(const InputEvent& event);
    // Sends a restore asked for by a Return or a cancel, once the keys the keyboard's hold keeps have gone
    // on. From here until it has taken effect, failed or is not made, the keys are read in the source it
    // brings back.
    void sendRestore(const std::function<void(std::function<void()> ended)>& request);
    void sendRestoresAfterHold();
    bool isRestoring() const;
    // The source the keys are judged in: the one a restore brings back while it is on its way.
    const std::string& judgedSourceId() const;
    EventFlags applyHeldFlags(const InputEvent& event);
    // Interrupts the recognizer because of a key-down: a held right Option makes a chord with it.
    void interruptByKey();
    // Interrupts the recognizer because of a mouse button, a captured leader key or another modifier, and
    // tells the main thread.
    void interruptModifiers();
    // Right Option went down: whether its hold is dictation's is open until it is due (Settings::pushToTalk).
    void rightOptionPressed();
    // Right Option is used with something else, or `released`: unless dictation has started, its hold is the
    // key's. Says what the hold is; none where right Option is not down for push-to-talk.
    RightOptionHold settleRightOptionHold(bool released);
    // What becomes of right Option's press held back for dictation, as far as the engine knows.
    HoldBackRequest::HeldBackPress heldBackPress() const;
    // Main thread: right Option's press has been held as long as dictation waits.
    void pushToTalkDue(std::uint64_t press);
    void noteActivity();
    void recoverFromTimeout();
    void recoverFromUserInput();
    // Sets tapStarted_ or tapEnded_ and tells start(), which waits for one.
    void noteTapRun(bool& field);

    // Main thread.
    void reportActivity();
    void reenableTap();
    void checkSecureInput();
    void runLater(Time delay, std::function<void(KeyEngine&)> call);

    template <typename Call> void send(Call call);
    template <typename Field, typename Value> void write(Field& field, Value value);
    Time now() const;

    const std::shared_ptr<const Callbacks> callbacks_;
    const std::unique_ptr<KeyEventTap> tap_;
    MainQueue& mainQueue_;
    Scheduler& scheduler_;
    std::thread thread_;

    std::mutex lock_;
    // Guarded by lock_. Every write raises the version.
    std::uint64_t sharedVersion_ = 1;
    Settings sharedSettings_;
    SlashHandlers sharedSlashHandlers_;
    bool sharedSwallowEscape_ = false;
    bool sharedReportsActivity_ = false;
    bool activityScheduled_ = false;
    bool activitySinceScheduled_ = false;
    std::string sharedCurrentSourceId_;
    bool sharedNeedsLineReset_ = false;
    bool sharedIsLeaderActive_ = false;
    std::shared_ptr<const std::set<std::u16string>> sharedLeaderKeys_ =
        std::make_shared<const std::set<std::u16string>>();
    bool sharedLeaderEnabled_ = false;
    ModifierKey sharedLeaderKey_ = ModifierKey::rightCommand;
    // The consumed slashes whose own slash is no longer waited for.
    std::uint64_t sharedSlashesGivenUp_ = 0;
    // The restores asked for that have ended or are no longer waited for.
    std::uint64_t sharedRestoresEnded_ = 0;
    bool sharedActionTyping_ = false;
    // The keys captured in leader mode that the main thread has handled.
    std::uint64_t sharedLeaderKeysHandled_ = 0;
    // Right Option's presses, counted, and what the hold of the latest is. Whether it is dictation's is
    // decided once, here, by whatever comes first: the main thread's timer finding it held long enough, or
    // the engine's thread seeing it released or used with something else. So dictation starts exactly when
    // the press held back for it is not typed, however late either thread runs.
    std::uint64_t sharedRightOptionPresses_ = 0;
    RightOptionHold sharedRightOptionHold_ = RightOptionHold::none;
    bool stopping_ = false;
    std::condition_variable leaderKeysHandledChanged_;
    // The tap's run: what it holds back is in place for the first time; the run has ended.
    bool tapStarted_ = false;
    bool tapEnded_ = false;
    std::condition_variable tapRunChanged_;

    // The engine's thread only. Its copy of the shared fields, taken again when the version has moved.
    struct SharedCopy {
        std::uint64_t version = 0;
        Settings settings;
        SlashHandlers slashHandlers;
        bool swallowEscape = false;
        bool reportsActivity = false;
        std::string currentSourceId;
        bool leaderActive = false;
        std::shared_ptr<const std::set<std::u16string>> leaderKeys;
        bool leaderEnabled = false;
        ModifierKey leaderKey = ModifierKey::rightCommand;
        std::uint64_t slashesGivenUp = 0;
        std::uint64_t restoresEnded = 0;
        bool actionTyping = false;
        std::uint64_t leaderKeysHandled = 0;
        RightOptionHold rightOptionHold = RightOptionHold::none;
    };
    SharedCopy shared_;
    GestureRecognizer recognizer_;
    std::optional<Held> held_;
    // Right Option's press was swallowed for push-to-talk, and the key is down.
    bool rightOptionPressHeldBack_ = false;
    bool swallowingEscapeUp_ = false;
    // Keys captured for leader mode that are still down, each with whether leader mode was active at its press:
    // such a key holds the whole keyboard until it is up, so that its repeats and release reach no window once
    // its command has ended the mode.
    std::map<std::uint16_t, bool> capturedKeysDown_;
    // Keys captured in leader mode. Until the main thread has handled the last one, every key is held back: it
    // may start an action that types (setActionTyping), which the keys typed right after it must follow.
    std::uint64_t leaderKeysCaptured_ = 0;
    SlashTracker slash_;
    // The key of a slash that switched, while it is down: its repeats wait for the target.
    std::optional<std::uint16_t> switchingSlashDown_;
    // That key types something else than a slash in the target, so that the tap types its repeats.
    bool switchingSlashRepeatsTyped_ = false;
    // Slash switching is enabled in an active context, as the handlers last said, and its target source.
    bool slashActive_ = false;
    std::string slashTarget_;
    // Slashes that switch the input source, consumed, and of those the ones whose own slash has come by or is
    // no longer waited for: while one is awaited, every key is held back, so that none overtakes the slash or
    // comes in the layout before.
    std::uint64_t consumedSlashes_ = 0;
    std::uint64_t settledSlashes_ = 0;
    // The keyboard was asked to be held, and the tap has not yet told that the hold has ended: the keys it
    // kept may still be on their way to the window, and a restore sent now could change the layout under
    // them. The restores asked for meanwhile wait here, in order.
    bool keyboardHoldAsked_ = false;
    std::vector<std::function<void()>> restoresAfterHold_;
    // The source the last switching slash switched away from, which its command's Return or cancel brings
    // back; the restores asked for, and those a new command's slash took back. While one is on its way, the
    // keys typed are those of the layout it brings back: the framework types them in it once it has taken
    // effect, and a slash among them starts a command in it.
    std::optional<std::string> restoreSource_;
    std::uint64_t restoresAsked_ = 0;
    std::uint64_t restoresTakenBack_ = 0;
    Time lastTimeoutRecovery_{0};
    int recentTimeoutCount_ = 0;
    HoldBackRequest request_;
};

} // namespace velto
