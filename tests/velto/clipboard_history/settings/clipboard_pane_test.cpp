// The clipboard tab on the real model, the real configuration file and a real history store in a private
// home: each control is used as the user uses it, its field read back from the file and the history from
// its folder.
#include "base/desktop_opener.h"
#include "support/expected_messages.h"
#include "support/fake_accessibility_trust.h"
#include "support/fake_executor.h"
#include "support/fake_focused_application.h"
#include "support/fake_key_synthesizer.h"
#include "support/fake_pasteboard.h"
#include "support/fake_process_table.h"
#include "support/manual_scheduler.h"
#include "velto/clipboard_history/clipboard_controller.h"
#include "velto/clipboard_history/history_store.h"
#include "velto/clipboard_history/settings/clipboard_pane.h"
#include "velto/desktop/clipboard.h"
#include "velto/settings/views/alert_question.h"
#include "velto/settings/views/app_list_controls.h"
#include "velto/settings/views/help_icon.h"
#include "velto/settings/views/settings_view_fixture.h"
#include "velto/theme/theme_manager.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace velto {
namespace {

using namespace std::chrono_literals;

// Drives the pane from both ends: copy() feeds the history through the fake pasteboard, open()
// builds the view over it, and the tests read back labels, the configuration file or the store. A
// test sets up the running configuration and the running applications before open(), because the
// model and view are made there.
class ClipboardPaneTest : public SettingsViewTest {
protected:
    // The controller is built from the fixture's fakes and put into the services here, before
    // open() makes a model that uses them. The configuration is also saved, so that the file and
    // the running configuration agree when a test starts.
    ClipboardPaneTest() {
        pages.add(clipboardSettingsPage(focus));
        fakes.daemon.running.clipboard.enabled = true;
        // saveConfigFile() returns something that tests true on failure, so false means that the
        // file was written.
        EXPECT_FALSE(saveConfigFile(fakes.daemon.running, configFilePath()));
        focus.target = ApplicationTarget{.pid = 10, .bundleId = QStringLiteral("org.gnome.TextEditor"), .name = {}};
        history = std::make_unique<ClipboardController>(
            fakes.daemon.running.clipboard,
            ClipboardServices{.clipboard = clipboard,
                              .focus = focus,
                              .scheduler = scheduler,
                              .executor = executor,
                              .defaults = fakes.defaults,
                              .print = [](const QString&) {},
                              .directory = HistoryStore::defaultDirectory(),
                              .theme = theme,
                              .trust = trust});
        fakes.services.clipboard = history.get();
        // The questions open as real alerts, which clickAndAnswer() then finds as the active modal
        // widget.
        fakes.services.ask = &askInAlert;
        fakes.services.openFolder = [](const QString& folder) { EXPECT_TRUE(openWithDesktop(folder)); };
    }
    // The language is fixed to English because the tests compare literal texts. The tab is chosen
    // and the history refreshed before the view is made, so copies made earlier are already
    // counted in its first statistics.
    SettingsView& open() {
        makeModel();
        model->setLanguage(AppLanguage::en);
        model->setTab(QStringLiteral("clipboard"));
        model->refreshClipboard();
        return makeView();
    }
    // Calls the controller's check directly, so no scheduler time has to pass before the text is
    // in the history.
    void copy(const QString& text) {
        pasteboard.copyText(text);
        history->checkPasteboard();
    }
    // The texts in the order of the store's index: after copying "one" and then "two", "two" comes
    // first.
    QStringList entries() const {
        QStringList texts;
        for (const ClipItem& item : history->store()->index().items)
            texts << item.text;
        return texts;
    }
    // Looks the label up on each call, so it gives the present text even if a change has replaced
    // the widget. The text is the number of items and their total size, such as "1 · 5 bytes" for
    // "first".
    QString stats() const { return find<QLabel>(QStringLiteral("clipboardStats"))->text(); }
    QByteArray fileBytes() const {
        QFile file(configFilePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Clicks the button and answers the alert it opens with the button titled `answer`.
    void clickAndAnswer(const char* button, const QString& answer) {
        // The click below does not return while the alert is open, so the answer has to come from
        // a timer that is already running. `answer` must be the title of one of the alert's
        // buttons, since nothing else here closes it.
        bool answered = false;
        QTimer waiter;
        QObject::connect(&waiter, &QTimer::timeout, [&] {
            auto* alert = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!alert || !alert->isVisible())
                return;
            // Stopped before the choice is clicked, so that one call answers one alert and records
            // one question.
            waiter.stop();
            questions << alert->text();
            for (QAbstractButton* choice : alert->buttons()) {
                if (choice->text() == answer) {
                    answered = true;
                    choice->click();
                }
            }
        });
        // Until the alert is visible each tick returns early, and the next one tries again 10 ms
        // later.
        waiter.start(10);
        QTest::mouseClick(find<QAbstractButton>(QString::fromLatin1(button)), Qt::LeftButton);
        EXPECT_TRUE(answered);
        settle();
    }

    test::FakePasteboard pasteboard;
    test::FakeKeySynthesizer keys;
    // Shared by the settings page, the clipboard and the controller: `target` is the application
    // in focus, and `running` supplies the applications that the ignore menu offers.
    test::FakeFocusedApplication focus;
    test::ManualScheduler scheduler;
    // Work given to the executor is done in place, which is why the tests can read the store right
    // after copy() without waiting.
    test::FakeExecutor executor{test::FakeExecutor::Mode::Inline};
    ThemeManager theme;
    test::FakeAccessibilityTrust trust;
    test::FakeProcessTable processes;
    // Built from five of the members above, so it has to be declared after them.
    Clipboard clipboard{pasteboard, keys, focus, processes, executor};
    // Declared after the fakes, the theme and the clipboard that it was given, so it is destroyed
    // before them.
    std::unique_ptr<ClipboardController> history;
    // The text of each alert that clickAndAnswer() met, in order, including those that were
    // cancelled.
    QStringList questions;
};

TEST_F(ClipboardPaneTest, PositionAndLimitAreStoredAndRefreshTheStatistics) {
    copy(QStringLiteral("first"));
    open();
    EXPECT_EQ(stats(), QStringLiteral("1 · 5 bytes"));
    QComboBox* position = find<QComboBox>(QStringLiteral("clipboardPosition"));
    EXPECT_EQ(position->currentText(), QStringLiteral("Where it was last"));
    // One step down from "Where it was last" is the mouse position, and the key press alone must
    // write it to the file.
    QTest::keyClick(position, Qt::Key_Down);
    EXPECT_EQ(onDisk().clipboard.position, PanelPosition::mouse);

    // Choosing what is stored writes nothing, yet reads the history again: a copy made meanwhile shows.
    copy(QStringLiteral("second"));
    // Taken after the position was changed, so the comparisons below show that choosing a stored
    // value again leaves that change as it is.
    const QByteArray before = fileBytes();
    const std::size_t updates = fakes.daemon.updates.size();
    position = find<QComboBox>(QStringLiteral("clipboardPosition"));
    // A combo box emits activated() even when the user picks the item that is already current, and
    // this imitates such a pick.
    emit position->activated(position->currentIndex());
    EXPECT_EQ(fileBytes(), before);
    EXPECT_EQ(fakes.daemon.updates.size(), updates);
    // "first" and "second" make 5 + 6 = 11 bytes; "third" adds 5 more for the 16 expected below.
    EXPECT_EQ(stats(), QStringLiteral("2 · 11 bytes"));

    copy(QStringLiteral("third"));
    QComboBox* limit = find<QComboBox>(QStringLiteral("clipboardLimit"));
    EXPECT_EQ(limit->currentText(), QStringLiteral("200"));
    emit limit->activated(limit->currentIndex());
    EXPECT_EQ(fileBytes(), before);
    EXPECT_EQ(stats(), QStringLiteral("3 · 16 bytes"));
    // End picks the last choice, 1000, which must reach the file, the rebuilt or updated control
    // and the running configuration alike.
    QTest::keyClick(find<QComboBox>(QStringLiteral("clipboardLimit")), Qt::Key_End);
    EXPECT_EQ(onDisk().clipboard.limit, 1000);
    EXPECT_EQ(find<QComboBox>(QStringLiteral("clipboardLimit"))->currentText(), QStringLiteral("1000"));
    EXPECT_EQ(fakes.daemon.running.clipboard.limit, 1000);
}

TEST_F(ClipboardPaneTest, AStoredValueOffThePickersStaysByteForByte) {
    // 275 is none of the picker's choices, so the combo box has nothing to select and its index is
    // -1. Opening the pane must not replace the value with a nearby choice.
    fakes.daemon.running.clipboard.limit = 275;
    ASSERT_FALSE(saveConfigFile(fakes.daemon.running, configFilePath()));
    const QByteArray before = fileBytes();
    open();
    EXPECT_EQ(find<QComboBox>(QStringLiteral("clipboardLimit"))->currentIndex(), -1);
    EXPECT_EQ(fileBytes(), before);
    EXPECT_TRUE(fakes.daemon.updates.empty());
    // Until a choice is picked.
    QTest::keyClick(find<QComboBox>(QStringLiteral("clipboardLimit")), Qt::Key_Home);
    // Home picks the first choice, 50, and only this replaces the 275.
    EXPECT_EQ(onDisk().clipboard.limit, 50);
}

TEST_F(ClipboardPaneTest, ClearingAsksAndCancelKeepsEverything) {
    // The offscreen platform cannot size or raise the alert's window.
    const test::ExpectMessages offscreen{{QStringLiteral("This plugin does not support propagateSizeHints()"),
                                          QStringLiteral("This plugin does not support raise()")}};
    copy(QStringLiteral("kept pinned"));
    // Pinned while it is the only item, so front() is sure to be it.
    history->store()->setPinned(history->store()->index().items.front(), true, 200);
    copy(QStringLiteral("one"));
    copy(QStringLiteral("two"));
    open();
    // The pinned text has 11 bytes and the two others 3 each, 17 in all. Each item also has one
    // file in the items folder, so index and disk can be checked against each other.
    EXPECT_EQ(stats(), QStringLiteral("3 · 17 bytes"));
    const QDir items(HistoryStore::defaultDirectory() + QStringLiteral("/items"));
    ASSERT_EQ(items.entryList(QDir::Files).size(), 3);

    clickAndAnswer("clipboardClearUnpinned", QStringLiteral("Cancel"));
    EXPECT_EQ(entries(), (QStringList{"two", "one", "kept pinned"}));
    EXPECT_EQ(stats(), QStringLiteral("3 · 17 bytes"));

    clickAndAnswer("clipboardClearUnpinned", QStringLiteral("Clear"));
    // Clearing the unpinned items takes their files as well, leaving the pinned item with its one
    // file and 11 bytes.
    EXPECT_EQ(entries(), QStringList{"kept pinned"});
    EXPECT_EQ(items.entryList(QDir::Files).size(), 1);
    EXPECT_EQ(stats(), QStringLiteral("1 · 11 bytes"));

    clickAndAnswer("clipboardClearAll", QStringLiteral("Clear"));
    EXPECT_TRUE(entries().isEmpty());
    EXPECT_TRUE(items.entryList(QDir::Files).isEmpty());
    EXPECT_EQ(stats(), QStringLiteral("0 · Zero KB"));
    // What a history reopened from its folder holds.
    EXPECT_TRUE(HistoryStore(HistoryStore::defaultDirectory(), scheduler.clock(), {}).index().items.empty());
    // The first two questions are the same because the cancelled attempt asked too; clearing
    // everything asks with a text of its own.
    EXPECT_EQ(questions, (QStringList{"Clear the clipboard history?", "Clear the clipboard history?",
                                      "Clear the whole clipboard history?"}));
}

// The script writes to a ".part" file and then renames it, so the wait further down cannot read a
// half-written answer.
TEST_F(ClipboardPaneTest, TheStorageRowShowsAndOpensTheHistoryFolder) {
    // A stand-in opener on the search path records what it was asked to open.
    home.write(QStringLiteral("bin/xdg-open"),
               "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + home.file(QStringLiteral("opened")).toUtf8() + ".part\"\n"
               "mv \"" + home.file(QStringLiteral("opened")).toUtf8() + ".part\" \"" +
                   home.file(QStringLiteral("opened")).toUtf8() + "\"\n");
    QFile::setPermissions(home.file(QStringLiteral("bin/xdg-open")), QFile::ReadOwner | QFile::ExeOwner);
    // The private folder comes first so that its xdg-open is found before any other; the rest of
    // the path stays because the script still needs mv.
    const test::ScopedEnv path("PATH", home.file(QStringLiteral("bin")).toUtf8() + ':' + qgetenv("PATH"));
    open();
    EXPECT_EQ(shownHistoryFolder(), QStringLiteral("~/.local/share/com.korvane.velto/Clipboard/"));
    // The row's help icon tells the folder.
    const test::ExpectMessages offscreen{{QStringLiteral("This plugin does not support raise()"),
                                          QStringLiteral("This plugin does not support grabbing the keyboard")}};
    // The row has no name to search for here, so it is reached as the grandparent of its button.
    QWidget* storageRow = find<QAbstractButton>(QStringLiteral("clipboardReveal"))->parentWidget()->parentWidget();
    QTest::mouseClick(storageRow->findChild<HelpIcon*>(), Qt::LeftButton);
    EXPECT_EQ(model->activeHelpText(), shownHistoryFolder());

    QTest::mouseClick(find<QAbstractButton>(QStringLiteral("clipboardReveal")), Qt::LeftButton);
    // The opener runs as a process of its own, so its file appears some time after the click.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !home.read(QStringLiteral("opened")).isEmpty(); }, 5000));
    // The script prints each argument on a line of its own, so a single line proves that the
    // folder was the only argument.
    EXPECT_EQ(home.read(QStringLiteral("opened")), HistoryStore::defaultDirectory().toUtf8() + '\n');

    // A history folder outside the home is shown whole.
    const test::ScopedEnv data("XDG_DATA_HOME", "/srv/data");
    EXPECT_EQ(shownHistoryFolder(), QStringLiteral("/srv/data/com.korvane.velto/Clipboard/"));
}

TEST_F(ClipboardPaneTest, IgnoredApplicationsAreAddedAndRemoved) {
    const auto app = [](qint32 pid, const char* id) {
        return ApplicationTarget{.pid = pid, .bundleId = QString::fromLatin1(id), .name = {}};
    };
    // Two processes share one identifier, so the menu has to merge them into one entry.
    focus.running = {app(21, "org.gnome.Nautilus"), app(22, "com.example.Vault"), app(23, "com.example.Vault")};
    open();
    EXPECT_TRUE(find<QLabel>(QStringLiteral("clipboardNoIgnored")));
    // The menu offers each running application once, by name; a pick lands at the end of the stored list.
    const auto offered = [this] {
        QMenu* menu = find<QPushButton>(QStringLiteral("clipboardAddIgnored"))->menu();
        // Emitting the signal stands for opening the menu: its entries are brought up to date
        // without a popup that would need closing.
        emit menu->aboutToShow();
        QStringList ids;
        for (QAction* action : menu->actions()) {
            // Entries without data name no application and are left out.
            if (action->data().isValid())
                ids << action->data().toString();
        }
        return ids;
    };
    const auto pick = [this](const QString& id) {
        QMenu* menu = find<QPushButton>(QStringLiteral("clipboardAddIgnored"))->menu();
        emit menu->aboutToShow();
        for (QAction* action : menu->actions()) {
            if (action->data().toString() == id)
                action->trigger();
        }
        settle();
    };
    EXPECT_EQ(offered(), (QStringList{"com.example.Vault", "org.gnome.Nautilus"}));
    pick(QStringLiteral("org.gnome.Nautilus"));
    pick(QStringLiteral("com.example.Vault"));
    // The picks were made against the menu's order, so this shows that the list keeps the order of
    // picking and is not sorted.
    EXPECT_EQ(onDisk().clipboard.ignoredApps, (std::vector<QString>{"org.gnome.Nautilus", "com.example.Vault"}));
    EXPECT_TRUE(offered().isEmpty());
    EXPECT_FALSE(find<QLabel>(QStringLiteral("clipboardNoIgnored")));

    // Each line names its application; one without a desktop entry shows its identifier twice.
    const QList<QWidget*> lines = visible<QWidget>(QStringLiteral("clipboardIgnoredApp"));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[1]->findChild<QLabel*>(QStringLiteral("appName"))->text(), QStringLiteral("com.example.Vault"));
    EXPECT_EQ(lines[1]->findChild<QLabel*>(QStringLiteral("appId"))->text(), QStringLiteral("com.example.Vault"));
    QTest::mouseClick(lines[0]->findChild<RemoveButton*>(), Qt::LeftButton);
    EXPECT_EQ(onDisk().clipboard.ignoredApps, std::vector<QString>{"com.example.Vault"});
    // The removed application is still running, so the menu offers it again, while the one still
    // ignored stays out.
    EXPECT_EQ(offered(), QStringList{"org.gnome.Nautilus"});
}

TEST_F(ClipboardPaneTest, FitsTheWindowsMinimumWidthInEveryLanguage) {
    // With one application stored, the check also measures a line of the ignored list and not just
    // the text for an empty one.
    fakes.daemon.running.clipboard.ignoredApps = {"org.gnome.Nautilus"};
    open();
    expectFitsMinimumWidthInEveryLanguage();
}

TEST_F(ClipboardPaneTest, TheBadgeShowsThePanelsShortcutAndTheTextsFollowTheLanguage) {
    // The stored label uses symbols, while the badge is expected to spell the modifiers out.
    fakes.daemon.running.clipboard.shortcut = Shortcut{7, Shortcut::control | Shortcut::option, QStringLiteral("⌃⌥X")};
    open();
    EXPECT_EQ(find<QLabel>(QStringLiteral("clipboardBadge"))->text(), QStringLiteral("Ctrl+Alt+X"));
    EXPECT_EQ(stats(), QStringLiteral("0 · Zero KB"));
    EXPECT_EQ(find<QLabel>(QStringLiteral("clipboardProtection"))->text(), QStringLiteral("Protection Active"));
    EXPECT_EQ(find<QLabel>(QStringLiteral("clipboardNoIgnored"))->text(), QStringLiteral("None"));
    // The view stays open from here on, so its existing texts have to follow each change of
    // language.
    model->setLanguage(AppLanguage::de);
    EXPECT_EQ(find<QLabel>(QStringLiteral("clipboardNoIgnored"))->text(), text("clip.no_ignored"));
    EXPECT_EQ(find<QComboBox>(QStringLiteral("clipboardPosition"))->itemText(2),
              QStringLiteral("Bildschirmmitte"));
    // The size as the language writes sizes.
    EXPECT_EQ(stats(), QStringLiteral("0 · 0 kB"));
    model->setLanguage(AppLanguage::fr);
    // French puts a narrow no-break space, U+202F, between number and unit; Korean below puts
    // none.
    EXPECT_EQ(stats(), QStringLiteral("0 · 0\u202Fko"));
    model->setLanguage(AppLanguage::ko);
    EXPECT_EQ(stats(), QStringLiteral("0 · 0kB"));
    model->setLanguage(AppLanguage::de);

    // Without a shortcut the badge must be gone from the view, not merely empty.
    model->edit([](Config& config) { config.clipboard.shortcut.reset(); });
    EXPECT_EQ(find<QLabel>(QStringLiteral("clipboardBadge")), nullptr) << "no shortcut, no badge";
}

} // namespace
} // namespace velto
