// The recorder on a private PulseAudio server whose microphone is a pipe that the test speaks into.
#include "velto/voice/audio_recorder.h"

#include "platform/linux/pulse/pulse_audio_devices.h"
#include "support/audio_samples.h"
#include "support/pulse_audio_server.h"
#include "support/recorded_pieces.h"
#include "support/temp_home.h"

#include <QTest>

#include <gtest/gtest.h>

namespace velto {
namespace {

using test::PulseAudioServer;

constexpr int waitMs = 10000;

// A recorder on the default source of a private server whose microphone has `rate` and `channels`.
struct Studio {
    Studio(int rate, int channels)
        : server(home.file("run"), rate, channels) {}

    // `text` spoken at the microphone's format, padded to whole capture buffers so that all of it has
    // arrived once the recording has handed on as much.
    QByteArray speech(const QString& text) const {
        return test::paddedToWholeBlocks(PulseAudioServer::speech(text, server.rate(), server.channels()),
                                         server.channels(), 4096);
    }

    test::TempHome home;
    PulseAudioServer server;
    PulseAudioDevices devices;
    AudioRecorder recorder{devices};
    test::RecordedPieces pieces;
};

TEST(RecordingFromTheAudioServer, GivesExactlyWhatWasSpokenInto16kHzMono) {
    Studio studio(16000, 1);
    ASSERT_TRUE(studio.server.isRunning());
    const QByteArray speech = studio.speech("Hello from the microphone");
    ASSERT_GT(speech.size(), 16000);
    ASSERT_FALSE(studio.recorder.start(studio.pieces.handler()));
    studio.server.speak(speech);
    ASSERT_TRUE(QTest::qWaitFor([&] { return studio.pieces.size() >= speech.size(); }, waitMs));
    EXPECT_EQ(studio.recorder.stop(), speech);
}

TEST(RecordingFromTheAudioServer, Converts48kHzStereoAsItArrives) {
    Studio studio(48000, 2);
    ASSERT_TRUE(studio.server.isRunning());
    const QByteArray speech = studio.speech("Testing, one, two, three");
    const qsizetype expectedFrames = speech.size() / 4 / 3;
    ASSERT_FALSE(studio.recorder.start(studio.pieces.handler()));
    studio.server.speak(speech);
    // The last buffer is in once less than the rate converter's delay is missing; the stop brings the rest.
    ASSERT_TRUE(QTest::qWaitFor([&] { return studio.pieces.size() >= (expectedFrames - 1000) * 2; }, waitMs));
    const QByteArray pcm = studio.recorder.stop();
    EXPECT_NEAR(pcm.size() / 2, expectedFrames, 64);
    EXPECT_EQ(studio.pieces.all(), pcm);
}

TEST(RecordingFromTheAudioServer, StopReturnsAtOnceWhenNothingWasSpoken) {
    Studio studio(16000, 1);
    ASSERT_TRUE(studio.server.isRunning());
    ASSERT_FALSE(studio.recorder.start());
    EXPECT_EQ(studio.recorder.stop(), QByteArray());
}

TEST(RecordingFromTheAudioServer, StartingTwiceLeavesOneRecordStream) {
    Studio studio(16000, 1);
    ASSERT_TRUE(studio.server.isRunning());
    ASSERT_FALSE(studio.recorder.start());
    ASSERT_FALSE(studio.recorder.start());
    EXPECT_TRUE(QTest::qWaitFor([&] { return studio.server.recordStreams() == 1; }, waitMs));
    studio.recorder.cancel();
    EXPECT_TRUE(QTest::qWaitFor([&] { return studio.server.recordStreams() == 0; }, waitMs));
}

TEST(RecordingFromTheAudioServer, FindsNoMicrophoneWithoutAServer) {
    test::TempHome home;
    const test::ScopedEnv server("PULSE_SERVER", "unix:" + home.file("run/no-server").toUtf8());
    PulseAudioDevices devices;
    AudioRecorder recorder(devices);
    const std::optional<Failure<AudioFailure>> error = recorder.start();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message, "No microphone input available");
}

} // namespace
} // namespace velto
