// The hold of the whole keyboard and its end: the keys it kept (X11KeyboardHold), and the grab of every master
// keyboard that the tap's client asks for, the keys it takes, typed again in order once it lets go, and its end by
// the guard's bound.
#include "platform/linux/x11/x11_keyboard_hold.h"

#include <QLoggingCategory>

// After Qt's headers, as Xlib's macros clash with their names.
#include "platform/linux/x11/x11_key_event_tap_session.h"

#include "platform/linux/x11/x11_hold_presentation.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iterator>
#include <limits>
#include <vector>

namespace velto {
namespace {

Q_LOGGING_CATEGORY(lcTap, "velto.platform.keytap")

using namespace std::chrono_literals;

constexpr auto watchdogLimit = X11KeyTapGuard::watchdogLimit;
// Once a hold has ended by its bound, the recordings of the keys its grab took are waited for this long.
constexpr auto heldKeysRecordingWait = 100ms;
// The grab of the whole keyboard that another client's grab kept from the tap is asked for again this often.
constexpr auto keyboardGrabRetry = 10ms;

} // namespace

void X11KeyboardHold::beginGrabs() {
    grabbedFrom_.clear();
    grabbedUntil_ = std::numeric_limits<unsigned long>::max();
    // What the end of a hold before typed into a queue has come round by now.
    typedIntoQueue_.clear();
}

std::vector<unsigned> X11KeyboardHold::keyboards() const {
    std::vector<unsigned> keyboards;
    for (const auto& [keyboard, from] : grabbedFrom_)
        keyboards.push_back(keyboard);
    return keyboards;
}

void X11KeyboardHold::letGo(unsigned long at) {
    grabbedUntil_ = std::min(grabbedUntil_, at);
}

bool X11KeyboardHold::grabRefused(std::chrono::steady_clock::time_point retryAt) {
    const bool first = !grabDue_;
    grabDue_ = retryAt;
    return first;
}

bool X11KeyboardHold::took(unsigned keyboard, unsigned long serial) const {
    // The grab of the whole keyboard took the key when the server sent it between its grab of that keyboard and
    // its end; a passive grab took a key it sent before or after, which the keyboard waits on.
    const auto grabbed = grabbedFrom_.find(keyboard);
    return (grabbed != grabbedFrom_.end() && serial >= grabbed->second && serial < grabbedUntil_) ||
           std::any_of(instants_.begin(), instants_.end(), [&](const Instant& instant) {
               return instant.keyboard == keyboard && serial >= instant.from && serial < instant.until;
           });
}

void X11KeyboardHold::forgetInstantsBefore(unsigned long serial) {
    std::erase_if(instants_, [&](const Instant& instant) { return instant.until <= serial; });
}

void X11KeyboardHold::keep(const Key& key, Whose whose) {
    if (key.press) {
        keptDown_.insert(key.keycode);
    } else if (keptDown_.erase(key.keycode) == 0 && !typedDown_.contains(key.keycode)) {
        // Its press went to the window before the grab, or was consumed.
        return;
    }
    const auto place = std::find_if(kept_.begin(), kept_.end(), [](const Key& kept) { return kept.placeholder; });
    if (whose == Whose::marked && key.press && place != kept_.end()) {
        *place = key;
        ownPlace_ = static_cast<std::size_t>(place - kept_.begin()) + 1;
    } else if (whose != Whose::user) {
        kept_.insert(kept_.begin() + static_cast<std::ptrdiff_t>(ownPlace_++), key);
    } else {
        kept_.push_back(key);
    }
}

X11KeyboardHold::Key X11KeyboardHold::takeFirst() {
    const Key key = kept_.front();
    kept_.pop_front();
    ownPlace_ = 0;
    if (key.press) {
        keptDown_.erase(key.keycode);
        typedDown_.insert(key.keycode);
    } else {
        typedDown_.erase(key.keycode);
    }
    return key;
}

void X11KeyboardHold::typeAll(X11HoldPresentation& presentation) {
    bool undecidedBefore = false;
    for (const Key& key : kept_) {
        // A key of the program's own that has not come: it goes on by itself when it does.
        if (key.placeholder)
            continue;
        // A press the client has not decided on yet is typed at its release at the latest, unless a key
        // pressed after it goes first.
        if (key.undecided) {
            undecidedBefore = true;
            continue;
        }
        heldBackPressLost_ = heldBackPressLost_ || (undecidedBefore && key.press);
        presentation.retype(key.keycode, key.press, key.modifiers);
        if (key.press)
            typedDown_.insert(key.keycode);
        else
            typedDown_.erase(key.keycode);
    }
    kept_.clear();
    ownPlace_ = 0;
    keptDown_.clear();
}

void X11KeyboardHold::typeAllIntoQueue(X11HoldPresentation& presentation) {
    typedIntoQueue_.clear();
    std::copy_if(kept_.begin(), kept_.end(), std::back_inserter(typedIntoQueue_),
                 [](const Key& key) { return key.press && !key.placeholder; });
    typeAll(presentation);
}

std::optional<unsigned> X11KeyboardHold::takeQueuedModifiers(unsigned keycode) {
    const auto queued = std::find_if(typedIntoQueue_.begin(), typedIntoQueue_.end(),
                                     [&](const Key& key) { return key.keycode == keycode; });
    if (queued == typedIntoQueue_.end())
        return std::nullopt;
    const unsigned modifiers = queued->modifiers;
    typedIntoQueue_.erase(queued);
    return modifiers;
}

bool X11KeyboardHold::typesWithout(unsigned modifiers) const {
    return std::none_of(kept_.begin(), kept_.end(), [&](const Key& key) {
        return key.press && !key.placeholder && !key.undecided && (modifiers & ~key.modifiers) != 0;
    });
}

bool X11KeyboardHold::waitsForARelease() const {
    return std::any_of(keptDown_.begin(), keptDown_.end(),
                       [this](unsigned keycode) { return keycode != countedUp_; });
}

bool X11KeyboardHold::keepsPressOf(unsigned keycode) const {
    return keptDown_.contains(keycode) || (keycode != 0 && keycode == countedUp_ && keepsUndecidedPress());
}

bool X11KeyboardHold::keepsUndecidedPress() const {
    return std::any_of(kept_.begin(), kept_.end(), [](const Key& key) { return key.undecided; });
}

void X11KeyboardHold::typeStillDownAtRelease() {
    for (auto key = kept_.begin(); key != kept_.end();) {
        if (key->press && !key->placeholder && keptDown_.contains(key->keycode) && key->keycode != countedUp_) {
            typedAtRelease_[key->keycode] = key->modifiers;
            key = kept_.erase(key);
        } else {
            ++key;
        }
    }
}

void X11KeyboardHold::keyCameUp(X11HoldPresentation& presentation, unsigned keycode) {
    const auto held = typedAtRelease_.find(keycode);
    if (held == typedAtRelease_.end())
        return;
    presentation.retype(keycode, true, held->second);
    presentation.retype(keycode, false, 0);
    typedAtRelease_.erase(held);
}

void X11KeyboardHold::decideHeldBackPress(HoldBackRequest::HeldBackPress decided, unsigned keycode, bool grabbed,
                                          unsigned modifiers, X11HoldPresentation& presentation) {
    using Press = HoldBackRequest::HeldBackPress;
    if (std::exchange(heldBackPress_, decided) == decided)
        return;
    const auto place = std::find_if(kept_.begin(), kept_.end(), [](const Key& key) { return key.undecided; });
    switch (decided) {
    case Press::undecided:
        heldBackPressPlaced_ = false;
        heldBackPressLost_ = false;
        countedUp_ = 0;
        // The press keeps its place in the hold that follows it; without one, it is typed after its release.
        if (grabbed) {
            kept_.push_back({keycode, true, 0, false, true});
            // The window never got the press, and must not get the release by itself, whenever the hold ends.
            countUp(keycode, modifiers, presentation);
        }
        return;
    case Press::typed:
        if (place == kept_.end())
            return;
        *place = {keycode, true, modifiers};
        // Its release, wherever the grab takes it, comes after it. The server counts the key up, so the press
        // is typed with the rest of the hold, however long the user holds the key.
        keptDown_.insert(keycode);
        heldBackPressPlaced_ = true;
        return;
    case Press::dropped:
        if (place != kept_.end())
            kept_.erase(place);
        // Pressed before the hold took the keyboard: the user's release is made to reach no window now.
        if (grabbed && countedUp_ != keycode)
            countUp(keycode, modifiers, presentation);
        return;
    case Press::none:
        if (place != kept_.end())
            kept_.erase(place);
        countedUp_ = 0;
        return;
    }
}

void X11KeyboardHold::countUp(unsigned keycode, unsigned modifiers, X11HoldPresentation& presentation) {
    // The server delivers a release of the user's key only while the master keyboard counts the key down, and
    // a press and release through XTest, whose press it drops as the key is down already, count it up. The
    // hold's grab takes that release (and the press too, where the user's release came first); the user's,
    // later, goes nowhere, and a press typed again through XTest is taken as any.
    // Both come by the recording, the press the server drops too, also after those of a press before.
    droppingKeys_ += 2;
    droppingKeycode_ = keycode;
    countedUp_ = keycode;
    presentation.retype(keycode, true, modifiers);
    presentation.retype(keycode, false, 0);
}

void X11KeyboardHold::userKeyWentOn() {
    using Press = HoldBackRequest::HeldBackPress;
    if ((heldBackPress_ == Press::undecided || heldBackPress_ == Press::typed) && !heldBackPressPlaced_ &&
        !keepsUndecidedPress())
        heldBackPressLost_ = true;
}

bool X11KeyboardHold::takeHeldBackPressOwed() {
    const bool placed = std::exchange(heldBackPressPlaced_, false);
    return !std::exchange(heldBackPressLost_, false) && !placed;
}

bool X11KeyboardHold::takeDroppingKey(unsigned keycode) {
    if (droppingKeys_ == 0 || keycode != droppingKeycode_)
        return false;
    --droppingKeys_;
    return true;
}

void X11KeyEventTap::Session::grabKeyboards() {
    Display* display = control_->get();
    std::vector<unsigned> keyboards{coreKeyboard_};
    std::copy_if(masterKeyboards_.begin(), masterKeyboards_.end(), std::back_inserter(keyboards),
                 [this](unsigned keyboard) { return keyboard != coreKeyboard_; });
    for (const unsigned keyboard : keyboards) {
        if (hold_.holds(keyboard))
            continue;
        const unsigned long serial = NextRequest(display);
        if (!grabKeyboard(keyboard)) {
            // The others are taken only with the core one.
            if (keyboard == coreKeyboard_)
                return;
            continue;
        }
        hold_.grabbed(keyboard, serial);
        if (keyboard == frozenKeyboard_) {
            // The grab of the whole keyboard takes over from the passive grab that froze it.
            passiveGrabActive_ = false;
            frozenKeyboard_ = 0;
        }
    }
}

bool X11KeyEventTap::Session::grabWholeKeyboard() {
    hold_.beginGrabs();
    grabKeyboards();
    keyboardGrabbed_ = hold_.holds(coreKeyboard_);
    if (keyboardGrabbed_)
        hold_.grabNotDue();
    return keyboardGrabbed_;
}

void X11KeyEventTap::Session::takeKeyboard() {
    if (grabWholeKeyboard())
        return;
    if (hold_.grabRefused(std::chrono::steady_clock::now() + keyboardGrabRetry))
        qCInfo(lcTap) << "Another client holds the keyboard; the key tap takes it as soon as it is free";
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
    hold_.letGo(NextRequest(display));
    for (const unsigned keyboard : masterKeyboards_)
        XIUngrabDevice(display, static_cast<int>(keyboard), CurrentTime);
    frozenKeyboard_ = 0;
    hold_.setFrozen(false);
}

void X11KeyEventTap::Session::retypeLater(const HeldBackCopy& copy, X11KeyboardHold::Whose whose,
                                          std::optional<unsigned> userModifiers) {
    const bool own = whose != X11KeyboardHold::Whose::user;
    // A key of the user's comes again with the modifiers the user holds. The server's state on the copy counts
    // the program's own keys down at that moment too: a key typed while the program's copy chord holds Control
    // would come again as Control and that key.
    unsigned modifiers = own ? copy.state & 0xff : userModifiers.value_or(presentation_->presentedModifiers());
    // A key that the end of a hold typed again comes round once more where a key of the user's went into the
    // frozen queue ahead of it: it keeps the modifiers it was typed with.
    if (own && copy.press)
        modifiers = hold_.takeQueuedModifiers(copy.keycode).value_or(modifiers);
    if (copy.press && !own && !keyboardGrabbed_ && !isReleaseRecorded(copy.keycode)) {
        // The grab took the press right before it ended, and the user's key is still down: the server takes no
        // second press of a key that is down, so it is typed when the key comes up.
        hold_.typeAtRelease(copy.keycode, modifiers);
        return;
    }
    hold_.keep({copy.keycode, copy.press, modifiers}, whose);
    if (!keyboardGrabbed_) {
        // Keys pressed from now on reach the window without the tap: this one goes out at once.
        hold_.typeAll(*presentation_);
        XFlush(control_->get());
    }
}

bool X11KeyEventTap::Session::isReleaseRecorded(unsigned keycode) {
    recording_.take();
    return std::any_of(recording_.events().begin(), recording_.events().end(), [&](const RecordedEvent& recorded) {
        return recorded.kind == RecordedEvent::Kind::keyRelease && recorded.detail == keycode &&
               !isProgramsOwn(recorded);
    });
}

void X11KeyEventTap::Session::typeOwnKeyAtOnce() {
    // The program's key is first in line: it goes on now, while the user's keys stay held behind it. A
    // program that types while the keyboard is held (a paste after a copy) waits for what its keys do.
    const X11KeyboardHold::Key key = hold_.takeFirst();
    Display* display = control_->get();
    // The core keyboard's grab would take the key again: it lets go for the key. The other master keyboards
    // stay held. The server may still handle a key of a keyboard between two requests of one write: a press
    // there activates a passive grab of the tap's on that keyboard alone (a slave device), which takes it
    // from the core keyboard, so that it comes after the keys the hold kept. The core keyboard keeps the
    // serial its grab began at: keys that grab took may still wait to be read.
    const std::vector<unsigned> keyboards = usersKeyboardsOf(coreKeyboard_);
    const unsigned long from = NextRequest(display);
    XIGrabModifiers everyModifier{static_cast<int>(XIAnyModifier), 0};
    for (const unsigned keyboard : keyboards) {
        KeyEventsMaskBits bits;
        XIEventMask keys = keyEventsMask(static_cast<int>(keyboard), bits);
        XIGrabKeycode(display, static_cast<int>(keyboard), XIAnyKeycode, root(), XIGrabModeAsync,
                      XIGrabModeAsync, False, &keys, 1, &everyModifier);
    }
    const unsigned long ungrab = NextRequest(display);
    XIUngrabDevice(display, static_cast<int>(coreKeyboard_), CurrentTime);
    presentation_->retype(key.keycode, key.press, key.modifiers);
    if (tap_.ownKeyGapHook_) {
        XSync(display, False);
        tap_.ownKeyGapHook_();
    }
    const bool grabbedAgain = grabKeyboard(coreKeyboard_);
    // A keyboard whose press such a grab took is let go of at once: it takes nothing more from the core
    // keyboard (a release there of a key the core keyboard has down would leave that key down for it).
    for (const unsigned keyboard : keyboards) {
        XIUngrabKeycode(display, static_cast<int>(keyboard), XIAnyKeycode, root(), 1, &everyModifier);
        hold_.tookPressesOn(keyboard, from, NextRequest(display));
        XIUngrabDevice(display, static_cast<int>(keyboard), CurrentTime);
    }
    XFlush(display);
    if (grabbedAgain)
        return;
    // Another client has the keyboard now: the hold ends, and what it kept is typed.
    hold_.letGo(ungrab);
    ungrabKeyboards();
    passiveGrabActive_ = false;
    hold_.typeAll(*presentation_);
    keyboardGrabbed_ = false;
}

std::vector<unsigned> X11KeyEventTap::Session::usersKeyboardsOf(unsigned master) const {
    std::vector<unsigned> keyboards;
    for (const auto& [keyboard, itsMaster] : masterOfKeyboard_) {
        if (itsMaster == master && keyboard != master && !xtestDevices_.contains(keyboard))
            keyboards.push_back(keyboard);
    }
    return keyboards;
}

auto X11KeyEventTap::Session::releaseOfAKeptPress(const RecordedEvent& recorded) const -> std::optional<HeldBackCopy> {
    // The grab lets go of the core keyboard for an instant whenever the program types a key of its own during
    // the hold (typeOwnKeyAtOnce()), and the server may handle a release of a keyboard, or another client's
    // XTest request, in that instant: such a key reaches the window. A release there, of a key whose press
    // the hold kept, would leave the press waiting for it until the bound, and lost after: the press and the
    // release are typed again together in the release's place. So is the release of a key whose press a
    // keyboard's own grab took in that instant: the core keyboard, which never had it down, passes it to no
    // grab. (Another client's XTest press there has reached the window already.)
    if (recorded.kind != RecordedEvent::Kind::keyRelease || !keyboardGrabbed_ ||
        !hold_.keepsPressOf(recorded.detail))
        return std::nullopt;
    const auto master = masterOfKeyboard_.find(recorded.device);
    return HeldBackCopy{recorded.time,
                        recorded.detail,
                        0,
                        false,
                        true,
                        master != masterOfKeyboard_.end() ? master->second : coreKeyboard_,
                        std::chrono::steady_clock::now()};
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

void X11KeyEventTap::Session::handleEveryKeyTheGrabTook(std::chrono::steady_clock::time_point deadline) {
    Display* display = control_->get();
    // The server is not grabbed meanwhile: a thread of this process that opens a connection then holds Xlib's
    // global lock until the server answers, and the tap needs that lock for every extension request. Keys the
    // grab takes while those are handled (a verdict can take milliseconds on a busy machine) are handled too,
    // until a round trip finds none new.
    for (;;) {
        XSync(display, False);
        drainControl();
        if (!hasKeysTheGrabTook() || std::chrono::steady_clock::now() >= deadline)
            break;
        handleKeysTheGrabTook(deadline);
    }
}

void X11KeyEventTap::Session::letGoTypingFirst(const std::function<void()>& type,
                                               std::chrono::steady_clock::time_point deadline) {
    handleEveryKeyTheGrabTook(deadline);
    // The end of the grab and the keys typed go in one write; a key the grab takes in the instant before the
    // server ends it is typed again after them.
    ungrabKeyboards();
    passiveGrabActive_ = false;
    keyboardGrabbed_ = false;
    type();
    hold_.typeStillDownAtRelease();
    hold_.typeAll(*presentation_);
    XFlush(control_->get());
}

void X11KeyEventTap::Session::releaseKeyboard() {
    Display* display = control_->get();
    // Each key the grab took before now is handled first.
    const auto deadline = std::chrono::steady_clock::now() + watchdogLimit;
    handleEveryKeyTheGrabTook(deadline);
    if (!keyboardGrabbed_ || wantsKeyboard() || hold_.waitsForARelease())
        return;
    if (tap_.lettingGoHook_)
        tap_.lettingGoHook_();
    if (!letGoInOrder(deadline)) {
        if (hold_.isFrozen())
            thawKeyboards();
        if (!keyboardGrabbed_ || wantsKeyboard() || hold_.waitsForARelease()) {
            // Ended by its bound meanwhile, asked for again, or a key still to be typed again is still down: the
            // guard of holds ends the wait for its release within the bound.
            return;
        }
        // Out of time: the end of the grab and the keys typed again go in one write, and a key the grab takes
        // in the instant before the server ends it is typed again after it.
        ungrabKeyboards();
        hold_.typeAll(*presentation_);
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
        if (!keyboardGrabbed_ || wantsKeyboard() || hold_.waitsForARelease() ||
            !hold_.typesWithout(presentation_->presentedModifiers() & ~map_->lockMasks()))
            return false;
        if (tap_.frozenEndHook_)
            tap_.frozenEndHook_();
        hold_.typeAllIntoQueue(*presentation_);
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
    if (hold_.isFrozen())
        thawKeyboards();
    // Counted frozen from here: where one keyboard refuses, those before it are thawed again.
    hold_.setFrozen(true);
    for (const unsigned keyboard : hold_.keyboards()) {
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
    for (const unsigned keyboard : hold_.keyboards())
        XIAllowEvents(control_->get(), static_cast<int>(keyboard), XIAsyncDevice, CurrentTime);
    hold_.setFrozen(false);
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
        if (key && !isProgramsOwn(recorded) && !masterDevices_.contains(recorded.device) &&
            master != masterOfKeyboard_.end() && hold_.holds(master->second))
            return true;
    }
    return false;
}

void X11KeyEventTap::Session::endHoldByBound() {
    guard_->holdEnded();
    if (!keyboardGrabbed_ && !passiveGrabActive_)
        return;
    qCInfo(lcTap) << "The keyboard was held for a second; the key tap lets go of it and types what it held";
    hold_.setRefused(!(applied_ && applied_->menu && appliedEnabled_));
    Display* display = control_->get();
    ungrabKeyboards();
    passiveGrabActive_ = false;
    // Every key the grab took has come by now; those handled go first, in order, and the others as they are
    // handled.
    XSync(display, False);
    drainControl();
    keyboardGrabbed_ = false;
    hold_.typeStillDownAtRelease();
    hold_.typeAll(*presentation_);
    handleKeysTheGrabTook(std::chrono::steady_clock::now() + heldKeysRecordingWait);
    XFlush(display);
}

void X11KeyEventTap::Session::watchHold() {
    // A passive grab that has consumed its key holds the keyboard until that key is up: a hold too.
    guard_->setHolding((keyboardGrabbed_ || passiveGrabActive_) && !(applied_ && applied_->menu && appliedEnabled_));
}

void X11KeyEventTap::Session::tellKeyboardHoldEnded() {
    if (!hold_.isAsked() || (applied_ && applied_->keyboard) || keyboardGrabbed_)
        return;
    hold_.setAsked(false);
    sink_->keyboardHoldEnded();
}

bool X11KeyEventTap::Session::wantsKeyboard() const {
    return applied_ && appliedEnabled_ && (applied_->menu || (applied_->keyboard && !hold_.isRefused()));
}

} // namespace velto
