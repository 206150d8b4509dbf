#pragma once

class QByteArray;

namespace velto {

// Whether a native event that a top-level window of the program received (the `eventType` and `message` of
// QWidget::nativeEvent) tells that the window system destroyed that window: another client (a task bar, a
// tool such as `xdotool windowclose`) can destroy any window, and the toolkit keeps the widget shown without
// noticing. False for every event of another window system.
bool windowDestroyedByWindowSystem(const QByteArray& eventType, const void* message);

} // namespace velto
