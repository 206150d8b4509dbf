#include "support/x11_windows.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTest>

namespace velto::test::X11Windows {
namespace {

constexpr int toolMs = 30000;

QString xdotool(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    process.waitForFinished(toolMs);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

} // namespace

QString find(const QString& title, const std::function<bool()>& givenUp, int ms) {
    QString found;
    const bool done = QTest::qWaitFor(
        [&] {
            found = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                             QLatin1Char('^') + QRegularExpression::escape(title) + QLatin1Char('$')});
            return !found.isEmpty() || givenUp();
        },
        ms);
    return done ? found.section(QLatin1Char('\n'), 0, 0) : QString();
}

QSize size(const QString& window) {
    QSize size;
    for (const QString& line :
         xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window}).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("WIDTH=")))
            size.setWidth(line.mid(6).toInt());
        if (line.startsWith(QLatin1String("HEIGHT=")))
            size.setHeight(line.mid(7).toInt());
    }
    return size;
}

void press(const QString& window, const QString& key) {
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window, QStringLiteral("key"), key});
}

void click(const QString& window, QPoint point) {
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window, QStringLiteral("mousemove"),
             QStringLiteral("--window"), window, QString::number(point.x()), QString::number(point.y()),
             QStringLiteral("click"), QStringLiteral("1")});
}

void type(const QString& text) {
    xdotool({QStringLiteral("type"), text});
}

} // namespace velto::test::X11Windows
