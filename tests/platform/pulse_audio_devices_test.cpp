// The audio server's default input and output, on a private PulseAudio server.
#include "platform/linux/pulse/pulse_audio_devices.h"

#include "support/pulse_audio_server.h"
#include "support/temp_home.h"

#include <QTest>

#include <gtest/gtest.h>

#include <atomic>

namespace velto {
namespace {

using test::PulseAudioServer;
using test::TempHome;

TEST(PulseAudioDevices, OpensTheDefaultSourceInItsOwnFormat) {
    // Two different formats, so that a fixed answer cannot pass: the rate and the channels have to
    // come from the server's source. Each round has its own home and server.
    for (const auto& [rate, channels] : {std::pair{48000, 2}, std::pair{22050, 1}}) {
        SCOPED_TRACE(rate);
        TempHome home;
        PulseAudioServer server(home.file("run"), rate, channels);
        ASSERT_TRUE(server.isRunning());
        PulseAudioDevices devices;
        const std::unique_ptr<AudioCapture> capture = devices.openDefaultInput();
        ASSERT_TRUE(capture);
        EXPECT_EQ(capture->format(),
                  (AudioFormat{static_cast<double>(rate), channels, AudioFormat::Sample::int16}));
    }
}

TEST(PulseAudioDevices, ReportsARecordingThatCannotStartInTheServersWords) {
    TempHome home;
    PulseAudioServer server(home.file("run"), 16000, 1);
    ASSERT_TRUE(server.isRunning());
    PulseAudioDevices devices;
    const std::unique_ptr<AudioCapture> capture = devices.openDefaultInput();
    ASSERT_TRUE(capture);
    // The microphone goes away between opening and starting.
    ASSERT_TRUE(server.pactl({"unload-module", "module-pipe-source"}));
    // The capture was opened while the source existed, so the loss shows only here, as the text
    // start() returns. Stopping after that failed start gives no bytes.
    EXPECT_EQ(capture->start([](const AudioBuffer&) {}), QStringLiteral("No such entity"));
    EXPECT_EQ(capture->stop(), QByteArray());
}

TEST(PulseAudioDevices, PlaysToTheEndOrSaysWhyNot) {
    TempHome home;
    {
        // The inner scope ends this server before the second half, which needs none. 3200 bytes
        // are 1600 samples of 16 bits, a tenth of a second at 16000 Hz.
        PulseAudioServer server(home.file("run"), 16000, 1);
        ASSERT_TRUE(server.isRunning());
        PulseAudioDevices devices;
        EXPECT_EQ(devices.play(QByteArray(3200, '\0'), {16000, 1, AudioFormat::Sample::int16}), std::nullopt);
        // A rate of 0 is no valid format, so the error comes back although the server is running.
        EXPECT_EQ(devices.play(QByteArray(3200, '\0'), {0, 1, AudioFormat::Sample::int16}),
                  "Invalid argument");
    }
    // Points clients at a socket that does not exist, and is set before the devices are made.
    // Opening the input then gives null, while play() returns the reason.
    const test::ScopedEnv server("PULSE_SERVER", "unix:" + home.file("run/no-server").toUtf8());
    PulseAudioDevices devices;
    EXPECT_FALSE(devices.openDefaultInput());
    EXPECT_EQ(devices.play(QByteArray(3200, '\0'), {16000, 1, AudioFormat::Sample::int16}),
              "no audio server answered (Connection refused)");
}

TEST(PulseAudioDevices, APlaybackReportsItsEndOnceHeardAndNeverOnceStopped) {
    TempHome home;
    PulseAudioServer server(home.file("run"), 16000, 1);
    ASSERT_TRUE(server.isRunning());
    PulseAudioDevices devices;
    const AudioFormat format{16000, 1, AudioFormat::Sample::int16};
    // Atomic, so that the callback may run on another thread than the one waiting here.
    std::atomic<int> ends = 0;
    std::atomic<bool> failed = false;
    const auto onEnd = [&](const std::optional<QString>& error) {
        // Set before the count goes up: the test waits for the count, so once it reads 1 the
        // outcome is already stored.
        failed = error.has_value();
        ++ends;
    };

    // A fifth of a second plays to its end.
    std::unique_ptr<AudioPlayback> playback = devices.startPlaying(QByteArray(6400, '\x10'), format, onEnd);
    ASSERT_TRUE(playback);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ends == 1; }, 5000));
    EXPECT_FALSE(failed);
    playback.reset();

    // Ten seconds stopped at once: the stream goes and no end is reported.
    playback = devices.startPlaying(QByteArray(320000, '\x10'), format, onEnd);
    ASSERT_TRUE(playback);
    // The stream has to exist on the server as soon as startPlaying returns, and the first
    // playback's must be gone.
    ASSERT_EQ(server.playStreams(), 1);
    playback.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.playStreams() == 0; }, 5000));
    // Still the one end from the first playback; the stopped one added none.
    EXPECT_EQ(ends, 1);

    QString error;
    // A playback that cannot start gives null, with the reason in the last argument.
    EXPECT_FALSE(devices.startPlaying(QByteArray(3200, '\0'), {0, 1, AudioFormat::Sample::int16}, onEnd, &error));
    EXPECT_EQ(error, QStringLiteral("Invalid argument"));
}

} // namespace
} // namespace velto
