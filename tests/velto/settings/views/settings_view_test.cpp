/*
 * Drives the whole settings view through clicks, model calls and planted save failures, and
 * compares what the window shows with the model, the stored defaults, the file on disk and the
 * fake daemon. A test that needs a certain tab or language from the start calls makeModel first,
 * and makeView then builds on that model; otherwise makeView makes one. Lookups mostly go through
 * find and visible, which let deferred removals run and pass over hidden widgets, so a null or
 * empty result means "not shown". Where a hidden widget matters, findChild is called on a part of
 * the view directly.
 */
#include "settings_view_fixture.h"

#include "base/file_lock.h"
#include "velto/settings/views/detail_container_view.h"
#include "velto/settings/views/help_icon.h"
#include "velto/settings/views/setting_controls.h"
#include "velto/settings/views/settings_palette.h"
#include "velto/settings/views/sidebar_view.h"

#include "support/accessibility_walk.h"
#include "support/file_modes_bind.h"
#include "support/file_size_limit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <functional>
#include <vector>

namespace velto {
namespace {

// Cuts the four characters of "tab-" off each object name, so "tab-voice" gives "voice". The rows
// passed in must all carry that prefix, as nothing here checks it.
QStringList tabIds(const QList<QAbstractButton*>& rows) {
    QStringList ids;
    for (const QAbstractButton* row : rows)
        ids << row->objectName().mid(4);
    return ids;
}

// Reads the sidebar as a person would: which tabs are shown, from top to bottom, and under which
// label.
class SidebarTest : public SettingsViewTest {
protected:
    // Picks the tab rows out of all visible buttons by their name prefix, which leaves out the
    // developer switch and any switch on the page.
    QStringList shownTabs() const {
        QList<QAbstractButton*> rows;
        for (QAbstractButton* button : visible<QAbstractButton>()) {
            if (button->objectName().startsWith(QLatin1String("tab-")))
                rows << button;
        }
        // The search returns the rows in the order of the object tree, so they are sorted by their
        // height on screen. Mapping to the view makes rows with different parents comparable.
        std::sort(rows.begin(), rows.end(), [this](QAbstractButton* a, QAbstractButton* b) {
            return a->mapTo(view.get(), QPoint()).y() < b->mapTo(view.get(), QPoint()).y();
        });
        return tabIds(rows);
    }
    // Gives an empty string for a tab that is not shown, so a missing row fails the comparison
    // instead of ending the test program.
    QString tabLabel(const QString& id) const {
        QAbstractButton* row = find<QAbstractButton>(QStringLiteral("tab-") + id);
        return row ? row->findChild<QLabel*>(QStringLiteral("tabLabel"))->text() : QString();
    }
};

TEST_F(SidebarTest, ShortCatalogueOffersThreeTabsInOneGroup) {
    makeView();
    EXPECT_EQ(shownTabs(), (QStringList{"voice", "keyboard", "clipboard"}));
    EXPECT_TRUE(visible<QWidget>(QStringLiteral("groupSeparator")).isEmpty());
    // The labels below are compared with English texts, so the language is fixed first; the ids
    // and the separators checked before do not depend on it.
    model->setLanguage(AppLanguage::en);
    EXPECT_EQ(tabLabel(QStringLiteral("voice")), QStringLiteral("Voice & AI"));
    EXPECT_EQ(tabLabel(QStringLiteral("keyboard")), QStringLiteral("Smart Typing"));
    EXPECT_EQ(find<QAbstractButton>(QStringLiteral("tab-clipboard"))->findChild<QLabel*>(QStringLiteral("tabBadge"))->text(),
              QStringLiteral("Clip"));
}

TEST_F(SidebarTest, DeveloperCatalogueOffersEveryTabInFiveGroups) {
    // Stored before makeView, which also makes the model here, so the view has the full list from
    // its first showing and not after a switch.
    fakes.defaults.setValue(QStringLiteral("enableDeveloperTabs"), true);
    makeView();
    EXPECT_EQ(shownTabs(), (QStringList{"voice", "keyboard", "clipboard", "leader", "apps", "polish", "markdown",
                                        "json", "tmux", "safari", "general"}));
    // Separators stand between groups only, so five groups have four of them, and the single group
    // of the short list has none.
    EXPECT_EQ(visible<QWidget>(QStringLiteral("groupSeparator")).size(), 4);
}

TEST_F(SidebarTest, DeveloperSwitchFlipsTheStoredValueAndTheListAtOnce) {
    makeView();
    QAbstractButton* toggle = find<QAbstractButton>(QStringLiteral("developerTabs"));
    ASSERT_TRUE(toggle);
    EXPECT_FALSE(toggle->isChecked());
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_TRUE(fakes.defaults.value(QStringLiteral("enableDeveloperTabs")).toBool());
    // Eleven tabs are the full catalogue and three the short one, the same lists that the two
    // tests above spell out.
    EXPECT_EQ(shownTabs().size(), 11);
    EXPECT_TRUE(find<QAbstractButton>(QStringLiteral("developerTabs"))->isChecked());
    // The switch is looked up again rather than reused, so the test does not depend on the same
    // button outliving the change of the list.
    QTest::mouseClick(find<QAbstractButton>(QStringLiteral("developerTabs")), Qt::LeftButton);
    EXPECT_FALSE(fakes.defaults.value(QStringLiteral("enableDeveloperTabs")).toBool());
    EXPECT_EQ(shownTabs().size(), 3);
}

// A screen reader finds the tabs as tabs, the chosen one selected, and hears the selection move.
TEST_F(SidebarTest, AScreenReaderFindsTheTabsAndTheSelectedOne) {
    makeModel().setTab(QStringLiteral("voice"));
    makeView();
    model->setLanguage(AppLanguage::en);
    // Goes through the accessibility tree and not through the widgets' names, so it sees only what
    // is offered to a screen reader. Controls of another role, such as the developer switch, are
    // left out.
    const auto tabs = [this] {
        QStringList found;
        for (const test::AccessibleControl& control : test::accessibleControls(*view->sidebar())) {
            if (control.role == "page tab")
                found << control.name + (control.states.contains("selected") ? " (selected)" : "");
        }
        return found;
    };
    EXPECT_EQ(tabs(), (QStringList{"Voice & AI (selected)", "Smart Typing", tabLabel(QStringLiteral("clipboard"))}));
    QTest::mouseClick(find<QAbstractButton>(QStringLiteral("tab-clipboard")), Qt::LeftButton);
    // The whole list is compared again, so the test fails both when the new tab is not marked and
    // when the old one keeps its mark.
    EXPECT_EQ(tabs(), (QStringList{"Voice & AI", "Smart Typing", tabLabel(QStringLiteral("clipboard")) + " (selected)"}));
}

TEST_F(SidebarTest, ClickingATabStoresItEvenWhenAlreadySelected) {
    makeModel().setTab(QStringLiteral("voice"));
    makeView();
    QTest::mouseClick(find<QAbstractButton>(QStringLiteral("tab-clipboard")), Qt::LeftButton);
    EXPECT_EQ(model->tab(), QStringLiteral("clipboard"));
    EXPECT_EQ(fakes.defaults.value(QStringLiteral("settingsTab")).toString(), QStringLiteral("clipboard"));
    // The first click has already stored "clipboard". Without removing it, the last check would
    // pass even if the second click stored nothing.
    fakes.defaults.remove(QStringLiteral("settingsTab"));
    QTest::mouseClick(find<QAbstractButton>(QStringLiteral("tab-clipboard")), Qt::LeftButton);
    EXPECT_EQ(fakes.defaults.value(QStringLiteral("settingsTab")).toString(), QStringLiteral("clipboard"));
}

TEST_F(SidebarTest, ChoosingAnotherTabEndsAShortcutRecordingAndTheSameTabDoesNot) {
    makeModel().setTab(QStringLiteral("voice"));
    makeView();
    // Starting a recording pauses the hot keys. The click on the tab already chosen must leave
    // both as they are, which the next two checks hold before the real change of tab.
    model->recordShortcut(HotKeys::ID::voice);
    QTest::mouseClick(find<QAbstractButton>(QStringLiteral("tab-voice")), Qt::LeftButton);
    EXPECT_EQ(model->recordingShortcut(), HotKeys::ID::voice);
    EXPECT_TRUE(fakes.hotKeys.isPaused());

    QTest::mouseClick(find<QAbstractButton>(QStringLiteral("tab-clipboard")), Qt::LeftButton);
    EXPECT_EQ(model->recordingShortcut(), std::nullopt);
    EXPECT_FALSE(fakes.hotKeys.isPaused());
    // Ending the recording has three effects that must come together: the model forgets the
    // shortcut, the hot keys run again and the capture of keys stops.
    EXPECT_FALSE(fakes.keyCapture.isCapturing());
    // The selection moved with the tab.
    const auto labelColour = [this](const char* id) {
        return find<QAbstractButton>(QLatin1String("tab-") + QLatin1String(id))
            ->findChild<QLabel*>(QStringLiteral("tabLabel"))
            ->palette()
            .color(QPalette::WindowText);
    };
    EXPECT_EQ(labelColour("clipboard"), Theme::textPrimary);
    EXPECT_EQ(labelColour("voice"), Theme::textSecondary);
}

TEST_F(SidebarTest, FooterShowsVersionAndResidentMemory) {
    makeView();
    EXPECT_EQ(find<QLabel>(QStringLiteral("version"))->text(), QStringLiteral("v") + SettingsModel::appVersion());
    // Only the start is compared, because the memory in use differs from run to run; the exact
    // form is checked below with fixed amounts.
    EXPECT_TRUE(find<QLabel>(QStringLiteral("memory"))->text().startsWith(QStringLiteral("0.0% CPU · ")));
    EXPECT_EQ(memoryReadout(0, QLocale(QLocale::English)), QStringLiteral("0.0% CPU · Zero KB"));
    // The units are binary: 32505856 is 31 times 1048576, shown without a decimal. 8808038 divided
    // by 1048576 is 8.4, and the German locale writes it with a comma, while the CPU part keeps
    // its point.
    EXPECT_EQ(memoryReadout(32'505'856, QLocale(QLocale::English)), QStringLiteral("0.0% CPU · 31 MB"));
    EXPECT_EQ(memoryReadout(8'808'038, QLocale(QLocale::German)), QStringLiteral("0.0% CPU · 8,4 MB"));
}

TEST_F(SidebarTest, PaletteFillsSidebarDetailAndSelectedTab) {
    makeModel().setTab(QStringLiteral("voice"));
    makeView();
    settle();
    const QImage picture = view->grab().toImage();
    const QAbstractButton* selected = find<QAbstractButton>(QStringLiteral("tab-voice"));
    // Three points in from the row's left edge, at half its height, the picture shows the fill of
    // the row and not its label. The point is in the view's coordinates, which match the picture's
    // pixels at a device pixel ratio of 1.
    const QPoint insideSelected = selected->mapTo(view.get(), QPoint(3, selected->height() / 2));
    EXPECT_EQ(picture.pixelColor(insideSelected).rgb(), QColor(42, 42, 46).rgb());
    EXPECT_EQ(picture.pixelColor(SidebarView::columnWidth / 2, picture.height() / 2).rgb(), QColor(23, 23, 25).rgb());
    EXPECT_EQ(picture.pixelColor(picture.width() - 40, picture.height() / 2).rgb(), QColor(18, 18, 20).rgb());
}

// The header of each tab: its title, its switch, and the general page for any id no page claims.
TEST_F(SettingsViewTest, HeaderFollowsTheTabAndFallsBackToGeneral) {
    makeModel().setLanguage(AppLanguage::en);
    makeView();
    struct Case {
        const char* tab;
        const char* title;
        bool hasSwitch;
    };
    // The last rows are the fallback: an empty id, "Voice", which differs from a known id only in
    // its capital letter, and "nope" all get the title of the general page and no switch.
    const Case cases[] = {
        {"polish", "polish.title", true},     {"voice", "voice.title", true}, {"clipboard", "clip.title", true},
        {"leader", "leader.title", true},     {"apps", "sources.title", true}, {"keyboard", "keys.title", true},
        {"markdown", "md.title", true},       {"json", "json.title", true},   {"tmux", "tmux.title", true},
        {"safari", "safari.title", true},     {"general", "gen.title", false}, {"", "gen.title", false},
        {"Voice", "gen.title", false},        {"nope", "gen.title", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tab);
        model->setTab(QString::fromLatin1(c.tab));
        EXPECT_EQ(find<QLabel>(QStringLiteral("pageTitle"))->text(), text(c.title));
        // find passes over hidden widgets and gives null when none is left, so this also fails if
        // the switch of the page before stays visible on one that has none.
        EXPECT_EQ(find<QAbstractButton>(QStringLiteral("masterSwitch")) != nullptr, c.hasSwitch);
    }
    model->setTab(QStringLiteral("nope"));
    // findChildren below also returns widgets that are hidden or waiting to be deleted. Without
    // this step, icons of the header shown before could still be counted.
    settle();
    const QList<HelpIcon*> headerIcons = view->detail()->findChildren<HelpIcon*>();
    ASSERT_EQ(headerIcons.size(), 1);
    EXPECT_EQ(headerIcons.front()->toolTip(), text("gen.desc"));
}

TEST_F(SettingsViewTest, TabOutsideTheShortCatalogueHighlightsNoRowButShowsItsPage) {
    makeModel().setTab(QStringLiteral("polish"));
    makeView();
    EXPECT_EQ(find<QLabel>(QStringLiteral("pageTitle"))->text(), text("polish.title"));
    const QImage picture = view->grab().toImage();
    // Samples the same point of each row as the palette test does for the chosen tab, and expects
    // any colour but the fill of a selected row.
    for (const char* id : {"voice", "keyboard", "clipboard"}) {
        const QAbstractButton* row = find<QAbstractButton>(QStringLiteral("tab-") + QLatin1String(id));
        EXPECT_NE(picture.pixelColor(row->mapTo(view.get(), QPoint(3, row->height() / 2))).rgb(),
                  QColor(42, 42, 46).rgb());
    }
}

// Every master switch saves its field through the edit path, and follows edits made outside the window.
TEST_F(SettingsViewTest, MasterSwitchesSaveTheirField) {
    makeView();
    // Ties a tab to its field of the configuration. The function returns a reference, so the same
    // entry serves to read the field and, further down, to write it.
    struct Case {
        const char* tab;
        bool& (*field)(Config&);
    };
    const Case cases[] = {
        {"polish", [](Config& c) -> bool& { return c.polish.enabled; }},
        {"voice", [](Config& c) -> bool& { return c.voice.enabled; }},
        {"clipboard", [](Config& c) -> bool& { return c.clipboard.enabled; }},
        {"leader", [](Config& c) -> bool& { return c.leader.enabled; }},
        {"apps", [](Config& c) -> bool& { return c.inputSourcesEnabled; }},
        {"keyboard", [](Config& c) -> bool& { return c.keys.enabled; }},
        {"markdown", [](Config& c) -> bool& { return c.markdown.enabled; }},
        {"json", [](Config& c) -> bool& { return c.json.enabled; }},
        {"tmux", [](Config& c) -> bool& { return c.tmuxPiP.enabled; }},
        {"safari", [](Config& c) -> bool& { return c.safariPiP.enabled; }},
    };
    // Takes the configuration by value, because the field function needs one it may change, while
    // the model's is only to be read.
    const auto value = [](const Case& c, Config config) { return c.field(config); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tab);
        model->setTab(QString::fromLatin1(c.tab));
        QAbstractButton* toggle = find<QAbstractButton>(QStringLiteral("masterSwitch"));
        ASSERT_TRUE(toggle);
        const bool before = value(c, model->config());
        EXPECT_EQ(toggle->isChecked(), before);
        // The updates pile up over the rounds of the loop, so each round counts from here and
        // expects exactly one more.
        const std::size_t updates = fakes.daemon.updates.size();
        QTest::mouseClick(toggle, Qt::LeftButton);
        // The click must reach every holder of the value: the file, the configuration the daemon
        // runs with, and the switch itself.
        EXPECT_EQ(value(c, onDisk()), !before);
        EXPECT_EQ(value(c, fakes.daemon.running), !before);
        EXPECT_EQ(fakes.daemon.updates.size(), updates + 1);
        EXPECT_EQ(toggle->isChecked(), !before);

        // An edit of the file from outside, once the model has it, moves the switch back.
        Config outside = model->config();
        c.field(outside) = before;
        // Sets the configuration on the model without a click. The button found before the click
        // is the one checked, so it has to follow the model in place.
        model->setConfig(outside);
        EXPECT_EQ(toggle->isChecked(), before);
    }
}

TEST_F(SettingsViewTest, SwitchToItsCurrentValueSavesNothingYetRefreshes) {
    makeModel();
    makeView();
    const std::size_t updates = fakes.daemon.updates.size();

    // Planted after the model and the view are made, so the model can come to know the count of 7
    // only by asking again.
    fakes.clipboard.storedStats = {.count = 7, .bytes = 700};
    // The page's switch is called directly, since a click always flips the value and could never
    // set the one it already has.
    pages.registered(QStringLiteral("clipboard"))->masterSwitch->set(*model, model->config().clipboard.enabled);
    EXPECT_EQ(model->clipboardStats().count, 7);

    fakes.browserExtension.current = SafariExtension::State::off;
    pages.registered(QStringLiteral("safari"))->masterSwitch->set(*model, model->config().safariPiP.enabled);
    EXPECT_EQ(model->safariExtension(), SafariExtension::State::off);

    for (const char* id : {"polish", "voice", "leader", "apps", "keyboard", "json", "tmux"}) {
        const SettingsPage* page = pages.registered(QString::fromLatin1(id));
        // Reads the value and sets it unchanged, so each of these pages takes the path on which
        // nothing is to be saved.
        page->masterSwitch->set(*model, page->masterSwitch->read(*model));
    }
    // Both signs of a save must be absent: an update sent to the daemon and a notice that the
    // configuration changed.
    EXPECT_EQ(fakes.daemon.updates.size(), updates);
    EXPECT_FALSE(notices.contains(QStringLiteral("config")));
}

TEST_F(SettingsViewTest, LanguageChangeRelabelsHeaderAndSidebar) {
    makeModel().setTab(QStringLiteral("voice"));
    makeView();
    for (const EnumCase<AppLanguage>& language : appLanguageCases) {
        SCOPED_TRACE(language.name);
        model->setLanguage(language.value);
        // text looks its key up in the model's present language, so the expected words change
        // along with the window in each round.
        EXPECT_EQ(find<QLabel>(QStringLiteral("pageTitle"))->text(), text("voice.title"));
        EXPECT_EQ(find<QAbstractButton>(QStringLiteral("tab-voice"))->findChild<QLabel*>(QStringLiteral("tabLabel"))->text(),
                  text("nav.commercial.voice"));
        EXPECT_EQ(find<QLabel>(QStringLiteral("status"))->text(), text("top.status"));
    }
}

TEST_F(SettingsViewTest, SaveFailureShowsItsReasonUnderTheTitle) {
    makeView();
    settle();
    // Looked up with findChild because the label is still hidden here, and find would give null
    // for it. The same pointer is used after the failure to see it appear.
    QLabel* reason = view->detail()->findChild<QLabel*>(QStringLiteral("saveError"));
    ASSERT_TRUE(reason);
    EXPECT_FALSE(reason->isVisible());
    // A folder where the file should be: the save fails.
    QFile::remove(configFilePath());
    // The file has to be gone first, as no folder can be made under a name that a file still
    // holds.
    QDir().mkpath(configFilePath());
    // Flipping the value makes sure there is a change to save, whatever the configuration held
    // before.
    model->edit([](Config& config) { config.voice.enabled = !config.voice.enabled; });
    ASSERT_TRUE(model->configSaveError());
    EXPECT_TRUE(reason->isVisible());
    // A folder is no configuration that loads, and it is not moved aside to be kept.
    EXPECT_EQ(
        reason->text(),
        text("top.save_broken_not_kept").arg(configFilePath() + ".broken", text("top.cause_not_regular")));
    EXPECT_EQ(reason->palette().color(QPalette::WindowText), QColor(255, 159, 10));
}

// A failed save is said in the window's language, naming the user's file or folder (never a temporary file
// or the lock beside it) and the cause; a common cause a user can mend in that language too.
TEST_F(SettingsViewTest, SaveFailureNamesTheUsersFileAndCauseInTheWindowsLanguage) {
    const QString folder = QFileInfo(configFilePath()).absolutePath();
    const QString lockFile = folder + "/.config.json.lock";
    // Declared outside the cases because their functions refer to it: the lock taken in one
    // function must stay held during the edit until the other lets it go.
    std::optional<FileLock> heldLock;
    // One way for a save to fail: prepare brings it about, restore undoes it for the cases after
    // it, and shown is the whole message expected, not a part of it.
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::function<void()> restore;
        QString shown;
    };
    const std::vector<Case> cases{
        {"read-only folder", [&] { QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner); },
         [&] { QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); },
         "Die Einstellungen konnten nicht in " + configFilePath() +
             " gespeichert werden: Zugriff verweigert"},
        {"a home that takes no folder",
         [&] {
             // The folder is removed while the home can still be written to; with the two steps
             // the other way round the removal would fail. The folder stays missing after this
             // case, so the next one makes it again.
             QDir(home.file(".config")).removeRecursively();
             QFile::setPermissions(home.path(), QFile::ReadOwner | QFile::ExeOwner);
         },
         [&] { QFile::setPermissions(home.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); },
         "Die Einstellungen konnten nicht gespeichert werden: Der Ordner " + folder +
             " kann nicht angelegt werden: Zugriff verweigert"},
        // The lock file beside the file is named when it is the one that cannot be used, with the cause.
        {"a lock file that cannot be written",
         [&] {
             QDir().mkpath(folder);
             // The lock file is created empty and only then made read-only, so that it exists but
             // cannot be opened for writing.
             home.write(".config/velto/.config.json.lock", "");
             QFile::setPermissions(lockFile, QFile::ReadOwner);
         },
         [&] { QFile::setPermissions(lockFile, QFile::ReadOwner | QFile::WriteOwner); },
         "Die Einstellungen konnten nicht gespeichert werden: Die Sperrdatei " + lockFile +
             " kann nicht verwendet werden: Zugriff verweigert"},
        {"a lock another program holds",
         [&] { heldLock.emplace(std::get<FileLock>(FileLock::acquire(configFilePath()))); },
         [&] { heldLock.reset(); },
         "Die Einstellungen konnten nicht in " + configFilePath() +
             " gespeichert werden: ein anderes Programm speichert sie gerade"},
    };
    // The expected messages are written out in German, so the language is set before any failure
    // is shown.
    makeModel().setLanguage(AppLanguage::de);
    makeView();
    for (const Case& failure : cases) {
        SCOPED_TRACE(failure.name);
        failure.prepare();
        {
            // Lives only in this block, so it covers the edit alone and has ended before the modes
            // are put back.
            const test::FileModesBind modesBind;
            model->edit([](Config& config) { config.voice.enabled = !config.voice.enabled; });
        }
        // Comes before the checks on purpose: a failed ASSERT leaves the test at once, and the
        // folder or home would then stay read-only.
        failure.restore();
        QLabel* reason = find<QLabel>(QStringLiteral("saveError"));
        ASSERT_TRUE(reason);
        EXPECT_EQ(reason->text(), failure.shown);
    }

    // A file that may grow no further, as on a full disk: the file being saved is named, with the cause.
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        // Ends with its block, right after the edit. The configuration written needs more than
        // this limit of 64, so the save stops partway.
        const test::FileSizeLimit fullDisk(64);
        model->edit([](Config& config) { config.voice.enabled = !config.voice.enabled; });
    }
    QLabel* reason = find<QLabel>(QStringLiteral("saveError"));
    ASSERT_TRUE(reason);
    EXPECT_EQ(reason->text(), "Die Einstellungen konnten nicht in " + configFilePath() +
                                  " gespeichert werden: die Datei würde größer, als das System erlaubt");
}

TEST_F(SettingsViewTest, KeepsItsMinimumSize) {
    makeView();
    // A size hint that is not valid has a width of -1, so this asks for a valid one.
    EXPECT_GE(view->minimumSizeHint().width(), 0);
    // Smaller than allowed in both directions; the view must stop at its minimum of 780 by 560,
    // where the sidebar keeps its fixed width and the detail column at least its smallest one.
    view->resize(400, 300);
    EXPECT_GE(view->width(), 780);
    EXPECT_GE(view->height(), 560);
    EXPECT_EQ(view->sidebar()->width(), SidebarView::columnWidth);
    EXPECT_GE(view->detail()->width(), DetailContainerView::minimumColumnWidth);
}

} // namespace
} // namespace velto
