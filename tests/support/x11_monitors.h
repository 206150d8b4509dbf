#pragma once

#include <QRect>
#include <QString>

namespace velto::test {

// The monitors of the test's X screen, as RandR 1.5 tells them to programs: one X screen split into named
// parts, as a laptop with an external screen beside it shows. Each call runs xrandr and is true when it
// succeeded; programs on the display hear of the change as of a screen plugged in or out.
namespace X11Monitors {

// A monitor over `area`. The first one set takes the screen's only output (Xvfb's "screen") and with it the
// place of the primary one; later ones have none.
bool set(const QString& name, const QRect& area);
// As `xrandr --delmonitor`: the part of the screen it covered is on no monitor any more.
bool remove(const QString& name);

} // namespace X11Monitors
} // namespace velto::test
