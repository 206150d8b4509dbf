/*
 * Runs VoiceController from its triggers to the delivered text, with the devices, the speech
 * service, the clipboard and the timers replaced by fakes that the test drives. A dictation goes
 * from idle to recording, to transcribing when it is stopped with enough audio, and back to idle
 * once the service has answered and the text is pasted, typed or copied. The first fixture covers
 * recordings uploaded whole; the second builds on it for streaming, where guesses are typed while
 * the user speaks and corrected later. Pauses and limits run on a manual scheduler and pass when a
 * test calls advance().
 */
#include "velto/voice/voice_controller.h"

#include "base/unicode_text.h"
#include "support/expected_messages.h"
#include "support/fake_audio_devices.h"
#include "support/fake_child_runner.h"
#include "support/fake_executor.h"
#include "support/fake_platform.h"
#include "support/fake_process_table.h"
#include "support/manual_scheduler.h"
#include "velto/desktop/clipboard.h"
#include "velto/desktop/permissions.h"
#include "velto/desktop/text_inserter.h"
#include "velto/theme/theme_manager.h"
#include "velto/voice/audio_recorder.h"
#include "velto/voice/media_ducking.h"
#include "velto/voice/speech_to_text.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

namespace velto {
namespace {

using namespace std::chrono_literals;

// A streaming session that records what it is sent and reports what the test scripts.
class FakeSession final : public StreamingSpeech {
public:
    // The handlers are kept so that a test can call them in place of the service, with partial
    // text, committed text or an error.
    explicit FakeSession(Handlers handlers)
        : handlers(std::move(handlers)) {}
    // Audio may come from the recording thread while the test reads sent, so both sides take the
    // mutex.
    void sendAudio(const QByteArray& chunk) override {
        std::lock_guard lock(mutex);
        sent += chunk;
    }
    // Nothing is answered here: the controller goes on waiting until the test calls finishing with
    // the last text, or cancel() calls it with none.
    void finish(TextHandler done) override { finishing = std::move(done); }
    void cancel() override {
        cancelled = true;
        // Emptied before it is called, so a second cancel(), even one made from inside the
        // handler, does not call it again.
        if (const TextHandler done = std::exchange(finishing, nullptr))
            done(QString());
    }

    Handlers handlers;
    std::mutex mutex;
    QByteArray sent;
    TextHandler finishing;
    bool cancelled = false;
};

// A speech service whose answers the test gives, one upload or session at a time.
class FakeSpeech final : public SpeechToText {
public:
    std::shared_ptr<StreamingSpeech> openSession(const QString& key, const VoiceConfig&,
                                                 StreamingSpeech::Handlers handlers) override {
        keys << key;
        auto opened = std::make_shared<FakeSession>(std::move(handlers));
        // Kept weakly, so the fake does not prolong the session's life; a test that needs it
        // longer takes its own hold, as begin() does.
        session = opened;
        return opened;
    }

    CallHandle transcribe(const QByteArray& pcm, const QString& key, const VoiceConfig&,
                          Completion done) override {
        uploads.push_back(pcm);
        keys << key;
        // The handle returned below has the only lasting reference to the slot, as pending_ is
        // weak. Once the caller cancels or drops it, the slot is empty or gone, and answer() can
        // tell.
        auto slot = std::make_shared<Completion>(std::move(done));
        pending_ = slot;
        return CallHandle([slot] { *slot = nullptr; });
    }
    void preconnect() override { ++preconnects; }

    // Answers the upload in flight; false when its caller has dropped it.
    bool answer(ElevenLabs::Outcome outcome) {
        const auto slot = pending_.lock();
        if (!slot || !*slot)
            return false;
        // Taken out of the slot first: a second answer to the same upload then returns false, and
        // the callback is free to start another upload.
        const Completion done = std::exchange(*slot, nullptr);
        done(std::move(outcome));
        return true;
    }

    std::vector<QByteArray> uploads;
    QStringList keys;
    int preconnects = 0;
    std::weak_ptr<FakeSession> session;

private:
    std::weak_ptr<Completion> pending_;
};

// One second of the fake input's 48 kHz stereo 16-bit frames.
QByteArray speech(double seconds) {
    // Four bytes a frame, multiplied after rounding down so that no frame is cut: 0.4 seconds are
    // 19,200 frames or 76,800 bytes.
    return QByteArray(qsizetype(seconds * 48000) * 4, '\x10');
}

class VoiceControllerTest : public ::testing::Test {
protected:
    VoiceControllerTest() {
        platform.accessibilityTrust.trusted = true;
        platform.microphone.status = Microphone::Access::Granted;
        pasteboard.copyText(QStringLiteral("user clipboard"));
        // Notes what the pasteboard holds at the moment of the paste chord, since the user's own
        // content may be put back afterwards.
        keys.onChord = [this](const KeyChord& chord) {
            if (chord.key == VirtualKey::v)
                pasted << pasteboard.paste().value_or(QString());
        };
        // The hooks write down what the controller reports. transform only keeps its callback, so
        // a test decides when the polished text arrives, or that it arrives too late.
        controller.setHooks({
            .captureEscape = [this](bool capture) { escapeCaptures.push_back(capture); },
            .transform =
                [this](const QString& text, std::function<void(const QString&)> done) {
                    transformed << text;
                    polishDone = std::move(done);
                },
            .willTransform = [this] { return polish; },
            .onTranscript = [this](const QString& text) { transcripts << text; },
        });
    }

    // The trigger key, the gesture and hold-to-talk keep their defaults, and tests below rely on
    // them.
    static VoiceConfig enabledConfig() {
        VoiceConfig config;
        config.enabled = true;
        config.disguise = VoiceprintShield::Disguise::off;
        return config;
    }
    // Gives an empty string while no pill is up, so a comparison with QString() checks that
    // nothing is shown.
    QString pill() { return controller.indicator().panel() ? controller.indicator().text() : QString(); }
    // Records `seconds` of speech and stops.
    void dictate(double seconds) {
        // Too little speech leaves the controller idle, enough leaves it transcribing. An ASSERT
        // that fails here ends only this helper, and the calling test goes on.
        controller.start();
        ASSERT_EQ(controller.state(), Dictation::State::recording);
        devices.speak(speech(seconds));
        controller.stop();
    }

    // Declared first, so it is in place before the controller can show its pill and goes away only
    // after the controller.
    const test::ExpectMessages offscreenHasNoStacking{
        {QStringLiteral("This plugin does not support raise()")}};
    // Members are built from top to bottom and destroyed the other way round. The clipboard, the
    // inserter and the controller hold on to what stands above them, so this order must be kept.
    test::FakePlatform platform;
    test::FakePasteboard& pasteboard = platform.pasteboard;
    test::FakeKeySynthesizer& keys = platform.keySynthesizer;
    test::FakeAudioDevices devices;
    test::ManualScheduler scheduler;
    // Reads the pasteboard at once, as the fake pasteboard answers.
    test::FakeExecutor pasteboardReads{test::FakeExecutor::Mode::Inline};
    test::FakeProcessTable processes;
    Clipboard clipboard{pasteboard, keys, platform.focusedApplication, processes, pasteboardReads};
    TextInserter inserter{clipboard, keys, platform.inputSources, scheduler, platform.accessibilityTrust};
    Permissions permissions{platform.microphone, platform.systemSettings};
    AudioRecorder recorder{devices};
    ThemeManager theme;
    FakeSpeech speechService;
    // The volume reads 60 %; pactl is found where tools lists it.
    test::FakeChildRunner volumeTool;
    test::FakeExecutor executor{test::FakeExecutor::Mode::Inline};
    // Empty unless a test puts a pactl into it, so the other tests run without a volume tool.
    QTemporaryDir tools;
    MediaDucking ducking{{volumeTool, executor, scheduler, tools.path()}};
    // No value means no key. The controller asks for it through a function, so a test can take the
    // key away in the middle of a dictation.
    std::optional<QString> apiKey = QStringLiteral("k-123");
    bool otherDictation = false;
    bool editable = true;
    bool polish = false;
    VoiceController controller{enabledConfig(),
                               VoiceServices{
                                   .recorder = recorder,
                                   .microphone = platform.microphone,
                                   .permissions = permissions,
                                   .speech = speechService,
                                   .apiKey = [this] { return apiKey; },
                                   .otherDictationRuns = [this] { return otherDictation; },
                                   .hasEditableFocus = [this] { return editable; },
                                   .focusedWindow = [this] { return platform.focusedApplication.window; },
                                   .ducking = ducking,
                                   .inserter = inserter,
                                   .theme = theme,
                                   .scheduler = scheduler,
                               }};
    QStringList pasted;
    QStringList transcripts;
    QStringList transformed;
    std::function<void(const QString&)> polishDone;
    std::vector<bool> escapeCaptures;
};

TEST_F(VoiceControllerTest, RefusedStartsLeaveItIdleWithTheirMessage) {
    struct Case {
        const char* name;
        bool otherDictation;
        bool hasKey;
        Microphone::Access access;
        bool hasInput;
        QString message;
    };
    // Each case breaks one condition and keeps the others met, so the message can come from that
    // one alone.
    const Case cases[] = {
        // The key by its PC name.
        {"other dictation app", true, true, Microphone::Access::Granted, true,
         QStringLiteral("Quit Ombrix first: both listen to Right Alt")},
        {"no key", false, false, Microphone::Access::Granted, true, VoiceController::noKeyAtStartMessage},
        {"denied", false, true, Microphone::Access::Denied, true, VoiceController::microphoneDeniedMessage},
        {"restricted", false, true, Microphone::Access::Restricted, true,
         VoiceController::microphoneDeniedMessage},
        {"no input", false, true, Microphone::Access::Granted, false,
         QStringLiteral("No microphone input available")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        otherDictation = c.otherDictation;
        apiKey = c.hasKey ? std::optional(QStringLiteral("k")) : std::nullopt;
        platform.microphone.status = c.access;
        devices.input = c.hasInput ? std::optional(AudioFormat{48000, 2, AudioFormat::Sample::int16}) : std::nullopt;
        controller.start();
        EXPECT_EQ(controller.state(), Dictation::State::idle);
        EXPECT_EQ(pill(), c.message);
        // A refusal must come before anything is touched: no device is opened, Escape is not
        // captured and no connection is made ahead. These records are not cleared between cases,
        // so a slip in an early one also fails the later ones.
        EXPECT_EQ(devices.openCaptures(), 0);
        EXPECT_TRUE(escapeCaptures.empty());
        EXPECT_EQ(speechService.preconnects, 0);
    }
}

TEST_F(VoiceControllerTest, AnUndecidedMicrophoneAsksAndAYesStarts) {
    platform.microphone.status = Microphone::Access::NotDetermined;
    controller.start();
    EXPECT_EQ(controller.state(), Dictation::State::idle);
    // The status has to say yes before the answer goes out, in case the start that follows reads
    // it again.
    platform.microphone.status = Microphone::Access::Granted;
    platform.microphone.answerAll(true);
    // The answer may reach the controller through the event loop, so the test lets events run
    // until the recording has begun.
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.state() == Dictation::State::recording; }));
    EXPECT_TRUE(controller.indicator().isClockRunning());
    // Escape is captured once, by the start that worked and not by the one that had to ask.
    EXPECT_EQ(escapeCaptures, std::vector<bool>{true});
}

TEST_F(VoiceControllerTest, Gestures) {
    struct Case {
        const char* name;
        TapKind configured;
        bool shortcut;
        Dictation::State before;
        KeyGesture gesture;
        bool consumed;
        Dictation::State after;
    };
    // This is the default trigger key, as the configurations below do not name one.
    const ModifierKey voiceKey = ModifierKey::rightOption;
    // With a shortcut set, gestures neither start nor stop a dictation. Without one, a double tap
    // starts it even where a single tap is configured, and a single tap stops it.
    const Case cases[] = {
        {"double tap starts", TapKind::doubleTap, false, Dictation::State::idle, KeyGesture::doubleTap(voiceKey),
         true, Dictation::State::recording},
        {"a tap trigger takes a double tap", TapKind::tap, false, Dictation::State::idle,
         KeyGesture::doubleTap(voiceKey), true, Dictation::State::recording},
        {"another key", TapKind::doubleTap, false, Dictation::State::idle,
         KeyGesture::doubleTap(ModifierKey::rightCommand), false, Dictation::State::idle},
        {"a shortcut ignores gestures", TapKind::doubleTap, true, Dictation::State::idle,
         KeyGesture::doubleTap(voiceKey), false, Dictation::State::idle},
        {"tap stops", TapKind::doubleTap, false, Dictation::State::recording, KeyGesture::tap(voiceKey), true,
         Dictation::State::idle},
        {"a shortcut does not stop", TapKind::doubleTap, true, Dictation::State::recording,
         KeyGesture::tap(voiceKey), false, Dictation::State::recording},
        {"transcribing passes", TapKind::doubleTap, false, Dictation::State::transcribing,
         KeyGesture::tap(voiceKey), false, Dictation::State::transcribing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VoiceConfig config = enabledConfig();
        config.gesture = c.configured;
        // Clears what the round before left behind; the shortcut under test is set only once the
        // wanted state is reached.
        controller.setConfig(config);
        if (c.before != Dictation::State::idle)
            controller.start();
        if (c.before == Dictation::State::transcribing) {
            // One second is enough for an upload, and with no answer given the controller stays
            // transcribing. The recording cases speak nothing, so the tap that stops one leads
            // straight to idle.
            devices.speak(speech(1.0));
            controller.stop();
        }
        ASSERT_EQ(controller.state(), c.before);
        // Moves past the pause after the last dictation, in which gestures start nothing.
        scheduler.advance(1s);
        if (c.shortcut)
            config.shortcut = Shortcut{};
        controller.setConfig(config);
        EXPECT_EQ(controller.handle(c.gesture), c.consumed);
        EXPECT_EQ(controller.state(), c.after);
        controller.cancel();
        scheduler.advance(1s);
    }
}

TEST_F(VoiceControllerTest, GesturesStartNothingJustAfterAStopNorWhileDisabled) {
    // A fifth of a second is too short to upload, so the dictation is over at once and the pause
    // begins.
    dictate(0.2);
    EXPECT_FALSE(controller.handle(KeyGesture::doubleTap(ModifierKey::rightOption)));
    // Half a second ends the pause, so the next refusal comes from the disabled section alone.
    scheduler.advance(500ms);
    VoiceConfig off = enabledConfig();
    off.enabled = false;
    controller.setConfig(off);
    EXPECT_FALSE(controller.handle(KeyGesture::doubleTap(ModifierKey::rightOption)));
    controller.setConfig(enabledConfig());
    // Enabling works at once: no time has passed since the refusal above.
    EXPECT_TRUE(controller.handle(KeyGesture::doubleTap(ModifierKey::rightOption)));
    EXPECT_EQ(controller.state(), Dictation::State::recording);
}

TEST_F(VoiceControllerTest, TheHotKeyStartsStopsOrWaits) {
    VoiceConfig config = enabledConfig();
    config.shortcut = Shortcut{9, Shortcut::option, QStringLiteral("⌥V")};
    controller.setConfig(config);
    dictate(0.2);
    controller.hotKeyPressed();
    EXPECT_EQ(controller.state(), Dictation::State::idle) << "just after a dictation ended";
    // Advancing by exactly the pause is enough: the hot key works again at its end, not only after
    // it.
    scheduler.advance(VoiceController::restartPause);
    controller.hotKeyPressed();
    EXPECT_EQ(controller.state(), Dictation::State::recording);
    devices.speak(speech(1.0));
    controller.hotKeyPressed();
    EXPECT_EQ(controller.state(), Dictation::State::transcribing);
    // While the text is on its way there is nothing to start or stop, so the press must neither
    // drop the upload nor begin a new recording.
    controller.hotKeyPressed();
    EXPECT_EQ(controller.state(), Dictation::State::transcribing) << "while transcribing";
    controller.cancel();

    // Off, or the section lost its hot key before the hot keys were set again.
    VoiceConfig off = config;
    off.enabled = false;
    VoiceConfig gestureOnly = config;
    // With no shortcut in the section, a press that still arrives must not start a dictation.
    gestureOnly.shortcut.reset();
    for (const VoiceConfig& section : {off, gestureOnly}) {
        controller.setConfig(section);
        controller.hotKeyPressed();
        EXPECT_EQ(controller.state(), Dictation::State::idle);
    }
}

TEST_F(VoiceControllerTest, HoldToTalkStartsAnIdleDictationAndItsReleaseStopsOnlyThatRecording) {
    controller.pushToTalkStarted();
    EXPECT_EQ(controller.state(), Dictation::State::recording);
    devices.speak(speech(1.0));
    // The release acts as a stop, and one second of speech is enough for an upload.
    controller.pushToTalkEnded();
    EXPECT_EQ(controller.state(), Dictation::State::transcribing);
    controller.cancel();

    // Released while the dictation already transcribes: it goes on.
    controller.pushToTalkStarted();
    // The clock has not moved since the cancel above, yet the hold has started this recording: it
    // does not wait out a pause as the hot key does.
    devices.speak(speech(1.0));
    controller.stop();
    // The hold began this recording but something else stopped it, so the release finds nothing
    // left to stop and must not drop the upload.
    controller.pushToTalkEnded();
    EXPECT_EQ(controller.state(), Dictation::State::transcribing);
    controller.cancel();

    // A dictation that holding did not start, or that is not idle, is not stopped or started by it.
    controller.start();
    // The hold meets a recording under way and does not take it over, so its release leaves it
    // running.
    controller.pushToTalkStarted();
    controller.pushToTalkEnded();
    EXPECT_EQ(controller.state(), Dictation::State::recording);
    controller.cancel();

    // Hold-to-talk off, or dictation off: holding starts nothing.
    VoiceConfig noHold = enabledConfig();
    noHold.holdToTalk = false;
    VoiceConfig off = enabledConfig();
    off.enabled = false;
    for (const VoiceConfig& section : {noHold, off}) {
        controller.setConfig(section);
        controller.pushToTalkStarted();
        EXPECT_EQ(controller.state(), Dictation::State::idle);
    }
}

TEST_F(VoiceControllerTest, AShortRecordingIsDroppedWithoutAWord) {
    // 0.4 seconds are too few for an upload, where the 1.0 second of other tests is enough. A slip
    // of the key is no error, so no message appears.
    dictate(0.4);
    EXPECT_EQ(controller.state(), Dictation::State::idle);
    EXPECT_EQ(pill(), QString());
    EXPECT_TRUE(speechService.uploads.empty());
    // Escape is captured at the start and given back at the end. Without the second entry it would
    // stay captured with no dictation to cancel.
    EXPECT_EQ(escapeCaptures, (std::vector<bool>{true, false}));
}

TEST_F(VoiceControllerTest, ATranscriptIsPastedOnceAndLogged) {
    // Capturing begins before the start and the pattern below is tied to both ends, so the test
    // also proves that nothing else was printed.
    testing::internal::CaptureStdout();
    dictate(1.0);
    EXPECT_EQ(controller.state(), Dictation::State::transcribing);
    EXPECT_EQ(pill(), VoiceController::transcribingText);
    ASSERT_EQ(speechService.uploads.size(), 1u);
    EXPECT_EQ(speechService.keys, QStringList{QStringLiteral("k-123")});
    // An uploaded dictation asks once for a connection ahead of its upload; a streamed one asks
    // for none.
    EXPECT_EQ(speechService.preconnects, 1);
    scheduler.advance(250ms);
    // The fake calls the completion inside answer(), so the paste and the return to idle have
    // happened when it returns.
    ASSERT_TRUE(speechService.answer(QStringLiteral("hello world")));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Voice {16}: 1\\.0s audio, text after \\d+ ms\\n$"))
                    .match(QString::fromStdString(out))
                    .hasMatch())
        << out;
    EXPECT_EQ(controller.state(), Dictation::State::idle);
    EXPECT_EQ(pasted, QStringList{QStringLiteral("hello world")});
    EXPECT_EQ(transcripts, QStringList{QStringLiteral("hello world")});
    // The text in the field is its own sign of success, so no pill stays up.
    EXPECT_EQ(pill(), QString());
    EXPECT_EQ(escapeCaptures, (std::vector<bool>{true, false}));
}

TEST_F(VoiceControllerTest, DeliveryWhereNothingCanBePasted) {
    struct Case {
        const char* name;
        QString text;
        bool editable;
        bool trusted;
        QString message;
        bool onPasteboard;
    };
    // An empty answer leaves the clipboard alone. Without an editable focus the text is copied and
    // no chord is sent. Without the accessibility grant the chord cannot be sent, so the text is
    // copied too, and the message tells the user which keys to press.
    const Case cases[] = {
        {"empty result", QString(), true, true, VoiceController::noSpeechMessage, false},
        {"no editable focus", QStringLiteral("hi there"), false, true, VoiceController::copiedMessage, true},
        {"paste chord not sent", QStringLiteral("hi there"), true, false,
         QStringLiteral("Copied: press Ctrl+V (Accessibility not granted)"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        transcripts.clear();
        // Put back for each round, as the round before may have left its transcript there.
        pasteboard.copyText(QStringLiteral("user clipboard"));
        editable = c.editable;
        platform.accessibilityTrust.trusted = c.trusted;
        scheduler.advance(1s);
        dictate(1.0);
        ASSERT_TRUE(speechService.answer(c.text));
        EXPECT_EQ(controller.state(), Dictation::State::idle);
        EXPECT_EQ(pill(), c.message);
        EXPECT_TRUE(pasted.isEmpty());
        // The history gets the text even where it could not be pasted; an empty answer adds no
        // entry.
        EXPECT_EQ(transcripts, c.text.isEmpty() ? QStringList() : QStringList{c.text});
        EXPECT_EQ(pasteboard.paste(), c.onPasteboard ? c.text : QStringLiteral("user clipboard"));
        if (c.onPasteboard) {
            // The latest change is the clipboard's own write, so a copied transcript can be told
            // from something the user copied.
            EXPECT_EQ(clipboard.ownChangeCount(), pasteboard.changeCount());
        }
    }
}

TEST_F(VoiceControllerTest, ThePolishedTextIsDelivered) {
    polish = true;
    dictate(1.0);
    ASSERT_TRUE(speechService.answer(QStringLiteral("um hello")));
    // The answer alone delivers nothing: the raw text goes to transform, and the pill shows that
    // it is being polished until the callback is called.
    EXPECT_EQ(pill(), VoiceController::polishingText);
    EXPECT_EQ(transformed, QStringList{QStringLiteral("um hello")});
    polishDone(QStringLiteral("Hello."));
    EXPECT_EQ(pasted, QStringList{QStringLiteral("Hello.")});
    // The history keeps the polished wording, the same that was pasted, and not the raw one.
    EXPECT_EQ(transcripts, QStringList{QStringLiteral("Hello.")});
}

TEST_F(VoiceControllerTest, EscapeDropsWhatIsUnderWay) {
    dictate(1.0);
    controller.cancel();
    EXPECT_EQ(pill(), VoiceController::cancelledMessage);
    // Cancelling has dropped the upload, so the fake finds no one to answer.
    EXPECT_FALSE(speechService.answer(QStringLiteral("late")));

    polish = true;
    scheduler.advance(1s);
    dictate(1.0);
    ASSERT_TRUE(speechService.answer(QStringLiteral("late")));
    controller.cancel();
    // The polish was already handed out when the user cancelled, so its callback can still arrive.
    // It must be ignored, or the text would go to whatever has the focus by then.
    polishDone(QStringLiteral("Late."));
    EXPECT_TRUE(pasted.isEmpty());
    EXPECT_TRUE(transcripts.isEmpty());
    EXPECT_EQ(controller.state(), Dictation::State::idle);
    EXPECT_FALSE(escapeCaptures.back());
}

TEST_F(VoiceControllerTest, UploadFailuresShowTheClientsText) {
    for (const QString& message : {QStringLiteral("ElevenLabs rejected the API key"),
                                   QStringLiteral("ElevenLabs error 429: slow down"),
                                   QStringLiteral("Network error: Connection closed")}) {
        SCOPED_TRACE(message.toStdString());
        scheduler.advance(1s);
        dictate(1.0);
        // The three messages share one failure kind, so this also shows that the pill repeats the
        // message and does not make up its own from the kind.
        ASSERT_TRUE(speechService.answer(Failure<ElevenLabs::FailureKind>{ElevenLabs::FailureKind::http, message}));
        EXPECT_EQ(controller.state(), Dictation::State::idle);
        EXPECT_EQ(pill(), message);
        EXPECT_FALSE(escapeCaptures.back());
    }
}

TEST_F(VoiceControllerTest, EveryEndBringsTheVolumeBack) {
    QFile pactl(tools.filePath(QStringLiteral("pactl")));
    ASSERT_TRUE(pactl.open(QIODevice::WriteOnly));
    pactl.close();
    // The file only has to exist and be executable to be found. The fake runner answers in its
    // place, so it stays empty.
    pactl.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    // Only the question for the volume gets a reading; other commands, such as those that set it,
    // get an empty answer.
    volumeTool.answer = [](const ChildProcess& child) -> ChildResult {
        return child.arguments.value(0) == u"get-sink-volume" ? QByteArray("Volume: mono: 39321 /  60% / x\n")
                                                               : QByteArray();
    };
    VoiceConfig config = enabledConfig();
    config.duckMedia = true;
    controller.setConfig(config);
    // These are three ways to end: a stop with nothing said, a cancel, and an upload that fails.
    const std::function<void()> ends[] = {
        [&] { controller.stop(); },
        [&] { controller.cancel(); },
        [&] {
            devices.speak(speech(1.0));
            controller.stop();
            // The volume comes back when the recording stops, not when the text arrives, so
            // nothing is left saved while transcribing.
            EXPECT_EQ(ducking.savedVolume(), std::nullopt);
            ASSERT_TRUE(speechService.answer(Failure<ElevenLabs::FailureKind>{ElevenLabs::FailureKind::network,
                                                                             QStringLiteral("Network error")}));
        },
    };
    for (const auto& end : ends) {
        scheduler.advance(1s);
        controller.start();
        // 60 is the reading from the tool above, kept so that the end can go back to it.
        EXPECT_EQ(ducking.savedVolume(), 60);
        end();
        EXPECT_EQ(controller.state(), Dictation::State::idle);
        EXPECT_EQ(ducking.savedVolume(), std::nullopt);
    }
}

TEST_F(VoiceControllerTest, TheLimitStopsTheRecordingAndTheUploadKeyIsReadAgain) {
    controller.start();
    devices.speak(speech(1.0));
    // Nobody stops this recording. At the limit the controller does so itself, and the second of
    // speech is uploaded as after any stop.
    scheduler.advance(VoiceController::recordingLimit);
    EXPECT_EQ(controller.state(), Dictation::State::transcribing);
    ASSERT_TRUE(speechService.answer(QStringLiteral("done")));

    scheduler.advance(1s);
    controller.start();
    devices.speak(speech(1.0));
    // The key was there at the start and is gone at the stop. It is read again for the upload, so
    // the old one is not used, and the pill shows noKeyMessage instead of the text for starts.
    apiKey.reset();
    controller.stop();
    EXPECT_EQ(controller.state(), Dictation::State::idle);
    EXPECT_EQ(pill(), VoiceController::noKeyMessage);
    // This is still the one upload of the first dictation.
    EXPECT_EQ(speechService.uploads.size(), 1u);
}

// The audio server went away while the user spoke: the dictation ends where the recording ended, with what it
// has, and the pill says why at once and again when the text is in.
TEST_F(VoiceControllerTest, ARecordingThatEndsByItselfEndsTheDictationWithWhatItHas) {
    const QString reason = QStringLiteral("Connection terminated");
    const QString notice = VoiceController::endedEarlyMessage + reason;
    struct Case {
        const char* name;
        double spoken;
        bool uploads;
    };
    for (const Case& c : {Case{"long enough to upload", 1.0, true}, Case{"too short to upload", 0.2, false}}) {
        SCOPED_TRACE(c.name);
        // Both rounds share the fakes, so what the first left must not count in the second.
        speechService.uploads.clear();
        pasted.clear();
        scheduler.advance(1s);
        controller.start();
        devices.speak(speech(c.spoken));
        devices.interrupt(reason);
        // Spoken after the loss, so it must not get into the upload, which would then hold about
        // 96,000 bytes instead of 32,000.
        devices.speak(speech(2.0));
        // The loss is noticed at the next check of the recording, not at once, so a millisecond
        // before it the controller still counts as recording.
        scheduler.advance(VoiceController::recordingCheck - 1ms);
        EXPECT_EQ(controller.state(), Dictation::State::recording);
        // Capturing starts only now, so the output must be the notice and nothing else.
        testing::internal::CaptureStdout();
        scheduler.advance(1ms);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Voice                : " + notice.toStdString() + "\n");
        EXPECT_EQ(pill(), notice);
        EXPECT_EQ(devices.openCaptures(), 0);
        // With too little to upload the dictation is over here, and the notice is what the user
        // gets to see.
        if (!c.uploads) {
            EXPECT_EQ(controller.state(), Dictation::State::idle);
            EXPECT_TRUE(speechService.uploads.empty());
            continue;
        }
        EXPECT_EQ(controller.state(), Dictation::State::transcribing);
        ASSERT_EQ(speechService.uploads.size(), 1u);
        // One second is 16,000 samples of two bytes, give or take a tenth of a second.
        EXPECT_NEAR(speechService.uploads[0].size(), 32000, 3200) << "what was said before the end";
        ASSERT_TRUE(speechService.answer(QStringLiteral("said in time")));
        EXPECT_EQ(pasted, QStringList{QStringLiteral("said in time")});
        // A paste that worked normally leaves no pill. Here the notice stays, or the user would
        // not learn why the text stops early.
        EXPECT_EQ(pill(), notice);
        EXPECT_FALSE(escapeCaptures.back());
    }
    // The next dictation starts afresh, and ends as any does.
    scheduler.advance(1s);
    dictate(1.0);
    ASSERT_TRUE(speechService.answer(QStringLiteral("fine")));
    EXPECT_EQ(pill(), QString());
}

} // namespace
} // namespace velto

namespace velto {
namespace {

// Streaming: what the focused field shows is the typed text, minus what was deleted.
class StreamingTest : public VoiceControllerTest {
protected:
    // Runs after the base constructor, so the onChord set here replaces the one set there: in
    // these tests a paste is not noted in pasted.
    StreamingTest() {
        VoiceConfig config = enabledConfig();
        config.streaming = true;
        controller.setConfig(config);
        keys.onType = [this](const QString& text) { field += text; };
        // A Backspace erases one character, as in Qt's fields and in terminals, or a whole grapheme cluster, as
        // in GTK's.
        keys.onChord = [this](const KeyChord& chord) {
            // A Backspace in an empty field is not counted, so deletions tells what was really
            // erased.
            if (chord.key != VirtualKey::deleteBackward || field.isEmpty())
                return;
            ++deletions;
            // A character may take two UTF-16 units, so a low surrogate goes together with the
            // unit before it. A cluster can be longer still, such as an emoji with its skin tone.
            if (platform.focusedApplication.erasesClusters)
                field.chop(UnicodeText::graphemeClusters(field).back().size());
            else
                field.chop(field.back().isLowSurrogate() && field.size() > 1 ? 2 : 1);
        };
    }
    void begin() {
        controller.start();
        ASSERT_EQ(controller.state(), Dictation::State::recording);
        // The test takes a strong hold of the session, so it can still look at it and call
        // finishing after the controller has let go.
        session = speechService.session.lock();
        ASSERT_TRUE(session);
    }
    // A partial is the whole guess for the current segment, not an addition, and replaces the one
    // before it. A commit settles the segment, and the next partial opens a new one.
    void partial(const QString& text) { session->handlers.onPartial(text); }
    void committed(const QString& text) { session->handlers.onCommitted(text); }

    std::shared_ptr<FakeSession> session;
    // The focused field's text as the key strokes left it.
    QString field;
    int deletions = 0;
};

TEST_F(StreamingTest, PartialsAreTypedAndCorrectedLive) {
    struct Step {
        const char* name;
        bool commit;
        QString text;
        QString field;
        int deletions;
    };
    const QString first = QStringLiteral("hello, world. ");
    // Both strings spell the same text: the accented letter is one code point here, and an e with
    // a combining accent in the next.
    const QString composed = QStringLiteral("caf\u00e9 au lait avec du sucre");
    const QString decomposed = QStringLiteral("cafe\u0301 au lait avec du sucre");
    // "hello world" and "hello, world" share "hello", so six characters are deleted. Going to "x"
    // would take 21, over the limit of twelve, so the field waits. The commit shares twelve
    // characters with what stands there and deletes the nine of " and more", which makes 15 in
    // all. The last commit would have to delete the 26 characters of the guess, so it is typed
    // after them instead.
    const Step steps[] = {
        {"first guess", false, QStringLiteral("hello wor"), QStringLiteral("hello wor"), 0},
        {"an extension types the tail", false, QStringLiteral("hello world"), QStringLiteral("hello world"), 0},
        {"a correction deletes back to the common prefix", false, QStringLiteral("hello, world"),
         QStringLiteral("hello, world"), 6},
        {"longer", false, QStringLiteral("hello, world and more"), QStringLiteral("hello, world and more"), 6},
        {"more than twelve to delete waits", false, QStringLiteral("x"), QStringLiteral("hello, world and more"),
         6},
        {"the commit catches up", true, first, first, 15},
        {"the next segment", false, composed, first + composed, 15},
        {"the same text decomposed types nothing", false, decomposed, first + composed, 15},
        {"a commit more than twelve away is typed after", true, QStringLiteral("Completely different."),
         first + composed + QStringLiteral("Completely different."), 15},
    };
    begin();
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        if (s.commit)
            committed(s.text);
        else
            partial(s.text);
        EXPECT_EQ(field, s.field);
        EXPECT_EQ(deletions, s.deletions);
    }
    // Stopping does not end a stream: the controller waits for the session's last words until
    // finishing is called.
    controller.stop();
    EXPECT_EQ(controller.state(), Dictation::State::transcribing);
    testing::internal::CaptureStdout();
    session->finishing(QString());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(QString::fromStdString(out).startsWith(QStringLiteral("Voice (Streaming)   : completed after ")))
        << out;
    EXPECT_EQ(controller.state(), Dictation::State::idle);
    // The transcript is made of committed segments. The guess that could not be corrected stays in
    // the field but does not get into the history.
    EXPECT_EQ(transcripts, QStringList{QStringLiteral("hello, world. Completely different.")});
    EXPECT_EQ(pill(), QString());
}

TEST_F(StreamingTest, WhatWasTypedIsTakenBackExactlyWhateverABackspaceErases) {
    struct Step {
        bool commit;
        QString text;
        QString field;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        // Backspaces pressed where one erases a character, and where one erases a cluster.
        int characterDeletions;
        int clusterDeletions;
    };
    // A letter and its combining mark: two characters, but one cluster.
    const QString decomposedGa = QStringLiteral("\u304b\u3099");
    // The two hands begin with the same UTF-16 unit, so a comparison by units would split a
    // character. The thumb and its skin tone are taken back as two characters or one cluster. In
    // the second case the bare letter is not the same cluster as the letter with its mark, so it
    // goes too: three characters with the mark and the letter after it, or two clusters.
    const Case cases[] = {
        {"an emoji with its skin tone",
         {{false, QStringLiteral("好的👍🏽"), QStringLiteral("好的👍🏽")},
          {false, QStringLiteral("好的👌"), QStringLiteral("好的👌")}},
         2,
         1},
        {"a decomposed letter",
         {{false, decomposedGa + QStringLiteral("ん"), decomposedGa + QStringLiteral("ん")},
          {false, QStringLiteral("かんばって。"), QStringLiteral("かんばって。")}},
         3,
         2},
    };
    for (const bool clusters : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (clusters ? ", erasing clusters" : ", erasing characters"));
            // The same steps run under both rules, since the number of Backspaces must follow what
            // the focused application erases with one.
            platform.focusedApplication.erasesClusters = clusters;
            field.clear();
            deletions = 0;
            begin();
            for (const Step& s : c.steps) {
                if (s.commit)
                    committed(s.text);
                else
                    partial(s.text);
                EXPECT_EQ(field, s.field);
            }
            // Checked before the cancel, which presses Backspace again for the rest of the guess.
            // As nothing was committed, the field must then be empty.
            EXPECT_EQ(deletions, clusters ? c.clusterDeletions : c.characterDeletions);
            controller.cancel();
            EXPECT_EQ(field, QString());
        }
    }
}

TEST_F(StreamingTest, EscapeTakesBackTheWholeGuessAfterACharacterOfSeveralCodePoints) {
    begin();
    committed(QStringLiteral("第一句。"));
    // The guess has five UTF-16 units, three code points and two clusters. Counting in the wrong
    // one would leave a part of it or eat into the committed sentence.
    partial(QStringLiteral("好👍🏽"));
    controller.cancel();
    EXPECT_EQ(field, QStringLiteral("第一句。"));
}

TEST_F(StreamingTest, EscapeDeletesOnlyTheUncommittedText) {
    begin();
    committed(QStringLiteral("kept. "));
    // These are 24 characters: the limit of twelve that holds corrections back does not apply to
    // Escape.
    partial(QStringLiteral("a long uncommitted guess"));
    controller.cancel();
    EXPECT_EQ(field, QStringLiteral("kept. "));
    EXPECT_TRUE(session->cancelled);
    EXPECT_EQ(pill(), VoiceController::cancelledMessage);
    // A cancelled dictation leaves no history, even though its committed text stays in the field.
    EXPECT_TRUE(transcripts.isEmpty());
    EXPECT_FALSE(escapeCaptures.back());
}

TEST_F(StreamingTest, AServiceErrorEndsTheDictationWithItsMessage) {
    begin();
    partial(QStringLiteral("guess"));
    // An error ends the dictation much as Escape does: the open guess is taken back and Escape is
    // released, but the pill shows the service's message.
    session->handlers.onError(QStringLiteral("ElevenLabs streaming error"));
    EXPECT_EQ(controller.state(), Dictation::State::idle);
    EXPECT_EQ(field, QString());
    EXPECT_EQ(pill(), QStringLiteral("ElevenLabs streaming error"));
    EXPECT_FALSE(escapeCaptures.back());
}

TEST_F(StreamingTest, WithoutEditableFocusTheTranscriptGoesToThePasteboard) {
    editable = false;
    begin();
    // Without a field to type into, guesses go nowhere and the committed segments are only
    // collected for the end.
    partial(QStringLiteral("not typed"));
    committed(QStringLiteral("  first. "));
    controller.stop();
    session->finishing(QStringLiteral("second.  "));
    EXPECT_EQ(field, QString());
    EXPECT_TRUE(keys.typed.empty());
    // The spaces at both ends are trimmed; the one after "first." stays and separates the
    // segments.
    EXPECT_EQ(transcripts, QStringList{QStringLiteral("first. second.")});
    EXPECT_EQ(pasteboard.paste(), QStringLiteral("first. second."));
    EXPECT_EQ(clipboard.ownChangeCount(), pasteboard.changeCount());
    EXPECT_EQ(pill(), VoiceController::copiedMessage);
}

TEST_F(StreamingTest, LiveTypingStaysWithTheWindowWhereTheDictationStarted) {
    struct Case {
        const char* name;
        bool cancel;
    };
    for (const Case c : {Case{"stopped", false}, Case{"cancelled", true}}) {
        SCOPED_TRACE(c.name);
        platform.focusedApplication.window = 7;
        field.clear();
        begin();
        committed(QStringLiteral("typed. "));
        partial(QStringLiteral("guess"));
        // The user moves to another window, and from there comes back: its text is left alone either way.
        platform.focusedApplication.window = 8;
        // From here on live typing is over, also after the return to window 7: Backspaces counted
        // for the old text could erase something the user has written since.
        partial(QStringLiteral("guess more"));
        committed(QStringLiteral("not typed."));
        platform.focusedApplication.window = 7;
        partial(QStringLiteral("later"));
        EXPECT_EQ(field, QStringLiteral("typed. guess"));
        if (c.cancel) {
            controller.cancel();
            // Even Escape leaves the guess standing, since taking it back would send Backspaces to
            // a field that may have changed.
            EXPECT_EQ(field, QStringLiteral("typed. guess"));
            EXPECT_EQ(pill(), VoiceController::cancelledMessage);
            continue;
        }
        controller.stop();
        session->finishing(QString());
        EXPECT_EQ(field, QStringLiteral("typed. guess"));
        // The field lacks the second segment, so the whole transcript is copied, including the
        // part that was typed.
        EXPECT_EQ(pasteboard.paste(), QStringLiteral("typed. not typed."));
        EXPECT_EQ(pill(), VoiceController::copiedMessage);
    }
}

// Live text that must be pasted (an input method composes), where the user's clipboard cannot be saved: the
// clipboard is left as it is, the pill says why when the dictation ends or, where that answer comes later,
// then, and the transcript is kept in the history without being copied over that clipboard.
TEST_F(StreamingTest, LiveTextThatCannotBePastedOverTheUserClipboardIsToldAndKept) {
    struct Case {
        const char* name;
        // Whether the clipboard's owner answers only after the dictation has ended.
        bool answersLate;
    };
    platform.inputSources.composing = true;
    // One item in two formats. The picture cannot be read, so the clipboard could not be put back
    // whole after a paste.
    pasteboard.copy({{{PasteboardType::plainText, "user clipboard"}, {QStringLiteral("public.png"), "png"}}});
    pasteboard.makeUnreadable(QStringLiteral("public.png"));
    const std::vector<PasteboardItem> before = pasteboard.contents();
    // The late case comes last, as it exchanges the executor and does not put the old one back.
    for (const Case c : {Case{"while dictating", false}, Case{"after the dictation", true}}) {
        SCOPED_TRACE(c.name);
        transcripts.clear();
        // Reads now wait in a queue until runPending() below, which comes after the session's last
        // text.
        if (c.answersLate)
            pasteboardReads = test::FakeExecutor(test::FakeExecutor::Mode::Queued);
        begin();
        // The late case has no live text, only the session's last sentence, which is why its
        // transcript is shorter.
        if (!c.answersLate) {
            partial(QStringLiteral("我用Python"));
            partial(QStringLiteral("我用Python写"));
            committed(QStringLiteral("我用Python写代码。"));
        }
        controller.stop();
        session->finishing(QStringLiteral("最后。"));
        pasteboardReads.runPending();

        EXPECT_TRUE(pill().startsWith(QStringLiteral("Clipboard left as it is: "))) << pill().toStdString();
        EXPECT_EQ(field, QString());
        EXPECT_TRUE(keys.chords.empty()) << "no paste, and no Backspace for text that is not there";
        EXPECT_EQ(pasteboard.contents(), before);
        // Equal contents alone would not show a write that was undone again, so the writes are
        // counted too.
        EXPECT_EQ(pasteboard.ownWrites(), 0);
        EXPECT_EQ(transcripts, QStringList{c.answersLate ? QStringLiteral("最后。")
                                                         : QStringLiteral("我用Python写代码。最后。")});
    }
}

TEST_F(StreamingTest, ARecordingThatEndsByItselfKeepsTheTextSoFar) {
    const QString notice = VoiceController::endedEarlyMessage + QStringLiteral("Connection terminated");
    begin();
    committed(QStringLiteral("kept. "));
    partial(QStringLiteral("and this"));
    devices.interrupt(QStringLiteral("Connection terminated"));
    // The check treats the loss as a stop and not as a cancel: the session stays open and can
    // still send what it has heard.
    scheduler.advance(VoiceController::recordingCheck);
    EXPECT_EQ(controller.state(), Dictation::State::transcribing) << "the last words are still on their way";
    EXPECT_FALSE(session->cancelled);
    EXPECT_EQ(pill(), notice);
    EXPECT_EQ(field, QStringLiteral("kept. and this"));
    // The last text settles the open guess. It begins with "and this", so what stands in the field
    // can stay and is only added to.
    session->finishing(QStringLiteral("and this too."));
    EXPECT_EQ(controller.state(), Dictation::State::idle);
    EXPECT_EQ(field, QStringLiteral("kept. and this too."));
    EXPECT_EQ(transcripts, QStringList{QStringLiteral("kept. and this too.")});
    EXPECT_EQ(pill(), notice);
}

TEST_F(StreamingTest, TheRecordingFeedsTheSessionAndAnEmptyTranscriptSaysNothing) {
    begin();
    devices.speak(speech(0.5));
    controller.stop();
    {
        // The inner block frees the mutex before the session is used again.
        std::lock_guard lock(session->mutex);
        // Half a second is 8,000 samples or 16,000 bytes, so the session gets converted audio and
        // not the microphone's 96,000 bytes.
        EXPECT_NEAR(session->sent.size(), 16000, 1600);
    }
    session->finishing(QString());
    EXPECT_TRUE(transcripts.isEmpty());
    // Unlike an upload with an empty answer, a stream without words shows no message.
    EXPECT_EQ(pill(), QString());
    // A streamed dictation opens its session at the start, so it asks for no connection ahead of
    // an upload.
    EXPECT_EQ(speechService.preconnects, 0);
}

} // namespace
} // namespace velto
