#include "support/x11_monitors.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include <cmath>

namespace velto::test::X11Monitors {
namespace {

constexpr int toolMs = 30000;

bool xrandr(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("xrandr"), arguments);
    return process.waitForFinished(toolMs) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// Whether the screen is still shown by the monitor the server makes of its output by itself (listed with a
// "+" before its name), which the first monitor set with that output replaces.
bool onlyTheOutputsOwnMonitor() {
    QProcess process;
    process.start(QStringLiteral("xrandr"), {QStringLiteral("--listmonitors")});
    process.waitForFinished(toolMs);
    return QRegularExpression(QStringLiteral("\\d+: \\+\\*?screen "))
        .match(QString::fromUtf8(process.readAllStandardOutput()))
        .hasMatch();
}

// Millimetres at 96 pixels per inch, which xrandr wants beside the pixels.
int millimetres(int pixels) {
    return static_cast<int>(std::lround(pixels * 25.4 / 96));
}

} // namespace

bool set(const QString& name, const QRect& area) {
    const QString geometry = QStringLiteral("%1/%2x%3/%4+%5+%6")
                                 .arg(area.width())
                                 .arg(millimetres(area.width()))
                                 .arg(area.height())
                                 .arg(millimetres(area.height()))
                                 .arg(area.x())
                                 .arg(area.y());
    return xrandr({QStringLiteral("--setmonitor"), name, geometry,
                   onlyTheOutputsOwnMonitor() ? QStringLiteral("screen") : QStringLiteral("none")});
}

bool remove(const QString& name) {
    return xrandr({QStringLiteral("--delmonitor"), name});
}

} // namespace velto::test::X11Monitors
