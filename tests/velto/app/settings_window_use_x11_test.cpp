// The settings window used as a person uses it, on a private display with a window manager: keys typed and
// the mouse wheel turned through the X server, the configuration file read back after.
#include "support/fake_focused_application.h"
#include "support/fake_settings_services.h"
#include "support/openbox.h"
#include "support/temp_home.h"
#include "support/x11_windows.h"
#include "velto/app/agent_settings_pages.h"
#include "velto/app/main_menu.h"
#include "velto/config/config_file.h"
#include "velto/settings/views/settings_view.h"
#include "velto/settings/window/settings_window_controller.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace velto {
namespace {

using namespace test;

constexpr int settingsWindowWaitMs = 10000;

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void settle() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Turns the wheel of the user's mouse at a point of the screen, away from the user (up) or towards them.
void turnWheel(QPoint onScreen, int notches, bool down) {
    X11Windows::movePointer(onScreen);
    QProcess::execute(QStringLiteral("xdotool"),
                      {QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(notches),
                       down ? QStringLiteral("5") : QStringLiteral("4")});
}

QPoint centreOnScreen(const QWidget* widget) {
    return widget->mapToGlobal(widget->rect().center());
}

class SettingsWindowUse : public ::testing::Test {
protected:
    SettingsWindowUse() {
        fakes.defaults.setValue(QStringLiteral("enableDeveloperTabs"), true);
        // Application cards with program rules, lists with entries: every control a configuration can add.
        Config& config = fakes.daemon.running;
        const QString terminal = QStringLiteral("com.apple.Terminal");
        config.rules[terminal] = QStringLiteral("xkb:de");
        config.commandRules[terminal][QStringLiteral("claude")] = QStringLiteral("xkb:fr");
        config.textModes[terminal] = TextMode::box;
        config.clipboard.ignoredApps = {QStringLiteral("org.keepassxc.KeePassXC"), terminal};
        EXPECT_FALSE(saveConfigFile(config, configFilePath()));
    }

    void open() {
        controller = std::make_unique<SettingsWindowController>(
            fakes.services,
            [this](SettingsModel& model) {
                return std::make_unique<SettingsView>(model, fakes.defaults, pages);
            },
            [](AppLanguage language, std::function<void()> close) {
                return MainMenu::make(language, std::move(close));
            },
            [this] { ++closes; });
        controller->reload();
        controller->show();
        QWidget& window = controller->window();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                if (!window.isActiveWindow() && window.windowHandle() && window.windowHandle()->isExposed())
                    QProcess::execute(QStringLiteral("xdotool"),
                                      {QStringLiteral("windowactivate"), QString::number(window.winId())});
                return window.isActiveWindow();
            },
            settingsWindowWaitMs));
    }
    void showTab(const QString& tab) {
        controller->model().setTab(tab);
        settle();
    }
    template <typename W> W* shown(const QString& name) {
        settle();
        for (W* widget : controller->window().findChildren<W*>(name)) {
            if (widget->isVisible())
                return widget;
        }
        return nullptr;
    }

    Openbox openbox;
    TempHome home;
    FakeSettingsServices fakes{home.file(".config/com.korvane.velto/defaults.ini"), configFilePath()};
    FakeFocusedApplication applications;
    SettingsPages pages = agentSettingsPages({}, applications);
    std::unique_ptr<SettingsWindowController> controller;
    int closes = 0;
};

TEST_F(SettingsWindowUse, ADomainListTypedWithCorrectionsIsStoredAsTyped) {
    ASSERT_TRUE(openbox.isRunning());
    open();
    showTab(QStringLiteral("safari"));
    auto* sites = shown<QPlainTextEdit>(QStringLiteral("sites"));
    ASSERT_TRUE(sites);
    const QString before = sites->toPlainText();
    X11Windows::clickAt(centreOnScreen(sites));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sites->hasFocus(); }, settingsWindowWaitMs));
    QProcess::execute(QStringLiteral("xdotool"),
                      {QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("BackSpace")});
    // Three lines, then back into the first to mend it, and a slip at the end of the last one.
    const auto press = [](const char* key) {
        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QString::fromLatin1(key)});
    };
    X11Windows::type(QStringLiteral("youtub.com"));
    press("Return");
    X11Windows::type(QStringLiteral("vimeo.com"));
    press("Return");
    X11Windows::type(QStringLiteral("example.orgg"));
    for (const char* key : {"BackSpace", "ctrl+Home", "End", "Left", "Left", "Left", "Left"})
        press(key);
    X11Windows::type(QStringLiteral("e"));
    const std::vector<QString> typed{QStringLiteral("youtube.com"), QStringLiteral("vimeo.com"),
                                     QStringLiteral("example.org")};
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return readConfigFile(configFilePath()).config.safariPiP.sites == typed; },
                        settingsWindowWaitMs))
        << "from " << before.toStdString() << " the editor shows " << sites->toPlainText().toStdString();
    // The same editor, with the cursor where the last key left it.
    EXPECT_EQ(shown<QPlainTextEdit>(QStringLiteral("sites")), sites);
    EXPECT_EQ(sites->toPlainText(), QStringLiteral("youtube.com\nvimeo.com\nexample.org"));
    EXPECT_EQ(sites->textCursor().position(), int(QStringLiteral("youtube").size()));
}

// Every text field and editor of every pane keeps its text, cursor and undo history while what is typed is
// stored: the edit must not build the widget under the user's hands again.
TEST_F(SettingsWindowUse, EveryTextFieldKeepsWhatIsTypedWhereTheCursorIs) {
    open();
    int fields = 0;
    for (const SettingsPage& page : pages.all()) {
        showTab(page.tabId);
        auto* scroll = shown<QScrollArea>(QStringLiteral("paneScroll"));
        ASSERT_TRUE(scroll);
        QList<QPointer<QWidget>> editors;
        for (QWidget* widget : scroll->widget()->findChildren<QWidget*>()) {
            const auto* line = qobject_cast<QLineEdit*>(widget);
            const auto* editor = qobject_cast<QPlainTextEdit*>(widget);
            if (widget->isVisible() && widget->isEnabled() &&
                ((line && !line->isReadOnly()) || (editor && !editor->isReadOnly())))
                editors << widget;
        }
        for (const QPointer<QWidget>& editor : editors) {
            ASSERT_TRUE(editor) << page.tabId.toStdString() << ": a field went while typing in another";
            const std::string name = page.tabId.toStdString() + "/" + editor->objectName().toStdString();
            SCOPED_TRACE(name);
            ++fields;
            scroll->ensureWidgetVisible(editor);
            editor->setFocus();
            ASSERT_TRUE(QTest::qWaitFor([&] { return editor->hasFocus(); }, settingsWindowWaitMs));
            auto* line = qobject_cast<QLineEdit*>(editor.data());
            auto* multi = qobject_cast<QPlainTextEdit*>(editor.data());
            QTest::keyClick(editor, Qt::Key_End, multi ? Qt::ControlModifier : Qt::NoModifier);
            const QString before = line ? line->text() : multi->toPlainText();
            for (const Qt::Key key : {Qt::Key_A, Qt::Key_B, Qt::Key_Left, Qt::Key_X}) {
                QTest::keyClick(QApplication::focusWidget(), key);
                settle();
            }
            ASSERT_TRUE(editor) << "the field was built again";
            EXPECT_TRUE(editor->hasFocus());
            EXPECT_EQ(line ? line->text() : multi->toPlainText(), before + QStringLiteral("axb"));
            EXPECT_EQ(line ? line->cursorPosition() : multi->textCursor().position(), before.size() + 2);
            EXPECT_TRUE(line ? line->isUndoAvailable() : multi->document()->isUndoAvailable());
        }
    }
    EXPECT_GE(fields, 5);
}

TEST_F(SettingsWindowUse, TurningTheWheelOverEveryPaneScrollsItAndChangesNoSetting) {
    open();
    const QByteArray stored = fileBytes(configFilePath());
    ASSERT_FALSE(stored.isEmpty());
    for (const SettingsPage& page : pages.all()) {
        SCOPED_TRACE(page.tabId.toStdString());
        showTab(page.tabId);
        auto* scroll = shown<QScrollArea>(QStringLiteral("paneScroll"));
        ASSERT_TRUE(scroll);
        QScrollBar* bar = scroll->verticalScrollBar();
        // Over each value control in turn, the way a person scrolls past it, and again once it has the focus,
        // as after choosing a value with the pointer left where it was.
        QList<QWidget*> controls;
        for (QWidget* widget : scroll->widget()->findChildren<QWidget*>()) {
            if (widget->isVisible() &&
                (qobject_cast<QComboBox*>(widget) || qobject_cast<QAbstractSlider*>(widget) ||
                 qobject_cast<QAbstractSpinBox*>(widget)))
                controls << widget;
        }
        for (const bool focused : {false, true}) {
            for (QWidget* control : controls) {
                if (focused && (!control->isEnabled() || control->focusPolicy() == Qt::NoFocus))
                    continue;
                scroll->ensureWidgetVisible(control);
                if (focused) {
                    control->setFocus(Qt::MouseFocusReason);
                    ASSERT_TRUE(QTest::qWaitFor([&] { return control->hasFocus(); }, settingsWindowWaitMs));
                }
                settle();
                const int position = bar->value();
                turnWheel(centreOnScreen(control), 1, position < bar->maximum());
                EXPECT_TRUE(QTest::qWaitFor([&] { return bar->maximum() == 0 || bar->value() != position; },
                                            settingsWindowWaitMs))
                    << control->objectName().toStdString() << (focused ? " with the focus" : "")
                    << " kept the wheel";
            }
        }
        // Top to bottom down the column of controls at the right.
        bar->setValue(0);
        settle();
        const QRect viewport(scroll->viewport()->mapToGlobal(QPoint()), scroll->viewport()->size());
        const QPoint controlColumn(viewport.right() - 60, viewport.center().y());
        for (int turn = 0; turn < 200 && bar->value() < bar->maximum(); ++turn) {
            const int position = bar->value();
            turnWheel(controlColumn, 1, true);
            ASSERT_TRUE(QTest::qWaitFor([&] { return bar->value() != position; }, settingsWindowWaitMs))
                << "stuck at " << position;
        }
        EXPECT_EQ(bar->value(), bar->maximum());
        EXPECT_EQ(fileBytes(configFilePath()), stored);
    }
    EXPECT_TRUE(fakes.daemon.updates.empty());
}

// The wheel belongs to the page, but the keys still work a control that has the focus.
TEST_F(SettingsWindowUse, KeysChangeAFocusedPickerOrSlider) {
    open();
    showTab(QStringLiteral("voice"));
    const auto stored = [] { return readConfigFile(configFilePath()).config.voice; };
    const struct {
        const char* name;
        std::function<bool(const VoiceConfig& before, const VoiceConfig& after)> changed;
    } cases[] = {
        {"disguise", [](const VoiceConfig& before, const VoiceConfig& after) {
             return after.disguise != before.disguise; }},
        {"pitch_shift", [](const VoiceConfig& before, const VoiceConfig& after) {
             return after.pitchShift != before.pitchShift; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* control = shown<QWidget>(QString::fromLatin1(c.name));
        ASSERT_TRUE(control);
        const VoiceConfig before = stored();
        X11Windows::clickAt(centreOnScreen(control));
        if (qobject_cast<QComboBox*>(control))
            QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
        ASSERT_TRUE(QTest::qWaitFor([&] { return control->hasFocus(); }, settingsWindowWaitMs));
        const VoiceConfig clicked = stored();
        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Down")});
        EXPECT_TRUE(QTest::qWaitFor([&] { return c.changed(clicked, stored()); }, settingsWindowWaitMs))
            << "from " << before.pitchShift;
    }
}

// A task bar or a tool such as `xdotool windowclose` can destroy the window without asking it.
TEST_F(SettingsWindowUse, AWindowDestroyedByAnotherClientCountsAsClosed) {
    open();
    QProcess::execute(QStringLiteral("xdotool"),
                      {QStringLiteral("windowclose"), QString::number(controller->window().winId())});
    EXPECT_TRUE(QTest::qWaitFor([&] { return closes == 1; }, settingsWindowWaitMs));
}

TEST_F(SettingsWindowUse, TheWindowManagerKeepsTheWindowsMinimumSize) {
    open();
    QWidget& window = controller->window();
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"),
                {QStringLiteral("-id"), QString::number(window.winId()), QStringLiteral("WM_NORMAL_HINTS")});
    ASSERT_TRUE(xprop.waitForFinished(settingsWindowWaitMs));
    const QString hints = QString::fromUtf8(xprop.readAllStandardOutput());
    const QRegularExpressionMatch minimum =
        QRegularExpression(QStringLiteral("minimum size: (\\d+) by (\\d+)")).match(hints);
    ASSERT_TRUE(minimum.hasMatch()) << hints.toStdString();
    EXPECT_GE(minimum.captured(1).toInt(), SettingsWindowController::minimumContentWidth);
    EXPECT_GE(minimum.captured(2).toInt(), SettingsWindowController::minimumContentHeight);

    const QString id = QString::number(window.winId());
    X11Windows::requestSize(id, QSize(300, 200));
    // A move waited for: the window manager has dealt with the size request before it.
    const QRect frame = X11Windows::geometry(id);
    QProcess::execute(QStringLiteral("xdotool"),
                      {QStringLiteral("windowmove"), QStringLiteral("--sync"), id,
                       QString::number(frame.x() + 10), QString::number(frame.y())});
    EXPECT_GE(X11Windows::size(id).width(), SettingsWindowController::minimumContentWidth);
    EXPECT_GE(X11Windows::size(id).height(), SettingsWindowController::minimumContentHeight);
}

} // namespace
} // namespace velto
