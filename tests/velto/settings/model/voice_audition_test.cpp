/*
 * Takes the voice audition through recording, playing and idle on fake audio, permission and
 * scheduler. A recording ends by its timer or by a stop call; if it is long enough it becomes the
 * sample, which is written to a file in the private folder and played disguised. The sample stays
 * in the model and can be played again, disguised or raw. Reports of ended playbacks travel
 * through the event loop, so a test calls finishPlaying and then deliver before it reads the final
 * state.
 */
#include "settings_model_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <chrono>

#include <sys/stat.h>

namespace velto {
namespace {

using namespace std::chrono_literals;
using State = SettingsModel::AuditionState;

const QString recordingText = QStringLiteral("正在录制…（说话约 3 秒后自动播放）");
// The numbers come from the voice settings as the fixture leaves them. Different defaults for
// pitch, jitter or tempo would change this text.
const QString disguisedText = QStringLiteral("正在试听变声 (Pitch: -400c, Jitter: ±50c, Tempo: ±5%)...");
const QString disguisedDone = QStringLiteral("播放完毕。调整上方滑块后可直接再次试听");
const QString rawText = QStringLiteral("正在播放录制原音...");
const QString rawDone = QStringLiteral("原音播放完毕");
const QString tooShort = QStringLiteral("录音过短，请重新录制");

class VoiceAuditionTest : public SettingsModelTest {
protected:
    // Granted from the start, so that startAuditionRecord can open the microphone at once. The
    // permission test sets its own value for each case.
    VoiceAuditionTest() { fakes.microphone.status = Microphone::Access::Granted; }

    // Frames of the fake input (48 kHz, two channels): `seconds` of a quiet hum.
    static QByteArray voice(double seconds) {
        // A frame is 4 bytes: two channels of 16 bits. Half a second gives 24000 frames and 96000
        // bytes.
        const int frames = static_cast<int>(48000 * seconds);
        QByteArray bytes(frames * 4, '\0');
        auto* samples = reinterpret_cast<qint16*>(bytes.data());
        // Dividing by two turns the sample index into the frame index, so both channels carry the
        // same value. The level is 3000 for 48 frames and -3000 for the next 48; at 48 kHz this is
        // a square wave of 500 Hz.
        for (int i = 0; i < frames * 2; ++i)
            samples[i] = static_cast<qint16>((i / 2 % 96 < 48) ? 3000 : -3000);
        return bytes;
    }
    // Records `seconds` of voice and stops: the sample plays disguised.
    void recordAndStop(SettingsModel& settings, double seconds) {
        settings.startAuditionRecord();
        // Must come after the start, when a capture is there to receive the sound, and before the
        // stop, which judges the length recorded.
        fakes.audio.speak(voice(seconds));
        settings.stopAuditionRecordAndPlay();
    }
    // Lets the audio service's reports of ended playbacks arrive.
    static void deliver() { QCoreApplication::processEvents(); }
    // The permission bits of the file at `path`; 0 when there is none.
    static unsigned mode(const QString& path) {
        // lstat looks at the path itself, so a symbolic link would not be answered with the mode
        // of its target. The mask drops the file type and keeps the nine permission bits.
        struct stat status {};
        return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 0777 : 0;
    }
    // Needs a private folder to be set: the optional is dereferenced without a check. Don't call
    // it after a test has reset privateFolder.
    QString file(const QString& name) const { return QDir(*fakes.privateFolder).filePath(name); }
};

TEST_F(VoiceAuditionTest, ARecordingEndsAfterThreeAndAHalfSecondsAndPlaysDisguisedFromAPrivateFile) {
    SettingsModel& settings = makeModel();
    settings.startAuditionRecord();
    EXPECT_EQ(settings.auditionState(), State::recording);
    EXPECT_EQ(settings.auditionStatusMessage(), recordingText);
    EXPECT_EQ(fakes.audio.runningCaptures(), 1);
    fakes.audio.speak(voice(0.5));

    // The two steps pin the limit to exactly 3500 ms: at 3499 the recording still runs, and one
    // more millisecond ends it and starts the playback with no further call.
    fakes.scheduler.advance(3499ms);
    EXPECT_EQ(settings.auditionState(), State::recording);
    fakes.scheduler.advance(1ms);
    EXPECT_EQ(settings.auditionState(), State::playing);
    EXPECT_EQ(settings.auditionStatusMessage(), disguisedText);
    EXPECT_TRUE(settings.auditionHasSample());
    EXPECT_EQ(fakes.audio.runningCaptures(), 0);
    ASSERT_EQ(fakes.audio.played.size(), 1u);
    // The input was 48 kHz stereo, so it has been converted. Its 24000 frames become 8000 mono
    // samples of 2 bytes, which is the 16000 bytes expected below before the tempo change.
    EXPECT_EQ(fakes.audio.playedFormats[0], (AudioFormat{16000, 1, AudioFormat::Sample::int16}));
    // Half a second at 16 kHz, the tempo changed by at most 5 %.
    EXPECT_NEAR(fakes.audio.played[0].size(), 16000, 16000 * 0.06);

    // The sound file is the user's alone, in a folder closed to everybody else.
    const QString wav = file(QStringLiteral("velto-preview.wav"));
    EXPECT_EQ(mode(wav), 0600u);
    EXPECT_EQ(mode(*fakes.privateFolder), 0700u);
    // Hidden files are listed too, so a temporary file left over from the writing would also fail
    // this.
    EXPECT_EQ(QDir(*fakes.privateFolder).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("velto-preview.wav")});

    fakes.audio.finishPlaying();
    deliver();
    EXPECT_EQ(settings.auditionState(), State::idle);
    EXPECT_EQ(settings.auditionStatusMessage(), disguisedDone);
    EXPECT_FALSE(QFileInfo::exists(wav));
}

TEST_F(VoiceAuditionTest, TheMicrophonePermissionDecidesWhetherARecordingStarts) {
    struct Case {
        Microphone::Access access;
        // Empty where no question to the user is expected; otherwise the answer given to the
        // permission request.
        std::optional<bool> answer;
        State state;
        QString status;
    };
    const Case cases[] = {
        {Microphone::Access::Denied, std::nullopt, State::idle,
         QStringLiteral("麦克风权限被拒绝，请允许后再重新录制")},
        {Microphone::Access::Restricted, std::nullopt, State::idle,
         QStringLiteral("麦克风权限被拒绝，请允许后再重新录制")},
        {Microphone::Access::NotDetermined, false, State::idle, QStringLiteral("需要麦克风权限")},
        {Microphone::Access::NotDetermined, true, State::recording, recordingText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.access));
        fakes.microphone.status = c.access;
        // Made after the status is set and destroyed at the end of the pass, so that no case
        // inherits the state, message or recording of another.
        SettingsModel& settings = makeModel();
        settings.startAuditionRecord();
        if (c.answer) {
            // Nothing is recorded while the question is open. The start waits for the answer and
            // goes on from there by itself if access is given.
            EXPECT_EQ(settings.auditionState(), State::idle);
            ASSERT_EQ(fakes.microphone.requests.size(), 1u);
            fakes.microphone.answerAll(*c.answer);
            deliver();
        }
        EXPECT_EQ(settings.auditionState(), c.state);
        EXPECT_EQ(settings.auditionStatusMessage(), c.status);
        EXPECT_EQ(fakes.audio.runningCaptures(), c.state == State::recording ? 1 : 0);
        // A refused audition only shows its message. It does not open the system settings, unlike
        // requestMicrophone after a denial.
        EXPECT_TRUE(fakes.systemSettings.opened.empty());
        model.reset();
    }
}

TEST_F(VoiceAuditionTest, ARecorderThatCannotStartLeavesTheStateAndSaysWhy) {
    SettingsModel& settings = makeModel();
    fakes.audio.input.reset();
    settings.startAuditionRecord();
    EXPECT_EQ(settings.auditionState(), State::idle);
    EXPECT_EQ(settings.auditionStatusMessage(), QStringLiteral("无法开启录音: No microphone input available"));

    // The input is back, so this time the capture is found and its start fails. The message
    // carries the reason given by the audio service.
    fakes.audio.input = AudioFormat{48000, 2, AudioFormat::Sample::int16};
    fakes.audio.startError = QStringLiteral("Access denied");
    settings.startAuditionRecord();
    EXPECT_EQ(settings.auditionStatusMessage(), QStringLiteral("无法开启录音: Access denied"));
    // A capture that was opened but failed to start must be closed again, or it would keep hold of
    // the microphone.
    EXPECT_EQ(fakes.audio.openCaptures(), 0);
}

TEST_F(VoiceAuditionTest, ATooShortRecordingPlaysNothingAndKeepsTheEarlierSample) {
    SettingsModel& settings = makeModel();
    // Leaves a good sample of half a second in the model, the one that must survive the short
    // recording below.
    recordAndStop(settings, 0.5);
    fakes.audio.finishPlaying();
    deliver();

    // 0.1 s is 3200 bytes at 16 kHz: under an eighth of a second.
    recordAndStop(settings, 0.1);
    EXPECT_EQ(settings.auditionState(), State::idle);
    EXPECT_EQ(settings.auditionStatusMessage(), tooShort);
    // Still the one playback of the first recording.
    EXPECT_EQ(fakes.audio.played.size(), 1u);
    EXPECT_TRUE(settings.auditionHasSample());

    // The timer of the stopped recording does nothing.
    fakes.scheduler.advance(4s);
    EXPECT_EQ(settings.auditionStatusMessage(), tooShort);

    settings.playAuditionRaw();
    EXPECT_EQ(settings.auditionState(), State::playing);
    EXPECT_EQ(settings.auditionStatusMessage(), rawText);
    ASSERT_EQ(fakes.audio.played.size(), 2u);
    // The exact size shows which sample was kept: half a second is 16000 bytes, the rejected
    // recording would be 3200. Raw playback leaves the tempo alone, so no tolerance is needed.
    EXPECT_EQ(fakes.audio.played[1].size(), 16000);
    EXPECT_TRUE(QFileInfo::exists(file(QStringLiteral("velto-raw-preview.wav"))));
    fakes.audio.finishPlaying();
    deliver();
    EXPECT_EQ(settings.auditionStatusMessage(), rawDone);
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("velto-raw-preview.wav"))));
}

TEST_F(VoiceAuditionTest, WithoutASamplePlayingDoesNothingAtAll) {
    SettingsModel& settings = makeModel();
    // Drops the notices sent while the model was made, so that even a single one from the three
    // calls below is noticed.
    notices.clear();
    settings.playAuditionWithCurrentSettings();
    settings.playAuditionRaw();
    settings.stopAuditionRecordAndPlay();
    EXPECT_TRUE(notices.isEmpty());
    EXPECT_TRUE(fakes.audio.played.empty());
}

TEST_F(VoiceAuditionTest, StoppingOrReplacingAPlaybackReportsOnlyTheEndOfTheLastOne) {
    SettingsModel& settings = makeModel();
    recordAndStop(settings, 0.5);

    // Stopped: idle, the status stays, the file goes and the stopped sound never reports its end.
    settings.stopAuditionPlayback();
    EXPECT_EQ(settings.auditionState(), State::idle);
    EXPECT_EQ(settings.auditionStatusMessage(), disguisedText);
    EXPECT_EQ(fakes.audio.runningPlaybacks(), 0);
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("velto-preview.wav"))));

    // A second playback while the first runs: the first stops, only the second's end is told.
    settings.playAuditionWithCurrentSettings();
    // Raw and disguised playbacks use different file names. The first file would therefore not be
    // overwritten by the second and has to be removed when its playback is replaced.
    settings.playAuditionRaw();
    EXPECT_EQ(fakes.audio.runningPlaybacks(), 1);
    EXPECT_EQ(settings.auditionStatusMessage(), rawText);
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("velto-preview.wav"))));
    fakes.audio.finishPlaying();
    deliver();
    EXPECT_EQ(settings.auditionStatusMessage(), rawDone);

    // Recording while a playback runs stops it first.
    settings.playAuditionWithCurrentSettings();
    settings.startAuditionRecord();
    EXPECT_EQ(fakes.audio.runningPlaybacks(), 0);
    EXPECT_EQ(settings.auditionState(), State::recording);
    // And recording again while recording starts over on one microphone.
    settings.startAuditionRecord();
    EXPECT_EQ(fakes.audio.openCaptures(), 1);
    EXPECT_EQ(settings.auditionState(), State::recording);
}

TEST_F(VoiceAuditionTest, ThePlayingTextShowsTheVoiceSettingsWithTheirSignsRounded) {
    struct Case {
        VoiceprintShield::Disguise disguise;
        float pitch, jitter, tempo;
        QString text;
    };
    // The values are rounded to whole numbers: 49.6 shows as 50 and 4.4 as 4. The pitch carries
    // its own sign, with a plus for zero, while the other two are shown as ranges with ±.
    const Case cases[] = {
        {VoiceprintShield::Disguise::custom, 400, 50, 5,
         QStringLiteral("正在试听变声 (Pitch: +400c, Jitter: ±50c, Tempo: ±5%)...")},
        {VoiceprintShield::Disguise::deep, -400, 49.6f, 4.4f,
         QStringLiteral("正在试听变声 (Pitch: -400c, Jitter: ±50c, Tempo: ±4%)...")},
        {VoiceprintShield::Disguise::off, 0, 0, 0,
         QStringLiteral("正在试听变声 (Pitch: +0c, Jitter: ±0c, Tempo: ±0%)...")},
    };
    SettingsModel& settings = makeModel();
    recordAndStop(settings, 0.5);
    settings.playAuditionRaw();
    // The raw playback supplies the recorded bytes for the last check. They are copied, as the
    // later playbacks are added to the same list.
    const QByteArray sample = fakes.audio.played.back();
    // The case without a disguise has to stay last, because the check after the loop compares the
    // last sound played with the raw sample. None of these playbacks is finished, so each pass
    // also replaces the one before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        settings.edit([&](Config& config) {
            config.voice.disguise = c.disguise;
            config.voice.pitchShift = c.pitch;
            config.voice.pitchJitter = c.jitter;
            config.voice.tempoJitter = c.tempo;
        });
        settings.playAuditionWithCurrentSettings();
        EXPECT_EQ(settings.auditionStatusMessage(), c.text);
    }
    // Without a disguise the sample plays as recorded.
    EXPECT_EQ(fakes.audio.played.back(), sample);
}

TEST_F(VoiceAuditionTest, APlaybackThatCannotStartSaysWhyAndLeavesNoFile) {
    SettingsModel& settings = makeModel();
    // Set before the recording, since stopping it starts the playback by itself.
    fakes.audio.playError = QStringLiteral("Connection refused");
    recordAndStop(settings, 0.5);
    EXPECT_EQ(settings.auditionState(), State::idle);
    EXPECT_EQ(settings.auditionStatusMessage(), QStringLiteral("播放失败: Connection refused"));
    // The failure costs only the playback. The recording is kept, so the user can try again
    // without speaking anew.
    EXPECT_TRUE(settings.auditionHasSample());
    EXPECT_TRUE(QDir(*fakes.privateFolder).entryList(QDir::Files | QDir::Hidden).isEmpty());

    fakes.audio.playError.reset();
    // Playing would work again, but without a private folder there is nowhere to write the file.
    // The failure now comes before the audio service is needed, and only the start of its message
    // is checked.
    fakes.privateFolder.reset();
    settings.playAuditionRaw();
    EXPECT_EQ(settings.auditionState(), State::idle);
    EXPECT_TRUE(settings.auditionStatusMessage().startsWith(QStringLiteral("播放失败: ")));
}

TEST_F(VoiceAuditionTest, TheModelsEndClosesTheMicrophoneStopsTheSoundAndRemovesItsFile) {
    makeModel().startAuditionRecord();
    model.reset();
    EXPECT_EQ(fakes.audio.openCaptures(), 0);
    // The timer that ends a recording must go with the model. Left pending, it would fire 3.5
    // seconds later on a destroyed object.
    EXPECT_EQ(fakes.scheduler.pendingCount(), 0u);

    SettingsModel& settings = makeModel();
    recordAndStop(settings, 0.5);
    ASSERT_EQ(fakes.audio.runningPlaybacks(), 1);
    model.reset();
    EXPECT_EQ(fakes.audio.runningPlaybacks(), 0);
    EXPECT_TRUE(QDir(*fakes.privateFolder).entryList(QDir::Files | QDir::Hidden).isEmpty());
    // Runs the event loop once more after the model is gone: a report still queued for the stopped
    // playback must not reach it.
    deliver();
}

} // namespace
} // namespace velto
