#include "support/user_line_edit.h"

#include "platform/application_ids.h"
#include "support/x11_recording_window.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QWindow>

#include <algorithm>

namespace velto::test {
namespace {

constexpr int waitMs = 30000;
// The key pressed after a chord: it reaches the focused window, and once it has, so has the chord unless
// the agent took it.
constexpr const char* markKeysym = "F12";

} // namespace

UserLineEdit::UserLineEdit() {
    setWindowTitle(QStringLiteral("user's editor"));
    // Low on the screen, clear of the agent's panels, which open at the top and in the middle.
    setGeometry(40, 680, 480, 60);
}

bool UserLineEdit::activate() {
    show();
    // As a task bar asks for it, for the user: the window manager may turn down the application's own request
    // while it is still placing the new window.
    return QTest::qWaitFor(
        [&] {
            if (!isActiveWindow() && windowHandle()->isExposed())
                QProcess::execute(QStringLiteral("xdotool"),
                                  {QStringLiteral("windowactivate"), QString::number(winId())});
            return isActiveWindow() && QApplication::focusWidget() == this;
        },
        waitMs);
}

QString UserLineEdit::applicationId() const {
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"),
                {QStringLiteral("-id"), QString::number(winId()), QStringLiteral("WM_CLASS")});
    xprop.waitForFinished(waitMs);
    // WM_CLASS(STRING) = "instance", "Class"
    const QRegularExpressionMatch names = QRegularExpression(QStringLiteral("\"([^\"]*)\", \"([^\"]*)\""))
                                              .match(QString::fromUtf8(xprop.readAllStandardOutput()));
    if (!names.hasMatch())
        return {};
    return applicationIdFor(WindowIdentity{{}, names.captured(1), names.captured(2)}).value_or(QString());
}

QRect UserLineEdit::screenRect() const {
    return QRect(mapToGlobal(QPoint(0, 0)), size());
}

void UserLineEdit::selectAllAsTheUser() {
    selectAll();
    QApplication::clipboard()->setText(selectedText(), QClipboard::Selection);
}

void UserLineEdit::keyPressEvent(QKeyEvent* event) {
    keys_.push_back(event->key());
    chords_.push_back(event->keyCombination());
    // The X event's state, whose bits 13 and 14 hold the group.
    groups_.push_back(static_cast<int>((event->nativeModifiers() >> 13) & 3));
    times_.push_back(event->timestamp());
    QLineEdit::keyPressEvent(event);
}

void pressChord(std::initializer_list<const char*> keys) {
    for (const char* key : keys)
        setUserKeycodeDown(X11RecordingWindow::keycodeOf(key), true);
    for (auto key = std::rbegin(keys); key != std::rend(keys); ++key)
        setUserKeycodeDown(X11RecordingWindow::keycodeOf(*key), false);
}

bool pressUntilTheAgentAnswers(UserLineEdit& window, std::initializer_list<const char*> chord,
                               const std::function<bool()>& answered) {
    const auto hasKey = [&](int key) {
        return std::find(window.keys().begin(), window.keys().end(), key) != window.keys().end();
    };
    const auto taken = [&] {
        window.clearKeys();
        pressChord(chord);
        pressChord({markKeysym});
        // The agent's answer may take the focus before the mark arrives.
        if (!QTest::qWaitFor([&] { return hasKey(Qt::Key_F12) || answered(); }, waitMs))
            return false;
        // The modifiers reach the window either way; the chord's key only when the agent did not take it.
        const bool reachedTheWindow = std::any_of(window.keys().begin(), window.keys().end(), [](int key) {
            return key != Qt::Key_F12 && key != Qt::Key_Control && key != Qt::Key_Alt &&
                   key != Qt::Key_Shift && key != Qt::Key_Meta && key != Qt::Key_Super_L;
        });
        return !reachedTheWindow && QTest::qWaitFor(answered, waitMs);
    };
    return QTest::qWaitFor(taken, waitMs);
}

} // namespace velto::test
