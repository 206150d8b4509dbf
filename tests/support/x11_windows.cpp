/*
 * Finds, measures and operates windows of other programs by running xdotool, xwininfo and xprop,
 * one process per call, and reading what they print. Window ids stay text: the searches return
 * them and the other functions hand them back to the tools unchanged. Only the output is looked
 * at, so a tool that fails without printing shows as an empty string, an empty list or zeros.
 */
#include "support/x11_windows.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTest>

namespace velto::test::X11Windows {
namespace {

constexpr int toolMs = 30000;

QString tool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(toolMs);
    // Trimmed of the final newline, so that output without content compares as empty.
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QString xdotool(const QStringList& arguments) {
    return tool(QStringLiteral("xdotool"), arguments);
}

} // namespace

QString find(const QString& title, const std::function<bool()>& givenUp, int ms) {
    QString found;
    const bool done = QTest::qWaitFor(
        [&] {
            // xdotool takes a regular expression: escaping and anchoring make it match the whole
            // title literally, so "Notes (1)" does not find "Notes (1) - copy".
            found = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                             QLatin1Char('^') + QRegularExpression::escape(title) + QLatin1Char('$')});
            // `givenUp` ends the wait early, for instance once the program has exited. `found` is
            // then empty, and the result is the same as after a timeout.
            return !found.isEmpty() || givenUp();
        },
        ms);
    return done ? found.section(QLatin1Char('\n'), 0, 0) : QString();
}

QString visibleOfClass(const QString& windowClass) {
    return xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--class"),
                    QLatin1Char('^') + QRegularExpression::escape(windowClass) + QLatin1Char('$')})
        .section(QLatin1Char('\n'), 0, 0);
}

QStringList allVisibleOfClass(const QString& windowClass) {
    // Splitting an empty string would give one empty id; skipping empty parts makes no windows an
    // empty list.
    return xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--class"),
                    QLatin1Char('^') + QRegularExpression::escape(windowClass) + QLatin1Char('$')})
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Returns without waiting for the new size, which a window manager may also alter or refuse.
void requestSize(const QString& window, QSize size) {
    xdotool({QStringLiteral("windowsize"), window, QString::number(size.width()), QString::number(size.height())});
}

QString focused() {
    return xdotool({QStringLiteral("getwindowfocus")});
}

// The window manager's idea of the active window, where focused() asks the X server for its input
// focus.
QString active() {
    return xdotool({QStringLiteral("getactivewindow")});
}

QSize size(const QString& window) {
    return geometry(window).size();
}

QRect geometry(const QString& window) {
    QRect rect;
    for (const QString& line :
         xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window})
             .split(QLatin1Char('\n'))) {
        const QString name = line.section(QLatin1Char('='), 0, 0);
        const int value = line.section(QLatin1Char('='), 1).toInt();
        // Moving keeps the size and setting the size keeps the corner, so the order of the lines
        // does not matter. Lines with other names are passed over, and without output the size
        // stays 0 by 0.
        if (name == QLatin1String("X"))
            rect.moveLeft(value);
        else if (name == QLatin1String("Y"))
            rect.moveTop(value);
        else if (name == QLatin1String("WIDTH"))
            rect.setWidth(value);
        else if (name == QLatin1String("HEIGHT"))
            rect.setHeight(value);
    }
    return rect;
}

// Viewable means that the window and all its ancestors are mapped; one mapped inside an unmapped
// parent does not count.
bool isViewable(const QString& window) {
    return tool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window})
        .contains(QStringLiteral("Map State: IsViewable"));
}

QRect frame(const QString& window) {
    // xdotool counts a decorated window's offset in its frame twice; xwininfo tells where it really is.
    const QString info = tool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window});
    // Gives 0 for a label that is missing. The sign is matched because a window can lie partly
    // left of or above the screen.
    const auto number = [&](const char* label) {
        const QRegularExpressionMatch match =
            QRegularExpression(QLatin1String(label) + QStringLiteral(":\\s+(-?\\d+)")).match(info);
        return match.captured(1).toInt();
    };
    const QRect inside(number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"),
                       number("Height"));
    // left, right, top, bottom; none without a window manager's frame.
    const QRegularExpressionMatch extents =
        QRegularExpression(QStringLiteral("= (\\d+), (\\d+), (\\d+), (\\d+)"))
            .match(tool(QStringLiteral("xprop"),
                        {QStringLiteral("-id"), window, QStringLiteral("_NET_FRAME_EXTENTS")}));
    if (!extents.hasMatch())
        return inside;
    // QMargins takes left, top, right, bottom, hence captures 1, 3, 2, 4. Extents 5, 5, 30, 5
    // around a 400 by 300 window at (105, 130) give a frame of 410 by 335 at (100, 100).
    return inside.marginsAdded(QMargins(extents.captured(1).toInt(), extents.captured(3).toInt(),
                                        extents.captured(2).toInt(), extents.captured(4).toInt()));
}

// `--sync` holds the key back until the window has the focus; it would otherwise go to the one
// focused before.
void press(const QString& window, const QString& key) {
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window, QStringLiteral("key"), key});
}

void click(const QString& window, QPoint point) {
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window, QStringLiteral("mousemove"),
             QStringLiteral("--window"), window, QString::number(point.x()), QString::number(point.y()),
             QStringLiteral("click"), QStringLiteral("1")});
}

// One xdotool command for both, so no second process has to start between the click and the key.
void clickThenPress(const QString& window, QPoint point, const QString& key) {
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window, QStringLiteral("mousemove"),
             QStringLiteral("--window"), window, QString::number(point.x()), QString::number(point.y()),
             QStringLiteral("click"), QStringLiteral("1"), QStringLiteral("key"), key});
}

// Three clicks 80 ms apart, close enough for toolkits to count them together. Sets no focus
// itself.
void tripleClick(const QString& window, QPoint point) {
    xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(point.x()),
             QString::number(point.y()), QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("3"),
             QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")});
}

void type(const QString& text) {
    xdotool({QStringLiteral("type"), text});
}

void movePointer(QPoint onScreen) {
    xdotool({QStringLiteral("mousemove"), QString::number(onScreen.x()), QString::number(onScreen.y())});
}

// The button stays down after the call, so pointer moves made before the release act as a drag.
void setButtonDown(bool down) {
    xdotool({down ? QStringLiteral("mousedown") : QStringLiteral("mouseup"), QStringLiteral("1")});
}

void clickAt(QPoint onScreen, int button) {
    movePointer(onScreen);
    xdotool({QStringLiteral("click"), QString::number(button)});
}

void key(const QString& chord) {
    xdotool({QStringLiteral("key"), chord});
}

} // namespace velto::test::X11Windows
