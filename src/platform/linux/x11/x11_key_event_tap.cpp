#include "platform/linux/x11/x11_key_event_tap.h"

#include "platform/linux/x11/posted_key_ledger.h"
#include "platform/linux/x11/virtual_key_table.h"
#include "platform/linux/x11/x11_display.h"
#include "platform/linux/x11/x11_hold_presentation.h"
#include "platform/linux/x11/x11_key_recording.h"
#include "platform/linux/x11/x11_key_tap_guard.h"
#include "platform/linux/x11/x11_keyboard_map.h"
#include "platform/linux/x11/x11_passive_key_grabs.h"
#include "platform/virtual_keys.h"

#include <QLoggingCategory>
#include <QStringList>

// After Qt's headers, as Xlib's macros clash with their names.
#include "platform/linux/x11/x11_key_tap_xlib.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XI.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/record.h>
#include <X11/keysym.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <deque>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace velto {
namespace {

Q_LOGGING_CATEGORY(lcTap, "velto.platform.keytap")

using namespace std::chrono_literals;

constexpr auto watchdogLimit = X11KeyTapGuard::watchdogLimit;
// Once a hold has ended by its bound, the recordings of the keys its grab took are waited for this long.
constexpr auto heldKeysRecordingWait = 100ms;
// Held-back copies this much older (server time) than the event being handled will never be paired.
constexpr unsigned long staleCopyMs = 5000;
// A copy that should be on its way and is not there by then is looked for by asking the server.
constexpr auto copyWait = 2ms;
// The grab of the whole keyboard that another client's grab kept from the tap is asked for again this often.
constexpr auto keyboardGrabRetry = 10ms;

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

// A key event that passed while the grab of the whole keyboard took it, to be typed again once it lets go.
struct Retyped {
    unsigned keycode = 0;
    bool press = false;
    // The modifier bits it is typed with.
    unsigned modifiers = 0;
    // The place of a key the client consumed and types a key of its own for: that key's press takes it.
    bool placeholder = false;
};

bool isModifierPosition(std::uint16_t virtualKey) {
    return virtualKey >= VirtualKey::rightCommand && virtualKey <= VirtualKey::rightControl;
}

// Every combination of the lock bits in `locks`, added to `modifiers`: a passive grab matches the exact
// modifier state, and Caps Lock, Num Lock or Scroll Lock may be on.
std::vector<unsigned> lockVariants(unsigned modifiers, unsigned locks) {
    std::vector<unsigned> bits;
    for (unsigned bit = 1; bit < 0x100; bit <<= 1) {
        if (locks & bit)
            bits.push_back(bit);
    }
    std::vector<unsigned> variants;
    for (unsigned subset = 0; subset < (1u << bits.size()); ++subset) {
        unsigned variant = modifiers;
        for (std::size_t i = 0; i < bits.size(); ++i) {
            if (subset & (1u << i))
                variant |= bits[i];
        }
        variants.push_back(variant);
    }
    return variants;
}

} // namespace

// What lives from open() to the end of run(): the connections, what is held back and the presented hold.
class X11KeyEventTap::Session final {
public:
    explicit Session(X11KeyEventTap& tap)
        : tap_(tap) {}

    bool open();
    void run(KeyEventSink& sink);

private:
    void drainControl();
    // Reads the keymap again when the server has reported a change since it was last read.
    void readChangedKeymap();
    void process(const RecordedEvent& recorded);
    void processButton(const RecordedEvent& recorded);
    std::optional<HeldBackCopy> takeHeldBack(const RecordedEvent& recorded);
    // Notes a key handled without a copy of the tap's grabs: one may still come, once another client lets the
    // key out of the queue of a keyboard it froze.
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
    // Notes a key that passed while the grab of the whole keyboard took it, and types it again at once where
    // the grab has ended. The program's own keys take the place of the key of the user's that the client
    // consumed for them, or else come before the user's.
    void retypeLater(const HeldBackCopy& copy, bool own);
    // Types the program's own key that is first among those to be typed again at once, keeping the grab: a
    // key the client does not see (a chord, typed text), whose program may wait for what it does.
    void typeOwnKeyAtOnce();
    // Lets go of the grab of the whole keyboard, which the client no longer asks for, once every key it took
    // has been handled, and types again, in order, those that passed.
    void releaseKeyboard();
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
    // Whether a key of the user's went into a frozen keyboard's queue before the last marker.
    bool userKeyQueued() const;
    // Whether a key to be typed again needs fewer modifiers than the user holds, which hiding them does only
    // for keys the server handles at once, not for keys that wait in a queue.
    bool retypingHidesModifiers() const;
    // Handles the keys that the grab of the whole keyboard took, as their recordings come until `deadline`.
    void handleKeysTheGrabTook(std::chrono::steady_clock::time_point deadline);
    // Ends a hold of the whole keyboard that has lasted as long as a hold may, whatever the client asks: types
    // again, in order, what it held, and holds the keyboard again only once the client has let go of it.
    void endHoldByBound();
    // Tells the guard whether the keyboard is held now.
    void watchHold();
    void retypePassedKeys();
    // Tells the sink once the keyboard it asked to hold is no longer held for it and what the hold kept has
    // been typed again.
    void tellKeyboardHoldEnded();
    // Whether the user's release of this key has come, as far as the recording tells by now.
    bool isReleaseRecorded(unsigned keycode);
    // Whether a key that the grab of the whole keyboard took still waits for its recording.
    bool hasKeysTheGrabTook() const;
    // Whether a key to be typed again is still down: the server takes no second press of a key that is
    // down, so the grab holds the keyboard until its release has come too.
    bool retypingWaitsForARelease() const { return !retypingDown_.empty(); }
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
    // What a key types, in the current group, its first Latin one and the slash target's.
    void describeCharacters(InputEvent& event, unsigned keycode) const;
    void letGoOfEverything();
    // Every keyboard: the master keyboards (the core one, and those added with `xinput create-master`) with
    // the keyboards attached to them, and the XTest devices.
    void readDevices();
    // The grab of the whole keyboard takes every master keyboard it has not taken yet, the core one first.
    void grabKeyboards();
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
    // The group of the slash target the client asks for, where the keymap holds it.
    std::optional<int> slashTargetGroup() const;
    // The keys that type a slash in the current group or the slash target's, each with the modifiers it
    // needs there.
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
    // The slash keys as last worked out, and the groups they were worked out for.
    std::vector<KeyChord> slashKeys_;
    std::optional<std::pair<int, std::optional<int>>> slashKeyGroups_;
    unsigned lockedModifiers_ = 0;
    std::unique_ptr<X11HoldPresentation> presentation_;

    // The keys the user holds (not the program's own).
    std::set<unsigned> userKeys_;
    // The user's keys down that are no modifiers → the master keyboard each was pressed on.
    std::map<unsigned, unsigned> keyboardOfKey_;
    // The key whose repeat the tap has taken over from the server, as the client asked: its keyboard's rate,
    // nothing where the keyboard does not repeat it (the tap then repeats it neither), and the next repeat.
    struct OwnRepeat {
        unsigned keycode = 0;
        std::optional<KeyRepeatRate> rate;
        std::chrono::steady_clock::time_point due;
    };
    std::optional<OwnRepeat> ownRepeat_;
    std::deque<HeldBackCopy> heldBack_;
    // Keys handled without a copy, oldest first: RECORD reports a key as it enters the queue of a frozen
    // keyboard, and one that another client froze lets it reach a grab of the tap's only when it thaws.
    std::deque<RecordedEvent> passedUncopied_;
    // The server time of the last key recorded: a copy from before it has no recording to come.
    unsigned long lastKeyTime_ = 0;

    // What is held back now.
    std::optional<HoldBackRequest> applied_;
    // The sink has asked to hold the keyboard since it was last told that the hold ended.
    bool keyboardHoldAsked_ = false;
    bool appliedEnabled_ = false;
    std::unique_ptr<X11PassiveKeyGrabs> grabs_;
    // The grab of the whole keyboard has taken the core keyboard.
    bool keyboardGrabbed_ = false;
    // The grab of the whole keyboard is wanted but another client holds the keyboard: it is asked for again
    // then. Reported once for each time it is refused.
    std::optional<std::chrono::steady_clock::time_point> keyboardGrabDue_;
    // It has frozen them: what the user types waits in the server's queue.
    bool keyboardFrozen_ = false;
    // The requests (serial numbers) between which the grab of the whole keyboard was on, its end excluded:
    // from its grab of each master keyboard it took, until it let go of them all.
    std::map<unsigned, unsigned long> grabbedFrom_;
    unsigned long grabbedUntil_ = 0;
    // Keys that passed while the grab of the whole keyboard took them, oldest first.
    std::deque<Retyped> retyping_;
    // Where in retyping_ the program's next own key goes that has no place kept for it: after the last one.
    std::size_t ownRetyping_ = 0;
    // The last hold of the keyboard ended by its bound, and the client still asks for it: it is not held
    // again until the client has let go of it.
    bool holdRefused_ = false;
    // Keycodes → modifier bits of presses that a hold kept and whose keys were still down when it ended by its
    // bound: the server takes no second press of a key that is down, so each is typed when its key comes up.
    std::map<unsigned, unsigned> typedAtRelease_;
    // Keycodes whose press is in retyping_ without its release: only their releases are typed again.
    std::set<unsigned> retypingDown_;
    // Keycodes whose press was typed again and whose release was not yet: the release is typed again too,
    // wherever it comes from, or XTest would hold the key down for good and the server would take no
    // press of it any more.
    std::set<unsigned> retypedDown_;
    // A passive grab of the tap is active: the keyboard is frozen at each event until the verdict.
    bool passiveGrabActive_ = false;
    unsigned grabKey_ = 0;
    // The master keyboard that the active passive grab froze; 0 for none.
    unsigned frozenKeyboard_ = 0;

    // The watchdog and the guard of holds, on a thread of their own, while the tap runs.
    std::optional<X11KeyTapGuard> guard_;
};

X11KeyEventTap::X11KeyEventTap(std::shared_ptr<PostedKeyLedger> ledger)
    : ledger_(std::move(ledger))
    , wakeFd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

X11KeyEventTap::~X11KeyEventTap() = default;

bool X11KeyEventTap::open() {
    auto session = std::make_unique<Session>(*this);
    if (!wakeFd_.isValid() || !session->open())
        return false;
    session_ = std::move(session);
    return true;
}

void X11KeyEventTap::run(KeyEventSink& sink) {
    if (session_)
        session_->run(sink);
    session_.reset();
}

void X11KeyEventTap::stop() {
    stopping_ = true;
    wake();
}

void X11KeyEventTap::wake() {
    ++wakes_;
    const std::uint64_t one = 1;
    while (::write(wakeFd_.get(), &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void X11KeyEventTap::enable() {
    enabled_ = true;
    wake();
}

bool X11KeyEventTap::Session::open() {
    control_ = std::make_unique<X11Display>();
    if (!control_->isConnected())
        return false;
    Display* display = control_->get();
    int major = 0;
    int minor = 0;
    int opcode = 0;
    int eventBase = 0;
    int errorBase = 0;
    int xiMajor = 2;
    int xiMinor = 0;
    if (!XRecordQueryVersion(display, &major, &minor) ||
        !XQueryExtension(display, "XInputExtension", &xiOpcode_, &xiEventBase_, &errorBase) ||
        XIQueryVersion(display, &xiMajor, &xiMinor) != Success ||
        !XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor)) {
        qCDebug(lcTap) << "The display lacks RECORD, XInput 2 or XTEST";
        return false;
    }
    major = XkbMajorVersion;
    minor = XkbMinorVersion;
    if (!XkbQueryExtension(display, &opcode, &xkbEventBase_, &errorBase, &major, &minor))
        return false;

    readDevices();
    // Keyboards come and go, and move between master keyboards.
    unsigned char hierarchyMask[XIMaskLen(XI_HierarchyChanged)] = {};
    XISetMask(hierarchyMask, XI_HierarchyChanged);
    XIEventMask hierarchy{XIAllDevices, sizeof hierarchyMask, hierarchyMask};
    XISelectEvents(display, root(), &hierarchy, 1);

    if (!recording_.open(*control_, xiOpcode_, xiEventBase_))
        return false;

    map_ = std::make_unique<X11KeyboardMap>(display);
    grabs_ = std::make_unique<X11PassiveKeyGrabs>(*control_, *map_);
    presentation_ = std::make_unique<X11HoldPresentation>(
        display, *map_, *tap_.ledger_, [this]() -> const std::set<unsigned>& { return userKeys_; });
    XkbStateRec state{};
    XkbGetState(display, XkbUseCoreKbd, &state);
    group_ = state.group;
    lockedModifiers_ = state.locked_mods;
    XkbSelectEvents(display, XkbUseCoreKbd, XkbMapNotifyMask | XkbNewKeyboardNotifyMask,
                    XkbMapNotifyMask | XkbNewKeyboardNotifyMask);
    XkbSelectEventDetails(display, XkbUseCoreKbd, XkbStateNotify, XkbGroupStateMask | XkbModifierLockMask,
                          XkbGroupStateMask | XkbModifierLockMask);
    tap_.ledger_->addReader();
    presentation_->start(unusedKeycodes(display), xtestDevices_);
    control_->sync();
    return true;
}

void X11KeyEventTap::Session::run(KeyEventSink& sink) {
    sink_ = &sink;
    guard_.emplace(X11KeyTapGuard::Actions{[this] {
                                               tap_.enabled_ = false;
                                               letGoOfEveryKeyboard();
                                               XFlush(control_->get());
                                           },
                                           [this] {
                                               ungrabKeyboards();
                                               XFlush(control_->get());
                                           },
                                           [this] { tap_.wake(); }});
    std::uint64_t wakes = tap_.wakes_;
    applyRequest(sink.holdBackRequest(true));
    XSync(control_->get(), False);
    tap_.settledWakes_ = wakes;
    tap_.started_ = true;
    bool refresh = false;
    while (!tap_.stopping_) {
        if (XEventsQueued(control_->get(), QueuedAlready) == 0 && recording_.events().empty()) {
            pollfd fds[3] = {{tap_.wakeFd_.get(), POLLIN, 0},
                             {recording_.fd(), POLLIN, 0},
                             {ConnectionNumber(control_->get()), POLLIN, 0}};
            // A new keymap waiting for the program's own keys is read once they are given up as lost at the
            // latest, whether or not anything else happens by then.
            // Whatever else is due has a deadline too: the tap never sleeps for good while a keyboard waits.
            auto due = std::chrono::steady_clock::time_point::max();
            for (const auto other : {keymapChanged_ ? tap_.ledger_->awaitedUntil() : std::nullopt, ownRepeatDue(),
                                     lateCopyDue(), keyboardGrabDue_}) {
                if (other)
                    due = std::min(due, *other);
            }
            const bool hasDue = due != std::chrono::steady_clock::time_point::max();
            const timespec timeout = hasDue ? timeLeftUntil(due) : timespec{};
            if (::ppoll(fds, 3, hasDue ? &timeout : nullptr, nullptr) < 0 && errno != EINTR)
                break;
            if (fds[0].revents & POLLIN) {
                // Drained before the count is read: a wake counted after this read writes again and is seen
                // on the next turn, where reading the count first could drain its write and lose it.
                std::uint64_t count = 0;
                while (::read(tap_.wakeFd_.get(), &count, sizeof count) < 0 && errno == EINTR) {
                }
                wakes = tap_.wakes_;
                refresh = true;
            }
        }
        if (tap_.stopping_)
            break;
        recording_.take();
        drainControl();
        if (std::exchange(devicesChanged_, false)) {
            readDevices();
            if (applied_)
                updateGrabs();
            if (keyboardGrabbed_)
                grabKeyboards();
        }
        while (!recording_.events().empty()) {
            const RecordedEvent recorded = recording_.events().front();
            recording_.events().pop_front();
            process(recorded);
            if (recording_.events().empty())
                recording_.take();
        }
        if (refresh) {
            refresh = false;
            readChangedKeymap();
            applyRequest(sink.holdBackRequest(true));
            XSync(control_->get(), False);
            tap_.settledWakes_ = wakes;
        }
        if (const auto repeatDue = ownRepeatDue();
            repeatDue && *repeatDue <= std::chrono::steady_clock::now())
            repeatOwnKey();
        letGoOfLateCopies();
        if (guard_->holdBoundReached())
            endHoldByBound();
        if (keyboardGrabbed_ && !wantsKeyboard())
            releaseKeyboard();
        if (!wantsKeyboard())
            keyboardGrabDue_.reset();
        else if (keyboardGrabDue_ && *keyboardGrabDue_ <= std::chrono::steady_clock::now())
            takeKeyboard();
        tellKeyboardHoldEnded();
        watchHold();
        XFlush(control_->get());
        // A new keymap that came with the program's own keys is read once they have passed.
        if (!tap_.ledger_->isAwaitingKeys())
            readChangedKeymap();
    }
    guard_.reset();
    letGoOfEverything();
    tap_.ledger_->removeReader();
}

void X11KeyEventTap::Session::readDevices() {
    Display* display = control_->get();
    masterDevices_.clear();
    xtestDevices_.clear();
    masterKeyboards_.clear();
    masterOfKeyboard_.clear();
    int count = 0;
    XIDeviceInfo* devices = XIQueryDevice(display, XIAllDevices, &count);
    if (!devices)
        return;
    // The core keyboard is the one paired with this client's pointer; a client that has none set uses the
    // server's first, which the XInput 1 list names the keyboard.
    int pointer = 0;
    XIGetClientPointer(display, None, &pointer);
    coreKeyboard_ = 0;
    if (pointer == 0) {
        int listed = 0;
        if (XDeviceInfo* xi1 = XListInputDevices(display, &listed)) {
            for (int i = 0; i < listed; ++i) {
                if (xi1[i].use == IsXKeyboard)
                    coreKeyboard_ = static_cast<unsigned>(xi1[i].id);
            }
            XFreeDeviceList(xi1);
        }
    }
    for (int i = 0; i < count; ++i) {
        const XIDeviceInfo& device = devices[i];
        const auto id = static_cast<unsigned>(device.deviceid);
        const auto attachment = static_cast<unsigned>(device.attachment);
        if (device.use == XIMasterKeyboard || device.use == XIMasterPointer)
            masterDevices_.insert(id);
        else if (device.name && std::strstr(device.name, "XTEST"))
            xtestDevices_.insert(id);
        if (device.use == XIMasterPointer && device.deviceid == pointer)
            coreKeyboard_ = attachment;
        if (device.use == XIMasterKeyboard) {
            masterKeyboards_.insert(id);
            masterOfKeyboard_[id] = id;
        } else if (device.use == XISlaveKeyboard) {
            masterOfKeyboard_[id] = attachment;
        }
    }
    XIFreeDeviceInfo(devices);
}

void X11KeyEventTap::Session::grabKeyboards() {
    Display* display = control_->get();
    std::vector<unsigned> keyboards{coreKeyboard_};
    std::copy_if(masterKeyboards_.begin(), masterKeyboards_.end(), std::back_inserter(keyboards),
                 [this](unsigned keyboard) { return keyboard != coreKeyboard_; });
    for (const unsigned keyboard : keyboards) {
        if (grabbedFrom_.contains(keyboard))
            continue;
        const unsigned long serial = NextRequest(display);
        if (!grabKeyboard(keyboard)) {
            // The others are taken only with the core one.
            if (keyboard == coreKeyboard_)
                return;
            continue;
        }
        grabbedFrom_[keyboard] = serial;
        if (keyboard == frozenKeyboard_) {
            // The grab of the whole keyboard takes over from the passive grab that froze it.
            passiveGrabActive_ = false;
            frozenKeyboard_ = 0;
        }
    }
}

void X11KeyEventTap::Session::takeKeyboard() {
    grabbedFrom_.clear();
    grabbedUntil_ = std::numeric_limits<unsigned long>::max();
    grabKeyboards();
    keyboardGrabbed_ = grabbedFrom_.contains(coreKeyboard_);
    if (keyboardGrabbed_) {
        keyboardGrabDue_.reset();
        return;
    }
    if (!keyboardGrabDue_)
        qCInfo(lcTap) << "Another client holds the keyboard; the key tap takes it as soon as it is free";
    keyboardGrabDue_ = std::chrono::steady_clock::now() + keyboardGrabRetry;
}

bool X11KeyEventTap::Session::grabKeyboard(unsigned keyboard, int mode) {
    KeyEventsMaskBits bits;
    XIEventMask keys = keyEventsMask(static_cast<int>(keyboard), bits);
    return XIGrabDevice(control_->get(), static_cast<int>(keyboard), root(), CurrentTime, None, mode,
                        XIGrabModeAsync, False, &keys) == GrabSuccess;
}

void X11KeyEventTap::Session::allowFrozenKeyboard(int mode) {
    if (frozenKeyboard_ != 0)
        XIAllowEvents(control_->get(), static_cast<int>(frozenKeyboard_), mode, CurrentTime);
}

void X11KeyEventTap::Session::ungrabFrozenKeyboard() {
    if (frozenKeyboard_ == 0)
        return;
    XIUngrabDevice(control_->get(), static_cast<int>(frozenKeyboard_), CurrentTime);
    // A core grab, which ends only so, may have frozen the core keyboard (see updateGrabs()).
    if (frozenKeyboard_ == coreKeyboard_)
        XUngrabKeyboard(control_->get(), CurrentTime);
    frozenKeyboard_ = 0;
}

void X11KeyEventTap::Session::letGoOfEveryKeyboard() {
    Display* display = control_->get();
    XIGrabModifiers everyModifier{static_cast<int>(XIAnyModifier), 0};
    for (const unsigned keyboard : masterKeyboards_) {
        XIAllowEvents(display, static_cast<int>(keyboard), XIReplayDevice, CurrentTime);
        XIUngrabKeycode(display, static_cast<int>(keyboard), XIAnyKeycode, root(), 1, &everyModifier);
    }
    XUngrabKey(display, AnyKey, AnyModifier, root());
    ungrabKeyboards();
}

void X11KeyEventTap::Session::ungrabKeyboards() {
    Display* display = control_->get();
    // Keys the server sends from here on were not taken by the grab of the whole keyboard.
    grabbedUntil_ = std::min(grabbedUntil_, NextRequest(display));
    for (const unsigned keyboard : masterKeyboards_)
        XIUngrabDevice(display, static_cast<int>(keyboard), CurrentTime);
    frozenKeyboard_ = 0;
    keyboardFrozen_ = false;
}

void X11KeyEventTap::Session::letGoOfEverything() {
    letGoOfEveryKeyboard();
    retypePassedKeys();
    grabs_->forget();
    ownRepeat_.reset();
    presentation_->end();
    recording_.close();
}

void X11KeyEventTap::Session::readChangedKeymap() {
    if (!keymapChanged_)
        return;
    keymapChanged_ = false;
    map_->reload();
    slashKeyGroups_.reset();
    presentation_->keymapChanged();
}

void X11KeyEventTap::Session::drainControl() {
    Display* display = control_->get();
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == KeyPress || event.type == KeyRelease) {
            // A core grab of the tap took the key: one whose grab through XInput 2 the server refused, or in
            // the instant between their making (see updateGrabs()). The keyboard waits on it as on theirs.
            heldBack_.push_back({event.xkey.time, event.xkey.keycode, event.xkey.state, event.type == KeyPress,
                                 false, 0, std::chrono::steady_clock::now()});
        } else if (event.type == GenericEvent && event.xcookie.extension == xiOpcode_) {
            if (event.xcookie.evtype == XI_HierarchyChanged)
                devicesChanged_ = true;
            if (XGetEventData(display, &event.xcookie)) {
                if (event.xcookie.evtype == XI_KeyPress || event.xcookie.evtype == XI_KeyRelease) {
                    const auto* key = static_cast<const XIDeviceEvent*>(event.xcookie.data);
                    const auto keyboard = static_cast<unsigned>(key->deviceid);
                    // The grab of the whole keyboard took the key when the server sent it between its grab of
                    // that keyboard and its end; a passive grab took a key it sent before or after, which the
                    // keyboard waits on.
                    const auto grabbed = grabbedFrom_.find(keyboard);
                    const bool whileKeyboardGrabbed = grabbed != grabbedFrom_.end() &&
                                                      event.xany.serial >= grabbed->second &&
                                                      event.xany.serial < grabbedUntil_;
                    const auto state = static_cast<unsigned>(key->mods.effective) |
                                       (static_cast<unsigned>(key->group.effective) << 13);
                    heldBack_.push_back({key->time, static_cast<unsigned>(key->detail), state,
                                         event.xcookie.evtype == XI_KeyPress, whileKeyboardGrabbed,
                                         keyboard, std::chrono::steady_clock::now()});
                }
                XFreeEventData(display, &event.xcookie);
            }
        } else if (event.type == xkbEventBase_) {
            const auto& xkb = reinterpret_cast<const XkbEvent&>(event);
            if (xkb.any.xkb_type == XkbStateNotify) {
                group_ = xkb.state.group;
                lockedModifiers_ = xkb.state.locked_mods;
            } else {
                keymapChanged_ = true;
            }
        }
    }
}

std::optional<HeldBackCopy> X11KeyEventTap::Session::takeHeldBack(const RecordedEvent& recorded) {
    const bool press = recorded.kind == RecordedEvent::Kind::keyPress;
    const auto find = [&]() -> std::optional<HeldBackCopy> {
        // A copy that froze its keyboard is let go of, never dropped (letGoOfLateCopies()).
        std::erase_if(heldBack_, [&](const HeldBackCopy& copy) {
            return copy.whileKeyboardGrabbed && copy.time + staleCopyMs < recorded.time;
        });
        const auto found = std::find_if(heldBack_.begin(), heldBack_.end(), [&](const HeldBackCopy& copy) {
            return copy.time == recorded.time && copy.keycode == recorded.detail && copy.press == press;
        });
        if (found == heldBack_.end())
            return std::nullopt;
        const HeldBackCopy copy = *found;
        heldBack_.erase(found);
        return copy;
    };
    if (std::optional<HeldBackCopy> copy = find())
        return copy;
    if (!mayHoldBack())
        return std::nullopt;
    if (keyboardGrabbed_ || passiveGrabActive_) {
        // Every key comes to the tap while one of its grabs has the keyboard, and the server sends the copy
        // together with the recording: it is read as soon as it is there, without asking the server.
        const auto deadline = std::chrono::steady_clock::now() + copyWait;
        while (waitUntilReadable(control_->get(), deadline)) {
            drainControl();
            if (std::optional<HeldBackCopy> copy = find())
                return copy;
        }
    }
    // The server has handled the event: if a grab delivered it to the tap, the copy arrives before the
    // answer to a request sent now.
    XSync(control_->get(), False);
    drainControl();
    return find();
}

void X11KeyEventTap::Session::notePassedUncopied(const RecordedEvent& recorded) {
    std::erase_if(passedUncopied_,
                  [&](const RecordedEvent& passed) { return passed.time + staleCopyMs < recorded.time; });
    passedUncopied_.push_back(recorded);
}

void X11KeyEventTap::Session::letGoOfLateCopies() {
    const auto now = std::chrono::steady_clock::now();
    for (auto copy = heldBack_.begin(); copy != heldBack_.end();) {
        const auto handled = std::find_if(passedUncopied_.begin(), passedUncopied_.end(), [&](const RecordedEvent& key) {
            return key.time == copy->time && key.detail == copy->keycode &&
                   (key.kind == RecordedEvent::Kind::keyPress) == copy->press;
        });
        const bool late = handled != passedUncopied_.end();
        if (!late && (copy->whileKeyboardGrabbed || now < copy->arrived + watchdogLimit)) {
            ++copy;
            continue;
        }
        const HeldBackCopy taken = *copy;
        copy = heldBack_.erase(copy);
        if (late)
            passedUncopied_.erase(handled);
        if (taken.whileKeyboardGrabbed) {
            // The grab of the whole keyboard took a key that was handled as passing: it passes.
            retypeLater(taken, false);
            continue;
        }
        if (late)
            qCInfo(lcTap) << "A key reached the key tap once another client let go of the keyboard; it goes on";
        else
            qCInfo(lcTap) << "A key held back by the key tap was never recorded; it goes on";
        replayCopy(taken);
    }
}

std::optional<std::chrono::steady_clock::time_point> X11KeyEventTap::Session::lateCopyDue() const {
    std::optional<std::chrono::steady_clock::time_point> due;
    for (const HeldBackCopy& copy : heldBack_) {
        if (!copy.whileKeyboardGrabbed && (!due || copy.arrived + watchdogLimit < *due))
            due = copy.arrived + watchdogLimit;
    }
    return due;
}

void X11KeyEventTap::Session::replayCopy(const HeldBackCopy& copy) {
    Display* display = control_->get();
    // A core grab's copy names no keyboard: it froze the core one.
    if (copy.keyboard != 0)
        XIAllowEvents(display, static_cast<int>(copy.keyboard), XIReplayDevice, CurrentTime);
    else
        XAllowEvents(display, ReplayKeyboard, CurrentTime);
    XFlush(display);
    if (frozenKeyboard_ == (copy.keyboard != 0 ? copy.keyboard : coreKeyboard_)) {
        passiveGrabActive_ = false;
        frozenKeyboard_ = 0;
    }
}

void X11KeyEventTap::Session::process(const RecordedEvent& recorded) {
    if (recorded.kind == RecordedEvent::Kind::keyboardFrozen || recorded.kind == RecordedEvent::Kind::marker ||
        masterDevices_.contains(recorded.device))
        return;
    if (recorded.kind == RecordedEvent::Kind::buttonPress || recorded.kind == RecordedEvent::Kind::buttonRelease) {
        readChangedKeymap();
        processButton(recorded);
        return;
    }
    const unsigned keycode = recorded.detail;
    const bool press = recorded.kind == RecordedEvent::Kind::keyPress;
    lastKeyTime_ = recorded.time;
    std::optional<PostedKeyLedger::Entry> posted;
    if (xtestDevices_.contains(recorded.device))
        posted = tap_.ledger_->take(keycode, press);
    const std::optional<HeldBackCopy> copy = takeHeldBack(recorded);
    if (!copy)
        notePassedUncopied(recorded);
    const bool frozen = copy && isFrozen(*copy);
    // Noted first: every way on from here lets go of the keyboard that waits by its device.
    if (frozen && !passiveGrabActive_) {
        passiveGrabActive_ = true;
        grabKey_ = copy->keycode;
        const auto master = masterOfKeyboard_.find(recorded.device);
        frozenKeyboard_ = copy->keyboard != 0                 ? copy->keyboard
                          : master != masterOfKeyboard_.end() ? master->second
                                                              : coreKeyboard_;
    }
    // A key typed again is let go of through XTest too when its release reaches the window by itself; the
    // release of an XTest key has let go of it already.
    if (!press && !(copy && copy->whileKeyboardGrabbed) && retypedDown_.erase(keycode) > 0 &&
        !xtestDevices_.contains(recorded.device))
        presentation_->retype(keycode, false, 0);
    if (const auto held = typedAtRelease_.find(keycode);
        held != typedAtRelease_.end() && !press && !xtestDevices_.contains(recorded.device)) {
        presentation_->retype(keycode, true, held->second);
        presentation_->retype(keycode, false, 0);
        typedAtRelease_.erase(held);
    }
    // The server gives the core keyboard the keymap of the device each key comes from, and reports that as a
    // new keymap: for the program's own keys, the XTest device's. The keymap is read again once they have
    // passed, so they are not held up by reading it, or before a key of the user's at the latest.
    if (!posted)
        readChangedKeymap();
    if (posted && !*posted) {
        // The program's own key goes where it was meant to go, unseen by the client.
        if (frozen) {
            letGoOf();
        } else if (copy && copy->whileKeyboardGrabbed) {
            retypeLater(*copy, true);
            // Frozen, the keyboard is about to be let go of, and this key with it.
            if (keyboardGrabbed_ && !keyboardFrozen_ && ownRetyping_ == 1)
                typeOwnKeyAtOnce();
        }
        return;
    }

    InputEvent event;
    if (posted) {
        const PostedKeyLedger::Mark& mark = **posted;
        event.type = press ? InputEventType::keyDown : InputEventType::keyUp;
        event.keyCode = mark.virtualKey;
        event.characters = mark.characters;
        event.userData = mark.userData;
        event.flags = userFlags();
    } else {
        const std::uint16_t virtualKey = virtualKeyOfKeycode(keycode);
        event.keyCode = virtualKey;
        if (map_->modifiersOfKeycode(keycode) != 0 || isModifierPosition(virtualKey)) {
            if (press && userKeys_.contains(keycode)) {
                // Modifier keys do not repeat on the Mac; a repeated press changes nothing.
                if (frozen)
                    letGoOf();
                return;
            }
            if (press)
                userKeys_.insert(keycode);
            else
                userKeys_.erase(keycode);
            event.type = InputEventType::flagsChanged;
            event.flags = userFlags();
        } else {
            event.flags = userFlags();
            if (press) {
                describeCharacters(event, keycode);
                event.type = InputEventType::keyDown;
                event.autorepeat = !userKeys_.insert(keycode).second;
                const auto master = masterOfKeyboard_.find(recorded.device);
                keyboardOfKey_[keycode] = master != masterOfKeyboard_.end() ? master->second : coreKeyboard_;
            } else {
                event.characters = characters(keycode, group_);
                event.type = InputEventType::keyUp;
                userKeys_.erase(keycode);
                keyboardOfKey_.erase(keycode);
            }
        }
    }
    event.heldBack = copy.has_value();

    guard_->beginVerdict(frozen);
    const TapVerdict verdict = sink_->handle(event);
    const X11KeyTapGuard::VerdictEnd watchEnd = guard_->endVerdict();
    if (watchEnd.watchdogFired) {
        // The watchdog has let the event go and dropped every grab.
        grabs_->forget();
        keyboardGrabbed_ = false;
        passiveGrabActive_ = false;
        retypePassedKeys();
        InputEvent disabled;
        disabled.type = InputEventType::tapDisabledByTimeout;
        sink_->handle(disabled);
        applyRequest(sink_->holdBackRequest(false));
        return;
    }
    const HoldBackRequest& request = sink_->holdBackRequest(false);
    if (copy && copy->whileKeyboardGrabbed && !verdict.swallow && event.type != InputEventType::flagsChanged)
        retypeLater(*copy, posted.has_value());
    if (frozen)
        settle(*copy, event, verdict, request);
    else
        applyRequest(request);
    // The client types a key of its own for this one: it goes where this one would have.
    if (verdict.swallow && verdict.replacedByOwnKey && press && keyboardGrabbed_)
        retyping_.push_back({keycode, true, 0, true});
    if (watchEnd.holdEnded)
        endHoldByBound();
}

void X11KeyEventTap::Session::retypeLater(const HeldBackCopy& copy, bool own) {
    // A key of the user's comes again with the modifiers the user holds. The server's state on the copy counts
    // the program's own keys down at that moment too: a key typed while the program's copy chord holds Control
    // would come again as Control and that key.
    const unsigned modifiers = own ? copy.state & 0xff : presentation_->presentedModifiers();
    if (copy.press && !own && !keyboardGrabbed_ && !isReleaseRecorded(copy.keycode)) {
        // The grab took the press right before it ended, and the user's key is still down: the server takes no
        // second press of a key that is down, so it is typed when the key comes up.
        typedAtRelease_[copy.keycode] = modifiers;
        return;
    }
    if (copy.press) {
        retypingDown_.insert(copy.keycode);
    } else if (retypingDown_.erase(copy.keycode) == 0 && !retypedDown_.contains(copy.keycode)) {
        // Its press went to the window before the grab, or was consumed: XTest cannot release a key it does
        // not hold.
        return;
    }
    const Retyped key{copy.keycode, copy.press, modifiers};
    const auto place = std::find_if(retyping_.begin(), retyping_.end(),
                                    [](const Retyped& kept) { return kept.placeholder; });
    if (own && copy.press && place != retyping_.end()) {
        *place = key;
        ownRetyping_ = static_cast<std::size_t>(place - retyping_.begin()) + 1;
    } else if (own) {
        retyping_.insert(retyping_.begin() + static_cast<std::ptrdiff_t>(ownRetyping_++), key);
    } else {
        retyping_.push_back(key);
    }
    if (!keyboardGrabbed_) {
        // Keys pressed from now on reach the window without the tap: this one goes out at once.
        retypePassedKeys();
        XFlush(control_->get());
    }
}

bool X11KeyEventTap::Session::isReleaseRecorded(unsigned keycode) {
    recording_.take();
    return std::any_of(recording_.events().begin(), recording_.events().end(), [&](const RecordedEvent& recorded) {
        return recorded.kind == RecordedEvent::Kind::keyRelease && recorded.detail == keycode &&
               !xtestDevices_.contains(recorded.device);
    });
}

void X11KeyEventTap::Session::typeOwnKeyAtOnce() {
    // The program's key is first in line: it goes on now, while the user's keys stay held behind it. A
    // program that types while the keyboard is held (a paste after a copy) waits for what its keys do.
    const Retyped key = retyping_.front();
    retyping_.pop_front();
    ownRetyping_ = 0;
    if (key.press) {
        retypingDown_.erase(key.keycode);
        retypedDown_.insert(key.keycode);
    } else {
        retypedDown_.erase(key.keycode);
    }
    Display* display = control_->get();
    // The core keyboard's grab would take the key again: it lets go for the key, and the server handles the
    // requests in one go, as they go out in one write. The other master keyboards stay held.
    // The core keyboard keeps the serial its grab began at: keys that grab took may still wait to be read.
    const unsigned long ungrab = NextRequest(display);
    XIUngrabDevice(display, static_cast<int>(coreKeyboard_), CurrentTime);
    presentation_->retype(key.keycode, key.press, key.modifiers);
    if (grabKeyboard(coreKeyboard_))
        return;
    // Another client has the keyboard now: the hold ends, and what it kept is typed.
    grabbedUntil_ = std::min(grabbedUntil_, ungrab);
    ungrabKeyboards();
    passiveGrabActive_ = false;
    retypePassedKeys();
    keyboardGrabbed_ = false;
}

bool X11KeyEventTap::Session::hasKeysTheGrabTook() const {
    return std::any_of(heldBack_.begin(), heldBack_.end(), [this](const HeldBackCopy& copy) {
        return copy.whileKeyboardGrabbed && copy.time >= lastKeyTime_;
    });
}

void X11KeyEventTap::Session::handleKeysTheGrabTook(std::chrono::steady_clock::time_point deadline) {
    while (hasKeysTheGrabTook()) {
        recording_.take();
        while (!recording_.events().empty()) {
            const RecordedEvent recorded = recording_.events().front();
            recording_.events().pop_front();
            process(recorded);
        }
        if (hasKeysTheGrabTook() && !recording_.waitUntilReadable(deadline))
            break;
    }
}

void X11KeyEventTap::Session::releaseKeyboard() {
    Display* display = control_->get();
    // Each key the grab took before now is handled first. The server is not grabbed meanwhile: a thread of
    // this process that opens a connection then holds Xlib's global lock until the server answers, and the
    // tap needs that lock for every extension request. Keys the grab takes while those are handled (a verdict
    // can take milliseconds on a busy machine) are handled too, until a round trip finds none new.
    const auto deadline = std::chrono::steady_clock::now() + watchdogLimit;
    for (;;) {
        XSync(display, False);
        drainControl();
        if (!hasKeysTheGrabTook() || std::chrono::steady_clock::now() >= deadline)
            break;
        handleKeysTheGrabTook(deadline);
    }
    if (!keyboardGrabbed_ || wantsKeyboard() || retypingWaitsForARelease())
        return;
    if (tap_.lettingGoHook_)
        tap_.lettingGoHook_();
    if (!letGoInOrder(deadline)) {
        if (keyboardFrozen_)
            thawKeyboards();
        if (!keyboardGrabbed_ || wantsKeyboard() || retypingWaitsForARelease()) {
            // Ended by its bound meanwhile, asked for again, or a key still to be typed again is still down: the
            // guard of holds ends the wait for its release within the bound.
            return;
        }
        // Out of time: the end of the grab and the keys typed again go in one write, and a key the grab takes
        // in the instant before the server ends it is typed again after it.
        ungrabKeyboards();
        retypePassedKeys();
    }
    passiveGrabActive_ = false;
    // Keys the grab took before it ended still count as taken.
    XSync(display, False);
    drainControl();
    keyboardGrabbed_ = false;
}

bool X11KeyEventTap::Session::letGoInOrder(std::chrono::steady_clock::time_point deadline) {
    Display* display = control_->get();
    // A key the grab takes unseen while the tap lets go would be typed again only after the end, when the
    // user's next key may have passed it. Frozen, the keyboard takes nothing more: what the user types waits in
    // the server's queue, the keys the hold kept are typed into that queue behind whatever waits there, and
    // RECORD, which reports each key as it enters the queue, tells whether one of the user's is ahead of them.
    if (!recording_.recordsOwnRequests() || !freezeKeyboards())
        return false;
    for (;;) {
        if (!recording_.waitForOwnRequests(deadline) || guard_->holdBoundReached())
            return false;
        XSync(display, False);
        drainControl();
        handleKeysBeforeFreezing();
        if (!keyboardGrabbed_ || wantsKeyboard() || retypingWaitsForARelease() || retypingHidesModifiers())
            return false;
        retypePassedKeys();
        // The server sends what RECORD holds with the next output it flushes; a round trip makes some.
        XNoOp(display);
        recording_.ownRequestSent();
        XSync(display, False);
        if (!recording_.waitForOwnRequests(deadline))
            return false;
        if (!userKeyQueued())
            break;
        // One of the user's went into the queue ahead of keys typed again: the queue comes to the tap, whose
        // own keys in it take their places again before the user's.
        if (!freezeKeyboards())
            return false;
    }
    // The end of the grab plays the queue: the keys the hold kept, then what the user typed since, in order.
    ungrabKeyboards();
    return true;
}

bool X11KeyEventTap::Session::freezeKeyboards() {
    if (keyboardFrozen_)
        thawKeyboards();
    // Counted frozen from here: where one keyboard refuses, those before it are thawed again.
    keyboardFrozen_ = true;
    for (const auto& [keyboard, from] : grabbedFrom_) {
        recording_.ownRequestSent();
        if (!grabKeyboard(keyboard, XIGrabModeSync)) {
            // Refused, it is not recorded either.
            recording_.ownRequestRefused();
            return false;
        }
    }
    return true;
}

void X11KeyEventTap::Session::thawKeyboards() {
    for (const auto& [keyboard, from] : grabbedFrom_)
        XIAllowEvents(control_->get(), static_cast<int>(keyboard), XIAsyncDevice, CurrentTime);
    keyboardFrozen_ = false;
}

void X11KeyEventTap::Session::handleKeysBeforeFreezing() {
    auto freezes = std::count_if(recording_.events().begin(), recording_.events().end(), [](const RecordedEvent& recorded) {
        return recorded.kind == RecordedEvent::Kind::keyboardFrozen;
    });
    while (freezes > 0 && !recording_.events().empty() && keyboardGrabbed_) {
        const RecordedEvent recorded = recording_.events().front();
        recording_.events().pop_front();
        if (recorded.kind == RecordedEvent::Kind::keyboardFrozen)
            --freezes;
        process(recorded);
    }
}

bool X11KeyEventTap::Session::userKeyQueued() const {
    for (const RecordedEvent& recorded : recording_.events()) {
        if (recorded.kind == RecordedEvent::Kind::marker)
            return false;
        const bool key = recorded.kind == RecordedEvent::Kind::keyPress || recorded.kind == RecordedEvent::Kind::keyRelease;
        const auto master = masterOfKeyboard_.find(recorded.device);
        if (key && !xtestDevices_.contains(recorded.device) && !masterDevices_.contains(recorded.device) &&
            master != masterOfKeyboard_.end() && grabbedFrom_.contains(master->second))
            return true;
    }
    return false;
}

bool X11KeyEventTap::Session::retypingHidesModifiers() const {
    const unsigned presented = presentation_->presentedModifiers() & ~map_->lockMasks();
    return std::any_of(retyping_.begin(), retyping_.end(), [&](const Retyped& key) {
        return key.press && !key.placeholder && (presented & ~key.modifiers) != 0;
    });
}

void X11KeyEventTap::Session::endHoldByBound() {
    guard_->holdEnded();
    if (!keyboardGrabbed_ && !passiveGrabActive_)
        return;
    qCInfo(lcTap) << "The keyboard was held for a second; the key tap lets go of it and types what it held";
    holdRefused_ = !(applied_ && applied_->menu && appliedEnabled_);
    Display* display = control_->get();
    ungrabKeyboards();
    passiveGrabActive_ = false;
    // Every key the grab took has come by now; those handled go first, in order, and the others as they are
    // handled.
    XSync(display, False);
    drainControl();
    keyboardGrabbed_ = false;
    for (auto key = retyping_.begin(); key != retyping_.end();) {
        if (key->press && !key->placeholder && retypingDown_.contains(key->keycode)) {
            typedAtRelease_[key->keycode] = key->modifiers;
            key = retyping_.erase(key);
        } else {
            ++key;
        }
    }
    retypePassedKeys();
    handleKeysTheGrabTook(std::chrono::steady_clock::now() + heldKeysRecordingWait);
    XFlush(display);
}

void X11KeyEventTap::Session::watchHold() {
    // A passive grab that has consumed its key holds the keyboard until that key is up: a hold too.
    guard_->setHolding((keyboardGrabbed_ || passiveGrabActive_) && !(applied_ && applied_->menu && appliedEnabled_));
}

void X11KeyEventTap::Session::tellKeyboardHoldEnded() {
    if (!keyboardHoldAsked_ || (applied_ && applied_->keyboard) || keyboardGrabbed_)
        return;
    keyboardHoldAsked_ = false;
    sink_->keyboardHoldEnded();
}

bool X11KeyEventTap::Session::wantsKeyboard() const {
    return applied_ && appliedEnabled_ && (applied_->menu || (applied_->keyboard && !holdRefused_));
}

void X11KeyEventTap::Session::retypePassedKeys() {
    for (const Retyped& key : retyping_) {
        // A key of the program's own that has not come: it goes on by itself when it does.
        if (key.placeholder)
            continue;
        presentation_->retype(key.keycode, key.press, key.modifiers);
        if (key.press)
            retypedDown_.insert(key.keycode);
        else
            retypedDown_.erase(key.keycode);
    }
    retyping_.clear();
    ownRetyping_ = 0;
    retypingDown_.clear();
}

bool X11KeyEventTap::Session::isFrozen(const HeldBackCopy& copy) const {
    if (copy.whileKeyboardGrabbed)
        return false;
    // A press comes to the tap outside the grab of the whole keyboard only by activating one of its passive
    // grabs, which froze the keyboard: also when the grab is no longer asked for by the time the press is
    // handled (the keys that type a slash change with the layout).
    return passiveGrabActive_ || copy.press;
}

void X11KeyEventTap::Session::processButton(const RecordedEvent& recorded) {
    const bool press = recorded.kind == RecordedEvent::Kind::buttonPress;
    InputEvent event;
    switch (recorded.detail) {
    case Button1:
        event.type = press ? InputEventType::leftMouseDown : InputEventType::leftMouseUp;
        break;
    case Button3:
        event.type = press ? InputEventType::rightMouseDown : InputEventType::rightMouseUp;
        break;
    case Button4:
    case Button5:
    case 6:
    case 7:
        // Scrolling, not a button.
        return;
    default:
        if (!press)
            return;
        event.type = InputEventType::otherMouseDown;
    }
    event.flags = userFlags();
    sink_->handle(event);
    applyRequest(sink_->holdBackRequest(false));
}

void X11KeyEventTap::Session::letGoOf() {
    allowFrozenKeyboard(XIReplayDevice);
    passiveGrabActive_ = false;
    frozenKeyboard_ = 0;
}

void X11KeyEventTap::Session::settle(const HeldBackCopy& copy, const InputEvent& event, const TapVerdict& verdict,
                                     const HoldBackRequest& request) {
    Display* display = control_->get();
    // A key that passes with other modifiers than the window would see is consumed and posted again, where
    // it has a stand-in.
    const bool flagsDiffer =
        !verdict.swallow &&
        (verdict.flags & EventFlag::modifiers) != map_->flagsOfModifiers(presentation_->presentedModifiers());
    const bool holdStarts = verdict.swallow && event.type == InputEventType::flagsChanged && copy.press &&
                            request.hold && request.hold->keyCode == event.keyCode;
    const bool grabEnds = verdict.swallow && !copy.press && copy.keycode == grabKey_;
    const bool reposts = flagsDiffer && copy.press && presentation_->canRepost(copy.keycode);
    // The press that activated the grab, consumed with nothing held back after it.
    const bool consumedAlone = verdict.swallow && verdict.releasePasses && copy.press && copy.keycode == grabKey_;
    // The client holds every key from here: its grab of the whole keyboard takes over from this one, which
    // consumes the key, and no key that follows gets past it.
    const bool keyboardFollows = consumedAlone && request.keyboard && tap_.enabled_ && !keyboardGrabbed_;
    if (consumedAlone && !keyboardFollows) {
        // Letting go of the grab consumes the key; the keys that follow, the program's own among them, reach
        // their windows without waiting on the tap.
        ungrabFrozenKeyboard();
        passiveGrabActive_ = false;
    } else if (keyboardFollows || holdStarts) {
        // Consumed below, by the grab of the whole keyboard or once the grabs of the hold are made: the keys
        // that follow wait for them.
    } else if (grabEnds) {
        // Consumed; the grab ends with this release.
        allowFrozenKeyboard(XIAsyncDevice);
    } else if (verdict.swallow) {
        // Consumed; the keyboard stays with the tap, frozen at each event, until the grabbed key goes up.
        allowFrozenKeyboard(XISyncDevice);
    } else if (!reposts) {
        letGoOf();
    }
    // The key goes on (or the keyboard does) at once; what the request changes follows.
    XFlush(display);
    if (grabEnds) {
        passiveGrabActive_ = false;
        frozenKeyboard_ = 0;
    }
    applyRequest(request);
    if (holdStarts || reposts || (keyboardFollows && !keyboardGrabbed_)) {
        // Letting go of the grab consumes a key that is posted again, and lets the keyboard go on.
        ungrabFrozenKeyboard();
        passiveGrabActive_ = false;
    }
    if (reposts)
        presentation_->repost(copy.keycode, verdict.flags);
}

void X11KeyEventTap::Session::applyRequest(const HoldBackRequest& request) {
    const bool enabled = tap_.enabled_;
    keyboardHoldAsked_ = keyboardHoldAsked_ || request.keyboard;
    presentation_->remap(request.modifierKeys);
    if (!applied_ || *applied_ != request || appliedEnabled_ != enabled)
        applyGrabs(request, enabled);
    updateGrabs();
    updateOwnRepeat(request, enabled);
    watchHold();
}

void X11KeyEventTap::Session::updateOwnRepeat(const HoldBackRequest& request, bool enabled) {
    const std::optional<unsigned> wanted =
        enabled && request.slashRepeatKey ? keycodeOfVirtualKey(*request.slashRepeatKey) : std::nullopt;
    if (ownRepeat_ && ownRepeat_->keycode == wanted)
        return;
    if (ownRepeat_ && ownRepeat_->rate)
        presentation_->giveBackRepeat(ownRepeat_->keycode);
    ownRepeat_.reset();
    if (!wanted)
        return;
    OwnRepeat repeat;
    repeat.keycode = *wanted;
    // Only a key the user holds, on the keyboard it is down on.
    if (const auto keyboard = keyboardOfKey_.find(*wanted); keyboard != keyboardOfKey_.end())
        repeat.rate = presentation_->stopRepeat(*wanted, keyboard->second);
    // Counted from now, a moment after the press: the server's delay is far longer than the verdict took.
    if (repeat.rate)
        repeat.due = std::chrono::steady_clock::now() + repeat.rate->delay;
    ownRepeat_ = repeat;
}

std::optional<std::chrono::steady_clock::time_point> X11KeyEventTap::Session::ownRepeatDue() const {
    if (!ownRepeat_ || !ownRepeat_->rate)
        return std::nullopt;
    return ownRepeat_->due;
}

void X11KeyEventTap::Session::repeatOwnKey() {
    Display* display = control_->get();
    // After a round trip every event the server has handled is on its way: a release, or another key, that
    // came before this repeat is handled first, and may end it.
    std::array<char, 32> down{};
    XQueryKeymap(display, down.data());
    recording_.take();
    if (!recording_.events().empty())
        return;
    drainControl();
    const unsigned keycode = ownRepeat_->keycode;
    const auto keyboard = keyboardOfKey_.find(keycode);
    const bool isDown = keyboard != keyboardOfKey_.end() &&
                        (keyboard->second != coreKeyboard_ || (down[keycode / 8] & (1 << (keycode % 8))));
    if (!isDown) {
        // Up, and its release never came by: the server repeats it again, and the tap no more.
        presentation_->giveBackRepeat(keycode);
        ownRepeat_->rate.reset();
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    ownRepeat_->due += ownRepeat_->rate->interval;
    // A tap kept busy skips the repeats it missed, as a server does.
    if (ownRepeat_->due <= now)
        ownRepeat_->due = now + ownRepeat_->rate->interval;

    InputEvent event;
    event.type = InputEventType::keyDown;
    event.keyCode = virtualKeyOfKeycode(keycode);
    event.flags = userFlags();
    describeCharacters(event, keycode);
    event.autorepeat = true;
    event.heldBack = true;
    guard_->beginVerdict(false);
    const TapVerdict verdict = sink_->handle(event);
    const X11KeyTapGuard::VerdictEnd watchEnd = guard_->endVerdict();
    if (!verdict.swallow) {
        if (const std::optional<KeyChord> slash = slashKeyIn(group_)) {
            const Retyped press{slash->keycode, true, slash->modifiers};
            const Retyped release{slash->keycode, false, 0};
            if (keyboardGrabbed_) {
                // After the keys the hold keeps.
                retyping_.push_back(press);
                retyping_.push_back(release);
            } else {
                presentation_->retype(press.keycode, true, press.modifiers);
                presentation_->retype(release.keycode, false, 0);
            }
        }
    }
    applyRequest(sink_->holdBackRequest(false));
    if (watchEnd.holdEnded)
        endHoldByBound();
}

std::vector<unsigned> X11KeyEventTap::Session::levelModifiers() const {
    // The modifiers that choose what a key types: Shift and the level shifters (AltGr), not those that make
    // a shortcut of it nor the locks, with which every grab is made anyway.
    const unsigned shortcutModifiers = ControlMask | Mod1Mask | map_->commandMask() | map_->lockMasks();
    return lockVariants(0, 0xffu & ~shortcutModifiers);
}

std::optional<KeyChord> X11KeyEventTap::Session::slashKeyIn(int group) const {
    // A slash of a key alone first, then with Shift.
    for (const unsigned modifiers : levelModifiers()) {
        for (int keycode = map_->minKeycode(); keycode <= map_->maxKeycode(); ++keycode) {
            const auto code = static_cast<unsigned>(keycode);
            if (virtualKeyOfKeycode(code) != VirtualKey::none && !userKeys_.contains(code) &&
                X11KeyboardMap::charactersOfKeysym(map_->keysym(code, modifiers, group)) == u"/")
                return KeyChord{code, modifiers};
        }
    }
    return std::nullopt;
}

void X11KeyEventTap::Session::describeCharacters(InputEvent& event, unsigned keycode) const {
    event.characters = characters(keycode, group_);
    if (const std::optional<int> latin = map_->latinGroupFor(group_))
        event.latinCharacters = characters(keycode, *latin);
    if (const std::optional<int> target = slashTargetGroup())
        event.slashTargetCharacters = characters(keycode, *target);
}

void X11KeyEventTap::Session::applyGrabs(const HoldBackRequest& request, bool enabled) {
    applied_ = request;
    appliedEnabled_ = enabled;
    if (!request.keyboard)
        holdRefused_ = false;
    if (wantsKeyboard() && !keyboardGrabbed_) {
        takeKeyboard();
    } else if (wantsKeyboard()) {
        grabKeyboards();
    }
    // A grab of the whole keyboard that is no longer wanted ends in releaseKeyboard(), between events.
}

void X11KeyEventTap::Session::updateGrabs() {
    std::set<KeyChord> desired;
    const HoldBackRequest& request = *applied_;
    if (appliedEnabled_) {
        const unsigned locks = map_->lockMasks();
        const auto addVariants = [&](unsigned keycode, unsigned modifiers) {
            for (const unsigned variant : lockVariants(modifiers, locks))
                desired.insert({keycode, variant});
        };
        // A key held back whatever the user holds with it is grabbed with each combination of the modifiers
        // the engine knows, one by one: a grab with AnyModifier is refused as a whole as soon as another client
        // holds one chord of the key (a window manager's Alt+Escape), where these lose only that chord.
        const unsigned engineModifiers = map_->modifiersOfFlags(EventFlag::modifiers) & ~locks;
        const auto addEveryCombination = [&](unsigned keycode) {
            for (const unsigned modifiers : lockVariants(0, engineModifiers))
                addVariants(keycode, modifiers);
        };
        const auto keycodeOf = [](std::uint16_t virtualKey) { return keycodeOfVirtualKey(virtualKey).value_or(0); };
        if (request.slashTarget) {
            for (const KeyChord& key : slashKeys())
                addVariants(key.keycode, key.modifiers);
        }
        if (request.escape)
            addEveryCombination(keycodeOf(VirtualKey::escape));
        for (const HoldBackRequest::Hold& key : request.modifierKeys)
            addEveryCombination(keycodeOf(key.keyCode));
        if (request.hold) {
            const unsigned state = presentation_->presentedModifiers() & ~locks;
            for (const std::uint16_t key : request.holdKeys)
                addVariants(keycodeOf(key), state);
            if (request.holdCharacters) {
                for (const unsigned keycode : keycodesTyping(*request.holdCharacters))
                    addVariants(keycode, state);
            }
        }
        std::erase_if(desired, [](const KeyChord& grab) { return grab.keycode == 0; });
    }
    grabs_->update(desired, masterKeyboards_, coreKeyboard_);
}

unsigned X11KeyEventTap::Session::userModifiers() const {
    unsigned modifiers = 0;
    for (const unsigned keycode : userKeys_)
        modifiers |= map_->modifiersOfKeycode(keycode);
    return modifiers;
}

EventFlags X11KeyEventTap::Session::userFlags() const {
    EventFlags flags = map_->flagsOfModifiers(userModifiers());
    for (const unsigned keycode : userKeys_)
        flags |= deviceBitOfKey(virtualKeyOfKeycode(keycode));
    if (lockedModifiers_ & LockMask)
        flags |= EventFlag::capsLock;
    return flags;
}

std::u16string X11KeyEventTap::Session::characters(unsigned keycode, int group) const {
    const unsigned long keysym = map_->keysym(keycode, userModifiers() | lockedModifiers_, group);
    return X11KeyboardMap::charactersOfKeysym(keysym);
}

std::vector<unsigned> X11KeyEventTap::Session::keycodesTyping(const std::set<std::u16string>& wanted) const {
    // The leader engine matches a key of a layout that is not Latin on what it types in the Latin one too.
    std::vector<int> groups{group_};
    if (const std::optional<int> latin = map_->latinGroupFor(group_))
        groups.push_back(*latin);
    std::vector<unsigned> keycodes;
    for (int keycode = map_->minKeycode(); keycode <= map_->maxKeycode(); ++keycode) {
        const bool types = std::any_of(groups.begin(), groups.end(), [&](int group) {
            KeySym lower = NoSymbol;
            KeySym upper = NoSymbol;
            XConvertCase(map_->keysym(static_cast<unsigned>(keycode), 0, group), &lower, &upper);
            const std::u16string typed = X11KeyboardMap::charactersOfKeysym(lower);
            return !typed.empty() && wanted.contains(typed);
        });
        if (types)
            keycodes.push_back(static_cast<unsigned>(keycode));
    }
    return keycodes;
}

std::optional<int> X11KeyEventTap::Session::slashTargetGroup() const {
    if (!applied_ || !applied_->slashTarget)
        return std::nullopt;
    return map_->groupOfLayoutId(*applied_->slashTarget);
}

const std::vector<KeyChord>& X11KeyEventTap::Session::slashKeys() {
    const std::pair<int, std::optional<int>> groups{group_, slashTargetGroup()};
    if (slashKeyGroups_ == groups)
        return slashKeys_;
    slashKeyGroups_ = groups;
    slashKeys_.clear();
    const std::vector<unsigned> levels = levelModifiers();
    for (int keycode = map_->minKeycode(); keycode <= map_->maxKeycode(); ++keycode) {
        // The program's own stand-in keys have no position on the keyboard.
        if (virtualKeyOfKeycode(static_cast<unsigned>(keycode)) == VirtualKey::none)
            continue;
        for (const unsigned modifiers : levels) {
            const auto typesSlash = [&](int group) {
                return X11KeyboardMap::charactersOfKeysym(
                           map_->keysym(static_cast<unsigned>(keycode), modifiers, group)) == u"/";
            };
            if (typesSlash(groups.first) || (groups.second && typesSlash(*groups.second)))
                slashKeys_.push_back({static_cast<unsigned>(keycode), modifiers});
        }
    }
    return slashKeys_;
}

} // namespace velto
