/*
 * Matches the server's reports of synthetic keys to the announcements made just before those keys
 * were posted through XTest. postKey() calls expect(), which queues the announcement and picks the
 * XTest keyboard, then posts the key there; take() later removes the matching announcement and
 * returns its entry. The announcement has to come first, or the report could arrive before there
 * is anything to match it with. One mutex guards all of the ledger's state.
 */
#include "platform/linux/x11/posted_key_ledger.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/record.h>

#include <algorithm>

namespace velto {
namespace {

// The server reports a posted key within milliseconds; an announcement this old was never posted.
constexpr std::chrono::seconds lifetime{3};

// The resource-id base the server gave the connection, which RECORD names its client by: that of any id the
// connection makes.
unsigned long idBaseOf(Display* display) {
    // Other threads may use the connection: an id is made under its lock.
    XLockDisplay(display);
    const XID id = XAllocID(display);
    XUnlockDisplay(display);
    return id & XRecordIdBaseMask(display);
}

} // namespace

void PostedKeyLedger::addPoster(_XDisplay* display) {
    // Worked out before mutex_ is taken, so the ledger's mutex is not held while waiting for the
    // display's lock.
    const unsigned long idBase = idBaseOf(display);
    const std::lock_guard guard(mutex_);
    posters_.insert(idBase);
}

void PostedKeyLedger::removePoster(_XDisplay* display) {
    const unsigned long idBase = idBaseOf(display);
    const std::lock_guard guard(mutex_);
    // Erasing through the iterator removes one registration; erasing by value would drop them all
    // for a connection added twice.
    if (const auto found = posters_.find(idBase); found != posters_.end())
        posters_.erase(found);
}

bool PostedKeyLedger::postsFrom(unsigned long idBase) {
    const std::lock_guard guard(mutex_);
    return posters_.contains(idBase);
}

void PostedKeyLedger::addReader() {
    const std::lock_guard guard(mutex_);
    ++readers_;
}

void PostedKeyLedger::removeReader() {
    const std::lock_guard guard(mutex_);
    // Entries left behind by the last reader could otherwise match the first reports a new reader
    // sees.
    if (--readers_ == 0)
        expected_.clear();
}

unsigned PostedKeyLedger::expect(unsigned keycode, bool press, Entry entry) {
    const std::lock_guard guard(mutex_);
    if (readers_ > 0)
        expected_.push_back({keycode, press, std::move(entry), std::chrono::steady_clock::now()});
    // A release follows its press even if the user has changed keyboards: pressed while
    // typingKeyboard_ is 12, then released when it is 15, the key still goes up on 12.
    if (!press) {
        const auto pressed = pressedOn_.find(keycode);
        if (pressed == pressedOn_.end())
            return 0;
        const unsigned keyboard = pressed->second;
        pressedOn_.erase(pressed);
        return keyboard;
    }
    // A press on the core keyboard clears an older record of this keycode, which would send its
    // release to the wrong keyboard.
    if (typingKeyboard_ != 0)
        pressedOn_[keycode] = typingKeyboard_;
    else
        pressedOn_.erase(keycode);
    return typingKeyboard_;
}

void PostedKeyLedger::setTypingKeyboard(unsigned xtestKeyboard) {
    const std::lock_guard guard(mutex_);
    typingKeyboard_ = xtestKeyboard;
}

void PostedKeyLedger::dropLost() {
    const auto now = std::chrono::steady_clock::now();
    // Times are taken under the mutex and appended, so the oldest is in front and the loop can
    // stop at the first recent one.
    while (!expected_.empty() && now - expected_.front().at >= lifetime)
        expected_.pop_front();
}

std::optional<PostedKeyLedger::Entry> PostedKeyLedger::take(unsigned keycode, bool press) {
    const std::lock_guard guard(mutex_);
    dropLost();
    // The search runs from the oldest, so equal announcements are used up in the order they were
    // made.
    const auto found = std::find_if(expected_.begin(), expected_.end(), [&](const Expected& expected) {
        return expected.keycode == keycode && expected.press == press;
    });
    // An empty result means the key was not announced; a hidden key gives a result that holds an
    // empty Entry.
    if (found == expected_.end())
        return std::nullopt;
    Entry entry = std::move(found->entry);
    expected_.erase(found);
    return entry;
}

bool PostedKeyLedger::isAwaitingKeys() {
    const std::lock_guard guard(mutex_);
    dropLost();
    return !expected_.empty();
}

std::optional<std::chrono::steady_clock::time_point> PostedKeyLedger::awaitedUntil() {
    const std::lock_guard guard(mutex_);
    dropLost();
    if (expected_.empty())
        return std::nullopt;
    // Announced in order: the last one is given up last.
    return expected_.back().at + lifetime;
}

void postKey(Display* display, PostedKeyLedger& ledger, unsigned keycode, bool press, PostedKeyLedger::Entry entry) {
    postKeyOn(display, ledger.expect(keycode, press, std::move(entry)), keycode, press);
}

void postKeyOn(Display* display, unsigned xtestKeyboard, unsigned keycode, bool press) {
    if (xtestKeyboard == 0) {
        XTestFakeKeyEvent(display, keycode, press ? True : False, CurrentTime);
        return;
    }
    // The request names the device by its id alone.
    XDevice device{};
    device.device_id = xtestKeyboard;
    XTestFakeDeviceKeyEvent(display, &device, keycode, press ? True : False, nullptr, 0, CurrentTime);
}

} // namespace velto
