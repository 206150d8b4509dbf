#include "platform/linux/x11/x11_global_hot_keys.h"

#include "platform/event_flags.h"
#include "platform/linux/x11/virtual_key_table.h"
#include "platform/linux/x11/x11_display.h"
#include "platform/linux/x11/x11_keyboard_map.h"
#include "platform/modifier_mask.h"

#include <QLoggingCategory>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

namespace velto {
namespace {

Q_LOGGING_CATEGORY(lcHotKeys, "velto.platform.hotkeys")

EventFlags flagsOfMask(quint32 mask) {
    EventFlags flags = 0;
    if (mask & ModifierMask::command)
        flags |= EventFlag::command;
    if (mask & ModifierMask::shift)
        flags |= EventFlag::shift;
    if (mask & ModifierMask::option)
        flags |= EventFlag::option;
    if (mask & ModifierMask::control)
        flags |= EventFlag::control;
    return flags;
}

// The eight modifier bits of a key event's state; the rest are mouse buttons and the XKB group.
constexpr unsigned modifierBits =
    ShiftMask | LockMask | ControlMask | Mod1Mask | Mod2Mask | Mod3Mask | Mod4Mask | Mod5Mask;

// Calls `each` with every combination of the bits in `masks`, none included.
template <typename Each> void forEachVariant(unsigned masks, Each each) {
    for (unsigned variant = masks;; variant = (variant - 1) & masks) {
        each(variant);
        if (variant == 0)
            break;
    }
}

} // namespace

X11GlobalHotKeys::X11GlobalHotKeys(std::shared_ptr<X11Display> display)
    : display_(std::move(display)) {
}

X11GlobalHotKeys::~X11GlobalHotKeys() {
    for (const auto& [id, grab] : grabs_)
        ungrab(grab);
    if (!grabs_.empty())
        display_->sync();
}

bool X11GlobalHotKeys::add(quint32 id, quint32 keyCode, quint32 modifiers) {
    remove(id);
    if (!display_->isConnected())
        return false;
    const std::optional<unsigned> keycode = keycodeOfVirtualKey(static_cast<std::uint16_t>(keyCode));
    if (!keycode)
        return false;
    // Read now: the modifier map may have changed since the last registration.
    const X11KeyboardMap map(display_->get());
    Grab wanted{*keycode, map.modifiersOfFlags(flagsOfMask(modifiers)), map.lockMasks()};
    // A lock key's modifier in the chord itself would make the variants meaningless.
    if (wanted.modifiers & wanted.lockMasks)
        return false;
    for (const auto& [otherId, other] : grabs_) {
        if (other.keycode == wanted.keycode && other.modifiers == wanted.modifiers)
            return false;
    }
    if (!events_) {
        Bool supported = False;
        XkbSetDetectableAutoRepeat(display_->get(), True, &supported);
        watchReleases();
        events_ = display_->onEvent([this](const XEvent& event) { received(event); });
    }
    // Errors of earlier requests are not this grab's.
    display_->sync();
    grab(wanted);
    if (!display_->sync()) {
        qCDebug(lcHotKeys) << "The chord of hot key" << id << "is held by another client";
        ungrab(wanted);
        display_->sync();
        display_->deliverQueuedEventsLater();
        return false;
    }
    grabs_.emplace(id, wanted);
    display_->deliverQueuedEventsLater();
    return true;
}

void X11GlobalHotKeys::remove(quint32 id) {
    const auto found = grabs_.find(id);
    if (found == grabs_.end())
        return;
    ungrab(found->second);
    keysDown_.erase(found->second.keycode);
    grabs_.erase(found);
    display_->sync();
    display_->deliverQueuedEventsLater();
}

void X11GlobalHotKeys::setHandler(std::function<void(quint32 id)> pressed) {
    pressed_ = std::move(pressed);
}

void X11GlobalHotKeys::grab(const Grab& grab) const {
    Display* display = display_->get();
    forEachVariant(grab.lockMasks, [&](unsigned variant) {
        XGrabKey(display, static_cast<int>(grab.keycode), grab.modifiers | variant,
                 DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync);
    });
}

void X11GlobalHotKeys::ungrab(const Grab& grab) const {
    Display* display = display_->get();
    forEachVariant(grab.lockMasks, [&](unsigned variant) {
        XUngrabKey(display, static_cast<int>(grab.keycode), grab.modifiers | variant,
                   DefaultRootWindow(display));
    });
}

bool X11GlobalHotKeys::watchReleases() {
    Display* display = display_->get();
    int opcode = 0;
    int firstEvent = 0;
    int firstError = 0;
    if (!XQueryExtension(display, "XInputExtension", &opcode, &firstEvent, &firstError))
        return false;
    // Raw events reach the root window even while another client grabs the keyboard from version 2.1 on.
    int major = 2;
    int minor = 2;
    if (XIQueryVersion(display, &major, &minor) != Success || (major == 2 && minor < 1))
        return false;
    unsigned char bits[XIMaskLen(XI_RawKeyRelease)] = {};
    XISetMask(bits, XI_RawKeyRelease);
    XIEventMask mask{XIAllMasterDevices, sizeof(bits), bits};
    if (XISelectEvents(display, DefaultRootWindow(display), &mask, 1) != Success)
        return false;
    rawReleases_ = opcode;
    return true;
}

void X11GlobalHotKeys::received(const XEvent& event) {
    if (event.type == GenericEvent && rawReleases_ && event.xcookie.extension == *rawReleases_ &&
        event.xcookie.evtype == XI_RawKeyRelease) {
        XGenericEventCookie cookie = event.xcookie;
        if (XGetEventData(display_->get(), &cookie)) {
            keysDown_.erase(static_cast<unsigned>(static_cast<const XIRawEvent*>(cookie.data)->detail));
            XFreeEventData(display_->get(), &cookie);
        }
        return;
    }
    if (event.type != KeyPress && event.type != KeyRelease)
        return;
    const XKeyEvent& key = event.xkey;
    if (event.type == KeyRelease) {
        keysDown_.erase(key.keycode);
        return;
    }
    for (const auto& [id, grab] : grabs_) {
        if (grab.keycode != key.keycode || (key.state & modifierBits & ~grab.lockMasks) != grab.modifiers)
            continue;
        // The grab that this press started ends here, before anything the press sets off posts keys; the
        // key's release still reaches the program as a raw event.
        if (rawReleases_) {
            XUngrabKeyboard(display_->get(), CurrentTime);
            XFlush(display_->get());
        }
        // Auto-repeat of a held chord.
        if (!keysDown_.insert(key.keycode).second)
            return;
        if (pressed_)
            pressed_(id);
        return;
    }
}

} // namespace velto
