#include "platform/linux/x11/x11_key_event_tap.h"

#include "platform/linux/input_methods/framework_layouts.h"

#include <QLoggingCategory>
#include <QStringList>

// After Qt's headers, as Xlib's macros clash with their names.
#include "platform/linux/x11/x11_key_event_tap_session.h"

#include "platform/linux/x11/keyboard_watch.h"
#include "platform/linux/x11/posted_key_ledger.h"
#include "platform/linux/x11/virtual_key_table.h"
#include "platform/virtual_keys.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XI.h>
#include <X11/extensions/XInput.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/record.h>
#include <X11/keysym.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <iterator>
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
// Held-back copies this much older (server time) than the event being handled will never be paired.
constexpr unsigned long staleCopyMs = 5000;
// A copy that should be on its way and is not there by then is looked for by asking the server.
constexpr auto copyWait = 2ms;
// While a grab of the tap holds a keyboard, its pulse is this fresh at least.
constexpr auto pulseWhileHolding = 250ms;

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

X11KeyEventTap::X11KeyEventTap(std::shared_ptr<PostedKeyLedger> ledger, std::shared_ptr<KeyTapPulse> pulse)
    : ledger_(std::move(ledger))
    , pulse_(std::move(pulse))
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
    tap_.ledger_->addPoster(display);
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
    // Said before the first grab is made: a stop between the two leaves no grab unwatched.
    publishPulse();
    applyRequest(sink.holdBackRequest(true));
    XSync(control_->get(), False);
    tap_.settledWakes_ = wakes;
    tap_.started_ = true;
    sink.tapStarted();
    bool refresh = false;
    while (!tap_.stopping_) {
        if (XEventsQueued(control_->get(), QueuedAlready) == 0 && recording_.events().empty()) {
            pollfd fds[3] = {{tap_.wakeFd_.get(), POLLIN, 0},
                             {recording_.fd(), POLLIN, 0},
                             {ConnectionNumber(control_->get()), POLLIN, 0}};
            // A new keymap waiting for the program's own keys is read once they are given up as lost at the
            // latest, whether or not anything else happens by then.
            // Whatever else is due has a deadline too: the tap never sleeps for good while a keyboard waits.
            // While a grab of the tap holds a keyboard, the keyboard watch hears from it this often at least.
            const std::optional<std::chrono::steady_clock::time_point> pulseDue =
                keyboardGrabbed_ || passiveGrabActive_
                    ? std::optional(std::chrono::steady_clock::now() + pulseWhileHolding)
                    : std::nullopt;
            auto due = std::chrono::steady_clock::time_point::max();
            for (const auto other : {keymapChanged_ ? tap_.ledger_->awaitedUntil() : std::nullopt, ownRepeatDue(),
                                     lateCopyDue(), hold_.grabDue(), pulseDue}) {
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
            hold_.grabNotDue();
        else if (const auto due = hold_.grabDue(); due && *due <= std::chrono::steady_clock::now())
            takeKeyboard();
        tellKeyboardHoldEnded();
        watchHold();
        XFlush(control_->get());
        publishPulse();
        // A new keymap that came with the program's own keys is read once they have passed.
        if (!tap_.ledger_->isAwaitingKeys())
            readChangedKeymap();
    }
    guard_.reset();
    letGoOfEverything();
    if (tap_.pulse_)
        tap_.pulse_->publish({});
    tap_.ledger_->removePoster(control_->get());
    tap_.ledger_->removeReader();
}

void X11KeyEventTap::Session::publishPulse() {
    if (tap_.pulse_)
        tap_.pulse_->publish({.tapRuns = true,
                              .holdsKeyboard = keyboardGrabbed_ || passiveGrabActive_,
                              .lastKeyTime = lastKeyTime_});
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

void X11KeyEventTap::Session::postThroughKeyboard(unsigned master) {
    unsigned xtestKeyboard = 0;
    if (master != coreKeyboard_) {
        for (const unsigned device : xtestDevices_) {
            if (const auto attached = masterOfKeyboard_.find(device);
                attached != masterOfKeyboard_.end() && attached->second == master)
                xtestKeyboard = device;
        }
    }
    tap_.ledger_->setTypingKeyboard(xtestKeyboard);
}

void X11KeyEventTap::Session::letGoOfEverything() {
    letGoOfEveryKeyboard();
    hold_.typeAll(*presentation_);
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
        hold_.forgetInstantsBefore(event.xany.serial);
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
                    const bool whileKeyboardGrabbed = hold_.took(keyboard, event.xany.serial);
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

auto X11KeyEventTap::Session::takeHeldBack(const RecordedEvent& recorded) -> std::optional<HeldBackCopy> {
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
            const auto master = masterOfKeyboard_.find(key.device);
            return key.time == copy->time && key.detail == copy->keycode &&
                   (key.kind == RecordedEvent::Kind::keyPress) == copy->press &&
                   (copy->keyboard == 0 || key.device == copy->keyboard ||
                    (master != masterOfKeyboard_.end() && master->second == copy->keyboard));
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
            retypeLater(taken, X11KeyboardHold::Whose::user);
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
    const bool own = isProgramsOwn(recorded);
    if (own)
        posted = tap_.ledger_->take(keycode, press);
    std::optional<HeldBackCopy> copy = takeHeldBack(recorded);
    if (!copy && !own)
        copy = releaseOfAKeptPress(recorded);
    if (!copy && !posted)
        notePassedUncopied(recorded);
    const bool frozen = copy && isFrozen(*copy);
    // A key of the user's that no hold keeps goes ahead of a held-back press still to be typed.
    const bool pushToTalkKey = keycode == keycodeOfVirtualKey(VirtualKey::rightOption);
    if (press && !own && !pushToTalkKey && !(copy && copy->whileKeyboardGrabbed))
        hold_.userKeyWentOn();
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
    if (!press && !(copy && copy->whileKeyboardGrabbed) && hold_.forgetTypedDown(keycode) &&
        !xtestDevices_.contains(recorded.device))
        presentation_->retype(keycode, false, 0);
    if (!press && !own)
        hold_.keyCameUp(*presentation_, keycode);
    // The server gives the core keyboard the keymap of the device each key comes from, and reports that as a
    // new keymap: for the program's own keys, the XTest device's. The keymap is read again once they have
    // passed, so they are not held up by reading it, or before a key of the user's at the latest.
    if (!posted)
        readChangedKeymap();
    if (posted && !*posted) {
        if (hold_.takeDroppingKey(keycode)) {
            if (frozen)
                letGoOf();
            return;
        }
        // The program's own key goes where it was meant to go, unseen by the client.
        if (frozen) {
            letGoOf();
        } else if (copy && copy->whileKeyboardGrabbed) {
            retypeLater(*copy, X11KeyboardHold::Whose::program);
            // Frozen, the keyboard is about to be let go of, and this key with it.
            if (keyboardGrabbed_ && !hold_.isFrozen() && hold_.ownKeyIsFirst())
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
                if (!event.autorepeat)
                    postThroughKeyboard(keyboardOfKey_[keycode]);
            } else {
                event.characters = characters(keycode, typingGroup());
                event.type = InputEventType::keyUp;
                userKeys_.erase(keycode);
                keyboardOfKey_.erase(keycode);
            }
        }
    }
    event.heldBack = copy.has_value();
    event.missedHoldBack = press && !copy && !posted && pushToTalkKey && holdsBackPushToTalkKey();

    guard_->beginVerdict(frozen);
    const TapVerdict verdict = sink_->handle(event);
    const X11KeyTapGuard::VerdictEnd watchEnd = guard_->endVerdict();
    if (watchEnd.watchdogFired) {
        // The watchdog has let the event go and dropped every grab.
        grabs_->forget();
        keyboardGrabbed_ = false;
        passiveGrabActive_ = false;
        hold_.typeAll(*presentation_);
        InputEvent disabled;
        disabled.type = InputEventType::tapDisabledByTimeout;
        sink_->handle(disabled);
        applyRequest(sink_->holdBackRequest(false));
        return;
    }
    const HoldBackRequest& request = sink_->holdBackRequest(false);
    // A key that makes the client type the press it held back comes after that press; the press's own
    // release, typed once, comes where the press was.
    if (copy && copy->whileKeyboardGrabbed)
        followHeldBackPress(verdict.typedOnce ? HoldBackRequest::HeldBackPress::typed : request.pushToTalkPress);
    // A modifier's press is not typed again, as the master keyboard has it down; its release is where its
    // press was. One that a keyboard's own grab took from its master keyboard is typed again, in its place. A
    // key that a passive grab would have the tap post again with other modifiers comes again with them.
    if (copy && copy->whileKeyboardGrabbed && !verdict.swallow &&
        (event.type != InputEventType::flagsChanged || (!press && hold_.keepsPressOf(keycode)) ||
         (copy->keyboard != 0 && !masterKeyboards_.contains(copy->keyboard))))
        retypeLater(*copy, posted ? X11KeyboardHold::Whose::marked : X11KeyboardHold::Whose::user,
                    press && passesWithOtherModifiers(verdict) && presentation_->canRepost(keycode)
                        ? std::optional<unsigned>(map_->modifiersOfFlags(verdict.flags))
                        : std::nullopt);
    if (frozen)
        settle(*copy, event, verdict, request);
    else
        applyRequest(request);
    // The client types a key of its own for this one: it goes where this one would have.
    if (verdict.swallow && verdict.replacedByOwnKey && press && keyboardGrabbed_)
        hold_.keepPlaceFor(keycode);
    if (watchEnd.holdEnded)
        endHoldByBound();
    if (verdict.typedOnce && !press && hold_.takeHeldBackPressOwed()) {
        presentation_->retype(keycode, true, presentation_->presentedModifiers());
        presentation_->retype(keycode, false, 0);
    }
}

bool X11KeyEventTap::Session::isProgramsOwn(const RecordedEvent& recorded) const {
    // A key whose poster the server did not name is the program's where the ledger awaits it.
    return xtestDevices_.contains(recorded.device) &&
           (recorded.poster == 0 || tap_.ledger_->postsFrom(recorded.poster));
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
    const bool flagsDiffer = passesWithOtherModifiers(verdict);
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
    if (reposts && !keyboardGrabbed_ && grabWholeKeyboard()) {
        // The grab of the whole keyboard takes over from the one that froze it, consuming the key: the keys
        // that wait behind it come to the tap, and go on after the stand-in, within the bound of the freeze.
        presentation_->lendStandIn(copy.keycode);
        letGoTypingFirst([&] { presentation_->typeStandIn(copy.keycode, verdict.flags); },
                         copy.arrived + watchdogLimit);
        return;
    }
    if (holdStarts || reposts || (keyboardFollows && !keyboardGrabbed_)) {
        // Letting go of the grab consumes a key that is posted again, and lets the keyboard go on.
        ungrabFrozenKeyboard();
        passiveGrabActive_ = false;
    }
    if (reposts)
        presentation_->repost(copy.keycode, verdict.flags);
}

bool X11KeyEventTap::Session::passesWithOtherModifiers(const TapVerdict& verdict) const {
    return !verdict.swallow && (verdict.flags & EventFlag::modifiers) !=
                                   map_->flagsOfModifiers(presentation_->presentedModifiers());
}

void X11KeyEventTap::Session::applyRequest(const HoldBackRequest& request) {
    const bool enabled = tap_.enabled_;
    if (request.keyboard)
        hold_.setAsked(true);
    presentation_->remap(request.modifierKeys);
    if (!applied_ || *applied_ != request || appliedEnabled_ != enabled)
        applyGrabs(request, enabled);
    updateGrabs();
    updateOwnRepeat(request, enabled);
    followHeldBackPress(request.pushToTalkPress);
    watchHold();
}

bool X11KeyEventTap::Session::holdsBackPushToTalkKey() const {
    // Where right Option is a modifier, its press reaches no input method as a key of its own.
    const std::optional<unsigned> keycode = keycodeOfVirtualKey(VirtualKey::rightOption);
    return applied_ && appliedEnabled_ && applied_->pushToTalkKey && keycode &&
           map_->modifiersOfKeycode(*keycode) == 0;
}

void X11KeyEventTap::Session::followHeldBackPress(HoldBackRequest::HeldBackPress decided) {
    hold_.decideHeldBackPress(decided, keycodeOfVirtualKey(VirtualKey::rightOption).value_or(0), keyboardGrabbed_,
                              presentation_->presentedModifiers(), *presentation_);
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
    const int group = typingGroup();
    event.characters = characters(keycode, group);
    if (const std::optional<int> latin = map_->latinGroupFor(group))
        event.latinCharacters = characters(keycode, *latin);
    if (const std::optional<int> target = slashTargetGroup())
        event.slashTargetCharacters = characters(keycode, *target);
}

void X11KeyEventTap::Session::applyGrabs(const HoldBackRequest& request, bool enabled) {
    applied_ = request;
    appliedEnabled_ = enabled;
    if (!request.keyboard)
        hold_.setRefused(false);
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
        if (holdsBackPushToTalkKey())
            addEveryCombination(keycodeOf(VirtualKey::rightOption));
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
    std::vector<int> groups{typingGroup()};
    if (const std::optional<int> latin = map_->latinGroupFor(groups.front()))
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

int X11KeyEventTap::Session::typingGroup() const {
    if (!applied_)
        return group_;
    if (applied_->restoring && applied_->restoreSource) {
        // The server may still have the command's layout loaded while the restore is on its way.
        if (const std::optional<int> restored = restoreGroup())
            return *restored;
    }
    // A key the hold keeps is typed again once the current source has taken effect, in its layout, although
    // the server may still have another loaded while the key is taken.
    const std::optional<std::string> layout = keyboardGrabbed_ ? layoutOfSource(applied_->currentSource)
                                                               : frameworkTypingLayoutOf(applied_->currentSource);
    return layout ? map_->typingGroupOf(*layout).value_or(group_) : group_;
}

std::optional<int> X11KeyEventTap::Session::restoreGroup() const {
    if (!applied_ || !applied_->restoreSource)
        return std::nullopt;
    const std::optional<std::string> layout = layoutOfSource(*applied_->restoreSource);
    return layout ? map_->typingGroupOf(*layout) : std::nullopt;
}

std::optional<int> X11KeyEventTap::Session::slashTargetGroup() const {
    if (!applied_ || !applied_->slashTarget)
        return std::nullopt;
    const std::optional<std::string> layout = frameworkTypingLayoutOf(*applied_->slashTarget);
    return layout ? map_->typingGroupOf(*layout) : map_->groupOfLayoutId(*applied_->slashTarget);
}

const std::vector<KeyChord>& X11KeyEventTap::Session::slashKeys() {
    const SlashKeyGroups groups{typingGroup(), slashTargetGroup(), restoreGroup()};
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
            const auto& [typing, target, restore] = groups;
            if (typesSlash(typing) || (target && typesSlash(*target)) || (restore && typesSlash(*restore)))
                slashKeys_.push_back({static_cast<unsigned>(keycode), modifiers});
        }
    }
    return slashKeys_;
}

} // namespace velto
