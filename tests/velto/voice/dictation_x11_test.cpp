// Dictation with the real backends: a private X display with a window of "another application" holding the
// focus in its line edit, a private PulseAudio server whose microphone the test speaks espeak-ng speech into,
// the real speech clients against the loopback fakes of the speech service, and pactl ducking the server's
// output.
#include "velto/voice/voice_controller.h"

#include "base/child_process.h"
#include "base/qt_scheduler.h"
#include "base/thread_pool_executor.h"
#include "platform/linux/linux_platform.h"
#include "platform/linux/proc/proc_process_table.h"
#include "platform/linux/pulse/pulse_audio_devices.h"
#include "support/audio_samples.h"
#include "support/clipboard_owner.h"
#include "support/cloud/fake_http_server.h"
#include "support/cloud/fake_web_socket_server.h"
#include "support/counting_audio_devices.h"
#include "support/openbox.h"
#include "support/pulse_audio_server.h"
#include "support/recording_terminal.h"
#include "support/temp_home.h"
#include "support/x11_recording_window.h"
#include "velto/cloud/http_session.h"
#include "velto/desktop/clipboard.h"
#include "velto/desktop/focus_detector.h"
#include "velto/desktop/permissions.h"
#include "velto/desktop/text_inserter.h"
#include "velto/theme/theme_manager.h"
#include "velto/voice/audio_recorder.h"
#include "velto/voice/eleven_labs_speech.h"
#include "velto/voice/media_ducking.h"

#include <QApplication>
#include <QClipboard>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>

namespace velto {
namespace {

using test::PulseAudioServer;

// The upper limit of one wait, not a fixed delay: QTest::qWaitFor returns as soon as its condition
// holds. It also runs the event loop meanwhile, which the field, the scheduler and the network
// replies need to get anywhere.
constexpr int waitMs = 15000;

// Names another process as the owner of `window`'s top-level window, so that it stands for another
// application's window.
bool ownedByAnotherProcess(const QWidget& window) {
    // The parent's process id serves because it differs from this one and belongs to a process
    // that exists. QProcess::execute waits for xprop and gives its exit code, or a negative number
    // if it could not be run, so 0 means the property was set.
    return QProcess::execute(QStringLiteral("xprop"),
                             {QStringLiteral("-id"), QString::number(window.winId()), QStringLiteral("-f"),
                              QStringLiteral("_NET_WM_PID"), QStringLiteral("32c"), QStringLiteral("-set"),
                              QStringLiteral("_NET_WM_PID"), QString::number(getppid())}) == 0;
}

// Puts a VoiceController on top of the real desktop, audio and speech classes. Sound goes from the
// PulseAudio server through the counting devices and the recorder to the controller, on to a
// loopback fake of the speech service, and the reply comes back through the inserter into `field`.
// A test scripts the reply, gives the field the focus, calls startAndSpeak() and then stops or
// cancels.
class DictationOnTheDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(audio.isRunning());
        ASSERT_TRUE(platform.accessibilityTrust->isTrusted());
        // A known starting volume: the tests expect 15 while recording and 60 again afterwards.
        ASSERT_TRUE(audio.pactl({"set-sink-volume", "@DEFAULT_SINK@", "60%"}));
        // Pasting borrows the clipboard, so it needs content whose return can be checked.
        QApplication::clipboard()->setText(QStringLiteral("the user's clipboard"));
        controller.setHooks({.captureEscape = [](bool) {},
                             .transform = {},
                             .willTransform = [] { return false; },
                             .onTranscript = [this](const QString& text) { transcripts << text; }});
    }
    void TearDown() override { field.close(); }

    // The user's window takes the focus, its line edit the keyboard.
    void focusTheUsersField() {
        field.setWindowTitle(QStringLiteral("editor"));
        field.show();
        // Done after show(), when the window exists with the properties Qt gave it, and before the
        // focus is looked up. The field really lives in this process, and without the change it
        // would count as a window of the dictating program itself.
        ASSERT_TRUE(ownedByAnotherProcess(field));
        field.activateWindow();
        // Qt's own view of the focus comes first; the check after it asks through the same
        // FocusDetector call that the controller is given.
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == &field; }, waitMs));
        ASSERT_TRUE(
            FocusDetector::hasEditableFocus(*platform.accessibilityTrust, *platform.focusedApplication, clipboard));
    }
    int volume() const { return audio.sinkVolume(); }
    // `text` spoken at the microphone's format, whole capture buffers.
    QByteArray speech(const QString& text) const {
        // Whole blocks matter because the recorder passes audio on in buffers of 4096 frames, 8192
        // bytes in this mono 16-bit format. A shorter last block would stay in the recorder until
        // the stop, and the streaming tests, which wait for all the speech before they stop, would
        // time out.
        return test::paddedToWholeBlocks(PulseAudioServer::speech(text, audio.rate(), audio.channels()),
                                         audio.channels(), 4096);
    }
    // Starts dictating and speaks `words` once the record stream is open and the output ducked.
    QByteArray startAndSpeak(const QString& words) {
        controller.start();
        EXPECT_EQ(controller.state(), Dictation::State::recording);
        EXPECT_TRUE(QTest::qWaitFor([&] { return audio.recordStreams() > 0; }, waitMs));
        // A quarter of the 60 set in SetUp().
        EXPECT_TRUE(QTest::qWaitFor([&] { return volume() == 15; }, waitMs)) << volume();
        const QByteArray spoken = speech(words);
        audio.speak(spoken);
        // Writing to the microphone does not mean that the recorder has the sound. Waiting for the
        // byte count keeps a stop() that follows at once from cutting the speech short.
        EXPECT_TRUE(QTest::qWaitFor([&] { return devices.received() >= spoken.size(); }, waitMs));
        return spoken;
    }

    // The order of the members from here on is part of the wiring. They are built from top to
    // bottom and destroyed in reverse, and many keep references to earlier ones: the audio server
    // runs in a directory of `home`, the clipboard uses `platform`, the recorder uses `devices`.
    // The controller comes last because its services and callbacks reach almost everything above
    // it.
    test::TempHome home;
    // 16 kHz mono is the format the recorder hands on unconverted, so uploaded or streamed audio
    // can be compared with the spoken bytes directly.
    PulseAudioServer audio{home.file("run"), 16000, 1};
    PlatformServices platform = createLinuxPlatformServices();
    QtScheduler scheduler;
    ThreadPoolExecutor executor;
    ChildRunner runner;
    ThemeManager theme;
    const ProcProcessTable processes;
    Clipboard clipboard{*platform.pasteboard, *platform.keySynthesizer, *platform.focusedApplication,
                        processes, executor};
    TextInserter inserter{clipboard, *platform.keySynthesizer, *platform.inputSources, scheduler,
                          *platform.accessibilityTrust};
    Permissions permissions{*platform.microphone, *platform.systemSettings};
    // The audio server's service itself: the programs load it from their audio library, which the test
    // program links instead.
    PulseAudioDevices pulse;
    // Sits between the recorder and the real devices to count the bytes that arrive, which
    // startAndSpeak() waits for.
    test::CountingAudioDevices devices{pulse};
    AudioRecorder recorder{devices};
    HttpSession http{scheduler};
    test::FakeHttpServer uploads;
    test::FakeWebSocketServer realtime;
    // Both addresses lead to the loopback fakes: whole recordings go to `uploads`, live sessions
    // to `realtime`.
    ElevenLabsSpeech speechService{http, scheduler, uploads.origin(), realtime.origin()};
    MediaDucking ducking{{runner, executor, scheduler, qEnvironmentVariable("PATH")}};
    QLineEdit field;
    QStringList transcripts;
    VoiceController controller{
        [] {
            VoiceConfig config;
            config.enabled = true;
            config.duckMedia = true;
            // Without a disguise the service gets the samples as spoken, which the byte
            // comparisons rely on. Tests that want other settings change a copy of the
            // configuration and hand it back with setConfig() before they start.
            config.disguise = VoiceprintShield::Disguise::off;
            return config;
        }(),
        VoiceServices{
            .recorder = recorder,
            .microphone = *platform.microphone,
            .permissions = permissions,
            .speech = speechService,
            .apiKey = [] { return std::optional<QString>(QStringLiteral("secret-key")); },
            .otherDictationRuns = [] { return false; },
            .hasEditableFocus =
                [this] {
                    // Evaluated when the controller asks, not when it is built, so it sees the
                    // focus as it is at that moment of the dictation.
                    return FocusDetector::hasEditableFocus(*platform.accessibilityTrust,
                                                           *platform.focusedApplication, clipboard);
                },
            .focusedWindow = [this] { return platform.focusedApplication->focusedWindow(); },
            .ducking = ducking,
            .inserter = inserter,
            .theme = theme,
            .scheduler = scheduler,
        }};
};

TEST_F(DictationOnTheDesktop, AnUploadedRecordingIsPastedIntoTheUsersField) {
    // The spaces around the text are there to be trimmed: the field and the transcript must both
    // hold the bare sentence.
    uploads.setReply(test::ScriptedReply::json(200, R"({"text":"  Hello from the fake service. "})"));
    focusTheUsersField();
    const QByteArray spoken = startAndSpeak(QStringLiteral("Hello from the microphone"));
    controller.stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return field.text() == "Hello from the fake service."; }, waitMs))
        << field.text().toStdString();
    EXPECT_EQ(controller.state(), Dictation::State::idle);
    ASSERT_FALSE(uploads.requests().empty());
    const QByteArray uploaded = uploads.requests().back().formPart("file");
    // The whole recording as one run of the samples written, behind the WAV header.
    EXPECT_TRUE(uploaded.contains(spoken.left(spoken.size() / 2))) << uploaded.size() << " " << spoken.size();
    EXPECT_EQ(transcripts, QStringList{"Hello from the fake service."});
    // The text reaches the field before the borrowed clipboard is given back, so this has to be a
    // wait and not a single comparison. The same goes for the volume below.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return QApplication::clipboard()->text() == "the user's clipboard"; }, waitMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return volume() == 60; }, waitMs)) << volume();
}

TEST_F(DictationOnTheDesktop, TheDeepDisguiseUploadsOtherBytesOfTheSameLength) {
    uploads.setReply(test::ScriptedReply::json(200, R"({"text":"Disguised."})"));
    // Starts from the current configuration because setConfig() takes a whole one; a fresh
    // VoiceConfig would lose the ducking that startAndSpeak() waits for.
    VoiceConfig config = controller.config();
    config.disguise = VoiceprintShield::Disguise::deep;
    controller.setConfig(config);
    focusTheUsersField();
    const QByteArray spoken = startAndSpeak(QStringLiteral("Nobody knows this voice"));
    controller.stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return field.text() == "Disguised."; }, waitMs))
        << field.text().toStdString();
    const QByteArray uploaded = uploads.requests().back().formPart("file");
    // The tempo moves by up to the jitter's percentage either way, and the length with it.
    const double jitter = config.tempoJitter / 100.0;
    // A faster tempo shortens the audio and a slower one lengthens it. With a jitter of 10 and
    // 100000 bytes spoken, the bounds are 100000 / 1.1 * 0.99 = 90000 and 100000 / 0.9 * 1.01,
    // about 112222. The extra one percent on each side leaves room for the header and for
    // rounding.
    EXPECT_GE(double(uploaded.size()), double(spoken.size()) / (1 + jitter) * 0.99);
    EXPECT_LE(double(uploaded.size()), double(spoken.size()) / (1 - jitter) * 1.01);
    // 32 samples from the middle, where there is speech. Silence near an edge is a run of zeros,
    // which could turn up in a disguised recording as well.
    EXPECT_FALSE(uploaded.contains(spoken.mid(spoken.size() / 2, 64)));
}

TEST_F(DictationOnTheDesktop, WithNothingFocusedTheTranscriptIsLeftOnTheClipboard) {
    uploads.setReply(test::ScriptedReply::json(200, R"({"text":"Nowhere to type."})"));
    // The field was not shown in this test; this makes sure that nothing else takes text either,
    // since a focused field would get a paste instead.
    ASSERT_FALSE(
        FocusDetector::hasEditableFocus(*platform.accessibilityTrust, *platform.focusedApplication, clipboard));
    startAndSpeak(QStringLiteral("Nowhere to type"));
    controller.stop();
    // Another client reads the clipboard, while this process, which may own it, goes on serving events.
    const auto clipboardText = [] {
        QProcess xclip;
        xclip.start(QStringLiteral("xclip"), {"-o", "-selection", "clipboard"});
        // QProcess::waitForFinished() would stop the event loop, and xclip could then wait for an
        // answer from this very process. start() leaves the NotRunning state at once, so seeing it
        // again means that xclip ended or failed to start. Both failures give an empty string, and
        // the caller's wait simply tries again.
        if (!QTest::qWaitFor([&] { return xclip.state() == QProcess::NotRunning; }, waitMs))
            return QString();
        return QString::fromUtf8(xclip.readAllStandardOutput());
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return clipboardText() == "Nowhere to type."; }, waitMs))
        << clipboardText().toStdString();
    EXPECT_EQ(transcripts, QStringList{"Nowhere to type."});
}

// The same desktop with live transcription: audio goes out in chunks over the web socket while the
// user speaks, and the words that come back are put into the field and corrected there. The tests
// play the service with guess() and sendText(), and with a prepared reply to the commit that ends
// a session.
class StreamingOnTheDesktop : public DictationOnTheDesktop {
protected:
    void SetUp() override {
        DictationOnTheDesktop::SetUp();
        VoiceConfig config = controller.config();
        config.streaming = true;
        controller.setConfig(config);
    }
    // The service's guess reaches the field.
    void guess(const char* kind, const QString& text, const QString& field) {
        // `text` goes into the JSON as it is, so it must not contain quotes, backslashes or raw
        // line breaks. `field` is the entire expected content, not just the new words, and it
        // hides the member of that name. Waiting for each guess to land makes the next one a real
        // correction of text already typed.
        realtime.sendText(QStringLiteral(R"({"message_type":"%1","text":"%2"})").arg(kind, text).toUtf8());
        EXPECT_TRUE(QTest::qWaitFor([&] { return this->field.text() == field; }, waitMs))
            << this->field.text().toStdString();
    }
    // The audio of every chunk the service received, in order.
    QByteArray streamed() const {
        QByteArray audio;
        // Messages without audio, such as the commit, have no such value; it reads as an empty
        // string and adds nothing.
        for (const QByteArray& message : realtime.messages())
            audio += QByteArray::fromBase64(
                QJsonDocument::fromJson(message).object().value("audio_base_64").toString().toLatin1());
        return audio;
    }
};

TEST_F(StreamingOnTheDesktop, TheWordsAppearAsTheServiceRefinesThemAndTheCommitEndsIt) {
    // Has to be set before the stop, which sends the commit that this answers.
    realtime.replyTo(R"("message_type":"commit")",
                     R"({"message_type":"committed_transcript","text":"The end."})");
    focusTheUsersField();
    const QByteArray spoken = startAndSpeak(QStringLiteral("Hello world, the end"));
    // Also shows that the session is open, which the guesses sent below depend on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return streamed().size() >= spoken.size(); }, waitMs));
    EXPECT_EQ(streamed(), spoken);
    guess("partial_transcript", "Hello wor", "Hello wor");
    // The two guesses part after "Hello", so " wor" has to go before ", world" can stand there;
    // adding to the end would not do.
    guess("partial_transcript", "Hello, world", "Hello, world");
    // Committed words stay. The answer to the commit, "The end.", is added after them, and the
    // space at the end of this text is what separates the two.
    guess("committed_transcript", "Hello, world. ", "Hello, world. ");
    controller.stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.state() == Dictation::State::idle; }, waitMs));
    // The commit is the last message: no audio may follow it.
    EXPECT_EQ(QJsonDocument::fromJson(realtime.messages().back()).object().value("message_type"), "commit");
    EXPECT_TRUE(QTest::qWaitFor([&] { return field.text() == "Hello, world. The end."; }, waitMs))
        << field.text().toStdString();
    EXPECT_EQ(transcripts, QStringList{"Hello, world. The end."});
    EXPECT_TRUE(QTest::qWaitFor([&] { return volume() == 60; }, waitMs)) << volume();
}

TEST_F(StreamingOnTheDesktop, TheLastWordsArriveExactlyWhileTheUserStillHoldsTheStopChord) {
    realtime.replyTo(R"("message_type":"commit")",
                     R"({"message_type":"committed_transcript","text":"one two three, four."})");
    focusTheUsersField();
    const QByteArray spoken = startAndSpeak(QStringLiteral("one two three four"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return streamed().size() >= spoken.size(); }, waitMs));
    guess("partial_transcript", "one two", "one two");
    // The user's hand is still on the chord that stopped the dictation when the last words come.
    const char* chord[] = {"Control_L", "Alt_L"};
    // Pressed as the user's own keys, so the X server reports Control and Alt as down while the
    // program types. Letters typed on top of them would reach the field as shortcuts, not as text.
    for (const char* key : chord)
        test::setUserKeycodeDown(test::X11RecordingWindow::keycodeOf(key), true);
    const unsigned held = test::XModifier::control | test::XModifier::mod1;
    // Masked to the two modifiers in question, because the state can carry others, such as a lock
    // key.
    ASSERT_EQ(test::X11RecordingWindow::modifierState() & held, held);
    controller.stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.state() == Dictation::State::idle; }, waitMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return field.text() == "one two three, four."; }, waitMs))
        << field.text().toStdString();
    // Whatever the typing does about the modifiers, it has to leave them as the user's hand has
    // them.
    EXPECT_EQ(test::X11RecordingWindow::modifierState() & held, held) << "the chord is still held";
    for (const char* key : chord)
        test::setUserKeycodeDown(test::X11RecordingWindow::keycodeOf(key), false);
    // With the user's keys up, a modifier still set here would be one that the typing pressed and
    // did not release.
    EXPECT_EQ(test::X11RecordingWindow::modifierState() & held, 0u);
    // What the user types next carries no modifier the typing left behind.
    test::setUserKeycodeDown(test::X11RecordingWindow::keycodeOf("x"), true);
    test::setUserKeycodeDown(test::X11RecordingWindow::keycodeOf("x"), false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return field.text() == "one two three, four.x"; }, waitMs))
        << field.text().toStdString();
}

TEST_F(StreamingOnTheDesktop, EscapeRemovesOnlyTheUncommittedWords) {
    focusTheUsersField();
    const QByteArray spoken = startAndSpeak(QStringLiteral("Kept words, then more"));
    // The session is open once the service has the audio.
    ASSERT_TRUE(QTest::qWaitFor([&] { return streamed().size() >= spoken.size(); }, waitMs));
    guess("committed_transcript", "Kept words. ", "Kept words. ");
    guess("partial_transcript", "then more", "Kept words. then more");
    // Takes back the nine characters of "then more" and leaves "Kept words. " with its space,
    // because that part was committed.
    controller.cancel();
    EXPECT_TRUE(QTest::qWaitFor([&] { return field.text() == "Kept words. "; }, waitMs))
        << field.text().toStdString();
    // A cancelled dictation reports no transcript, even though its committed words remain in the
    // field.
    EXPECT_TRUE(transcripts.isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return volume() == 60; }, waitMs)) << volume();
}

TEST_F(StreamingOnTheDesktop, ACorrectionTakesBackAnEmojiWithItsModifierWhole) {
    focusTheUsersField();
    const QByteArray spoken = startAndSpeak(QStringLiteral("thumbs up"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return streamed().size() >= spoken.size(); }, waitMs));
    // The thumb and its skin tone are two code points and four UTF-16 units, but one character on
    // the screen. Counting units or code points could therefore delete too much or too little.
    guess("partial_transcript", "好的👍🏽", "好的👍🏽");
    // This emoji begins with the same UTF-16 unit as the thumb, 0xD83D, and differs in the second.
    // A comparison unit by unit would find three units in common and split the pair; the text to
    // keep ends after the two Chinese characters.
    guess("partial_transcript", "好的👌", "好的👌");
    // Nothing was committed, so the field must end up empty; a leftover half of an emoji would
    // show here.
    controller.cancel();
    EXPECT_TRUE(QTest::qWaitFor([&] { return field.text().isEmpty(); }, waitMs))
        << field.text().toStdString();
}

// A line break goes in as a paste, and the clipboard's owner refuses to hand its content over for saving:
// the clipboard stays its, the pill says why, and the words go to the history.
TEST_F(StreamingOnTheDesktop, TextToPasteOverAClipboardThatCannotBeSavedLeavesItAndSaysWhy) {
    realtime.replyTo(R"("message_type":"commit")",
                     R"({"message_type":"committed_transcript","text":"The end."})");
    focusTheUsersField();
    const QByteArray spoken = startAndSpeak(QStringLiteral("Typed, two lines, the end"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return streamed().size() >= spoken.size(); }, waitMs));
    guess("committed_transcript", "Typed. ", "Typed. ");
    // Takes the clipboard after "Typed. " is in the field, so the refusal affects just the text
    // that follows.
    test::ClipboardOwner owner({QStringLiteral("UTF8_STRING=the user's")}, -1,
                               test::ClipboardOwner::Answers::refused);
    ASSERT_TRUE(owner.owns());
    // In the raw string, \n is JSON's escape, so the service's text contains a real line break.
    // guess() does not fit here because the field is not going to change.
    realtime.sendText(R"({"message_type":"committed_transcript","text":"two\nlines "})");
    // The attempt to save the clipboard must have begun before the stop, so that the refusal meets
    // the line break and not the closing words.
    ASSERT_TRUE(owner.waitForEvent("asked", 1, waitMs));
    controller.stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.state() == Dictation::State::idle; }, waitMs));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return controller.indicator().text().startsWith(QStringLiteral("Clipboard left as it is: ")); },
        waitMs))
        << controller.indicator().text().toStdString();
    // "The end." has no line break, yet it stays out of the field too: after the failed paste the
    // rest of the dictation goes to the transcript alone, which holds all three parts.
    EXPECT_EQ(field.text(), QStringLiteral("Typed. "));
    EXPECT_TRUE(owner.isRunning()) << "the clipboard was taken from its owner";
    EXPECT_EQ(transcripts, QStringList{QStringLiteral("Typed. two\nlines The end.")});
}

// Under a window manager, which gives a terminal started by the test the focus.
class StreamingIntoATerminal : public StreamingOnTheDesktop {
protected:
    // Belongs to the derived fixture, so it starts after the members of the base are built, before
    // SetUp(), and ends before they are destroyed.
    const test::Openbox windowManager;
};

TEST_F(StreamingIntoATerminal, LineBreaksRunNoCommandAndTheLastOnesAreLeftOut) {
    realtime.replyTo(R"("message_type":"commit")",
                     R"({"message_type":"committed_transcript","text":"Run this.\nAnd this.\n"})");
    ASSERT_TRUE(windowManager.isRunning());
    test::RecordingTerminal terminal(test::terminalKinds().front(), QStringLiteral("ready"),
                                     home.file("received"));
    ASSERT_TRUE(terminal.waitUntilShown());
    // A shown terminal need not have the focus yet. The dictation must start with the clipboard
    // already seeing a terminal there, since line breaks are treated differently in one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return clipboard.focusIsTerminal(); }, waitMs));
    const QByteArray spoken = startAndSpeak(QStringLiteral("Run this and this"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return streamed().size() >= spoken.size(); }, waitMs));
    // The line break arrives as a space: "Run this.\n" becomes "Run this. ". A real one would make
    // a shell run the line.
    realtime.sendText(R"({"message_type":"partial_transcript","text":"Run this.\n"})");
    EXPECT_TRUE(QTest::qWaitFor([&] { return terminal.received() == "Run this. "; }, waitMs))
        << terminal.received().toStdString();
    controller.stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.state() == Dictation::State::idle; }, waitMs));
    // In the final text the inner break is again a space and the one at the end is dropped, so the
    // terminal gets "Run this. And this." and no line is entered. The transcript below keeps the
    // inner break, as nothing is run there.
    EXPECT_TRUE(QTest::qWaitFor([&] { return terminal.received() == "Run this. And this."; }, waitMs))
        << terminal.received().toHex(' ').toStdString();
    EXPECT_TRUE(terminal.isRunning());
    EXPECT_EQ(transcripts, QStringList{"Run this.\nAnd this."});
}

} // namespace
} // namespace velto
