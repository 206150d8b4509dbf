// The controller and its change monitor on fakes and a manual clock: when the pasteboard is looked at, what
// is recorded, the program's own use of the pasteboard, start-ups, dictations and configuration changes.
#include "velto/clipboard_history/clipboard_controller.h"

#include "support/expected_messages.h"
#include "support/fake_accessibility_trust.h"
#include "support/fake_executor.h"
#include "support/fake_focused_application.h"
#include "support/fake_key_synthesizer.h"
#include "support/fake_pasteboard.h"
#include "support/fake_process_table.h"
#include "support/manual_scheduler.h"
#include "velto/clipboard_history/clipboard_monitor.h"
#include "velto/clipboard_history/history_list.h"
#include "velto/clipboard_history/history_panel.h"
#include "velto/clipboard_history/history_store.h"
#include "velto/desktop/clipboard.h"
#include "velto/theme/recording_indicator.h"
#include "velto/theme/theme_manager.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace velto {
namespace {

using namespace std::chrono_literals;
namespace Type = PasteboardContent::Type;

const ApplicationTarget editor{.pid = 10, .bundleId = QString("org.gnome.TextEditor"), .name = {}};
const ApplicationTarget vault{.pid = 11, .bundleId = QString("com.example.Vault"), .name = {}};

ClipboardConfig historyOn() {
    ClipboardConfig config;
    config.enabled = true;
    return config;
}

// One run of the program: its own pasteboard, whose change count starts again, as the desktop's does.
struct ProgramRun {
    ProgramRun(QSettings& defaults, const QString& directory, ClipboardConfig config = historyOn()) {
        focus.target = editor;
        services.emplace(ClipboardServices{.clipboard = clipboard,
                                           .focus = focus,
                                           .scheduler = scheduler,
                                           .executor = executor,
                                           .defaults = defaults,
                                           .print = [this](const QString& line) { lines << line; },
                                           .directory = directory,
                                           .theme = theme,
                                           .trust = trust});
        initialConfig = std::move(config);
    }
    ClipboardController& start() {
        controller = std::make_unique<ClipboardController>(initialConfig, *services);
        return *controller;
    }
    RecordingIndicator& indicator() const { return controller->indicator(); }
    // The entries' texts, newest first.
    QStringList texts() const {
        QStringList list;
        if (controller->store())
            for (const ClipItem& item : controller->store()->index().items)
                list << item.text;
        return list;
    }

    test::FakePasteboard pasteboard;
    test::FakeKeySynthesizer keys;
    test::FakeFocusedApplication focus;
    test::ManualScheduler scheduler;
    test::FakeExecutor executor{test::FakeExecutor::Mode::Inline};
    ThemeManager theme;
    test::FakeAccessibilityTrust trust;
    test::FakeProcessTable processes;
    Clipboard clipboard{pasteboard, keys, focus, processes, executor};
    std::optional<ClipboardServices> services;
    ClipboardConfig initialConfig;
    std::unique_ptr<ClipboardController> controller;
    QStringList lines;
};

class ClipboardControllerTest : public ::testing::Test {
protected:
    // The offscreen display cannot activate the history panel it shows.
    const test::ExpectMessages offscreen{{"does not support raise()"}};
    QTemporaryDir temporary;
    QSettings defaults{temporary.filePath("defaults.ini"), QSettings::IniFormat};
    QString directory = temporary.filePath("Clipboard");
};

TEST_F(ClipboardControllerTest, ChangesAreLookedAtOnlyAtCheckMoments) {
    ProgramRun run(defaults, directory);
    ClipboardController& controller = run.start();

    // The desktop's change notice is queued, never handled inside the write that caused it.
    run.pasteboard.copyText("noticed");
    EXPECT_TRUE(run.texts().isEmpty());
    run.scheduler.advance(0ms);
    EXPECT_EQ(run.texts(), QStringList{"noticed"});

    // An activation looks at once, and names the application that has the focus then.
    run.pasteboard.copyText("activated");
    run.focus.activate(vault);
    EXPECT_EQ(run.texts(), (QStringList{"activated", "noticed"}));
    EXPECT_EQ(controller.store()->index().items[0].app, vault.bundleId);
    run.scheduler.advance(0ms);
    EXPECT_EQ(run.texts().size(), 2);

    // Keyboard activity.
    run.pasteboard.copyText("typed");
    controller.checkPasteboard();
    EXPECT_EQ(run.texts().first(), "typed");
    EXPECT_EQ(defaults.value(ClipboardMonitor::changeCountKey).toLongLong(), run.pasteboard.changeCount());

    // The program's own write is not a copy.
    run.pasteboard.write({{{Type::plainText, "own"}}});
    run.clipboard.noteOwnWrite();
    controller.checkPasteboard();
    EXPECT_EQ(run.texts().first(), "typed");
    EXPECT_TRUE(run.lines.isEmpty());
}

TEST_F(ClipboardControllerTest, TheContentIsReadAwayFromTheMainThreadOneReadAtATime) {
    ProgramRun run(defaults, directory);
    run.executor = test::FakeExecutor(test::FakeExecutor::Mode::Queued);
    ClipboardController& controller = run.start();
    run.executor.runPending();

    // The check returns at once; the owner may take its time.
    run.pasteboard.copyText("first");
    run.focus.activate(editor);
    EXPECT_TRUE(run.texts().isEmpty());
    ASSERT_EQ(run.executor.pendingCount(), 1u);
    // Checks meanwhile wait for the read in flight instead of starting reads beside it.
    run.pasteboard.copyText("second");
    controller.checkPasteboard();
    controller.checkPasteboard();
    EXPECT_EQ(run.executor.pendingCount(), 1u);
    run.executor.runPending();
    EXPECT_EQ(run.texts(), QStringList{"second"});
    EXPECT_EQ(defaults.value(ClipboardMonitor::changeCountKey).toLongLong(), run.pasteboard.changeCount());

    // What a read brings back after the history went off is dropped.
    run.pasteboard.copyText("third");
    controller.checkPasteboard();
    ClipboardConfig off = historyOn();
    off.enabled = false;
    controller.update(off);
    run.executor.runPending();
    EXPECT_EQ(controller.store(), nullptr);
    QFile index(directory + "/index.json");
    ASSERT_TRUE(index.open(QIODevice::ReadOnly));
    EXPECT_FALSE(index.readAll().contains("third"));
}

TEST_F(ClipboardControllerTest, ABorrowedPasteboardIsLookedAtAgainOnceReturned) {
    ProgramRun run(defaults, directory);
    ClipboardController& controller = run.start();
    run.pasteboard.copyText("user");
    run.scheduler.advance(0ms);
    ASSERT_EQ(run.texts(), QStringList{"user"});

    // A temporary paste: the program's content, then the user's content back, both own writes.
    std::optional<PasteboardBorrow> borrow = run.clipboard.borrow();
    Clipboard::Snapshot snapshot;
    run.clipboard.save([&](Clipboard::SavedContent saved) { snapshot = saved.snapshot.value(); });
    run.pasteboard.write({{{Type::plainText, "temporary"}}});
    run.clipboard.noteOwnWrite();
    controller.checkPasteboard();
    run.scheduler.advance(300ms);
    controller.checkPasteboard(); // pushes the retry back to 0.4 s after itself
    run.clipboard.restore(snapshot);
    run.scheduler.advance(399ms);
    EXPECT_EQ(run.scheduler.pendingCount(), 1u);
    borrow.reset();
    run.scheduler.advance(1ms);
    EXPECT_EQ(run.scheduler.pendingCount(), 0u);
    EXPECT_EQ(run.texts(), QStringList{"user"});

    // A copy by the user while the pasteboard is borrowed is recorded once it is returned.
    borrow = run.clipboard.borrow();
    run.pasteboard.copyText("copied meanwhile");
    run.scheduler.advance(0ms);
    run.scheduler.advance(400ms);
    EXPECT_EQ(run.texts(), QStringList{"user"});
    borrow.reset();
    run.scheduler.advance(400ms);
    EXPECT_EQ(run.texts(), (QStringList{"copied meanwhile", "user"}));
}

TEST_F(ClipboardControllerTest, IgnoredApplicationsCopiesAreNeverRecorded) {
    ClipboardConfig config = historyOn();
    config.ignoredApps = {*vault.bundleId};
    ProgramRun run(defaults, directory, config);
    run.focus.target = vault;
    ClipboardController& controller = run.start();
    run.pasteboard.copyText("password");
    run.scheduler.advance(0ms);
    run.focus.activate(editor);
    controller.checkPasteboard();
    EXPECT_TRUE(run.texts().isEmpty());

    // The match is exact.
    run.focus.target = ApplicationTarget{.pid = 12, .bundleId = QString("com.example.vault"), .name = {}};
    run.pasteboard.copyText("not ignored");
    controller.checkPasteboard();
    EXPECT_EQ(run.texts(), QStringList{"not ignored"});
}

TEST_F(ClipboardControllerTest, ACheckDuringACaptureFollowsIt) {
    ProgramRun run(defaults, directory);
    ClipboardController& controller = run.start();
    run.pasteboard.copyText("first");
    run.pasteboard.duringTransfer = [&] {
        run.pasteboard.copyText("second");
        controller.checkPasteboard();
        EXPECT_TRUE(run.texts().isEmpty()) << "nothing recorded inside the capture";
    };
    controller.checkPasteboard();
    EXPECT_EQ(run.texts(), QStringList{"second"});
}

TEST_F(ClipboardControllerTest, StartUpRecordsOnlyContentNotSeenBefore) {
    struct Case {
        const char* name;
        // The content at the end of an earlier run, if there was one, and at the next start.
        std::optional<QString> before;
        QString atStart;
        QStringList entries;
    };
    const Case cases[] = {
        {"first start ever", std::nullopt, "a", {"a"}}, {"restart with the same content", "a", "a", {"a"}},
        {"copied while stopped", "a", "b", {"b", "a"}}, {"emptied while stopped", "a", "", {"a"}},
        {"nothing to record", std::nullopt, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        QSettings runDefaults(folder.filePath("defaults.ini"), QSettings::IniFormat);
        std::optional<HistoryIndex> earlier;
        if (c.before) {
            ProgramRun run(runDefaults, folder.filePath("Clipboard"));
            run.pasteboard.copyText(*c.before);
            run.start();
            earlier = run.controller->store()->index();
        }
        ProgramRun run(runDefaults, folder.filePath("Clipboard"));
        run.scheduler.manualClock().advance(1h);
        if (!c.atStart.isEmpty())
            run.pasteboard.copyText(c.atStart);
        ClipboardController& controller = run.start();
        run.scheduler.advance(0ms);
        controller.checkPasteboard();
        run.focus.activate(editor);
        EXPECT_EQ(run.texts(), c.entries);
        if (c.before == c.atStart) {
            EXPECT_EQ(controller.store()->index(), *earlier) << "not recorded again";
        }
    }

    // A secret at start is not recorded, and neither is it after a restart.
    for (int start = 0; start < 2; ++start) {
        ProgramRun run(defaults, directory);
        run.pasteboard.copy({{{Type::plainText, "secret"}, {"org.nspasteboard.ConcealedType", ""}}});
        run.start();
        EXPECT_TRUE(run.texts().isEmpty());
    }
}

TEST_F(ClipboardControllerTest, DictationsAreRecordedAndArchivedWhileTheHistoryIsOff) {
    ClipboardConfig config;
    config.enabled = false;
    config.ignoredApps = {*editor.bundleId};
    ProgramRun run(defaults, directory, config);
    ClipboardController& controller = run.start();
    EXPECT_EQ(controller.store(), nullptr);
    EXPECT_EQ(controller.monitor(), nullptr);

    run.pasteboard.copyText("copied while off");
    controller.checkPasteboard();
    run.scheduler.advance(0ms);
    controller.recordVoice("  dictated text\n");
    ASSERT_NE(controller.store(), nullptr);
    EXPECT_EQ(run.texts(), QStringList{"dictated text"});
    const ClipItem& voice = controller.store()->index().items[0];
    EXPECT_EQ(voice.kind, ClipKind::voice);
    EXPECT_EQ(voice.app, editor.bundleId) << "ignored applications do not apply to dictations";
    QFile archive(directory + "/VoiceArchive/2026-01.md");
    ASSERT_TRUE(archive.open(QIODevice::ReadOnly));
    EXPECT_EQ(archive.readAll(),
              QString("### %1\n  dictated text\n\n\n")
                  .arg(run.scheduler.clock().currentDateTime().toLocalTime().toString("yyyy-MM-dd HH:mm:ss"))
                  .toUtf8());
    EXPECT_EQ(controller.stats(), (ClipboardHistory::Stats{1, 13}));

    // Switching on shows it, and takes the copy made while off.
    controller.update(historyOn());
    EXPECT_EQ(run.texts(), (QStringList{"copied while off", "dictated text"}));
}

TEST_F(ClipboardControllerTest, SwitchingOffKeepsTheFolderAndOnlyALimitChangeTrims) {
    ProgramRun run(defaults, directory);
    ClipboardController& controller = run.start();
    for (const char* text : {"one", "two", "three"}) {
        run.pasteboard.copyText(text);
        controller.checkPasteboard();
    }
    ASSERT_EQ(run.texts(), (QStringList{"three", "two", "one"}));
    const ClipItem oldest = controller.store()->index().items[2];

    ClipboardConfig config = historyOn();
    config.ignoredApps = {"org.example.Other"};
    config.position = PanelPosition::center;
    controller.update(config);
    EXPECT_EQ(run.texts().size(), 3);

    config.enabled = false;
    controller.update(config);
    EXPECT_EQ(controller.store(), nullptr);
    EXPECT_EQ(controller.monitor(), nullptr);
    EXPECT_EQ(controller.stats(), (ClipboardHistory::Stats{3, 11}));
    config.enabled = true;
    controller.update(config);
    EXPECT_EQ(run.texts().size(), 3);

    config.limit = 2;
    controller.update(config);
    EXPECT_EQ(run.texts(), (QStringList{"three", "two"}));
    EXPECT_FALSE(QFile::exists(directory + "/items/" + oldest.id + ".plist"));

    controller.clear(false);
    EXPECT_TRUE(run.texts().isEmpty());
    EXPECT_EQ(controller.stats(), (ClipboardHistory::Stats{}));
}

TEST_F(ClipboardControllerTest, ClearingWhileOffUsesTheFolderWithoutOpeningTheHistory) {
    {
        ProgramRun run(defaults, directory);
        ClipboardController& controller = run.start();
        run.pasteboard.copyText("kept");
        controller.checkPasteboard();
        const ClipItem kept = controller.store()->index().items[0];
        controller.store()->setPinned(kept, true, 200);
        run.pasteboard.copyText("dropped");
        controller.checkPasteboard();
    }
    ClipboardConfig off;
    ProgramRun run(defaults, directory, off);
    ClipboardController& controller = run.start();
    controller.clear(true);
    EXPECT_EQ(controller.store(), nullptr);
    EXPECT_EQ(controller.stats(), (ClipboardHistory::Stats{1, 4}));
    EXPECT_EQ(QDir(directory + "/items").entryList(QDir::Files).size(), 1);
}

// The history panel as the controller drives it: opening, the focus given back, and what using an entry
// does to the pasteboard, the history and the user's window.
TEST_F(ClipboardControllerTest, TogglingOpensOverTheUsersWindowAndGivesItTheFocusBack) {
    {
        ProgramRun off(defaults, directory, ClipboardConfig{});
        ClipboardController& controller = off.start();
        controller.recordVoice("dictated");
        ASSERT_NE(controller.store(), nullptr);
        controller.toggle();
        EXPECT_FALSE(controller.panel().isOpen());
    }
    ProgramRun run(defaults, directory);
    run.focus.window = 7;
    ClipboardController& controller = run.start();
    run.pasteboard.copyText("copied just before");
    controller.toggle();
    ASSERT_TRUE(controller.panel().isOpen());
    EXPECT_EQ(controller.panel().list()->items().size(), 2u);
    EXPECT_EQ(controller.panel().list()->items()[0].text, "copied just before");
    EXPECT_FALSE(controller.panel().canPaste());

    run.focus.window = 99;
    controller.toggle();
    EXPECT_FALSE(controller.panel().isOpen());
    EXPECT_EQ(run.focus.focusRequests, std::vector<WindowHandle>{7});

    // Switching the history off closes the panel.
    run.trust.trusted = true;
    controller.toggle();
    EXPECT_TRUE(controller.panel().canPaste());
    controller.update(ClipboardConfig{});
    EXPECT_FALSE(controller.panel().isOpen());
}

TEST_F(ClipboardControllerTest, UsingAnEntryPutsItOnThePasteboardAndPastesOnceTheFocusIsBack) {
    ProgramRun run(defaults, directory);
    run.focus.window = 7;
    run.trust.trusted = true;
    ClipboardController& controller = run.start();
    for (const char* text : {"older", "newer"}) {
        run.pasteboard.copyText(text);
        controller.checkPasteboard();
    }
    // The user chooses the entry in the panel opened over window 7.
    auto use = [&](const QString& text, HistoryAction action) {
        run.focus.window = 7;
        controller.toggle();
        run.focus.window = 99;
        const std::vector<ClipItem>& items = controller.panel().list()->items();
        const ClipItem item =
            *std::find_if(items.begin(), items.end(), [&](const ClipItem& i) { return i.text == text; });
        controller.panel().close();
        controller.panel().onUse(item, action);
    };

    // Copy: on the pasteboard, at the front, no key posted, no new entry.
    use("older", HistoryAction::copy);
    EXPECT_EQ(run.pasteboard.string(), "older");
    controller.checkPasteboard();
    EXPECT_EQ(run.texts(), (QStringList{"older", "newer"}));
    run.scheduler.advance(2000ms);
    EXPECT_TRUE(run.keys.chords.empty());

    // Paste: not before 0.12 s, and only once the user's window has the focus again.
    run.focus.grantsFocus = false;
    use("newer", HistoryAction::paste);
    run.scheduler.advance(119ms);
    run.focus.window = 7;
    EXPECT_TRUE(run.keys.chords.empty());
    run.scheduler.advance(1ms);
    ASSERT_EQ(run.keys.chords.size(), 1u);
    EXPECT_EQ(run.keys.chords[0].key, VirtualKey::v);
    EXPECT_EQ(run.indicator().panel(), nullptr);
    controller.checkPasteboard();
    EXPECT_EQ(run.texts(), (QStringList{"newer", "older"}));

    // The focus does not come back within a second: nothing is posted, and the pill says why, in the words
    // the polish box uses.
    use("older", HistoryAction::pastePlain);
    run.scheduler.advance(999ms);
    EXPECT_EQ(run.keys.chords.size(), 1u);
    EXPECT_EQ(run.indicator().panel(), nullptr);
    run.scheduler.advance(1ms);
    EXPECT_EQ(run.keys.chords.size(), 1u);
    EXPECT_EQ(run.indicator().text(),
              "Copied: press Ctrl+V (the window you were in did not take the focus back)");
    EXPECT_EQ(run.pasteboard.string(), "older");

    // Without trust the paste only copies, and says so at once.
    run.scheduler.advance(3000ms);
    ASSERT_EQ(run.indicator().panel(), nullptr);
    run.trust.trusted = false;
    use("newer", HistoryAction::paste);
    run.scheduler.advance(120ms);
    EXPECT_EQ(run.keys.chords.size(), 1u);
    EXPECT_EQ(run.indicator().text(), "Copied: press Ctrl+V (Accessibility not granted)");
    EXPECT_EQ(run.pasteboard.string(), "newer");
}

TEST_F(ClipboardControllerTest, AnEntryWhoseFileIsGoneIsRemovedWhenUsed) {
    ProgramRun run(defaults, directory);
    ClipboardController& controller = run.start();
    run.pasteboard.copyText("vanishing");
    controller.checkPasteboard();
    const ClipItem item = controller.store()->index().items[0];
    ASSERT_TRUE(QFile::remove(directory + "/items/" + item.id + ".plist"));
    const qint64 changeCount = run.pasteboard.changeCount();
    controller.panel().onUse(item, HistoryAction::paste);
    EXPECT_TRUE(run.texts().isEmpty());
    EXPECT_EQ(run.indicator().text(), "That entry's content is gone");
    EXPECT_EQ(run.pasteboard.changeCount(), changeCount);
}

TEST_F(ClipboardControllerTest, DeletingAndPinningRefreshTheOpenPanel) {
    ProgramRun run(defaults, directory);
    ClipboardController& controller = run.start();
    for (const char* text : {"a", "b", "c"}) {
        run.pasteboard.copyText(text);
        controller.checkPasteboard();
    }
    controller.toggle();
    const HistoryList& list = *controller.panel().list();
    controller.panel().onTogglePin(list.items()[2]);
    EXPECT_EQ(list.items()[0].text, "a");
    EXPECT_TRUE(list.items()[0].pinned);
    controller.panel().onDelete(list.items()[1]);
    EXPECT_EQ(run.texts(), (QStringList{"b", "a"}));
    EXPECT_EQ(list.items().size(), 2u);

    // A copy while the panel is open shows at once; so does a dictation and clearing.
    run.pasteboard.copyText("d");
    controller.checkPasteboard();
    EXPECT_EQ(list.items()[1].text, "d");
    controller.recordVoice("spoken");
    EXPECT_EQ(list.items().size(), 4u);
    controller.clear(true);
    EXPECT_EQ(list.items().size(), 1u);
}

} // namespace
} // namespace velto
