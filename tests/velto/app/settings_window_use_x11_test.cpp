// The settings window used as a person uses it, on a private display with a window manager: keys typed and
// the mouse wheel turned through the X server, the configuration file read back after.
#include "support/fake_focused_application.h"
#include "support/fake_settings_services.h"
#include "support/openbox.h"
#include "support/temp_home.h"
#include "support/x11_windows.h"
#include "velto/app/agent_settings_pages.h"
#include "velto/app/main_menu.h"
#include "velto/clipboard_history/settings/clipboard_pane.h"
#include "velto/config/config_file.h"
#include "velto/settings/localization/localization.h"
#include "velto/settings/views/help_icon.h"
#include "velto/settings/views/settings_view.h"
#include "velto/settings/window/settings_window_controller.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStyleHints>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>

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

// Presses a key of the user's keyboard ("Tab", "shift+Tab", "space") in the focused window.
void pressKey(const char* key) {
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QString::fromLatin1(key)});
}

bool isControl(const QWidget* widget) {
    return qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QComboBox*>(widget) ||
           qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QPlainTextEdit*>(widget) ||
           qobject_cast<const QAbstractSpinBox*>(widget) ||
           (qobject_cast<const QAbstractSlider*>(widget) && !qobject_cast<const QScrollBar*>(widget));
}

// Every control a person can work in the window: buttons, switches, help icons, tabs, pickers, fields,
// sliders; not the parts of one (a field's clear button, a spin box's field).
QList<QWidget*> controlsShown(QWidget& window) {
    QList<QWidget*> controls;
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        if (!widget->isVisible() || !widget->isEnabled() || !isControl(widget))
            continue;
        bool part = false;
        for (const QWidget* parent = widget->parentWidget(); parent && !part; parent = parent->parentWidget())
            part = isControl(parent);
        if (!part)
            controls << widget;
    }
    return controls;
}

// How the walk names a control: a help icon by its text, a row's remove button by its application, any other
// by its name.
QString stopName(const QWidget* control) {
    if (const auto* help = qobject_cast<const HelpIcon*>(control))
        return QStringLiteral("help:") + help->helpText();
    if (control->objectName().isEmpty() && control->parentWidget())
        return QStringLiteral("remove:") + control->parentWidget()->property("applicationId").toString();
    return control->objectName();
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
        // The click opens a picker's list, which Escape closes once it is there (an Escape that no list takes
        // closes the window).
        if (auto* picker = qobject_cast<QComboBox*>(control)) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return picker->view()->isVisible(); }, settingsWindowWaitMs));
            QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
            ASSERT_TRUE(QTest::qWaitFor([&] { return !picker->view()->isVisible(); }, settingsWindowWaitMs));
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return control->hasFocus(); }, settingsWindowWaitMs));
        const VoiceConfig clicked = stored();
        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Down")});
        EXPECT_TRUE(QTest::qWaitFor([&] { return c.changed(clicked, stored()); }, settingsWindowWaitMs))
            << "from " << before.pitchShift;
    }
}

// The window by the keyboard alone: Tab reaches every control once in reading order and shows where the focus
// is, Space toggles a switch and chooses a tab, the arrows move through the tabs, Space or Return opens a help
// text and Escape closes it.
class SettingsWindowByKeyboard : public SettingsWindowUse {
protected:
    // A frameless text editor shows the focus by its caret alone: a steady one here, so that the look taken
    // while it has the focus does not depend on where its blink is at that moment, late on a busy machine.
    void SetUp() override {
        flashTime_ = QGuiApplication::styleHints()->cursorFlashTime();
        QGuiApplication::styleHints()->setCursorFlashTime(0);
    }
    void TearDown() override { QGuiApplication::styleHints()->setCursorFlashTime(flashTime_); }

    // Presses Tab until the focus comes back to where the walk began; the controls in the order they had the
    // focus, the cycle told from the first tab on. Each one must look different while it has the focus.
    QStringList walkByTab() {
        QStringList reached;
        QList<QWidget*> reachedControls;
        // The control that had the focus last, as it looked then.
        QPointer<QWidget> previous;
        QImage previousLook;
        const auto expectFocusShown = [&] {
            settle();
            if (previous) {
                EXPECT_NE(previous->grab().toImage(), previousLook)
                    << stopName(previous).toStdString() << " looks the same with the focus";
            }
        };
        for (int press = 0; press < 200; ++press) {
            QWidget* before = QApplication::focusWidget();
            pressKey("Tab");
            EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() != before; }, settingsWindowWaitMs))
                << "Tab left the focus on " << (before ? stopName(before).toStdString() : "nothing");
            QWidget* focused = QApplication::focusWidget();
            expectFocusShown();
            if (!focused || (!reachedControls.isEmpty() && focused == reachedControls.first()))
                break;
            previous = focused;
            previousLook = focused->grab().toImage();
            reached << stopName(focused);
            reachedControls << focused;
        }
        QStringList shown;
        for (const QWidget* control : controlsShown(controller->window()))
            shown << stopName(control);
        EXPECT_EQ(QSet<QWidget*>(reachedControls.begin(), reachedControls.end()).size(), reachedControls.size())
            << "a control reached twice:\n" << reached.join('\n').toStdString();
        shown.sort();
        QStringList sorted = reached;
        sorted.sort();
        EXPECT_EQ(sorted, shown) << "reached:\n" << reached.join('\n').toStdString();
        const qsizetype firstTab = std::max<qsizetype>(0, reached.indexOf(QStringLiteral("tab-voice")));
        return reached.mid(firstTab) + reached.first(firstTab);
    }
    // Presses Tab until the control named `name` has the focus.
    static bool tabTo(const QString& name) {
        for (int press = 0; press < 100; ++press) {
            QWidget* before = QApplication::focusWidget();
            if (before && stopName(before) == name)
                return true;
            pressKey("Tab");
            if (!QTest::qWaitFor([&] { return QApplication::focusWidget() != before; }, settingsWindowWaitMs))
                return false;
        }
        return false;
    }
    QString help(const char* key) const {
        return QStringLiteral("help:") + Localization::string(QString::fromLatin1(key), controller->model().language());
    }
    // The sidebar's stops: every tab, then the developer-tabs switch.
    QStringList sidebar() const {
        QStringList stops;
        for (const char* tab : {"voice", "keyboard", "clipboard", "leader", "apps", "polish", "markdown", "json",
                                "tmux", "safari", "general"})
            stops << QStringLiteral("tab-") + QString::fromLatin1(tab);
        return stops << help("dev.tabs_desc") << QStringLiteral("developerTabs");
    }

    int flashTime_ = 0;
};

TEST_F(SettingsWindowByKeyboard, TabReachesEveryControlOnceInReadingOrderAndSpaceTogglesASwitch) {
    fakes.defaults.setValue(QStringLiteral("settingsTab"), QStringLiteral("general"));
    open();
    const QStringList general = sidebar() + QStringList{
        help("gen.desc"),
        help("gen.accessibility_desc"), help("gen.microphone_desc"), "microphone", help("gen.ghostty_auto_desc"),
        help("gen.app_lang_desc"), "language", help("gen.launch_login_desc"), "launchAtLogin",
        QStringLiteral("help:") + QStringLiteral("~/.config/velto/config.json"), "openFolder", "quit",
        help("theme.desc"), "overlayLook",
        help("gen.baseline_mem_desc"), help("gen.resident_mem_desc"), help("gen.cpu_desc")};
    EXPECT_EQ(walkByTab(), general);

    // To the Clipboard tab, chosen by Space.
    ASSERT_TRUE(tabTo(QStringLiteral("tab-clipboard")));
    pressKey("space");
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->model().tab() == QLatin1String("clipboard"); },
                                settingsWindowWaitMs));
    EXPECT_EQ(stopName(QApplication::focusWidget()), "tab-clipboard");
    const QStringList clipboard = sidebar() + QStringList{
        help("clip.desc"), "masterSwitch",
        help("clip.open_trigger_desc"), help("clip.pos_desc"), "clipboardPosition", help("clip.limit_desc"),
        "clipboardLimit", help("clip.privacy_desc"),
        QStringLiteral("help:") + shownHistoryFolder(),
        "clipboardReveal", "clipboardClearUnpinned", "clipboardClearAll", "clipboardAddIgnored",
        "remove:org.keepassxc.KeePassXC", "remove:com.apple.Terminal"};
    EXPECT_EQ(walkByTab(), clipboard);

    // The page's switch, toggled by Space, is stored.
    const bool enabled = readConfigFile(configFilePath()).config.clipboard.enabled;
    ASSERT_TRUE(tabTo(QStringLiteral("masterSwitch")));
    pressKey("space");
    EXPECT_TRUE(QTest::qWaitFor([&] { return readConfigFile(configFilePath()).config.clipboard.enabled != enabled; },
                                settingsWindowWaitMs));
    EXPECT_EQ(stopName(QApplication::focusWidget()), "masterSwitch");
    // Backtab goes back the same way.
    pressKey("shift+Tab");
    EXPECT_TRUE(QTest::qWaitFor([&] { return stopName(QApplication::focusWidget()) == help("clip.desc"); },
                                settingsWindowWaitMs));
}

TEST_F(SettingsWindowByKeyboard, ArrowsMoveThroughTheTabsAndAHelpTextOpensBySpaceOrReturnAndClosesByEscape) {
    fakes.defaults.setValue(QStringLiteral("settingsTab"), QStringLiteral("voice"));
    open();
    SettingsModel& model = controller->model();
    ASSERT_TRUE(tabTo(QStringLiteral("tab-voice")));
    // Up on the first tab stays there: the Down after it reaches the second.
    const struct {
        const char* key;
        const char* tab;
    } moves[] = {{"Down", "keyboard"}, {"Down", "clipboard"}, {"Up", "keyboard"}, {"Up", "voice"}, {"Up", "voice"},
                 {"Down", "keyboard"}};
    for (const auto& move : moves) {
        SCOPED_TRACE(std::string(move.key) + " to " + move.tab);
        pressKey(move.key);
        const QString tab = QString::fromLatin1(move.tab);
        EXPECT_TRUE(QTest::qWaitFor([&] { return model.tab() == tab; }, settingsWindowWaitMs)) << model.tab().toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return stopName(QApplication::focusWidget()) == QStringLiteral("tab-") + tab; },
                                    settingsWindowWaitMs));
    }

    const QString description = Localization::string(QStringLiteral("keys.desc"), model.language());
    ASSERT_TRUE(tabTo(QStringLiteral("help:") + description));
    auto* icon = qobject_cast<HelpIcon*>(QApplication::focusWidget());
    ASSERT_TRUE(icon);
    for (const char* opening : {"space", "Return"}) {
        SCOPED_TRACE(opening);
        pressKey(opening);
        EXPECT_TRUE(QTest::qWaitFor([&] { return icon->popover() && icon->popover()->isVisible(); }, settingsWindowWaitMs));
        EXPECT_EQ(model.activeHelpText(), description);
        pressKey("Escape");
        EXPECT_TRUE(QTest::qWaitFor([&] { return !icon->popover(); }, settingsWindowWaitMs));
        EXPECT_EQ(model.activeHelpText(), std::nullopt);
        EXPECT_EQ(QApplication::focusWidget(), icon);
    }
}

TEST_F(SettingsWindowByKeyboard, EveryPageIsWalkedByTab) {
    open();
    for (const SettingsPage& page : pages.all()) {
        SCOPED_TRACE(page.tabId.toStdString());
        showTab(page.tabId);
        walkByTab();
    }
}

// Return on a tab opens its page, as Space does; Control+W closes the window, and so does Escape where nothing
// in the window takes it.
TEST_F(SettingsWindowByKeyboard, ReturnOpensEveryPageAndControlWOrEscapeClosesTheWindow) {
    open();
    SettingsModel& model = controller->model();
    QStringList tabs = sidebar().filter(QRegularExpression(QStringLiteral("^tab-")));
    // From the last, so that each Return moves away from the page shown.
    std::reverse(tabs.begin(), tabs.end());
    for (const QString& tab : tabs) {
        SCOPED_TRACE(tab.toStdString());
        ASSERT_TRUE(tabTo(tab));
        pressKey("Return");
        EXPECT_TRUE(QTest::qWaitFor([&] { return QStringLiteral("tab-") + model.tab() == tab; }, settingsWindowWaitMs))
            << model.tab().toStdString();
        EXPECT_EQ(stopName(QApplication::focusWidget()), tab);
    }
    pressKey("ctrl+w");
    EXPECT_TRUE(QTest::qWaitFor([&] { return closes == 1; }, settingsWindowWaitMs));
    EXPECT_FALSE(controller->window().isVisible());

    // Escape in a text field belongs to the typing: the window stays, as the next key typed there shows.
    controller.reset();
    fakes.defaults.setValue(QStringLiteral("settingsTab"), QStringLiteral("polish"));
    open();
    ASSERT_TRUE(tabTo(QStringLiteral("modelField")));
    auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_TRUE(field);
    pressKey("Escape");
    pressKey("End");
    pressKey("x");
    EXPECT_TRUE(QTest::qWaitFor([&] { return field->text().endsWith(u'x'); }, settingsWindowWaitMs));
    EXPECT_TRUE(controller->window().isVisible());
    EXPECT_EQ(closes, 1);

    // Elsewhere it closes the window.
    ASSERT_TRUE(tabTo(QStringLiteral("tab-voice")));
    pressKey("Escape");
    EXPECT_TRUE(QTest::qWaitFor([&] { return closes == 2; }, settingsWindowWaitMs));
}

// A picker whose choice rebuilds the page (the interface language) keeps the focus, and shows it.
TEST_F(SettingsWindowByKeyboard, TheLanguagePickerShowsItsFocusAfterAChoice) {
    fakes.defaults.setValue(QStringLiteral("settingsTab"), QStringLiteral("general"));
    open();
    SettingsModel& model = controller->model();
    ASSERT_TRUE(tabTo(QStringLiteral("language")));
    const AppLanguage before = model.language();
    pressKey("Down");
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.language() != before; }, settingsWindowWaitMs));
    settle();
    QWidget* picker = QApplication::focusWidget();
    ASSERT_TRUE(picker);
    EXPECT_EQ(stopName(picker), "language");
    const QImage focused = picker->grab().toImage();
    pressKey("Tab");
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() != picker; }, settingsWindowWaitMs));
    settle();
    EXPECT_NE(picker->grab().toImage(), focused) << "the language picker looks the same with the focus";
}

// The pop-ups opened from the window, its menus, dialogs and alerts, take its dark look: its colours, and a
// dark drawing.
TEST_F(SettingsWindowUse, PopUpsTakeTheWindowsLook) {
    open();
    fakes.models.answer(QStringList{QStringLiteral("north/one")});
    const QPalette look = controller->window().findChild<SettingsView*>()->palette();
    const auto expectWindowsLook = [&](QWidget* popup, const char* name) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(popup);
        for (const QPalette::ColorRole role : {QPalette::Window, QPalette::WindowText, QPalette::Base,
                                               QPalette::Text, QPalette::Button, QPalette::ButtonText}) {
            EXPECT_EQ(popup->palette().color(role).name(), look.color(role).name()) << "role " << role;
        }
        // Drawn dark: the mean lightness of its pixels, which is high for a light pop-up.
        const QImage drawn = popup->grab().toImage();
        qint64 lightness = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                lightness += drawn.pixelColor(x, y).lightness();
        EXPECT_LT(lightness / std::max(1, drawn.width() * drawn.height()), 80);
    };
    // Checks the next modal window of `Kind` from inside its own loop, then closes it.
    const auto whenShown = [&]<typename Kind>(const char* name, Kind*) {
        auto* poll = new QTimer(&controller->window());
        QObject::connect(poll, &QTimer::timeout, poll, [=] {
            for (QWidget* shownWindow : QApplication::topLevelWidgets()) {
                auto* modal = qobject_cast<Kind*>(shownWindow);
                if (!modal || !modal->isVisible())
                    continue;
                poll->stop();
                poll->deleteLater();
                settle();
                expectWindowsLook(modal, name);
                modal->reject();
                return;
            }
        });
        poll->start(10);
    };
    const auto openMenu = [&](const QString& tab, const char* button) {
        showTab(tab);
        auto* menuButton = shown<QPushButton>(QString::fromLatin1(button));
        EXPECT_TRUE(menuButton);
        QMenu* menu = menuButton ? menuButton->menu() : nullptr;
        if (menu) {
            menu->popup(menuButton->mapToGlobal(QPoint(0, menuButton->height())));
            EXPECT_TRUE(QTest::qWaitForWindowExposed(menu));
        }
        return menu;
    };

    QMenu* addApp = openMenu(QStringLiteral("apps"), "addAppRule");
    expectWindowsLook(addApp, "+ Add App Rule");
    // Its last entry opens the chooser.
    whenShown("Choose Application", static_cast<QDialog*>(nullptr));
    addApp->actions().back()->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !controller->window().findChild<QTimer*>(); }, settingsWindowWaitMs));
    addApp->hide();

    QMenu* models = openMenu(QStringLiteral("polish"), "chooseModel");
    expectWindowsLook(models, "Choose…");
    QMenu* provider = models->actions().front()->menu();
    ASSERT_TRUE(provider);
    models->setActiveAction(models->actions().front());
    provider->popup(models->mapToGlobal(models->actionGeometry(models->actions().front()).topRight()));
    EXPECT_TRUE(QTest::qWaitForWindowExposed(provider));
    expectWindowsLook(provider, "a provider's models");
    models->hide();

    // A picker's list, in the picker's colours.
    showTab(QStringLiteral("general"));
    auto* language = shown<QComboBox>(QStringLiteral("language"));
    language->showPopup();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(language->view()->window()));
    expectWindowsLook(language->view()->window(), "a picker's list");
    language->hidePopup();

    showTab(QStringLiteral("clipboard"));
    whenShown("clear-history alert", static_cast<QMessageBox*>(nullptr));
    shown<QPushButton>(QStringLiteral("clipboardClearAll"))->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !controller->window().findChild<QTimer*>(); }, settingsWindowWaitMs));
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
