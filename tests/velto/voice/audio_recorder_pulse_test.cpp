// The recorder on a private PulseAudio server whose microphone is a pipe that the test speaks into.
#include "velto/voice/audio_recorder.h"

#include "platform/linux/pulse_audio_devices.h"
#include "support/audio_samples.h"
#include "support/pulse_audio_server.h"
#include "support/temp_home.h"

#include <QTest>

#include <gtest/gtest.h>

#include <mutex>

namespace velto {
namespace {

using test::PulseAudioServer;
using test::TempHome;

constexpr int waitMs = 10000;

// The pieces a recording hands on, as the capture thread delivers them.
struct Pieces {
    AudioRecorder::ChunkHandler handler() {
        return [this](const QByteArray& pcm) {
            const std::lock_guard guard(lock);
            joined += pcm;
        };
    }
    qsizetype size() {
        const std::lock_guard guard(lock);
        return joined.size();
    }
    QByteArray all() {
        const std::lock_guard guard(lock);
        return joined;
    }
    std::mutex lock;
    QByteArray joined;
};

TEST(RecordingFromTheAudioServer, GivesExactlyWhatWasSpokenInto16kHzMono) {
    TempHome home;
    PulseAudioServer server(home.file("run"), 16000, 1);
    ASSERT_TRUE(server.isRunning());
    // Whole buffers, so that all of it has arrived once the pieces add up to it.
    const QByteArray speech = test::paddedToWholeBlocks(PulseAudioServer::speech("Hello from the microphone", 16000, 1), 1, 4096);
    ASSERT_GT(speech.size(), 16000);
    PulseAudioDevices devices;
    AudioRecorder recorder(devices);
    Pieces pieces;
    ASSERT_FALSE(recorder.start(pieces.handler()));
    server.speak(speech);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pieces.size() >= speech.size(); }, waitMs)) << pieces.size();
    EXPECT_EQ(recorder.stop(), speech);
}

TEST(RecordingFromTheAudioServer, Converts48kHzStereoAsItArrives) {
    TempHome home;
    PulseAudioServer server(home.file("run"), 48000, 2);
    ASSERT_TRUE(server.isRunning());
    const QByteArray speech = test::paddedToWholeBlocks(PulseAudioServer::speech("Testing, one, two, three", 48000, 2), 2, 4096);
    const qsizetype expectedFrames = speech.size() / 4 / 3;
    PulseAudioDevices devices;
    AudioRecorder recorder(devices);
    Pieces pieces;
    ASSERT_FALSE(recorder.start(pieces.handler()));
    server.speak(speech);
    // The last buffer is in once less than the converter's delay is missing; the stop brings the rest.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pieces.size() >= (expectedFrames - 1000) * 2; }, waitMs));
    const QByteArray pcm = recorder.stop();
    EXPECT_NEAR(pcm.size() / 2, expectedFrames, 64);
    EXPECT_EQ(pieces.all(), pcm);
}

TEST(RecordingFromTheAudioServer, StopReturnsAtOnceWhenNothingWasSpoken) {
    TempHome home;
    PulseAudioServer server(home.file("run"), 16000, 1);
    ASSERT_TRUE(server.isRunning());
    PulseAudioDevices devices;
    AudioRecorder recorder(devices);
    ASSERT_FALSE(recorder.start());
    EXPECT_EQ(recorder.stop(), QByteArray());
}

TEST(RecordingFromTheAudioServer, StartingTwiceLeavesOneRecordStream) {
    TempHome home;
    PulseAudioServer server(home.file("run"), 16000, 1);
    ASSERT_TRUE(server.isRunning());
    PulseAudioDevices devices;
    AudioRecorder recorder(devices);
    ASSERT_FALSE(recorder.start());
    ASSERT_FALSE(recorder.start());
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.recordStreams() == 1; }, waitMs)) << server.recordStreams();
    recorder.cancel();
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.recordStreams() == 0; }, waitMs));
}

TEST(RecordingFromTheAudioServer, FindsNoMicrophoneWithoutAServer) {
    TempHome home;
    const test::ScopedEnv server("PULSE_SERVER", "unix:" + home.file("run/no-server").toUtf8());
    PulseAudioDevices devices;
    AudioRecorder recorder(devices);
    const std::optional<AudioError> error = recorder.start();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->description, "No microphone input available");
}

} // namespace
} // namespace velto
