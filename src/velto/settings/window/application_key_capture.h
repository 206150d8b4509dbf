#pragma once

#include "base/callback_guard.h"
#include "velto/settings/model/settings_services.h"

#include <QObject>

#include <functional>

namespace velto {

class KeyboardLayout;

// The key presses that reach the program's own windows, taken from the whole application by an event filter
// while somebody captures them: each press is reported once and swallowed, and every shortcut check is
// answered as handled by the window, so no menu chord or widget shortcut fires. Presses of the modifier keys
// themselves are swallowed without a report (they only make chords). Keys the window manager or another
// client has grabbed never reach the program and are not seen; nothing grabs the keyboard, so the key engine's
// remapped keys arrive as it makes them. Main thread only.
class ApplicationKeyCapture final : public QObject, public KeyCapture {
public:
    // `layout` names the keys of the recorded shortcuts; it must outlive this object.
    explicit ApplicationKeyCapture(const KeyboardLayout& layout);
    ~ApplicationKeyCapture() override;

    Subscription capture(std::function<void(const Press& press)> onPress) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void stopCapturing();

    const KeyboardLayout& layout_;
    std::function<void(const Press& press)> onPress_;
    // Tells a subscription of an earlier capture from the current one.
    CallbackGuard guard_;
};

} // namespace velto
