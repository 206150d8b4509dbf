// The leader tab on the real model and the real configuration file of a private home: each control is used
// as the user uses it and its field read back from the file.
#include "base/graphemes.h"
#include "velto/leader/settings/leader_command_texts.h"
#include "velto/leader/settings/leader_pane.h"
#include "velto/settings/views/settings_view_fixture.h"

#include "support/accessibility_walk.h"

#include <QAccessible>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QSlider>

namespace velto {
namespace {

using Submenu = LeaderAction::Submenu;

// Drives the page through its widgets, found by object name, and checks what reaches the file. A
// test with settings of its own calls store() before open(), because the model is made there.
// After a click, rows(), row() and sheet() look the widgets up again, so a test need not hold
// pointers to widgets that a change may have replaced.
class LeaderPaneTest : public SettingsViewTest {
protected:
    LeaderPaneTest() {
        // Stands in for the application chooser. The lambda captures the fixture and reads
        // `chosen` when the button is clicked, so a test can set or clear the answer after the
        // page has been built.
        pages.add(leaderSettingsPage([this](QWidget*, const AppChooserTexts&) { return chosen; }));
    }
    SettingsView& open() {
        // A model that already exists is kept. A test that wants the file read afresh resets the
        // view and the model first, as the loop over stored slider values does.
        if (!model)
            makeModel();
        // The expected strings are mostly the English ones, so the language is fixed before the
        // view is made; tests of other languages switch afterwards.
        model->setLanguage(AppLanguage::en);
        model->setTab(QStringLiteral("leader"));
        return makeView();
    }
    // Starts from a configuration file of the test's own.
    void store(const Config& config) {
        // The daemon's running configuration and the file start out equal, so a later difference
        // or a recorded update comes from the page and not from the set-up.
        fakes.daemon.running = config;
        ASSERT_FALSE(saveConfigFile(config, configFilePath()));
    }
    QByteArray fileBytes() const {
        QFile file(configFilePath());
        // A file that cannot be opened reads as empty bytes. Tests compare the bytes before and
        // after to show that nothing was written.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The rows of the command list, top to bottom: "<badge> <title>", children prefixed with "↳ ".
    QStringList rows() const {
        // Only visible rows are collected, so the items of a collapsed submenu drop out of the
        // result.
        QStringList shown;
        for (QWidget* row : visible<QWidget>(QStringLiteral("leaderRow"))) {
            const QString line = row->findChild<QLabel*>(QStringLiteral("leaderKeyBadge"))->text() + u' ' +
                                 row->findChild<QLabel*>(QStringLiteral("leaderTitle"))->text();
            // A child row is told by its first label being the arrow. That relies on the arrow
            // being created ahead of the badge and the title in the row.
            const bool child = row->findChildren<QLabel*>().first()->text() == QStringLiteral("↳");
            shown << (child ? QStringLiteral("↳ ") + line : line);
        }
        return shown;
    }
    // Finds a row by the command's title, which stays the same when the language changes. The
    // first match wins, and an item inside a collapsed submenu is not found, since its row is
    // hidden.
    QWidget* row(const QString& title) const {
        for (QWidget* row : visible<QWidget>(QStringLiteral("leaderRow"))) {
            if (row->findChild<QLabel*>(QStringLiteral("leaderTitle"))->text() == title)
                return row;
        }
        return nullptr;
    }
    void click(const QString& title, const char* button) const {
        QWidget* line = row(title);
        // A fatal assertion leaves only this helper, not the test that called it; here it stops a
        // null row from being used on the next line.
        ASSERT_TRUE(line) << title.toStdString();
        QTest::mouseClick(line->findChild<QAbstractButton*>(QString::fromLatin1(button)), Qt::LeftButton);
        settle();
    }
    // The sheet on the screen, or null. Hidden sheets are skipped because a closed one can still
    // be a child of the view, so a null result is how the tests see that the sheet has closed.
    EditLeaderCommandSheet* sheet() const {
        settle();
        const QList<EditLeaderCommandSheet*> sheets = view->findChildren<EditLeaderCommandSheet*>();
        for (EditLeaderCommandSheet* sheet : sheets) {
            if (sheet->isVisible())
                return sheet;
        }
        return nullptr;
    }
    // Needs an open sheet, as the result of sheet() is used directly; tests assert sheet() after
    // opening one. The sheet is looked up on each call, so this also finds the fields of one made
    // anew by a language change.
    template <typename W> W* inSheet(const char* name) const {
        return sheet()->findChild<W*>(QString::fromLatin1(name));
    }
    // Searches the given list alone and does not go down into submenus. The result points into
    // `commands`, so a caller that reads through it keeps the list in a local variable, as with
    // `afterDelete`.
    const LeaderCommand* stored(const QString& title, const std::vector<LeaderCommand>& commands) const {
        for (const LeaderCommand& command : commands) {
            if (command.title == title)
                return &command;
        }
        return nullptr;
    }

    // What the chooser answers; empty stands for a choice the user cancelled.
    std::optional<ChosenApplication> chosen;
};

TEST_F(LeaderPaneTest, TriggerAndTimingLandInTheFile) {
    open();
    // The cases build on one another: each starts from the settings the one before left. That is
    // why the delay still reads "1000 ms" in the timeout cases, and why reordering them would
    // change the expected labels.
    struct Case {
        const char* name;
        std::function<void()> act;
        std::function<bool(const LeaderConfig&)> stored;
        const char* delayShown;
        const char* timeoutShown;
    };
    // One arrow key moves a slider by one position: the delay goes from 200 to 250 ms, the timeout
    // from 2.0 to 1.5 s. Home and End go to the ends of the scale.
    const auto slider = [this](const char* name) { return find<QSlider>(QString::fromLatin1(name)); };
    const Case cases[] = {
        {"trigger key",
         [this] { QTest::keyClick(find<QComboBox>(QStringLiteral("leaderKey")), Qt::Key_Down); },
         [](const LeaderConfig& c) { return c.key == ModifierKey::rightOption; }, "200 ms", "2.0 s"},
        {"menu off", [this] { QTest::mouseClick(find<QAbstractButton>(QStringLiteral("leaderShowMenu")), Qt::LeftButton); },
         [](const LeaderConfig& c) { return !c.showMenu; }, "200 ms", "2.0 s"},
        {"delay one step up", [&] { QTest::keyClick(slider("leaderDelay"), Qt::Key_Right); },
         [](const LeaderConfig& c) { return c.menuDelayMs == 250; }, "250 ms", "2.0 s"},
        {"delay to the end", [&] { QTest::keyClick(slider("leaderDelay"), Qt::Key_End); },
         [](const LeaderConfig& c) { return c.menuDelayMs == 1000; }, "1000 ms", "2.0 s"},
        {"timeout half a second down", [&] { QTest::keyClick(slider("leaderTimeout"), Qt::Key_Left); },
         [](const LeaderConfig& c) { return c.timeoutMs == 1500; }, "1000 ms", "1.5 s"},
        {"timeout to the start", [&] { QTest::keyClick(slider("leaderTimeout"), Qt::Key_Home); },
         [](const LeaderConfig& c) { return c.timeoutMs == 1000; }, "1000 ms", "1.0 s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.act();
        EXPECT_TRUE(c.stored(onDisk().leader));
        // A change has to reach both places: the file, and the configuration the running daemon
        // works with.
        EXPECT_EQ(fakes.daemon.running.leader, onDisk().leader);
        EXPECT_EQ(find<QLabel>(QStringLiteral("leaderDelayValue"))->text(), QLatin1String(c.delayShown));
        EXPECT_EQ(find<QLabel>(QStringLiteral("leaderTimeoutValue"))->text(), QLatin1String(c.timeoutShown));
    }
    // The first two cases must have survived the slider moves that followed, since each save
    // writes the leader settings as a whole.
    EXPECT_EQ(find<QComboBox>(QStringLiteral("leaderKey"))->currentText(), QStringLiteral("Right Alt (Meh)"));
    EXPECT_FALSE(find<QAbstractButton>(QStringLiteral("leaderShowMenu"))->isChecked());
}

TEST_F(LeaderPaneTest, ValuesOffTheSlidersStayAsStoredUntilMoved) {
    struct Case {
        qint64 delay;
        qint64 timeout;
        const char* delayShown;
        const char* timeoutShown;
    };
    // Values the sliders cannot reach: 30 and 5000 ms lie outside the delay's 50 to 1000, and 275
    // ms falls between two of its steps. The labels still show the stored number, the timeout
    // rounded to a tenth of a second: 275 ms gives "0.3 s" and 30 ms gives "0.0 s".
    const Case cases[] = {{30, 275, "30 ms", "0.3 s"}, {275, 2500, "275 ms", "2.5 s"}, {5000, 30, "5000 ms", "0.0 s"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delay);
        // The view goes before the model it shows. With both gone, open() makes a new model that
        // starts from the file stored for this case.
        view.reset();
        model.reset();
        Config config;
        config.leader.menuDelayMs = c.delay;
        config.leader.timeoutMs = c.timeout;
        store(config);
        const QByteArray before = fileBytes();
        open();
        EXPECT_EQ(find<QLabel>(QStringLiteral("leaderDelayValue"))->text(), QLatin1String(c.delayShown));
        EXPECT_EQ(find<QLabel>(QStringLiteral("leaderTimeoutValue"))->text(), QLatin1String(c.timeoutShown));
        // Opening the page must not write the slider's nearest position back. The bytes are
        // compared, so even a rewrite with equal values but another layout would show.
        EXPECT_EQ(fileBytes(), before);
        EXPECT_TRUE(fakes.daemon.updates.empty());
    }
    // A move stores a value of the slider's own.
    QTest::keyClick(find<QSlider>(QStringLiteral("leaderDelay")), Qt::Key_Left);
    // The last case stored 5000 ms, which puts the slider at its end, position 19 or 1000 ms. One
    // step left is position 18, and 50 + 18 * 50 = 950. The timeout was not moved, so its 30 ms
    // stays although it is off the scale.
    EXPECT_EQ(onDisk().leader.menuDelayMs, 950);
    EXPECT_EQ(onDisk().leader.timeoutMs, 30);
}

TEST(LeaderSliders, PositionsAndStoredValues) {
    struct Case {
        const char* name;
        // A reference and not a copy, because the loop tells the two scales apart by address.
        const SliderScale& scale;
        int position;
        qint64 stored;
        const char* shown;
    };
    const Case cases[] = {
        {"delay start", delayScale, 0, 50, "50 ms"},
        {"delay step", delayScale, 3, 200, "200 ms"},
        {"delay end", delayScale, 19, 1000, "1000 ms"},
        {"timeout start", timeoutScale, 0, 1000, "1.0 s"},
        {"timeout half", timeoutScale, 1, 1500, "1.5 s"},
        {"timeout step", timeoutScale, 3, 2500, "2.5 s"},
        {"timeout end", timeoutScale, 18, 10000, "10.0 s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool delay = &c.scale == &delayScale;
        // The delay scale counts in milliseconds, 50 + 50 * position, so position 3 is 200. The
        // timeout scale counts in seconds, 1 + 0.5 * position, so position 3 is 2.5 and is stored
        // as 2500 ms.
        const double value = c.scale.value(c.position);
        EXPECT_EQ(delay ? delayFromSlider(value) : timeoutFromSlider(value), c.stored);
        EXPECT_EQ(delay ? delayText(c.stored) : timeoutText(c.stored), QLatin1String(c.shown));
        // The way back: the stored value must give the position it came from. The timeout is
        // divided by 1000 first, as its scale is in seconds.
        EXPECT_EQ(c.scale.position(delay ? double(c.stored) : double(c.stored) / 1000), c.position);
    }
    // This is the number of the last position, not a count of stops: positions run from 0 to 19,
    // which makes 20 values for the delay.
    EXPECT_EQ(delayScale.positions(), 19);
    EXPECT_EQ(timeoutScale.positions(), 18);
    // Stored values off the scale show at its nearest end.
    EXPECT_EQ(delayScale.position(30), 0);
    EXPECT_EQ(delayScale.position(5000), 19);
    EXPECT_EQ(timeoutScale.position(0.275), 0);
    // The fraction is cut off, not rounded: 250.9 gives 250 and not 251.
    EXPECT_EQ(delayFromSlider(250.9), 250);
}

TEST_F(LeaderPaneTest, TheTreeOpensExpandedAndDeleteAndResetActAtOnce) {
    open();
    const QStringList shown = rows();
    // Every top-level submenu opens on the first appearance: the ten commands and their 26 items.
    EXPECT_EQ(shown.size(), 36);
    EXPECT_EQ(shown.mid(0, 8), (QStringList{"B Browser", "F Files", "T Terminal", "P AI Polish", "V Voice",
                                            "C Clipboard", "W Window", "↳ H Left Half"}));
    // A divider after each top-level command and its items, none after the last.
    EXPECT_EQ(find<QWidget>(QStringLiteral("leaderCommands"))->findChildren<QFrame*>(QStringLiteral("hairline")).size(), 9);
    EXPECT_EQ(row(QStringLiteral("Files"))->findChild<QLabel*>(QStringLiteral("leaderAction"))->text(),
              QStringLiteral("File Manager"));
    // The row's title is the command's own, "Window", while the toggle shows the name of its
    // submenu with the number of items.
    EXPECT_EQ(row(QStringLiteral("Window"))->findChild<QAbstractButton*>(QStringLiteral("leaderToggle"))->text(),
              QStringLiteral("Window Layout (10)"));
    // A submenu's row has no edit button, so click() with "leaderEdit" works on plain commands
    // only.
    EXPECT_FALSE(row(QStringLiteral("Window"))->findChild<QAbstractButton*>(QStringLiteral("leaderEdit")));

    // Collapsing hides the items; nothing is saved.
    click(QStringLiteral("Window"), "leaderToggle");
    EXPECT_FALSE(rows().contains(QStringLiteral("↳ H Left Half")));
    EXPECT_TRUE(fakes.daemon.updates.empty());

    // Deleting a child leaves its submenu with one item fewer.
    click(QStringLiteral("Lock Screen"), "leaderDelete");
    // Held in a local variable because `system` points into it.
    const std::vector<LeaderCommand> afterDelete = onDisk().leader.commands;
    const LeaderCommand* system = stored(QStringLiteral("System"), afterDelete);
    ASSERT_TRUE(system);
    // The submenu had five items before Lock Screen was deleted. The toggle's text below must
    // follow that count.
    EXPECT_EQ(std::get<Submenu>(system->action.value).items.size(), 4u);
    EXPECT_EQ(row(QStringLiteral("System"))->findChild<QAbstractButton*>(QStringLiteral("leaderToggle"))->text(),
              QStringLiteral("System Controls (4)"));
    click(QStringLiteral("Browser"), "leaderDelete");
    EXPECT_FALSE(stored(QStringLiteral("Browser"), onDisk().leader.commands));

    // Reset brings the built-in tree back; the collapsed submenu stays collapsed.
    QTest::mouseClick(find<QAbstractButton>(QStringLiteral("leaderReset")), Qt::LeftButton);
    EXPECT_EQ(onDisk().leader.commands, LeaderConfig::defaultCommands());
    // All 36 rows are back in the tree, but the ten items of the collapsed Window submenu are
    // hidden: 36 - 10 = 26.
    EXPECT_EQ(rows().size(), 26);
    EXPECT_EQ(rows().first(), QStringLiteral("B Browser"));
}

// A screen reader hears which command each edit and delete button acts on, whether a submenu is open, and the
// sliders' values as their labels show them, in the window's language.
TEST_F(LeaderPaneTest, AScreenReaderHearsWhatEachControlActsOnAndShows) {
    open();
    // Joins what the accessibility interface reports for a control: its name, then its value if
    // there is one, then the open or closed state. A plain button therefore gives its name alone,
    // and a slider gives "name / value".
    const auto spoken = [](QWidget* control) {
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(control);
        QStringList said{node->text(QAccessible::Name)};
        if (!node->text(QAccessible::Value).isEmpty())
            said << node->text(QAccessible::Value);
        if (node->state().expanded)
            said << "expanded";
        if (node->state().collapsed)
            said << "collapsed";
        return said.join(" / ");
    };
    // Finds the button anew on each call, so the checks after a toggle or a language change look
    // at the row that is on the page then.
    const auto button = [this](const char* title, const char* name) {
        return row(QString::fromUtf8(title))->findChild<QAbstractButton*>(QString::fromLatin1(name));
    };
    EXPECT_EQ(spoken(button("Files", "leaderEdit")), "Edit Command “Files”");
    EXPECT_EQ(spoken(button("Left Half", "leaderDelete")), "Delete Command “Left Half”");
    EXPECT_EQ(spoken(button("Window", "leaderToggle")), "Window Layout (10) / expanded");
    EXPECT_EQ(spoken(find<QSlider>(QStringLiteral("leaderDelay"))), "Menu Appearance Delay / 200 ms");
    QTest::keyClick(find<QSlider>(QStringLiteral("leaderTimeout")), Qt::Key_Left);
    EXPECT_EQ(spoken(find<QSlider>(QStringLiteral("leaderTimeout"))), "Leader Idle Timeout / 1.5 s");
    click(QStringLiteral("Window"), "leaderToggle");
    EXPECT_EQ(spoken(button("Window", "leaderToggle")), "Window Layout (10) / collapsed");

    model->setLanguage(AppLanguage::fr);
    settle();
    // The sentence around the title is translated, while "Files" stays, being the command's stored
    // title. That is also why the row can still be found by it.
    EXPECT_EQ(spoken(button("Files", "leaderEdit")), "Modifier la commande « Files »");
}

// A screen reader reads each slider's value, bounds and step in the units its label shows, a value off the
// slider's positions as stored, and a value it sets in those units moves the slider there.
TEST_F(LeaderPaneTest, AScreenReaderReadsAndSetsTheSlidersInTheirShownUnits) {
    Config config;
    // 2.3 s lies between the positions for 2.0 and 2.5 s, so the reading shows whether the stored
    // value or the slider's position is reported.
    config.leader.timeoutMs = 2300;
    store(config);
    open();
    EXPECT_EQ(test::sliderReadings(*view),
              QStringList({"Menu Appearance Delay: 200 ms = 200 (50 to 1000 by 50)",
                           "Leader Idle Timeout: 2.3 s = 2.3 (1 to 10 by 0.5)"}));
    // Sets a value as assistive technology does, through the accessible value interface and in the
    // label's unit: milliseconds for the delay, seconds for the timeout.
    const auto set = [this](const char* name, double value) {
        QAccessibleInterface* slider =
            QAccessible::queryAccessibleInterface(find<QSlider>(QString::fromLatin1(name)));
        slider->valueInterface()->setCurrentValue(value);
    };
    set("leaderDelay", 650);
    set("leaderTimeout", 7.4);
    EXPECT_EQ(onDisk().leader.menuDelayMs, 650);
    // The value goes to the nearest position: (7.4 - 1) / 0.5 = 12.8, so position 13, which is 7.5
    // s. The 650 ms above falls exactly on position 12 and is kept.
    EXPECT_EQ(onDisk().leader.timeoutMs, 7500);
    EXPECT_EQ(test::sliderReadings(*view),
              QStringList({"Menu Appearance Delay: 650 ms = 650 (50 to 1000 by 50)",
                           "Leader Idle Timeout: 7.5 s = 7.5 (1 to 10 by 0.5)"}));
    // Beyond the ends: the end.
    set("leaderDelay", 5000);
    EXPECT_EQ(onDisk().leader.menuDelayMs, 1000);
}

TEST_F(LeaderPaneTest, FitsTheWindowsMinimumWidthInEveryLanguage) {
    open();
    expectFitsMinimumWidthInEveryLanguage();
}

TEST_F(LeaderPaneTest, AnEmptyListShowsOnlyTheButtons) {
    Config config;
    config.leader.commands.clear();
    store(config);
    open();
    EXPECT_TRUE(rows().isEmpty());
    // QLabel derives from QFrame, so an empty result rules out leftover row labels as well as
    // dividers.
    EXPECT_TRUE(find<QWidget>(QStringLiteral("leaderCommands"))->findChildren<QFrame*>().isEmpty());
    EXPECT_TRUE(find<QAbstractButton>(QStringLiteral("leaderAdd")));
}

TEST_F(LeaderPaneTest, AddingThroughTheSheet) {
    open();
    QTest::mouseClick(find<QAbstractButton>(QStringLiteral("leaderAdd")), Qt::LeftButton);
    ASSERT_TRUE(sheet());
    EXPECT_TRUE(sheet()->isModal());
    // Window modality blocks the settings window under the sheet and leaves the application's
    // other windows usable.
    EXPECT_EQ(sheet()->windowModality(), Qt::WindowModal);
    EXPECT_EQ(inSheet<QLabel>("sheetTitle")->text(), QStringLiteral("Add Command"));
    EXPECT_EQ(inSheet<QComboBox>("sheetParent")->currentText(), QStringLiteral("Root (Tap Hyper)"));
    auto* save = inSheet<QAbstractButton>("sheetSave");
    EXPECT_FALSE(save->isEnabled());

    // The second letter typed is cut; a blank title keeps Save off.
    QTest::keyClicks(inSheet<QLineEdit>("sheetKey"), QStringLiteral("ab"));
    // The field itself is checked, not just what is saved: the cut happens while typing.
    EXPECT_EQ(inSheet<QLineEdit>("sheetKey")->text(), QStringLiteral("a"));
    QTest::keyClicks(inSheet<QLineEdit>("sheetTitleField"), QStringLiteral(" \t"));
    EXPECT_FALSE(save->isEnabled());
    QTest::keyClicks(inSheet<QLineEdit>("sheetTitleField"), QStringLiteral("Build "));
    EXPECT_TRUE(save->isEnabled());

    // The shell type shows its own field; the others keep what they hold.
    QComboBox* category = inSheet<QComboBox>("sheetCategory");
    // End picks the last entry of the list, so this step depends on the shell type being the last
    // one offered.
    QTest::keyClick(category, Qt::Key_End);
    EXPECT_EQ(category->currentText(), QStringLiteral("Shell Script"));
    EXPECT_FALSE(inSheet<QLineEdit>("sheetAppPath")->isVisible());
    ASSERT_TRUE(inSheet<QLineEdit>("sheetShell")->isVisible());
    EXPECT_EQ(inSheet<QLineEdit>("sheetShell")->placeholderText(), QStringLiteral("e.g. xset dpms force off"));
    QTest::keyClicks(inSheet<QLineEdit>("sheetShell"), QStringLiteral("make -C ~/src"));

    // Return saves.
    QTest::keyClick(inSheet<QLineEdit>("sheetShell"), Qt::Key_Return);
    EXPECT_FALSE(sheet());
    // A copy, since `added` refers into it. A command added at the root goes to the end of the top
    // level, which is why back() finds it.
    const std::vector<LeaderCommand> commands = onDisk().leader.commands;
    const LeaderCommand& added = commands.back();
    EXPECT_EQ(added.key, QStringLiteral("a"));
    // The field held blanks on both sides of the word, from the blank title tried first and from
    // "Build " itself; the stored title has lost them.
    EXPECT_EQ(added.title, QStringLiteral("Build"));
    EXPECT_EQ(added.action, (LeaderAction{LeaderAction::Shell{QStringLiteral("make -C ~/src")}}));
    // The id begins with the key and the title. Only that beginning is compared, as more follows
    // it.
    EXPECT_TRUE(added.id.startsWith(QStringLiteral("a:Build:")));
    EXPECT_EQ(rows().last(), QStringLiteral("A Build"));
    EXPECT_EQ(row(QStringLiteral("Build"))->findChild<QLabel*>(QStringLiteral("leaderAction"))->text(),
              QStringLiteral("Shell › make -C ~/src"));
}

// The page is made again for another language while a command is edited: the sheet comes back over it in
// that language and the window's look, with what was typed.
TEST_F(LeaderPaneTest, TheSheetFollowsALanguageChangeInTheWindowsLook) {
    open();
    QTest::mouseClick(find<QAbstractButton>(QStringLiteral("leaderAdd")), Qt::LeftButton);
    QTest::keyClicks(inSheet<QLineEdit>("sheetTitleField"), QStringLiteral("Build"));
    QTest::keyClick(inSheet<QComboBox>("sheetCategory"), Qt::Key_End);
    model->setLanguage(AppLanguage::de);
    // Looked up again after the switch and not kept in a pointer from before it, as the page and
    // its sheet have been made anew.
    ASSERT_TRUE(sheet());
    EXPECT_EQ(inSheet<QLabel>("sheetTitle")->text(), text("leader.add_command"));
    EXPECT_EQ(inSheet<QComboBox>("sheetCategory")->currentText(), text("leader.type.shell"));
    EXPECT_EQ(inSheet<QLineEdit>("sheetShell")->placeholderText(), QStringLiteral("z. B. xset dpms force off"));
    EXPECT_EQ(inSheet<QLineEdit>("sheetTitleField")->text(), QStringLiteral("Build"));
    EXPECT_EQ(sheet()->palette().color(QPalette::Window), view->palette().color(QPalette::Window));
    EXPECT_EQ(sheet()->palette().color(QPalette::WindowText), view->palette().color(QPalette::WindowText));
}

TEST_F(LeaderPaneTest, EditingAChildStartsInItsSubmenuAndCanMoveIt) {
    open();
    click(QStringLiteral("Mute Mic"), "leaderEdit");
    ASSERT_TRUE(sheet());
    EXPECT_EQ(inSheet<QLabel>("sheetTitle")->text(), QStringLiteral("Edit Command"));
    EXPECT_EQ(inSheet<QComboBox>("sheetParent")->currentText(), QStringLiteral("System Controls (S)"));
    EXPECT_EQ(inSheet<QComboBox>("sheetCategory")->currentText(), QStringLiteral("System Control"));
    EXPECT_EQ(inSheet<QComboBox>("sheetSystem")->currentText(), QStringLiteral("Toggle Mic Mute"));
    EXPECT_EQ(inSheet<QLineEdit>("sheetKey")->text(), QStringLiteral("m"));

    // A new key replaces the old one as typed over it; the root moves the command to the top level's end.
    QLineEdit* key = inSheet<QLineEdit>("sheetKey");
    // The field holds a single character and cuts what is typed after it. Without the selection
    // the "Q" would land beside the "m" and not replace it.
    key->selectAll();
    QTest::keyClicks(key, QStringLiteral("Q"));
    // Home picks the first entry, the root. In the next list, Down goes from the microphone action
    // to the one after it, sleepDisplay.
    QTest::keyClick(inSheet<QComboBox>("sheetParent"), Qt::Key_Home);
    QTest::keyClick(inSheet<QComboBox>("sheetSystem"), Qt::Key_Down);
    QTest::mouseClick(inSheet<QAbstractButton>("sheetSave"), Qt::LeftButton);
    EXPECT_FALSE(sheet());
    const std::vector<LeaderCommand> commands = onDisk().leader.commands;
    EXPECT_EQ(commands.back().title, QStringLiteral("Mute Mic"));
    // The key was typed as a capital and is stored in lower case.
    EXPECT_EQ(commands.back().key, QStringLiteral("q"));
    EXPECT_EQ(commands.back().action, LeaderAction{SystemAction::sleepDisplay});
    // Five items have become four: the command was moved out of the submenu, not copied to the top
    // level.
    EXPECT_EQ(std::get<Submenu>(stored(QStringLiteral("System"), commands)->action.value).items.size(), 4u);
    EXPECT_EQ(rows().last(), QStringLiteral("Q Mute Mic"));
}

TEST_F(LeaderPaneTest, TheAddChildButtonPreselectsItsSubmenu) {
    open();
    click(QStringLiteral("Text Tools"), "leaderAddChild");
    ASSERT_TRUE(sheet());
    // The list names a submenu by its own name and key, "Text Manipulation (X)", not by the title
    // of the row whose button was clicked.
    EXPECT_EQ(inSheet<QComboBox>("sheetParent")->currentText(), QStringLiteral("Text Manipulation (X)"));
    QTest::keyClicks(inSheet<QLineEdit>("sheetKey"), QStringLiteral("r"));
    QTest::keyClicks(inSheet<QLineEdit>("sheetTitleField"), QStringLiteral("Reverse"));
    QTest::mouseClick(inSheet<QAbstractButton>("sheetSave"), Qt::LeftButton);
    const std::vector<LeaderCommand> commands = onDisk().leader.commands;
    const auto& items = std::get<Submenu>(stored(QStringLiteral("Text Tools"), commands)->action.value).items;
    EXPECT_EQ(items.back().title, QStringLiteral("Reverse"));
    // The new item is the last row because it is appended to its submenu, which is the last
    // command at the top level and is still expanded.
    EXPECT_EQ(rows().last(), QStringLiteral("↳ R Reverse"));
}

TEST_F(LeaderPaneTest, EscapeAndTheCloseButtonCancel) {
    open();
    const QByteArray before = fileBytes();
    // Each way of closing runs against an edit that has changed the title, so one that saved
    // instead of cancelling would change the file.
    const std::function<void(EditLeaderCommandSheet*)> closers[] = {
        [](EditLeaderCommandSheet* sheet) { QTest::keyClick(sheet, Qt::Key_Escape); },
        [](EditLeaderCommandSheet* sheet) { sheet->close(); },
        [](EditLeaderCommandSheet* sheet) { QTest::mouseClick(sheet->findChild<QAbstractButton*>(QStringLiteral("sheetCancel")), Qt::LeftButton); },
    };
    for (const auto& close : closers) {
        click(QStringLiteral("Files"), "leaderEdit");
        ASSERT_TRUE(sheet());
        QTest::keyClicks(inSheet<QLineEdit>("sheetTitleField"), QStringLiteral(" typed"));
        close(sheet());
        EXPECT_FALSE(sheet());
        // The model has to leave its editing state too, and not just lose the sheet.
        EXPECT_FALSE(model->leaderEditingCommand());
        EXPECT_FALSE(model->leaderIsCreatingNew());
        EXPECT_EQ(fileBytes(), before);
    }
    // Return with the key blank saves nothing and keeps the sheet.
    QTest::mouseClick(find<QAbstractButton>(QStringLiteral("leaderAdd")), Qt::LeftButton);
    QTest::keyClicks(inSheet<QLineEdit>("sheetTitleField"), QStringLiteral("Nothing"));
    // A blank counts as no key, so Save's condition holds for Return as well: the sheet stays open
    // and the file is untouched.
    QTest::keyClicks(inSheet<QLineEdit>("sheetKey"), QStringLiteral(" "));
    QTest::keyClick(inSheet<QLineEdit>("sheetKey"), Qt::Key_Return);
    EXPECT_TRUE(sheet());
    EXPECT_EQ(fileBytes(), before);
}

TEST_F(LeaderPaneTest, ThePastedWordAndAnEmojiInTheKeyField) {
    open();
    QTest::mouseClick(find<QAbstractButton>(QStringLiteral("leaderAdd")), Qt::LeftButton);
    QLineEdit* key = inSheet<QLineEdit>("sheetKey");
    QGuiApplication::clipboard()->setText(QStringLiteral("Space"));
    key->setFocus();
    QTest::keyClick(key, Qt::Key_V, Qt::ControlModifier);
    // Pasted text is cut like typed text. The capital stays in the form, since lower case comes
    // only with saving.
    EXPECT_EQ(key->text(), QStringLiteral("S"));
    EXPECT_EQ(model->leaderEditKey(), QStringLiteral("S"));

    key->clear();
    // Sent as one key event carrying the whole text, because keyClicks types character by
    // character in Latin-1 and cannot send an emoji.
    QTest::sendKeyEvent(QTest::KeyAction::Click, key, Qt::Key_unknown, QStringLiteral("👍🏽"), Qt::NoModifier);
    QTest::keyClicks(key, QStringLiteral("x"));
    // The thumb and its skin tone are two code points but count as one character, so both are kept
    // and the "x" after them is cut.
    EXPECT_EQ(key->text(), QStringLiteral("👍🏽"));
    QTest::keyClicks(inSheet<QLineEdit>("sheetTitleField"), QStringLiteral("Thumbs"));
    QTest::mouseClick(inSheet<QAbstractButton>("sheetSave"), Qt::LeftButton);
    EXPECT_EQ(onDisk().leader.commands.back().key, QStringLiteral("👍🏽"));
}

TEST_F(LeaderPaneTest, ChooseAppFillsPathTitleAndKey) {
    open();
    QTest::mouseClick(find<QAbstractButton>(QStringLiteral("leaderAdd")), Qt::LeftButton);
    // The title comes from the application's name and the key from the name's first letter in
    // lower case, "z". The path goes into the action.
    chosen = ChosenApplication{.id = QStringLiteral("zeta"), .name = QStringLiteral("Zeta Tools"),
                               .path = home.file(".local/share/applications/zeta.desktop")};
    QTest::mouseClick(inSheet<QAbstractButton>("sheetChooseApp"), Qt::LeftButton);
    EXPECT_EQ(inSheet<QLineEdit>("sheetAppPath")->text(), chosen->path);
    EXPECT_EQ(inSheet<QLineEdit>("sheetTitleField")->text(), QStringLiteral("Zeta Tools"));
    EXPECT_EQ(inSheet<QLineEdit>("sheetKey")->text(), QStringLiteral("z"));
    // A cancelled choice changes nothing.
    chosen.reset();
    // With no application returned, the path from the first choice has to stay in its field.
    QTest::mouseClick(inSheet<QAbstractButton>("sheetChooseApp"), Qt::LeftButton);
    EXPECT_EQ(inSheet<QLineEdit>("sheetAppPath")->text(), home.file(".local/share/applications/zeta.desktop"));
    QTest::keyClick(inSheet<QLineEdit>("sheetKey"), Qt::Key_Return);
    EXPECT_EQ(onDisk().leader.commands.back().action,
              (LeaderAction{LeaderAction::App{home.file(".local/share/applications/zeta.desktop")}}));
}

// Works on the model alone, with no view, to check how a chosen application fills the form.
class LeaderFormTest : public SettingsModelTest {};

TEST_F(LeaderFormTest, ChosenApplicationFillsOnlyWhatIsEmpty) {
    makeModel();
    struct Case {
        const char* name;
        const char* typedKey;
        const char* typedTitle;
        const char* appName;
        const char* key;
        const char* title;
    };
    // A field counts as empty only when it holds nothing at all, so a title of one blank is kept.
    // The key is the first letter or digit of the name in lower case: "(Ünïcode) App" skips the
    // bracket and gives "ü", and "+-+" has none, so the key stays empty.
    const Case cases[] = {
        {"both empty", "", "", "Zeta Tools", "z", "Zeta Tools"},
        {"a digit first", "", "", "9Grid", "9", "9Grid"},
        {"a typed title kept", "", "Mine", "Zeta Tools", "z", "Mine"},
        {"a typed key kept", "k", "", "Zeta Tools", "k", "Zeta Tools"},
        {"a blank title is a title", "", " ", "Zeta Tools", "z", " "},
        {"punctuation skipped", "", "", "(Ünïcode) App", "ü", "(Ünïcode) App"},
        {"no letter at all", "", "", "+-+", "", "+-+"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts a new command, so what the previous one filled in cannot pass for
        // typed text.
        model->startEditingLeaderCommand(std::nullopt, true, std::nullopt);
        model->setLeaderEditKey(QString::fromUtf8(c.typedKey));
        model->setLeaderEditTitle(QString::fromUtf8(c.typedTitle));
        takeChosenApplication(*model, QStringLiteral("/usr/share/applications/app.desktop"), QString::fromUtf8(c.appName));
        EXPECT_EQ(model->leaderEditAppPath(), QStringLiteral("/usr/share/applications/app.desktop"));
        EXPECT_EQ(model->leaderEditKey(), QString::fromUtf8(c.key));
        EXPECT_EQ(model->leaderEditTitle(), QString::fromUtf8(c.title));
    }
}

TEST(LeaderTexts, KeyCutAndActionDescriptions) {
    // The cut counts characters as a reader sees them, not code units: "e" with a combining accent
    // stays whole, and so does an emoji with its skin tone. Empty input gives an empty result.
    const std::pair<const char*, const char*> cuts[] = {
        {"ab", "a"}, {"Space", "S"}, {"👍🏽x", "👍🏽"}, {"e\u0301x", "e\u0301"}, {"", ""}, {"ß", "ß"}, {"한국", "한"},
    };
    for (const auto& [typed, kept] : cuts)
        EXPECT_EQ(graphemePrefix(QString::fromUtf8(typed), 1), QString::fromUtf8(kept)) << typed;

    // The names are the program's own, in the page's language; the user's targets and names stay as typed.
    const struct {
        // The cases cover the kinds of target. Names such as "defaultBrowser" and the paths of
        // certain system applications get a translated name, while a .desktop path shows as its
        // file name in both languages. A submenu with an empty name leaves only the count, hence
        // the leading space in " (2 items) ›".
        LeaderAction action;
        const char* english;
        const char* german;
    } descriptions[] = {
        {{LeaderAction::App{"/usr/share/applications/firefox.desktop"}}, "firefox.desktop", "firefox.desktop"},
        {{LeaderAction::App{"defaultBrowser"}}, "Web Browser", "Webbrowser"},
        {{LeaderAction::App{"terminal"}}, "Terminal", "Terminal"},
        {{LeaderAction::App{"/System/Library/CoreServices/Finder.app"}}, "File Manager", "Dateimanager"},
        {{LeaderAction::App{"/System/Applications/System Settings.app"}}, "Settings", "Einstellungen"},
        {{LeaderAction::App{"/Applications/Ghostty.app"}}, "Ghostty", "Ghostty"},
        {{VeltoBuiltinAction::clipboard}, "Clipboard History", "Zwischenablage-Verlauf"},
        {{WindowAction::almostMaximize}, "Window › Almost Maximize (3mm)", "Fenster › Fast maximieren (3 mm)"},
        {{SystemAction::colorPicker}, "System › Pick Color (Hex)", "System › Farbe aufnehmen (Hex)"},
        {{TextAction::toSnakeCase}, "Text › To snake_case", "Text › In snake_case"},
        {{LeaderAction::Shell{"xset dpms force off"}}, "Shell › xset dpms force off", "Shell › xset dpms force off"},
        {{Submenu{"", {LeaderCommand{}, LeaderCommand{}}}}, " (2 items) ›", " (2 Einträge) ›"},
    };
    for (const auto& c : descriptions) {
        EXPECT_EQ(actionDescription(c.action, AppLanguage::en), QString::fromUtf8(c.english));
        EXPECT_EQ(actionDescription(c.action, AppLanguage::de), QString::fromUtf8(c.german));
    }
}

} // namespace
} // namespace velto
