// The voice audition on a private PulseAudio server: the microphone is a pipe fed with synthetic speech, the
// speakers a null sink whose monitor the test listens to.
#include "platform/linux/pulse/pulse_audio_devices.h"
#include "support/counting_audio_devices.h"
#include "support/fake_settings_services.h"
#include "support/pulse_audio_server.h"
#include "support/temp_home.h"
#include "velto/config/config_file.h"
#include "velto/settings/model/settings_model.h"
#include "velto/voice/pcm_converter.h"

#include <QTest>

#include <gtest/gtest.h>

namespace velto {
namespace {

using test::PulseAudioServer;

constexpr int waitMs = 10000;

// The samples of 16 kHz 16-bit PCM from the first to the last that is not near silence; 0 for silence.
qsizetype audibleSamples(const QByteArray& pcm) {
    const auto* samples = reinterpret_cast<const qint16*>(pcm.constData());
    const qsizetype count = pcm.size() / 2;
    qsizetype first = -1;
    qsizetype last = -1;
    for (qsizetype i = 0; i < count; ++i) {
        if (std::abs(samples[i]) > 200) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    return first < 0 ? 0 : last - first + 1;
}

class VoiceAuditionOnTheAudioServer : public ::testing::Test {
protected:
    VoiceAuditionOnTheAudioServer() {
        fakes.microphone.status = Microphone::Access::Granted;
        EXPECT_FALSE(saveConfigFile(fakes.daemon.running, configFilePath()));
    }

    test::TempHome home;
    PulseAudioServer server{home.file("run"), 16000, 1};
    PulseAudioDevices pulse;
    test::CountingAudioDevices devices{pulse};
    test::FakeSettingsServices fakes{home.file(".config/com.korvane.velto/defaults.ini"), configFilePath(),
                                     {.audio = &devices}};
};

TEST_F(VoiceAuditionOnTheAudioServer, RecordsTheMicrophoneAndPlaysTheSampleDisguisedToTheSpeakers) {
    ASSERT_TRUE(server.isRunning());
    const QByteArray speech = PulseAudioServer::speech(QStringLiteral("Testing my disguised voice, one, two, three, four"), 16000, 1);
    ASSERT_GT(speech.size(), 2 * 32000);
    // Two seconds of it, followed by silence so that the recording has whole buffers.
    const QByteArray twoSeconds = speech.left(2 * 32000) + QByteArray(8192, '\0');

    SettingsModel model(fakes.services);
    model.startAuditionRecord();
    ASSERT_EQ(model.auditionState(), SettingsModel::AuditionState::recording);
    server.speak(twoSeconds);
    ASSERT_TRUE(QTest::qWaitFor([&] { return devices.received() >= twoSeconds.size() - 8192; }, waitMs));

    const QString heardFile = home.file("heard.wav");
    // The listener joins the recording on the server.
    auto listening = server.listen(heardFile);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.recordStreams() == 2; }, waitMs));
    model.stopAuditionRecordAndPlay();
    ASSERT_EQ(model.auditionState(), SettingsModel::AuditionState::playing);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.auditionState() == SettingsModel::AuditionState::idle; },
                                waitMs));
    EXPECT_EQ(model.auditionStatusMessage(), QStringLiteral("播放完毕。调整上方滑块后可直接再次试听"));
    listening.reset();

    const AudioResult heard = PCMConverter::convertFile(heardFile);
    ASSERT_TRUE(heard) << heard.failure().message.toStdString();
    // About as long as what was spoken: the tempo changes by at most 5 %.
    const qsizetype spoken = audibleSamples(twoSeconds);
    EXPECT_NEAR(double(audibleSamples(heard.value())), double(spoken), spoken * 0.1);
}

TEST_F(VoiceAuditionOnTheAudioServer, WithoutAServerNothingRecords) {
    const test::ScopedEnv noServer("PULSE_SERVER", "unix:" + home.file("run/no-server").toUtf8());
    SettingsModel model(fakes.services);
    model.startAuditionRecord();
    EXPECT_EQ(model.auditionState(), SettingsModel::AuditionState::idle);
    EXPECT_EQ(model.auditionStatusMessage(), QStringLiteral("无法开启录音: No microphone input available"));
}

} // namespace
} // namespace velto
