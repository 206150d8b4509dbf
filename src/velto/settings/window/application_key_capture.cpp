#include "velto/settings/window/application_key_capture.h"

#include "platform/event_flags.h"
#include "platform/keyboard_layout.h"
#include "platform/virtual_keys.h"
#include "velto/keys/shortcut_names.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace velto {
namespace {

bool isModifierKey(quint16 keyCode) {
    return deviceBitOfKey(keyCode) != 0 || keyCode == VirtualKey::capsLock;
}

// Shift, Control, Option and Command as the stored modifier flags; Qt names the Super keys Meta.
EventFlags flagsOf(Qt::KeyboardModifiers held) {
    return (held & Qt::ShiftModifier ? EventFlag::shift : 0) | (held & Qt::ControlModifier ? EventFlag::control : 0) |
           (held & Qt::AltModifier ? EventFlag::option : 0) | (held & Qt::MetaModifier ? EventFlag::command : 0);
}

} // namespace

ApplicationKeyCapture::ApplicationKeyCapture(const KeyboardLayout& layout)
    : layout_(layout) {}

ApplicationKeyCapture::~ApplicationKeyCapture() {
    stopCapturing();
}

Subscription ApplicationKeyCapture::capture(std::function<void(const Press& press)> onPress) {
    stopCapturing();
    onPress_ = std::move(onPress);
    QCoreApplication::instance()->installEventFilter(this);
    guard_.invalidate();
    return Subscription([this, current = guard_.ticket()] {
        if (current.valid())
            stopCapturing();
    });
}

void ApplicationKeyCapture::stopCapturing() {
    if (!onPress_)
        return;
    onPress_ = nullptr;
    guard_.invalidate();
    if (QCoreApplication* application = QCoreApplication::instance())
        application->removeEventFilter(this);
}

bool ApplicationKeyCapture::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        // Accepted, the press goes to the window as a key press instead of firing a shortcut.
        event->accept();
        return true;
    }
    if (event->type() != QEvent::KeyPress || !onPress_)
        return QObject::eventFilter(watched, event);
    // The first receiver of a press swallows it, so it is seen once however far it would propagate.
    const auto& key = static_cast<const QKeyEvent&>(*event);
    event->accept();
    const std::optional<quint16> keyCode = layout_.virtualKeyOfScanCode(key.nativeScanCode());
    if (!keyCode || isModifierKey(*keyCode))
        return true;
    const Press press{*keyCode, flagsOf(key.modifiers()), shortcutFromKeyEvent(key, layout_)};
    // The handler may end the capture, and with it this object's filter.
    const std::function<void(const Press&)> onPress = onPress_;
    onPress(press);
    return true;
}

} // namespace velto
