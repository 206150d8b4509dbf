// The input sources and terminals tab over a real model, its configuration file in a private home, with real
// client windows under a window manager and a private tmux server.
#include "velto/settings/views/settings_view_fixture.h"

#include "base/user_home.h"
#include "platform/linux/x11/x11_display.h"
#include "platform/linux/x11/x11_focused_application.h"
#include "support/openbox.h"
#include "support/tmux_server.h"
#include "support/x11_client_window.h"
#include "velto/daemon/settings/input_sources_pane.h"
#include "velto/multiplexers/hook_signals.h"
#include "velto/settings/views/app_list_controls.h"
#include "velto/settings/views/help_icon.h"
#include "velto/settings/views/setting_controls.h"
#include "velto/settings/views/settings_palette.h"
#include "velto/settings/views/source_picker.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStandardPaths>

namespace velto {
namespace {

// The aliases are further ids that select the same source, so a stored value may name it by one of
// them.
InputSource layout(const char* id, const char* name, QStringList aliases = {}) {
    return InputSource{.id = QString::fromLatin1(id), .name = QString::fromLatin1(name), .aliases = std::move(aliases)};
}

// The id under which rules for kitty are stored. The window opened below is called "kitty", so the
// tests also cover the step from the window's name to this id.
const QString kitty = QStringLiteral("net.kovidgoyal.kitty");

class InputSourcesPaneTest : public SettingsViewTest {
protected:
    // The order us, de, fr matters: a new rule takes the first source that the default does not
    // select, and the tests expect particular ids. The desktop entries give the names under which
    // the windows are offered in the menu.
    InputSourcesPaneTest() {
        pages.add(inputSourcesSettingsPage(applications));
        fakes.inputSources.setSources({layout("xkb:us", "English (US)", {QStringLiteral("com.apple.keylayout.ABC")}),
                                       layout("xkb:de", "German"), layout("xkb:fr", "French")});
        fakes.inputs.refreshCache();
        home.write(".local/share/applications/zeta-tools.desktop",
                   "[Desktop Entry]\nType=Application\nExec=true\nName=Zeta Tools\n");
        home.write(".local/share/applications/kitty.desktop", "[Desktop Entry]\nType=Application\nExec=kitty\nName=kitty\n");
    }
    // The model is loaded before the view exists, so a test that needs a stored configuration has
    // to save it before calling this. The language is fixed because the tests compare English
    // texts.
    void open() {
        makeModel().reload();
        model->setTab(QStringLiteral("apps"));
        model->setLanguage(AppLanguage::en);
        makeView();
    }
    // Returns once the window has its frame and the application list has at least as many entries
    // as windows were opened. The count works because the tests give the windows different names
    // and pids; two windows merged into one application would let the wait run out.
    void openWindow(const char* instance, long pid) {
        clients.push_back(std::make_unique<test::X11ClientWindow>(
            test::X11ClientWindow::Options{.instanceName = instance, .className = instance, .pid = pid}));
        ASSERT_TRUE(clients.back()->waitForFrame());
        const std::size_t listed = clients.size();
        ASSERT_TRUE(QTest::qWaitFor([&] { return applications.runningApplications().size() >= listed; }));
    }
    // Searches the visible cards on each call and gives null when there is none, which is how the
    // tests see that a card has gone. Asking again after an edit also finds a card that was
    // rebuilt.
    QWidget* card(const QString& app) const {
        for (QWidget* shown : visible<QWidget>(QStringLiteral("appCard"))) {
            if (shown->property("applicationId").toString() == app)
                return shown;
        }
        return nullptr;
    }
    template <typename W> W* inCard(const QString& app, const char* name) const {
        QWidget* shown = card(app);
        return shown ? shown->findChild<W*>(QString::fromLatin1(name)) : nullptr;
    }
    // Chooses the entry of `data` as the user does: it becomes current and is reported as chosen.
    static void choose(QComboBox* picker, const QString& data) {
        ASSERT_NE(picker, nullptr);
        const int index = picker->findData(data);
        // findData gives -1 for an unknown value, and setting that index would silently clear the
        // choice, so the test stops here and prints the value.
        ASSERT_GE(index, 0) << data.toStdString();
        picker->setCurrentIndex(index);
        // Qt emits activated for a choice made by the user, not for setCurrentIndex, so a handler
        // connected to it would miss the change without this line.
        emit picker->activated(index);
    }
    void addFromMenu(const QString& name) {
        auto* menuButton = find<AddAppMenu>(QStringLiteral("addAppRule"));
        ASSERT_NE(menuButton, nullptr);
        QMenu* menu = menuButton->menu();
        // popup returns at once, where exec would block in the menu's own event loop and the click
        // below would not be reached.
        menu->popup(menuButton->mapToGlobal(QPoint(0, menuButton->height())));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        for (QAction* action : menu->actions()) {
            if (action->text() == name) {
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                return;
            }
        }
        // An open popup takes the mouse and keyboard input, so it is closed before the failure is
        // reported.
        menu->hide();
        FAIL() << "not offered: " << name.toStdString();
    }
    void click(const char* name) {
        auto* button = find<QAbstractButton>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // The window manager comes first among the members, so it runs before the display connection
    // and the client windows are made and outlives both.
    test::Openbox openbox;
    X11FocusedApplication applications{std::make_shared<X11Display>()};
    std::vector<std::unique_ptr<test::X11ClientWindow>> clients;
};

TEST_F(InputSourcesPaneTest, EditsLandInTheFileAtOnce) {
    openWindow("zeta-tools", 801);
    openWindow("kitty", 802);
    open();
    EXPECT_NE(find<QLabel>(QStringLiteral("noRules")), nullptr);

    // The file is read right after the choice, without waiting: an edit has to be saved by the
    // time the signal handler returns.
    choose(find<QComboBox>(QStringLiteral("defaultSource")), QStringLiteral("xkb:de"));
    EXPECT_EQ(onDisk().defaultInputSource, "xkb:de");

    // A running application gets the first source that is not the default.
    addFromMenu(QStringLiteral("Zeta Tools"));
    // The default is now xkb:de, so the search through us, de, fr stops at xkb:us.
    EXPECT_EQ(onDisk().rules.at(QStringLiteral("zeta-tools")), "xkb:us");
    // The keyboard user goes on in the new rule, not from wherever the closed menu left the focus.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        const QWidget* focused = QApplication::focusWidget();
        // The wait evaluates this repeatedly, also while the new card or the focus is not there
        // yet, hence the null checks before isAncestorOf.
        return focused && card(QStringLiteral("zeta-tools")) && card(QStringLiteral("zeta-tools"))->isAncestorOf(focused);
    })) << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "no focus");
    // A terminal while tmux is followed gets an empty program table and no rule.
    click("tmuxEnabled");
    EXPECT_TRUE(onDisk().integrations.tmux.enabled);
    addFromMenu(QStringLiteral("kitty"));
    EXPECT_EQ(onDisk().commandRules.at(kitty), (std::map<QString, QString>{}));
    EXPECT_FALSE(onDisk().rules.contains(kitty));
    ASSERT_NE(card(kitty), nullptr);
    EXPECT_EQ(inCard<QComboBox>(kitty, "appSource")->currentData().toString(), "");

    // The cases share one model and build on each other: the third undoes the text mode set by the
    // second, and the last removes the rule changed by the first. Their order therefore has to
    // stay.
    struct Case {
        const char* what;
        std::function<void()> act;
        std::function<bool(const Config&)> stored;
    };
    const std::vector<Case> cases{
        {"per-app source", [&] { choose(inCard<QComboBox>("zeta-tools", "appSource"), "xkb:fr"); },
         [](const Config& c) { return c.rules.at("zeta-tools") == "xkb:fr"; }},
        {"text mode", [&] {
             // The text mode picker is enabled while polishing is on, as the last check of this
             // test shows, so polishing is switched on before a mode is chosen.
             model->edit([](Config& c) { c.polish.enabled = true; });
             choose(inCard<QComboBox>(kitty, "textMode"), "replace");
         },
         [](const Config& c) { return c.textModes.at(kitty) == TextMode::replace; }},
        {"text mode back to auto", [&] { choose(inCard<QComboBox>(kitty, "textMode"), "auto"); },
         [](const Config& c) { return !c.textModes.contains(kitty); }},
        {"default removes the only rule and the card", [&] { choose(inCard<QComboBox>("zeta-tools", "appSource"), ""); },
         [&](const Config& c) { return !c.rules.contains("zeta-tools") && !card("zeta-tools"); }},
    };
    for (const Case& c : cases) {
        c.act();
        EXPECT_TRUE(c.stored(onDisk())) << c.what;
    }
    // The automatic entry names in brackets the mode it currently comes to for this application.
    EXPECT_EQ(inCard<QComboBox>(kitty, "textMode")->itemText(0), "Auto (Floating box)");
    model->edit([](Config& c) { c.polish.enabled = false; });
    EXPECT_FALSE(inCard<QComboBox>(kitty, "textMode")->isEnabled());
}

TEST_F(InputSourcesPaneTest, AProgramRuleIsTypedAndAddedWithTheShownSource) {
    fakes.daemon.running.integrations.tmux.enabled = true;
    fakes.daemon.running.commandRules[kitty] = {};
    // The file holds what the agent runs with, as it does once the agent has read it.
    ASSERT_FALSE(saveConfigFile(fakes.daemon.running, configFilePath()));
    open();
    // The source is chosen before the name is typed. It has to survive the typing and the adding,
    // so that several programs can be added with the same source.
    choose(inCard<QComboBox>(kitty, "newCommandSource"), QStringLiteral("xkb:fr"));
    auto* field = inCard<QLineEdit>(kitty, "newCommand");
    ASSERT_NE(field, nullptr);
    field->setFocus();
    EXPECT_FALSE(inCard<QPushButton>(kitty, "addCommand")->isEnabled());
    // The keys are sent one by one to check the focus after each. A card rebuilt on a text change
    // would drop the focus, and the letters after it would be lost.
    for (const QChar letter : QStringLiteral("claude")) {
        QTest::keyClick(field, letter.toLatin1());
        EXPECT_TRUE(field->hasFocus());
    }
    EXPECT_TRUE(inCard<QPushButton>(kitty, "addCommand")->isEnabled());
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(onDisk().commandRules.at(kitty), (std::map<QString, QString>{{"claude", "xkb:fr"}}));
    // The field is looked up again because adding the rule may have rebuilt the card, which would
    // leave the old pointer dangling.
    field = inCard<QLineEdit>(kitty, "newCommand");
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(inCard<QComboBox>(kitty, "newCommandSource")->currentData().toString(), "xkb:fr");
    EXPECT_NE(card(kitty)->findChild<QWidget*>(QStringLiteral("program:claude")), nullptr);

    // The same name with spaces and a tab around it is refused; the text stays.
    QApplication::clipboard()->setText(QStringLiteral(" claude\t"));
    field->setFocus();
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field->text(), " claude\t");
    EXPECT_FALSE(inCard<QPushButton>(kitty, "addCommand")->isEnabled());
    // Return is a second way to add besides the button, so it has to refuse the duplicate by
    // itself; the disabled button does not stop it.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(onDisk().commandRules.at(kitty).size(), 1u);
    EXPECT_EQ(inCard<QLineEdit>(kitty, "newCommand")->text(), " claude\t");
}

TEST_F(InputSourcesPaneTest, ANewRuleStartsOnTheFirstSourceTheDefaultDoesNotSelect) {
    // A default of a file written before names the US layout by one of its aliases.
    fakes.daemon.running.defaultInputSource = QStringLiteral("com.apple.keylayout.ABC");
    fakes.daemon.running.integrations.tmux.enabled = true;
    fakes.daemon.running.commandRules[kitty] = {};
    ASSERT_FALSE(saveConfigFile(fakes.daemon.running, configFilePath()));
    openWindow("zeta-tools", 801);
    open();
    EXPECT_EQ(inCard<QComboBox>(kitty, "newCommandSource")->currentData().toString(), "xkb:de");
    addFromMenu(QStringLiteral("Zeta Tools"));
    EXPECT_EQ(onDisk().rules.at(QStringLiteral("zeta-tools")), "xkb:de");
    auto* field = inCard<QLineEdit>(kitty, "newCommand");
    ASSERT_NE(field, nullptr);
    field->setFocus();
    // The picker is not touched in this test, so the stored rule shows that the source preselected
    // there is the one really used.
    QTest::keyClicks(field, QStringLiteral("vim"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(onDisk().commandRules.at(kitty), (std::map<QString, QString>{{"vim", "xkb:de"}}));
}

TEST_F(InputSourcesPaneTest, OpeningWithValuesOffTheListsLeavesTheFileAsItWas) {
    // Each list gets something it does not offer: an unknown default, a rule and a text mode for
    // an application that is not running, a source named by its alias and a tmux path that does
    // not exist. Filling the widgets must not turn these into edits.
    Config odd;
    odd.defaultInputSource = QStringLiteral("xkb:zz");
    odd.rules[QStringLiteral("org.example.Gone")] = QStringLiteral("xkb:old");
    odd.commandRules[kitty] = {{QStringLiteral("vim"), QStringLiteral("com.apple.keylayout.ABC")}};
    odd.textModes[QStringLiteral("org.example.Gone")] = TextMode::box;
    odd.integrations.tmux = {.enabled = true, .binary = QStringLiteral("/nowhere/tmux")};
    odd.integrations.ghostty.enabled = true;
    fakes.daemon.running = odd;
    ASSERT_FALSE(saveConfigFile(odd, configFilePath()));
    // The bytes are compared, not the parsed configuration, so a save that merely wrote the same
    // values in another form would show as well.
    const QByteArray before = home.read(QStringLiteral(".config/velto/config.json"));
    // Guards the comparison below: if the file could not be read, two empty results would be equal
    // and the test would pass for nothing.
    ASSERT_FALSE(before.isEmpty());
    open();
    // A source that is not in the list is shown by its bare id, so the user still sees what is
    // stored.
    EXPECT_EQ(inCard<QComboBox>("org.example.Gone", "appSource")->currentText(), "xkb:old");
    EXPECT_EQ(find<QComboBox>(QStringLiteral("defaultSource"))->currentText(), "xkb:zz");
    // A change of language renews the texts of the pickers, another moment at which a widget could
    // report a choice that nobody made.
    model->setLanguage(AppLanguage::de);
    EXPECT_EQ(home.read(QStringLiteral(".config/velto/config.json")), before);
    EXPECT_TRUE(fakes.daemon.updates.empty());
}

TEST_F(InputSourcesPaneTest, TheTmuxRowFollowsItsHookAndBinaryAndTheDiagnosticsNameTheFocusedPane) {
    // The hook as the user installs it, and a tmux of its own under the home.
    QFile hook(QStringLiteral(VELTO_SOURCE_DIR "/hooks/velto.tmux"));
    ASSERT_TRUE(hook.open(QIODevice::ReadOnly));
    home.write(".config/velto/velto.tmux", hook.readAll());
    home.write(".tmux.conf", "source-file ~/.config/velto/velto.tmux\n");
    const QString notified = home.file("notified");
    // Stands in for the real notifier and appends its first argument to a file, so the file's
    // existence proves that the hook ran.
    home.write("bin/velto-notify", ("#!/bin/sh\necho \"$1\" >> " + notified + "\n").toUtf8());
    QFile::setPermissions(home.file("bin/velto-notify"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // Set before the server starts, because tmux hands its own environment to the commands that
    // its hooks run. With the home's folder first, the script above is the one found.
    const test::ScopedEnv path("PATH", (home.file("bin") + ":" + qEnvironmentVariable("PATH")).toUtf8());
    test::TmuxServer server;
    ASSERT_TRUE(server.isRunning());
    ASSERT_TRUE(server.tmux({"source-file", home.file(".config/velto/velto.tmux")}));
    fakes.daemon.running.integrations.tmux = {.enabled = true, .binary = home.file("bin/tmux")};
    // The search runs before the link exists. The home's folder comes first in PATH, so once the
    // link is there the search would find the link itself.
    ASSERT_TRUE(QFile::link(QStandardPaths::findExecutable("tmux"), home.file("bin/tmux")));
    open();

    // No signal has been recorded yet, so the row can tell no more than that the hook is in place.
    // After the recording below it shows the age of the signal instead.
    EXPECT_EQ(find<SignalRow>(QStringLiteral("tmuxSignal"))->text(), "Installed");
    EXPECT_EQ(find<QLabel>(QStringLiteral("tmuxBinary"))->text(), "~/bin/tmux");
    EXPECT_EQ(find<QLabel>(QStringLiteral("diagnostics"))->text(), text("sources.no_focused_pane"));

    // The focus moves into the client's pane: the hook signals, which the agent records.
    const int client = server.attachClient();
    ASSERT_GE(client, 0);
    // This is the sequence a terminal sends when it gains the focus. The client has no real
    // terminal window, so the test types it.
    server.typeIntoClient(client, "\x1b[I");
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(notified); }, 10000));
    // Dated two minutes back to give the row a definite age. The expected text is worked out for
    // exactly 120 seconds, so it holds as long as the moments spent in the loop below do not
    // change the wording.
    const QDateTime recorded = QDateTime::currentDateTime().addSecs(-120);
    Signals::record(fakes.defaults, QStringLiteral("tmux"), recorded);
    // tmux takes up the focus in its own time, so the detection is repeated until the pane
    // appears. Each round needs both steps: the click queues the work and runPending carries it
    // out.
    ASSERT_TRUE(test::TmuxServer::waitFor([&] {
        click("refreshDetection");
        fakes.executor.runPending();
        return find<QLabel>(QStringLiteral("diagnostics"))->text().contains(QStringLiteral("(tmux · main · %0)"));
    }));
    EXPECT_EQ(find<QLabel>(QStringLiteral("diagnostics"))->text(), "sh (tmux · main · %0)");
    EXPECT_EQ(find<SignalRow>(QStringLiteral("tmuxSignal"))->text(),
              relativeAge(recorded, recorded.addSecs(120), Localization::locale(model->language())));

    // Without a binary the row says so in red; the setting stays.
    QFile::remove(home.file("bin/tmux"));
    // PATH is narrowed as well, since a search through the system's folders could still find a
    // tmux. The variable is declared after the server and so goes first at the end of the test.
    const test::ScopedEnv noPath("PATH", home.file("bin").toUtf8());
    click("refreshDetection");
    auto* binary = find<QLabel>(QStringLiteral("tmuxBinary"));
    EXPECT_EQ(binary->text(), "Binary not found");
    EXPECT_EQ(binary->palette().color(QPalette::WindowText), Theme::red);
    EXPECT_TRUE(model->config().integrations.tmux.enabled);
}

TEST_F(InputSourcesPaneTest, GhosttyShowsItsPermissionAndAnyProgramIntegrationShowsTheShellHook) {
    fakes.ghostty.ghosttyPid = 4242;
    open();
    EXPECT_EQ(find<QWidget>(QStringLiteral("shellHookEnabled")), nullptr);
    // A finished task may queue another one, so the queue is run until it is empty, not just once.
    const auto settle = [&] {
        while (fakes.executor.pendingCount() > 0)
            fakes.executor.runPending();
    };
    // A missing label becomes a text of its own, so a failed comparison prints "(none)" instead of
    // reading through a null pointer.
    const auto status = [&]() -> QString {
        auto* shown = find<QLabel>(QStringLiteral("ghosttyStatus"));
        return shown ? shown->text() : QStringLiteral("(none)");
    };
    click("ghosttyEnabled");
    settle();
    EXPECT_TRUE(onDisk().integrations.ghostty.enabled);
    EXPECT_EQ(status(), "Automation Granted");
    click("shellHookEnabled");
    EXPECT_TRUE(onDisk().integrations.shellHook.enabled);

    // A refusal can only be reported: there is no privacy page to open.
    fakes.ghostty.permission = GhosttyScripting::Automation::denied;
    // Changing the fake's permission does not reach the view by itself; the refresh makes it ask
    // again.
    click("refreshDetection");
    settle();
    EXPECT_EQ(status(), text("gen.unavailable"));
    for (const QPushButton* button : visible<QPushButton>())
        EXPECT_NE(button->text(), text("gen.grant"));

    // Switching off the last program integration hides the shell hook's row but must not reset its
    // stored value, which would otherwise be lost when an integration is switched on again.
    click("ghosttyEnabled");
    settle();
    EXPECT_EQ(status(), "(none)");
    EXPECT_EQ(find<QWidget>(QStringLiteral("shellHookEnabled")), nullptr);
    EXPECT_TRUE(onDisk().integrations.shellHook.enabled);
}

TEST_F(InputSourcesPaneTest, WhereTheSystemCannotTellGhosttysFocusedSplitTheRowSaysSoInsteadOfASwitch) {
    fakes.ghostty.tellsFocus = false;
    // With Ghostty running, the message below cannot come from a missing process; the system's
    // inability to tell the focus is what remains.
    fakes.ghostty.ghosttyPid = 4242;
    // A value stored before stays as it is.
    fakes.daemon.running.integrations.ghostty.enabled = true;
    ASSERT_FALSE(saveConfigFile(fakes.daemon.running, configFilePath()));
    const QByteArray before = home.read(QStringLiteral(".config/velto/config.json"));
    open();
    EXPECT_EQ(find<QWidget>(QStringLiteral("ghosttyEnabled")), nullptr) << "a switch that changes nothing";
    auto* unavailable = find<QLabel>(QStringLiteral("ghosttyUnavailable"));
    ASSERT_NE(unavailable, nullptr);
    EXPECT_EQ(unavailable->text(), text("gen.unavailable"));
    // The row names the feature and gives the reason, in the window's language.
    for (const AppLanguage language : {AppLanguage::en, AppLanguage::de, AppLanguage::ja}) {
        model->setLanguage(language);
        // The label is looked up again for each language because the change may have rebuilt the
        // row.
        QWidget* row = find<QLabel>(QStringLiteral("ghosttyUnavailable"));
        // Climbs from the label to the row around it. Without such a row the loop ends at the top
        // with null, which the assertion reports.
        while (row && !qobject_cast<SettingRow*>(row))
            row = row->parentWidget();
        ASSERT_NE(row, nullptr) << "the label sits in a row";
        const QStringList shown = [&] {
            QStringList texts;
            for (const QLabel* label : row->findChildren<QLabel*>())
                texts << label->text();
            // The explanation may sit in the help icon instead of a label, so its text is gathered
            // too.
            for (const HelpIcon* help : row->findChildren<HelpIcon*>())
                texts << help->helpText();
            return texts;
        }();
        EXPECT_TRUE(shown.contains(text("sources.ghostty_title"))) << shown.join(u'|').toStdString();
        EXPECT_TRUE(shown.contains(text("gen.ghostty_auto_desc"))) << shown.join(u'|').toStdString();
        EXPECT_FALSE(shown.contains(text("sources.ghostty_desc"))) << "the promise Linux cannot keep";
    }
    EXPECT_EQ(home.read(QStringLiteral(".config/velto/config.json")), before);
}

TEST(FocusedPanesLineTest, PanesAreJoinedWithTheirKindSessionAndPane) {
    // Each pane becomes the command followed by kind, session and pane in brackets, and the panes
    // are joined by a comma. The client ids "t1" and "/dev/pts/3" do not appear in the result.
    const QList<PaneFocus> panes{
        {.kind = PaneSource::ghostty, .session = "window 1", .clientId = "t1", .paneId = "split-2", .command = "nvim", .focused = true},
        {.kind = PaneSource::tmux, .session = "main", .clientId = "/dev/pts/3", .paneId = "%4", .command = "", .focused = true},
    };
    EXPECT_EQ(focusedPanesLine(panes), "nvim (ghostty · window 1 · split-2), ? (tmux · main · %4)");
    EXPECT_EQ(focusedPanesLine({}), "");
}

} // namespace
} // namespace velto
