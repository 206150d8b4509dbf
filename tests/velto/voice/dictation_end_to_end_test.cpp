// The built agent dictating end to end: `velto run` in a temporary home with a speech key and a voice
// shortcut, on the test's private display under openbox, its microphone a private PulseAudio server that the
// test speaks espeak-ng speech into and whose output the agent turns down while it records, its speech
// service the loopback fake. The test's own window stands for the application the user types in, and its keys
// are pressed as the user's keyboard presses them.
#include "velto/clipboard_history/clip_item.h"
#include "velto/clipboard_history/history_index.h"
#include "velto/clipboard_history/history_store.h"
#include "velto/config/config_file.h"

#include "support/agent_process.h"
#include "support/audio_samples.h"
#include "support/cloud/fake_http_server.h"
#include "support/openbox.h"
#include "support/pulse_audio_server.h"
#include "support/temp_home.h"
#include "support/user_clipboard.h"
#include "support/x11_recording_window.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace velto {
namespace {

using test::PulseAudioServer;

constexpr int dictationAgentWaitMs = 30000;

// The keys pressed in a widget, as Qt names them.
class KeyPresses final : public QObject {
public:
    explicit KeyPresses(QWidget& widget) { widget.installEventFilter(this); }

    bool contains(int key) const { return std::find(keys_.begin(), keys_.end(), key) != keys_.end(); }
    void clear() { keys_.clear(); }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress)
            keys_.push_back(static_cast<QKeyEvent*>(event)->key());
        return false;
    }

private:
    std::vector<int> keys_;
};

// The entries of the clipboard history as the agent last wrote them; none while it has written nothing.
std::vector<ClipItem> historyEntries() {
    QFile index(HistoryStore::defaultDirectory() + QStringLiteral("/index.json"));
    if (!index.open(QIODevice::ReadOnly))
        return {};
    const std::optional<HistoryIndex> decoded = decodeHistoryIndex(index.readAll());
    return decoded ? decoded->items : std::vector<ClipItem>{};
}

// The window that the window manager names active, as xprop reads it; 0 for none.
WId activeWindow() {
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_ACTIVE_WINDOW")});
    if (!xprop.waitForFinished(dictationAgentWaitMs))
        return 0;
    // "_NET_ACTIVE_WINDOW(WINDOW): window id # 0x200006"
    return QString::fromLatin1(xprop.readAllStandardOutput()).section(u'#', 1).trimmed().toULong(nullptr, 16);
}

class DictationThroughTheAgent : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(audio.isRunning());
        ASSERT_TRUE(audio.pactl({"set-sink-volume", "@DEFAULT_SINK@", "60%"}));
        Config config;
        config.voice.enabled = true;
        config.voice.shortcut = Shortcut{9, Shortcut::control | Shortcut::option, QStringLiteral("⌃⌥V")};
        config.voice.disguise = VoiceprintShield::Disguise::off;
        config.voice.duckMedia = true;
        config.clipboard.enabled = true;
        home.write(".config/velto/config.json", encodeConfig(config));
        home.write(".config/velto/credentials.json", R"({"elevenlabs": "secret-key"})");
        test::copyAsTheUser(QStringLiteral("the user's clipboard"));
    }
    void TearDown() override { field.close(); }

    // The user's window is on the screen when the window manager starts, which takes it over as it is; a
    // click into its line edit gives it the focus and the keyboard. Openbox may leave what reaches it while
    // it is still starting (a window's mapping, a click) until the next event comes: the user clicks again.
    void focusTheUsersField() {
        field.setWindowTitle(QStringLiteral("editor"));
        field.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&field, dictationAgentWaitMs));
        windowManager.emplace();
        ASSERT_TRUE(windowManager->isRunning());
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                if (activeWindow() == field.winId() && QApplication::focusWidget() == &field)
                    return true;
                QCursor::setPos(field.mapToGlobal(field.rect().center()));
                test::clickUserButton(1);
                return false;
            },
            dictationAgentWaitMs));
    }

    // Presses Control-Option-V, then a key nothing grabs; true when the chord went to the agent rather than
    // to the user's field.
    bool voiceShortcutReachedTheAgent() {
        presses.clear();
        for (const char* key : {"Control_L", "Alt_L", "v"})
            test::setUserKeycodeDown(test::X11RecordingWindow::keycodeOf(key), true);
        for (const char* key : {"v", "Alt_L", "Control_L"})
            test::setUserKeycodeDown(test::X11RecordingWindow::keycodeOf(key), false);
        const unsigned mark = test::X11RecordingWindow::keycodeOf("F12");
        test::setUserKeycodeDown(mark, true);
        test::setUserKeycodeDown(mark, false);
        EXPECT_TRUE(QTest::qWaitFor([&] { return presses.contains(Qt::Key_F12); }, dictationAgentWaitMs));
        return !presses.contains(Qt::Key_V);
    }

    // Speaks `text` into the microphone and gives the frames spoken; once it returns, the agent has them.
    QByteArray speakToTheAgent(const QString& text) {
        const QByteArray spoken = test::paddedToWholeBlocks(
            PulseAudioServer::speech(text, audio.rate(), audio.channels()), audio.channels(), 4096);
        EXPECT_FALSE(spoken.isEmpty());
        // Silence longer than the pipe holds follows: once it is written, the server has read all the speech.
        audio.speak(spoken + QByteArray(128 * 1024, '\0'));
        // A round trip through the server, which has handed the speech on to the agent before it answers.
        EXPECT_EQ(audio.recordStreams(), 1);
        return spoken;
    }

    // The last upload to the speech service; null before one.
    const test::RecordedRequest* lastUpload() const {
        const auto upload = std::find_if(
            speechService.requests().rbegin(), speechService.requests().rend(),
            [](const test::RecordedRequest& request) { return request.target == "/v1/speech-to-text"; });
        return upload == speechService.requests().rend() ? nullptr : &*upload;
    }

    test::TempHome home;
    PulseAudioServer audio{home.file("run"), 16000, 1};
    std::optional<test::Openbox> windowManager;
    test::FakeHttpServer speechService;
    test::ScopedEnv serviceAddress{"VELTO_ELEVENLABS_URL", speechService.origin().toString().toUtf8()};
    QLineEdit field;
    KeyPresses presses{field};
};

TEST_F(DictationThroughTheAgent, TheShortcutRecordsTheSpeechAndTheReplyIsPastedIntoTheUsersField) {
    speechService.setReply(test::ScriptedReply::json(200, R"({"text":"  Hello from the fake service. "})"));
    ASSERT_NO_FATAL_FAILURE(focusTheUsersField());
    test::AgentProcess agent{QStringLiteral(VELTO_EXECUTABLE)};
    ASSERT_TRUE(agent.waitForLine("Velto daemon started.")) << agent.lines().join('\n').toStdString();

    // Until the agent has set its hot keys, the chord goes to the user's field and starts nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return voiceShortcutReachedTheAgent(); }, dictationAgentWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return audio.recordStreams() > 0; }, dictationAgentWaitMs));
    // Other sounds are turned down while the user speaks.
    EXPECT_TRUE(QTest::qWaitFor([&] { return audio.sinkVolume() == 15; }, dictationAgentWaitMs))
        << audio.sinkVolume();
    const QByteArray spoken = speakToTheAgent(QStringLiteral("Hello from the microphone"));
    ASSERT_TRUE(voiceShortcutReachedTheAgent());

    ASSERT_TRUE(
        QTest::qWaitFor([&] { return field.text() == "Hello from the fake service."; }, dictationAgentWaitMs))
        << field.text().toStdString() << '\n'
        << agent.lines().join('\n').toStdString();
    const test::RecordedRequest* upload = lastUpload();
    ASSERT_TRUE(upload);
    EXPECT_EQ(upload->header("xi-api-key"), "secret-key");
    // The recording as one run of the samples written, undisguised.
    const QByteArray uploaded = upload->formPart("file");
    EXPECT_TRUE(uploaded.contains(spoken)) << uploaded.size() << " " << spoken.size();

    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::clipboard()->text() == "the user's clipboard"; },
                                dictationAgentWaitMs))
        << QApplication::clipboard()->text().toStdString();
    EXPECT_TRUE(QTest::qWaitFor(
        [] {
            const std::vector<ClipItem> entries = historyEntries();
            return std::any_of(entries.begin(), entries.end(), [](const ClipItem& item) {
                return item.kind == ClipKind::voice && item.text == "Hello from the fake service.";
            });
        },
        dictationAgentWaitMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return audio.sinkVolume() == 60; }, dictationAgentWaitMs))
        << audio.sinkVolume();
    EXPECT_TRUE(agent.isRunning());
}

// The audio server goes away while the user speaks: the dictation ends there by itself, says so, and the
// speech heard before the loss is transcribed and pasted.
TEST_F(DictationThroughTheAgent, LosingTheAudioServerEndsTheDictationWithWhatWasHeard) {
    speechService.setReply(test::ScriptedReply::json(200, R"({"text":"Said before the loss."})"));
    ASSERT_NO_FATAL_FAILURE(focusTheUsersField());
    test::AgentProcess agent{QStringLiteral(VELTO_EXECUTABLE)};
    ASSERT_TRUE(agent.waitForLine("Velto daemon started.")) << agent.lines().join('\n').toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return voiceShortcutReachedTheAgent(); }, dictationAgentWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return audio.recordStreams() > 0; }, dictationAgentWaitMs));
    const QByteArray spoken = speakToTheAgent(QStringLiteral("Said before the loss"));
    audio.stop();

    const QString endedEarly = QStringLiteral("Voice                : The recording ended early: ");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QStringList lines = agent.lines();
            return std::any_of(lines.begin(), lines.end(), [&](const QString& line) {
                return line.startsWith(endedEarly) && line.size() > endedEarly.size();
            });
        },
        dictationAgentWaitMs))
        << agent.lines().join('\n').toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return field.text() == "Said before the loss."; }, dictationAgentWaitMs))
        << field.text().toStdString() << '\n'
        << agent.lines().join('\n').toStdString();
    const test::RecordedRequest* upload = lastUpload();
    ASSERT_TRUE(upload);
    EXPECT_TRUE(upload->formPart("file").contains(spoken));
    EXPECT_TRUE(agent.isRunning());
}

} // namespace
} // namespace velto
