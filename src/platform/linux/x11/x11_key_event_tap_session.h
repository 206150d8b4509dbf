#pragma once

// The session of the X key tap, shared by the files of its parts: the events it handles and their verdicts
// (x11_key_event_tap.cpp), the hold of the whole keyboard and its end (x11_keyboard_hold.cpp) and the repeats
// it takes over from the server (x11_own_key_repeat.cpp). Included after Qt's headers, as it brings Xlib's.
#include "platform/key_event_tap.h"
#include "platform/linux/x11/x11_display.h"
#include "platform/linux/x11/x11_hold_presentation.h"
#include "platform/linux/x11/x11_key_event_tap.h"
#include "platform/linux/x11/x11_key_recording.h"
#include "platform/linux/x11/x11_key_tap_guard.h"
#include "platform/linux/x11/x11_keyboard_hold.h"
#include "platform/linux/x11/x11_keyboard_map.h"
#include "platform/linux/x11/x11_own_key_repeat.h"
#include "platform/linux/x11/x11_passive_key_grabs.h"

#include <QString>

#include "platform/linux/x11/x11_key_tap_xlib.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

namespace velto {

// What lives from open() to the end of run(): the connections, what is held back and the presented hold.
class X11KeyEventTap::Session final {
public:
    // A key event that a grab of the tap delivered, waiting for its recorded twin.
    struct HeldBackCopy {
        unsigned long time = 0;
        unsigned keycode = 0;
        unsigned state = 0;
        bool press = false;
        // Delivered by the grab of the whole keyboard, which freezes nothing: nothing to replay.
        bool whileKeyboardGrabbed = false;
        // The master keyboard the event came through; 0 for a core event, which does not say.
        unsigned keyboard = 0;
        // When the tap read it: a keyboard that a passive grab froze at it waits from then.
        std::chrono::steady_clock::time_point arrived;
    };

    explicit Session(X11KeyEventTap& tap)
        : tap_(tap) {}

    bool open();
    void run(KeyEventSink& sink);

private:
    void drainControl();
    // Shows the keyboard watch the tap's progress, once what this turn asked of the server is sent.
    void publishPulse();
    // Reads the keymap again when the server has reported a change since it was last read.
    void readChangedKeymap();
    void process(const RecordedEvent& recorded);
    void processButton(const RecordedEvent& recorded);
    std::optional<HeldBackCopy> takeHeldBack(const RecordedEvent& recorded);
    // Notes a key of the user's handled without a copy of the tap's grabs: one may still come, once another
    // client lets the key out of the queue of a keyboard it froze.
    void notePassedUncopied(const RecordedEvent& recorded);
    // Lets every copy go on whose key was handled already or whose recording has not come within the bound:
    // nothing else would let go of the keyboard it froze.
    void letGoOfLateCopies();
    // When the oldest copy that froze a keyboard and waits for its recording is let go of.
    std::optional<std::chrono::steady_clock::time_point> lateCopyDue() const;
    // Lets the key of a copy go on to the focused window, and the keyboard its grab froze with it.
    void replayCopy(const HeldBackCopy& copy);
    bool mayHoldBack() const { return !grabs_->empty() || keyboardGrabbed_ || passiveGrabActive_; }
    void settle(const HeldBackCopy& copy, const InputEvent& event, const TapVerdict& verdict,
                const HoldBackRequest& request);
    // Whether the keyboard waits for the verdict on this copy: a key that activated a passive grab of the
    // tap, or any key while one is active since it consumed its key. Copies that the grab of the whole
    // keyboard took, or that came while a consumed key's grab was let go of, wait for nothing; the verdict
    // on them cannot be carried out, and one that passes is lost.
    bool isFrozen(const HeldBackCopy& copy) const;
    // Whether the grab of the whole keyboard is wanted: for a menu, or for a hold that has not run out.
    bool wantsKeyboard() const;
    void letGoOf();
    void applyRequest(const HoldBackRequest& request);
    // Carries out what the client decided about right Option's press that it holds back for dictation: keeps
    // its place among the keys the hold keeps, types it there, or drops it, and then its release too.
    void followHeldBackPress(HoldBackRequest::HeldBackPress decided);
    // Notes a key that passed while the grab of the whole keyboard took it, and types it again at once where
    // the grab has ended. The program's own keys that the client marked take the place of the key of the
    // user's that the client consumed for them; the program's keys come before the user's.
    // A key of the user's comes again with the modifiers the user holds, or with `userModifiers` where given.
    void retypeLater(const HeldBackCopy& copy, X11KeyboardHold::Whose whose,
                     std::optional<unsigned> userModifiers = std::nullopt);
    // Whether the verdict lets a key pass with other modifiers than the window would see.
    bool passesWithOtherModifiers(const TapVerdict& verdict) const;
    // A release of the user's that no grab of the tap delivered while the hold has the keyboard, whose press the
    // hold kept: taken as the hold's, so that the two are typed again together in its place.
    std::optional<HeldBackCopy> releaseOfAKeptPress(const RecordedEvent& recorded) const;
    // Types the program's own key that is first among those to be typed again at once, keeping the grab: a
    // key the client does not see (a chord, typed text), whose program may wait for what it does.
    void typeOwnKeyAtOnce();
    // The user's keyboards (slave devices, not XTest's) attached to this master keyboard.
    std::vector<unsigned> usersKeyboardsOf(unsigned master) const;
    // Lets go of the grab of the whole keyboard, which the client no longer asks for, once every key it took
    // has been handled, and types again, in order, those that passed.
    void releaseKeyboard();
    // Handles each key the grab of the whole keyboard took before now, until `deadline`.
    void handleEveryKeyTheGrabTook(std::chrono::steady_clock::time_point deadline);
    // Lets go of the grab of the whole keyboard at once, once the keys it took before now are handled (until
    // `deadline`): `type` types the program's keys first, then the keys it kept follow in order, those still
    // down at their keys' release.
    void letGoTypingFirst(const std::function<void()>& type, std::chrono::steady_clock::time_point deadline);
    // The end of a hold with the keyboard frozen: the keys the hold kept go into the server's queue, ahead of
    // whatever the user types meanwhile, and the end of the grab plays the queue in order. False where it did
    // not let go: the keyboard is still grabbed (and may still be frozen), or the hold ended by its bound.
    bool letGoInOrder(std::chrono::steady_clock::time_point deadline);
    // Freezes every master keyboard the grab of the whole keyboard holds, once what a freeze before queued has
    // come to the tap; false where the server refused.
    bool freezeKeyboards();
    // Lets the queue of the frozen keyboards come to the tap, which keeps the grab.
    void thawKeyboards();
    // Handles the recorded events from before the keyboards were last frozen; those after wait.
    void handleKeysBeforeFreezing();
    // Whether a recorded key is one the program posted: one from an XTest device that no other client posted.
    // Another client's (an on-screen keyboard's, a remote desktop's, a script's) are the user's keys.
    bool isProgramsOwn(const RecordedEvent& recorded) const;
    // Whether a key of the user's went into a frozen keyboard's queue before the last marker.
    bool userKeyQueued() const;
    // Handles the keys that the grab of the whole keyboard took, as their recordings come until `deadline`.
    void handleKeysTheGrabTook(std::chrono::steady_clock::time_point deadline);
    // Ends a hold of the whole keyboard that has lasted as long as a hold may, whatever the client asks: types
    // again, in order, what it held, and holds the keyboard again only once the client has let go of it.
    void endHoldByBound();
    // Tells the guard whether the keyboard is held now.
    void watchHold();
    // Tells the sink once the keyboard it asked to hold is no longer held for it and what the hold kept has
    // been typed again.
    void tellKeyboardHoldEnded();
    // Whether the user's release of this key has come, as far as the recording tells by now.
    bool isReleaseRecorded(unsigned keycode);
    // Whether a key that the grab of the whole keyboard took still waits for its recording.
    bool hasKeysTheGrabTook() const;
    void applyGrabs(const HoldBackRequest& request, bool enabled);
    void updateGrabs();
    // Takes over the repeat of the key the client names (HoldBackRequest::slashRepeatKey) from the server, or
    // gives it back.
    void updateOwnRepeat(const HoldBackRequest& request, bool enabled);
    // When the key the tap repeats is due: hands the client a repeat of it, and types the current layout's
    // slash where it passes.
    std::optional<std::chrono::steady_clock::time_point> ownRepeatDue() const;
    void repeatOwnKey();
    // The key, and the modifiers it needs, that types a slash in the group, other than the keys the user
    // holds; nothing where none does.
    std::optional<KeyChord> slashKeyIn(int group) const;
    // Every combination of the modifiers that choose a key's level, none first and Shift next.
    std::vector<unsigned> levelModifiers() const;
    // Whether right Option's press is held back for dictation (HoldBackRequest::pushToTalkKey) now.
    bool holdsBackPushToTalkKey() const;
    // What a key types, in the group it types in now, its first Latin one and the slash target's.
    void describeCharacters(InputEvent& event, unsigned keycode) const;
    void letGoOfEverything();
    // The program's keys go through the XTest keyboard of the master keyboard the user has pressed a key on
    // last, as the user's own would.
    void postThroughKeyboard(unsigned master);
    // Every keyboard: the master keyboards (the core one, and those added with `xinput create-master`) with
    // the keyboards attached to them, and the XTest devices.
    void readDevices();
    // The grab of the whole keyboard takes every master keyboard it has not taken yet, the core one first.
    void grabKeyboards();
    // Begins a grab of the whole keyboard; false where another client holds the keyboard.
    bool grabWholeKeyboard();
    // Begins a grab of the whole keyboard; where another client holds the keyboard, the tap says so and asks
    // again until it gets it or no longer wants it.
    void takeKeyboard();
    // Grabs one master keyboard whole, for its key events, in one of XInput 2's grab modes; false where the
    // server refuses.
    bool grabKeyboard(unsigned keyboard, int mode = XIGrabModeAsync);
    // Lets the keyboard that a passive grab of the tap froze go on, in one of XInput 2's modes
    // (XIReplayDevice, XISyncDevice, XIAsyncDevice).
    void allowFrozenKeyboard(int mode);
    // Ends the grab that froze the keyboard.
    void ungrabFrozenKeyboard();
    // What the watchdog and the end do: let go of every key and every keyboard.
    void letGoOfEveryKeyboard();
    // Ends the grab of the whole keyboard on every master keyboard, and a passive grab that froze one.
    void ungrabKeyboards();

    // The modifier bits of the keys the user holds, as the keymap gives them: a remapped key's own.
    unsigned userModifiers() const;
    EventFlags userFlags() const;
    std::u16string characters(unsigned keycode, int group) const;
    std::vector<unsigned> keycodesTyping(const std::set<std::u16string>& characters) const;
    // The group the keys type in now: the layout a framework types them in itself with the current source,
    // where it does (see HoldBackRequest::currentSource), the current source's layout for the keys the hold
    // of the keyboard takes, and the restored source's while a restore is on its way; else the keymap's
    // current group.
    int typingGroup() const;
    // The group of the slash target the client asks for, where the keymap holds it or a framework types the
    // target's layout itself.
    std::optional<int> slashTargetGroup() const;
    // The group of the source a slash command brings back (HoldBackRequest::restoreSource), wherever it is
    // known.
    std::optional<int> restoreGroup() const;
    // The keys that type a slash in the group they type in now, the slash target's or the restore's, each
    // with the modifiers it needs there.
    const std::vector<KeyChord>& slashKeys();
    Window root() const { return DefaultRootWindow(control_->get()); }

    X11KeyEventTap& tap_;
    KeyEventSink* sink_ = nullptr;
    std::unique_ptr<X11Display> control_;
    X11KeyRecording recording_;
    int xiEventBase_ = 0;
    int xkbEventBase_ = 0;
    int xiOpcode_ = 0;
    std::set<unsigned> masterDevices_;
    std::set<unsigned> xtestDevices_;
    // The master keyboards: the core one, and those added with `xinput create-master`; and the master
    // keyboard each keyboard is attached to.
    unsigned coreKeyboard_ = 0;
    std::set<unsigned> masterKeyboards_;
    std::map<unsigned, unsigned> masterOfKeyboard_;
    bool devicesChanged_ = false;
    std::unique_ptr<X11KeyboardMap> map_;
    int group_ = 0;
    bool keymapChanged_ = false;
    // The slash keys as last worked out, and the groups they were worked out for: the typing group, the slash
    // target's and the restore's.
    using SlashKeyGroups = std::tuple<int, std::optional<int>, std::optional<int>>;
    std::vector<KeyChord> slashKeys_;
    std::optional<SlashKeyGroups> slashKeyGroups_;
    unsigned lockedModifiers_ = 0;
    std::unique_ptr<X11HoldPresentation> presentation_;

    // The keys the user holds (not the program's own).
    std::set<unsigned> userKeys_;
    // The user's keys down that are no modifiers → the master keyboard each was pressed on.
    std::map<unsigned, unsigned> keyboardOfKey_;
    // The key whose repeat the tap has taken over from the server, as the client asked.
    X11OwnKeyRepeat ownRepeat_;
    std::deque<HeldBackCopy> heldBack_;
    // Keys handled without a copy, oldest first: RECORD reports a key as it enters the queue of a frozen
    // keyboard, and one that another client froze lets it reach a grab of the tap's only when it thaws.
    std::deque<RecordedEvent> passedUncopied_;
    // The server time of the last key recorded: a copy from before it has no recording to come.
    unsigned long lastKeyTime_ = 0;

    // What is held back now.
    std::optional<HoldBackRequest> applied_;
    bool appliedEnabled_ = false;
    std::unique_ptr<X11PassiveKeyGrabs> grabs_;
    // The grab of the whole keyboard has taken the core keyboard.
    bool keyboardGrabbed_ = false;
    // The hold of the whole keyboard: the keyboards it grabbed, whether it froze them, the retry of a refused grab,
    // its refusal after its bound, and the keys it kept, to be typed again.
    X11KeyboardHold hold_;
    // A passive grab of the tap is active: the keyboard is frozen at each event until the verdict.
    bool passiveGrabActive_ = false;
    unsigned grabKey_ = 0;
    // The master keyboard that the active passive grab froze; 0 for none.
    unsigned frozenKeyboard_ = 0;

    // The watchdog and the guard of holds, on a thread of their own, while the tap runs.
    std::optional<X11KeyTapGuard> guard_;
};

} // namespace velto
