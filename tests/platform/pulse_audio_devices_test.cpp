// The audio server's default input and output, on a private PulseAudio server.
#include "platform/linux/pulse_audio_devices.h"

#include "support/pulse_audio_server.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

namespace velto {
namespace {

using test::PulseAudioServer;
using test::TempHome;

TEST(PulseAudioDevices, OpensTheDefaultSourceInItsOwnFormat) {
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
    EXPECT_EQ(capture->start([](const AudioBuffer&) {}), QStringLiteral("No such entity"));
    EXPECT_EQ(capture->stop(), QByteArray());
}

TEST(PulseAudioDevices, PlaysToTheEndOrSaysWhyNot) {
    TempHome home;
    {
        PulseAudioServer server(home.file("run"), 16000, 1);
        ASSERT_TRUE(server.isRunning());
        PulseAudioDevices devices;
        EXPECT_EQ(devices.play(QByteArray(3200, '\0'), {16000, 1, AudioFormat::Sample::int16}), std::nullopt);
        EXPECT_EQ(devices.play(QByteArray(3200, '\0'), {0, 1, AudioFormat::Sample::int16}),
                  "Invalid argument");
    }
    const test::ScopedEnv server("PULSE_SERVER", "unix:" + home.file("run/no-server").toUtf8());
    PulseAudioDevices devices;
    EXPECT_FALSE(devices.openDefaultInput());
    EXPECT_EQ(devices.play(QByteArray(3200, '\0'), {16000, 1, AudioFormat::Sample::int16}),
              "Connection refused");
}

} // namespace
} // namespace velto
