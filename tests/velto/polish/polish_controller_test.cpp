/*
 * Takes PolishController through whole user journeys against fakes. A trigger reads the focused
 * application's selection or opens the box, the text goes to the polish service, and the answer is
 * pasted, shown as a diff or dropped. The fixture owns the fakes and wires them into the
 * controller; a test sets focus, selection and mode, triggers, answers the request by hand and
 * then moves the manual clock. Delayed steps therefore run when a test advances the scheduler, not
 * as real time passes. Results are read from the pill, the box, the recorded pastes and the Escape
 * captures.
 */
#include "velto/polish/polish_controller.h"

#include "support/fake_executor.h"
#include "support/expected_messages.h"
#include "support/fake_platform.h"
#include "support/fake_process_table.h"
#include "support/manual_scheduler.h"
#include "velto/desktop/clipboard.h"
#include "velto/desktop/selection.h"
#include "velto/desktop/text_inserter.h"
#include "velto/polish/velto_cloud_ai.h"
#include "velto/settings/localization/localization.h"
#include "velto/theme/theme_manager.h"

#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace velto {
namespace {

using namespace std::chrono_literals;
using Route = PolishService::Route;

// A polish back end whose answers the test gives, one request at a time.
class FakePolishService final : public PolishService {
public:
    // Holds the arguments of one polish() call by value, so a test can still check them after the
    // request has been answered or dropped.
    struct Request {
        QString text;
        QString app;
        PolishConfig config;
    };

    // Reads routeNow at each call, so a test can take the route away between two requests.
    std::optional<Route> route() const override { return routeNow; }
    // Does not answer by itself. The completion goes into a shared slot that, once this returns,
    // is kept alive by the function inside the CallHandle; the service holds a weak pointer to it.
    // A further call replaces pending_, so answer() reaches the latest request and no earlier one.
    CallHandle polish(const QString& text, const QString& app, const PolishConfig& config,
                      Completion done) override {
        requests.push_back({text, app, config});
        auto slot = std::make_shared<Completion>(std::move(done));
        pending_ = slot;
        // Cancelling empties the slot without freeing it. That is why answer() tests two things:
        // whether the slot still exists and whether it still holds a completion.
        return CallHandle([slot] { *slot = nullptr; });
    }
    void preconnect() override { ++preconnects; }

    // Answers the request in flight; false when its caller has dropped it.
    bool answer(Outcome outcome) {
        const auto slot = pending_.lock();
        if (!slot || !*slot)
            return false;
        // The slot is emptied before the call, so the completion may start another request or give
        // up its handle while it runs. The local copy keeps the function alive meanwhile, and a
        // second answer to the same request returns false.
        const Completion done = std::exchange(*slot, nullptr);
        done(std::move(outcome));
        return true;
    }
    // Returns false for a dropped request, as answer() does. The failure kind is openRouter
    // whatever the message says, so tests that use this check how the text is shown, not how kinds
    // are told apart.
    bool fail(const QString& message) {
        return answer(Failure<FailureKind>{FailureKind::openRouter, message});
    }

    // Empty stands for having no route at all, which the controller must report without sending a
    // request.
    std::optional<Route> routeNow = Route::openRouter;
    std::vector<Request> requests;
    int preconnects = 0;

private:
    // Weak, so the fake does not itself keep a dropped request alive and hide the drop from
    // answer().
    std::weak_ptr<Completion> pending_;
};

// The window that has the focus when a test starts. Tests compare focus requests with it, and set
// it again to play the focus coming back.
constexpr WindowHandle terminalWindow = 0x400007;

// Member order matters here. The references bind to fakes inside platform, the clipboard,
// selection and inserter are built on those, and the controller is given all of them, so each must
// be declared after what it uses.
class PolishControllerTest : public ::testing::Test {
protected:
    PolishControllerTest() {
        trusted = true;
        focus.target =
            ApplicationTarget{4242, QStringLiteral("org.example.Editor"), QStringLiteral("Editor")};
        focus.window = terminalWindow;
        // A known text on the clipboard from the start lets tests see whether a copy or a paste
        // gives the user's clipboard back.
        pasteboard.copyText(QStringLiteral("user clipboard"));
        // The focused application takes the text as soon as the paste chord arrives.
        keys.onChord = [this](const KeyChord& chord) {
            // Records what the pasteboard holds at the moment of the chord, so a later restore of
            // the clipboard cannot change the record. A pasteboard without text is recorded as an
            // empty string, so the paste still counts.
            if (chord.key == VirtualKey::v)
                pasted << pasteboard.paste().value_or(QString());
        };
        // Keeps each request in order, so a test can check that Escape was taken once and released
        // once: {true, false}.
        controller.setCaptureEscape([this](bool capture) { escapeCaptures.push_back(capture); });
    }

    static PolishConfig enabledConfig(bool ai, bool showChanges = false) {
        PolishConfig config;
        config.enabled = true;
        config.ai = ai;
        config.showChanges = showChanges;
        config.model = QStringLiteral("m/x");
        return config;
    }
    // Sends the key straight to the box's editor. With the box closed there is nothing to press,
    // so tests call controller.cancel() to stand for Escape.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(&controller.box().editor(), key, modifiers);
    }
    void type(const QString& text) { QTest::keyClicks(&controller.box().editor(), text); }
    // Gives an empty string when the indicator has no panel, so comparing with "" checks that no
    // pill is shown.
    QString pill() { return controller.indicator().panel() ? controller.indicator().text() : QString(); }

    // The offscreen platform has no window stacking; raising a panel there only warns.
    const test::ExpectMessages offscreenHasNoStacking{
        {QStringLiteral("This plugin does not support raise()")}};
    test::FakePlatform platform;
    bool& trusted = platform.accessibilityTrust.trusted;
    test::FakeFocusedApplication& focus = platform.focusedApplication;
    test::FakePasteboard& pasteboard = platform.pasteboard;
    test::FakeKeySynthesizer& keys = platform.keySynthesizer;
    test::ManualScheduler scheduler;
    // Reads the pasteboard at once, as the fake pasteboard answers.
    test::FakeExecutor pasteboardReads{test::FakeExecutor::Mode::Inline};
    test::FakeProcessTable processes;
    Clipboard clipboard{pasteboard, keys, focus, processes, pasteboardReads};
    Selection selection{focus, clipboard, scheduler};
    TextInserter inserter{clipboard, keys, platform.inputSources, scheduler, platform.accessibilityTrust};
    ThemeManager theme;
    FakePolishService service;
    // Looked up by the controller's callback at each call, so a test can change it between
    // triggers without building a new controller.
    TextMode mode = TextMode::replace;
    QStringList asked;
    // The texts are looked up in English whatever the machine's language, because the tests
    // compare them with literal strings.
    PolishController controller{
        enabledConfig(true),
        [this](const QString& bundleId) {
            asked << bundleId;
            return mode;
        },
        PolishServices{selection, inserter, platform.accessibilityTrust, focus, service, theme, scheduler,
                       WorkScreen::underThePointer(),
                       [](const QString& key) { return Localization::string(key, AppLanguage::en); }}};
    QStringList pasted;
    std::vector<bool> escapeCaptures;
};

// Each row sets up one combination and triggers once. The last row leaves its request unanswered
// on purpose, since the checks after the loop start from a running polish; a row added at the end
// would break them.
TEST_F(PolishControllerTest, Triggers) {
    struct Case {
        const char* name;
        bool enabled;
        bool trusted;
        TextMode mode;
        PolishController::State state;
        bool boxOpen;
        QString pill;
    };
    const Case cases[] = {
        // Only leader mode's command triggers polish while it is off: the user is told why nothing happens.
        {"switched off", false, true, TextMode::replace, PolishController::State::idle, false,
         "AI Polish is switched off: turn it on in Settings"},
        {"not trusted", true, false, TextMode::replace, PolishController::State::idle, false,
         "Polish needs Accessibility (Settings: switch on Developer Mode, the last row of the sidebar, then "
         "open "
         "General)"},
        {"box mode", true, true, TextMode::box, PolishController::State::box, true, ""},
        {"replace mode polishes the selection", true, true, TextMode::replace,
         PolishController::State::polishing, false, "Polishing\u2026  Esc cancels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous row left. A box still open would make the next trigger close
        // it, and the message of a refused trigger would stay in the pill, so that is hidden
        // separately.
        controller.cancel();
        controller.indicator().hide();
        service.requests.clear();
        focus.selection = QStringLiteral("teh cat");
        PolishConfig config = enabledConfig(true);
        config.enabled = c.enabled;
        controller.setConfig(config);
        trusted = c.trusted;
        mode = c.mode;
        controller.trigger();
        EXPECT_EQ(controller.state(), c.state);
        EXPECT_EQ(controller.box().isOpen(), c.boxOpen);
        EXPECT_EQ(pill(), c.pill);
        EXPECT_EQ(service.requests.size(), c.state == PolishController::State::polishing ? 1u : 0u);
    }
    EXPECT_EQ(asked.last(), "org.example.Editor");
    EXPECT_EQ(controller.box().isOpen(), false);

    // A trigger during a polish is ignored; one while the box is open closes it.
    controller.trigger();
    // The one request is that of the table's last row, still in flight; a second would mean this
    // trigger had started another polish.
    EXPECT_EQ(service.requests.size(), 1u);
    controller.cancel();
    mode = TextMode::box;
    controller.trigger();
    ASSERT_TRUE(controller.box().isOpen());
    EXPECT_TRUE(controller.isBusy()) << "an open box holds the user's text";
    EXPECT_EQ(controller.box().status(), "AI polish \u00B7 m/x");
    EXPECT_EQ(controller.box().text(), "");
    controller.trigger();
    EXPECT_FALSE(controller.box().isOpen());
    EXPECT_EQ(controller.state(), PolishController::State::idle);
    // Counts from the start of the test, so it also shows that the replace row got its selection
    // from the focused element without a copy chord.
    EXPECT_EQ(keys.chords.size(), 0u) << "box mode reads no selection";
    EXPECT_GE(service.preconnects, 2) << "every trigger with AI on warms the connection up";
}

TEST_F(PolishControllerTest, ABlankSelectionFallsBackToTheTextAroundTheCaretThenToTheEmptyBox) {
    focus.selection = QStringLiteral("  \n ");
    // The first line and its line break take positions 0 to 10, so the second line starts at 11
    // and caret 14 stands just after "teh". The whole line is expected, without its neighbours.
    focus.text = FocusedTextValue{QStringLiteral("first line\nteh cat sat\nlast"), 14};
    controller.trigger();
    ASSERT_EQ(service.requests.size(), 1u);
    EXPECT_EQ(service.requests[0].text, "teh cat sat");
    controller.cancel();

    focus.text.reset();
    controller.trigger();
    EXPECT_EQ(controller.state(), PolishController::State::box);
    ASSERT_TRUE(controller.box().isOpen());
    EXPECT_EQ(controller.box().text(), "");
    // Still the request from the first half: with no text to read, the box opens and nothing is
    // sent.
    EXPECT_EQ(service.requests.size(), 1u);
}

TEST_F(PolishControllerTest, AWindowWithNothingSelectedOpensTheBoxAtOnce) {
    focus.mayHaveSelection = false;
    controller.trigger();
    EXPECT_EQ(controller.state(), PolishController::State::box);
    EXPECT_TRUE(controller.box().isOpen());
    EXPECT_TRUE(keys.chords.empty());
    EXPECT_EQ(scheduler.pendingCount(), 0u) << "nothing is waited for";
    controller.cancel();

    // Another program holds the desktop's selection: the window is asked for a copy, which is not awaited
    // seconds when it copies nothing.
    focus.mayHaveSelection = true;
    controller.trigger();
    EXPECT_EQ(keys.chords.size(), 1u);
    EXPECT_EQ(controller.state(), PolishController::State::reading);
    // Advancing by the brief wait alone must be enough to give up on the copy and open the box.
    scheduler.advance(Selection::briefCopyWait);
    EXPECT_EQ(controller.state(), PolishController::State::box);
    EXPECT_TRUE(controller.box().isOpen());
    EXPECT_EQ(pasteboard.string(), "user clipboard");
}

TEST_F(PolishControllerTest, ATerminalTheTableDoesNotNameGetsNoControlKeysAndAPasteOfItsOwn) {
    // st runs a shell on a pseudo-terminal; the user's selection in it is the desktop's selection.
    focus.target = ApplicationTarget{4300, QStringLiteral("st-256color"), QStringLiteral("st-256color")};
    // The second number repeats the process id of the focused target above, which ties this
    // session on a pseudo-terminal to the focused window.
    processes.addSessionLeader(4301, 4300, QStringLiteral("/dev/pts/5"));
    pasteboard.primarySelection = QStringLiteral("teh cat");
    focus.ownsPrimarySelection = true;
    controller.trigger();
    // The request is there without the clock having moved, so the text came from the primary
    // selection and not from a copy that had to be waited for.
    ASSERT_EQ(service.requests.size(), 1u);
    EXPECT_EQ(service.requests[0].text, "teh cat");
    ASSERT_TRUE(service.answer(QStringLiteral("The cat")));
    // Shift+Insert pastes the primary selection there, which holds the result as the clipboard does.
    EXPECT_EQ(keys.chords, (std::vector<KeyChord>{{VirtualKey::help, KeyModifier::shift}}));
    EXPECT_EQ(pasteboard.primarySelection, "The cat");
    EXPECT_EQ(pasteboard.string(), "The cat");
    EXPECT_EQ(pill(), QString());
}

TEST_F(PolishControllerTest, TheCopyFallbackReadsTheSelectionWhenTheElementCannotTell) {
    // The application answers the copy chord by copying its selection.
    keys.onChord = [this](const KeyChord& chord) {
        // This handler replaces the fixture's, so it has to record pastes itself as well.
        if (chord.key == VirtualKey::c)
            pasteboard.copyText(QStringLiteral("teh cat"));
        if (chord.key == VirtualKey::v)
            pasted << pasteboard.paste().value_or(QString());
    };
    controller.trigger();
    EXPECT_EQ(controller.state(), PolishController::State::reading);
    EXPECT_TRUE(controller.isBusy());
    // The fake copies as soon as the chord arrives, so the first poll already finds the text.
    scheduler.advance(Selection::copyPollInterval);
    ASSERT_EQ(service.requests.size(), 1u);
    EXPECT_EQ(service.requests[0].text, "teh cat");
    EXPECT_EQ(pasteboard.string(), "user clipboard");

    // Escape while reading: the read's answer is dropped.
    controller.cancel();
    // The cancel above ends the polish from the first half, without which this trigger would be
    // ignored; now it starts a new read.
    controller.trigger();
    EXPECT_EQ(controller.state(), PolishController::State::reading);
    controller.cancel();
    // Twice the time that was enough above, so a read that had survived the cancel would have sent
    // a second request by now.
    scheduler.advance(Selection::copyPollInterval * 2);
    EXPECT_EQ(controller.state(), PolishController::State::idle);
    EXPECT_EQ(service.requests.size(), 1u);
}

TEST_F(PolishControllerTest, WithoutAIASelectionOpensTheBoxAndReturnInsertsItTidied) {
    controller.setConfig(enabledConfig(false));
    focus.selection = QStringLiteral("  teh   cat \n");
    controller.trigger();
    ASSERT_TRUE(controller.box().isOpen());
    // The box shows the selection untouched; tidying happens on Return.
    EXPECT_EQ(controller.box().text(), "  teh   cat \n");
    EXPECT_EQ(controller.box().status(), "AI polish off \u00B7 whitespace tidy only");
    EXPECT_EQ(service.preconnects, 0);
    EXPECT_EQ(controller.box().editor().textCursor().position(), controller.box().text().size());

    press(Qt::Key_Return);
    EXPECT_FALSE(controller.box().isOpen());
    EXPECT_EQ(controller.state(), PolishController::State::idle);
    EXPECT_EQ(focus.focusRequests, std::vector<WindowHandle>{terminalWindow});
    // Pins the delay from both sides: nothing is pasted one millisecond before insertDelay, and
    // the text goes in when it is reached.
    scheduler.advance(PolishController::insertDelay - 1ms);
    EXPECT_TRUE(pasted.isEmpty());
    scheduler.advance(1ms);
    // Tidying drops the spaces and the line break at the ends and reduces the three inner spaces
    // to one.
    EXPECT_EQ(pasted, QStringList{"teh cat"});
    EXPECT_TRUE(service.requests.empty());
}

TEST_F(PolishControllerTest, APolishedSelectionIsPastedOnceInItsPlace) {
    focus.selection = QStringLiteral("teh cat");
    controller.trigger();
    EXPECT_EQ(escapeCaptures, std::vector<bool>{true});
    EXPECT_EQ(pill(), "Polishing\u2026  Esc cancels");
    EXPECT_TRUE(controller.isBusy());
    ASSERT_TRUE(service.answer(QStringLiteral("The cat")));
    // Pasted without the clock moving: no box took the focus, so there is no insertDelay to wait
    // out.
    EXPECT_EQ(pasted, QStringList{"The cat"});
    EXPECT_EQ(pill(), "");
    EXPECT_EQ(escapeCaptures, (std::vector<bool>{true, false}));
    EXPECT_EQ(controller.state(), PolishController::State::idle);
    EXPECT_FALSE(controller.isBusy());
    // Leaves time both for the clipboard to be restored and for a mistaken second paste to show
    // up.
    scheduler.advance(5s);
    EXPECT_EQ(pasted.size(), 1);
    EXPECT_EQ(pasteboard.string(), "user clipboard") << "the user's clipboard comes back";
}

TEST_F(PolishControllerTest, ChangesWaitInTheBoxForReturnOrEscape) {
    controller.setConfig(enabledConfig(true, /*showChanges=*/true));
    focus.selection = QStringLiteral("teh cat");
    controller.trigger();
    ASSERT_TRUE(service.answer(QStringLiteral("The cat")));
    ASSERT_TRUE(controller.box().isOpen());
    EXPECT_EQ(controller.box().mode(), FloatingBox::Mode::diff);
    EXPECT_EQ(controller.box().status(), "Changes \u00B7 m/x");
    // The diff holds the removed word and its replacement side by side, so the box's text is not
    // what gets inserted; the paste below must be "The cat".
    EXPECT_EQ(controller.box().text(), "tehThe cat");
    EXPECT_EQ(pill(), "");
    press(Qt::Key_Return);
    EXPECT_FALSE(controller.box().isOpen());
    scheduler.advance(PolishController::insertDelay - 1ms);
    EXPECT_TRUE(pasted.isEmpty());
    scheduler.advance(1ms);
    EXPECT_EQ(pasted, QStringList{"The cat"});

    // Escape on the diff of a selection leaves the selection as it was.
    controller.trigger();
    ASSERT_TRUE(service.answer(QStringLiteral("The cat")));
    press(Qt::Key_Escape);
    EXPECT_FALSE(controller.box().isOpen());
    EXPECT_EQ(controller.state(), PolishController::State::idle);
    scheduler.advance(2s);
    // The one paste is from the accepted diff above; Escape has added none.
    EXPECT_EQ(pasted.size(), 1);

    // Escape on the diff of a typed text goes back to editing it.
    mode = TextMode::box;
    controller.trigger();
    type(QStringLiteral("teh dog"));
    press(Qt::Key_Return);
    EXPECT_EQ(controller.box().mode(), FloatingBox::Mode::busy);
    EXPECT_EQ(controller.box().status(), "Polishing\u2026 \u00B7 m/x");
    EXPECT_EQ(controller.box().hint(), "Esc cancel");
    ASSERT_TRUE(service.answer(QStringLiteral("The dog")));
    EXPECT_EQ(controller.box().mode(), FloatingBox::Mode::diff);
    press(Qt::Key_Escape);
    EXPECT_TRUE(controller.box().isOpen());
    EXPECT_EQ(controller.box().mode(), FloatingBox::Mode::edit);
    // The text as typed comes back, not the polished answer that was turned down.
    EXPECT_EQ(controller.box().text(), "teh dog");
    EXPECT_EQ(controller.box().status(), "AI polish \u00B7 m/x");
    EXPECT_EQ(controller.state(), PolishController::State::box);
}

TEST_F(PolishControllerTest, EscapeDuringARequestDropsItsLateReply) {
    focus.selection = QStringLiteral("teh cat");
    controller.trigger();
    EXPECT_EQ(pill(), "Polishing\u2026  Esc cancels");
    controller.cancel();
    EXPECT_EQ(pill(), "");
    EXPECT_EQ(escapeCaptures, (std::vector<bool>{true, false}));
    // False means the controller let go of the request itself, so the reply has no completion to
    // reach; it is not merely ignored on arrival.
    EXPECT_FALSE(service.answer(QStringLiteral("The cat")));
    scheduler.advance(2s);
    EXPECT_TRUE(pasted.isEmpty());

    // In the box, Escape while busy cancels too.
    mode = TextMode::box;
    controller.trigger();
    type(QStringLiteral("teh"));
    press(Qt::Key_Return);
    press(Qt::Key_Escape);
    EXPECT_FALSE(controller.box().isOpen());
    EXPECT_FALSE(service.answer(QStringLiteral("The")));
    scheduler.advance(2s);
    EXPECT_TRUE(pasted.isEmpty());
}

TEST_F(PolishControllerTest, FailuresShowTheirTexts) {
    // A selection: everything closes and the pill tells.
    focus.selection = QStringLiteral("teh cat");
    controller.trigger();
    ASSERT_TRUE(service.fail(QStringLiteral("OpenRouter rejected the API key")));
    EXPECT_EQ(controller.state(), PolishController::State::idle);
    EXPECT_EQ(pill(), "OpenRouter rejected the API key");
    EXPECT_EQ(controller.indicator().dotColor(), SystemColor::orange);

    // A typed text: the box keeps it and shows the error.
    mode = TextMode::box;
    controller.trigger();
    // Qt's toPlainText() turns a no-break space into an ordinary one. The text carries one to show
    // that neither the box nor the request loses it.
    type(QStringLiteral("teh\u00A0dog"));
    press(Qt::Key_Return);
    ASSERT_TRUE(service.fail(QStringLiteral("Network error: The request timed out.")));
    ASSERT_TRUE(controller.box().isOpen());
    EXPECT_EQ(controller.box().mode(), FloatingBox::Mode::edit);
    EXPECT_EQ(controller.box().text(), "teh\u00A0dog");
    EXPECT_EQ(controller.box().status(), "Network error: The request timed out.");
    EXPECT_EQ(controller.box().hint(), FloatingBox::editHint);
    EXPECT_EQ(service.requests.back().text, "teh\u00A0dog");

    // No route at all.
    service.routeNow.reset();
    // The failed text is still in the box, so Return submits it again, this time with no route to
    // send it by.
    press(Qt::Key_Return);
    EXPECT_EQ(controller.box().status(), VeltoCloudAI::noRouteMessage());
    EXPECT_EQ(controller.box().mode(), FloatingBox::Mode::edit);
    controller.cancel();
    mode = TextMode::replace;
    // The selection set at the start is still there, so the same message now has to appear in the
    // pill, as no box is open.
    controller.trigger();
    EXPECT_EQ(pill(), VeltoCloudAI::noRouteMessage());
    EXPECT_EQ(controller.state(), PolishController::State::idle);
}

TEST_F(PolishControllerTest, TheCloudRouteNamesItself) {
    service.routeNow = Route::cloud;
    controller.setConfig(enabledConfig(true, /*showChanges=*/true));
    focus.selection = QStringLiteral("teh");
    controller.trigger();
    EXPECT_EQ(pill(), "Cloud AI Polishing\u2026");
    ASSERT_TRUE(service.answer(QStringLiteral("The")));
    // Showing changes is on in this test so that the answer opens the box; otherwise it would be
    // pasted and there would be no status to read.
    EXPECT_EQ(controller.box().status(), "Velto Cloud AI");
    controller.cancel();
    mode = TextMode::box;
    controller.trigger();
    EXPECT_EQ(controller.box().status(), "Velto Cloud AI \u00B7 Active");
    type(QStringLiteral("x"));
    press(Qt::Key_Return);
    EXPECT_EQ(controller.box().status(), "Cloud AI Polishing\u2026");
}

TEST_F(PolishControllerTest, ABlankBoxClosesWithoutInserting) {
    mode = TextMode::box;
    controller.trigger();
    type(QStringLiteral("   "));
    // Shift+Return adds a line break instead of submitting, which makes the content blank over
    // more than one line.
    press(Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(controller.box().text(), "   \n");
    press(Qt::Key_Return);
    EXPECT_FALSE(controller.box().isOpen());
    scheduler.advance(2s);
    EXPECT_TRUE(pasted.isEmpty());
    EXPECT_TRUE(service.requests.empty());
}

TEST_F(PolishControllerTest, ThePasteWaitsForTheWindowUnderTheBox) {
    controller.setConfig(enabledConfig(false));
    mode = TextMode::box;

    // The window comes back late, after a held-up window manager has run again.
    focus.grantsFocus = false;
    // Focus requests are not granted from here on, so the window comes back only when the test
    // sets it.
    controller.trigger();
    focus.window.reset(); // the box has the focus now
    type(QStringLiteral("hello"));
    press(Qt::Key_Return);
    // Has to stay below refocusDeadline, or the controller would have given up before the window
    // returns.
    scheduler.advance(2500ms);
    EXPECT_TRUE(pasted.isEmpty());
    EXPECT_TRUE(controller.isBusy()) << "the text still waits to go in";
    focus.window = terminalWindow;
    // One poll after the window is back is enough for the paste.
    scheduler.advance(PolishController::refocusPoll);
    EXPECT_EQ(pasted, QStringList{"hello"});
    EXPECT_FALSE(controller.isBusy());

    // It never comes back: the text stays on the clipboard and the pill says how to paste it, and why.
    controller.trigger();
    focus.window.reset();
    type(QStringLiteral("again"));
    press(Qt::Key_Return);
    scheduler.advance(PolishController::refocusDeadline);
    // Still the paste from the first half; the second text must not go into whatever has the focus
    // now.
    EXPECT_EQ(pasted.size(), 1);
    // Here the user's earlier clipboard is not put back, since the clipboard is the only way left
    // to reach the text.
    EXPECT_EQ(pasteboard.string(), "again");
    EXPECT_EQ(pill(), "Copied: press Ctrl+V (the window you were in did not take the focus back)");
}

TEST_F(PolishControllerTest, TranscriptsArePolishedOnlyWhenAskedAndNeverTouchTheTriggerState) {
    struct Case {
        const char* name;
        bool enabled;
        bool ai;
        bool afterVoice;
    };
    // Each row switches off exactly one of the three settings, which shows that any one of them is
    // enough to stop the polish.
    for (const Case& c : {Case{"polish off", false, true, true}, Case{"AI off", true, false, true},
                          Case{"after voice off", true, true, false}}) {
        SCOPED_TRACE(c.name);
        PolishConfig config = enabledConfig(c.ai);
        config.enabled = c.enabled;
        config.afterVoice = c.afterVoice;
        controller.setConfig(config);
        EXPECT_FALSE(controller.polishesTranscripts());
        QStringList results;
        // The callback must have run by the time this returns: results is checked on the next
        // line, with no answer given and no time passed.
        controller.polishTranscript("teh words", [&](const QString& text) { results << text; });
        EXPECT_EQ(results, QStringList{"teh words"});
    }
    EXPECT_TRUE(service.requests.empty());

    PolishConfig config = enabledConfig(true);
    config.afterVoice = true;
    controller.setConfig(config);
    EXPECT_TRUE(controller.polishesTranscripts());
    QStringList results;
    controller.polishTranscript("teh words", [&](const QString& text) { results << text; });
    // A request is in flight, yet the controller is not busy, because a transcript's polish is
    // kept apart from a trigger's state.
    EXPECT_FALSE(controller.isBusy());
    ASSERT_TRUE(service.answer(QStringLiteral("The words")));
    EXPECT_EQ(results, QStringList{"The words"});
    EXPECT_EQ(service.requests.back().app, "org.example.Editor");

    controller.polishTranscript("teh words", [&](const QString& text) { results << text; });
    ASSERT_TRUE(service.fail(QStringLiteral("OpenRouter error 500: ")));
    // After a failure the caller gets the words as spoken, so a transcript is not lost to a
    // service error.
    EXPECT_EQ(results, (QStringList{"The words", "teh words"}));
    EXPECT_EQ(controller.state(), PolishController::State::idle);
    EXPECT_FALSE(controller.box().isOpen());
    EXPECT_EQ(pill(), "");
    // Neither the successful nor the failed transcript asked for Escape, so the key stays with the
    // application in use.
    EXPECT_TRUE(escapeCaptures.empty());
    EXPECT_TRUE(pasted.isEmpty());

    // A transcript still being polished when the user cancels a trigger's work goes on.
    controller.polishTranscript("teh end", [&](const QString& text) { results << text; });
    controller.cancel();
    // True shows that the request outlived cancel(), which gives up a trigger's request but not a
    // transcript's.
    ASSERT_TRUE(service.answer(QStringLiteral("The end")));
    EXPECT_EQ(results.last(), "The end");
}

} // namespace
} // namespace velto
