#include "velto/settings/model/settings_model.h"

#include "base/atomic_file.h"
#include "platform/audio_devices.h"
#include "velto/desktop/permissions.h"
#include "velto/voice/audio_recorder.h"
#include "velto/voice/pcm_converter.h"
#include "velto/voice/voiceprint_shield.h"

#include <QDir>
#include <QFile>

#include <chrono>

namespace velto {
namespace {

using namespace std::chrono_literals;

// A recording ends by itself after this long.
constexpr auto longestRecording = 3500ms;
// The shortest recording that is played: an eighth of a second of 16 kHz 16-bit PCM.
constexpr qsizetype shortestSample = 4000;

const QString disguisedFile = QStringLiteral("velto-preview.wav");
const QString rawFile = QStringLiteral("velto-raw-preview.wav");

QString playbackFailed(const QString& reason) {
    return QStringLiteral("播放失败: ") + reason;
}

} // namespace

void SettingsModel::startAuditionRecord() {
    stopAuditionPlayback();
    cancelAuditionRecording();
    switch (services_.microphone.access()) {
    case Microphone::Access::Granted:
        beginAuditionRecording();
        return;
    case Microphone::Access::Denied:
    case Microphone::Access::Restricted:
        assign(auditionStatusMessage_, QStringLiteral("麦克风权限被拒绝，请在系统设置中允许"),
               SettingsProperty::auditionStatusMessage);
        return;
    case Microphone::Access::NotDetermined:
        services_.permissions.requestMicrophone([this, alive = guard_.ticket()](bool granted) {
            if (!alive.valid())
                return;
            if (granted)
                beginAuditionRecording();
            else
                assign(auditionStatusMessage_, QStringLiteral("需要麦克风权限"),
                       SettingsProperty::auditionStatusMessage);
        });
        return;
    }
}

void SettingsModel::beginAuditionRecording() {
    cancelAuditionRecording();
    auto recorder = std::make_unique<AudioRecorder>(services_.audio);
    if (const auto failure = recorder->start({}, std::chrono::ceil<std::chrono::seconds>(longestRecording))) {
        assign(auditionStatusMessage_, QStringLiteral("无法开启录音: ") + failure->message,
               SettingsProperty::auditionStatusMessage);
        return;
    }
    auditionRecorder_ = std::move(recorder);
    assign(auditionState_, AuditionState::recording, SettingsProperty::auditionState);
    assign(auditionStatusMessage_, QStringLiteral("正在录制…（说话约 3 秒后自动播放）"),
           SettingsProperty::auditionStatusMessage);
    auditionTimer_.schedule(longestRecording, [this] {
        if (auditionState_ == AuditionState::recording)
            stopAuditionRecordAndPlay();
    });
}

void SettingsModel::cancelAuditionRecording() {
    auditionTimer_.cancel();
    if (!auditionRecorder_)
        return;
    auditionRecorder_->cancel();
    auditionRecorder_.reset();
    assign(auditionState_, AuditionState::idle, SettingsProperty::auditionState);
}

void SettingsModel::stopAuditionRecordAndPlay() {
    auditionTimer_.cancel();
    if (!auditionRecorder_) {
        assign(auditionState_, AuditionState::idle, SettingsProperty::auditionState);
        return;
    }
    const QByteArray sample = auditionRecorder_->stop();
    auditionRecorder_.reset();
    if (sample.size() < shortestSample) {
        assign(auditionState_, AuditionState::idle, SettingsProperty::auditionState);
        assign(auditionStatusMessage_, QStringLiteral("录音过短，请重新录制"),
               SettingsProperty::auditionStatusMessage);
        return;
    }
    lastAuditionRawPCM_ = sample;
    assign(auditionHasSample_, true, SettingsProperty::auditionHasSample);
    playAuditionWithCurrentSettings();
}

void SettingsModel::playAuditionWithCurrentSettings() {
    if (lastAuditionRawPCM_.isEmpty())
        return;
    stopAuditionPlayback();
    const VoiceConfig& voice = config_.voice;
    const QByteArray pcm = VoiceprintShield::apply(lastAuditionRawPCM_, voice.disguise, voice.pitchShift,
                                                   voice.pitchJitter, voice.tempoJitter);
    playAudition(pcm, disguisedFile,
                 QString::asprintf("正在试听变声 (Pitch: %+.0fc, Jitter: ±%.0fc, Tempo: ±%.0f%%)...",
                                   double(voice.pitchShift), double(voice.pitchJitter), double(voice.tempoJitter)),
                 QStringLiteral("播放完毕。调整上方滑块后可直接再次试听"));
}

void SettingsModel::playAuditionRaw() {
    if (lastAuditionRawPCM_.isEmpty())
        return;
    stopAuditionPlayback();
    playAudition(lastAuditionRawPCM_, rawFile, QStringLiteral("正在播放录制原音..."), QStringLiteral("原音播放完毕"));
}

void SettingsModel::playAudition(const QByteArray& pcm, const QString& fileName, const QString& playingText,
                                 const QString& finishedText) {
    const auto fail = [this](const QString& reason) {
        removeAuditionFile();
        assign(auditionState_, AuditionState::idle, SettingsProperty::auditionState);
        assign(auditionStatusMessage_, playbackFailed(reason), SettingsProperty::auditionStatusMessage);
    };
    const AudioResult wav = VoiceprintShield::makeWAV(pcm, 16000, 1, 16);
    if (!wav)
        return fail(wav.failure().message);
    const std::optional<QString> folder = services_.privateFolder ? services_.privateFolder() : std::nullopt;
    if (!folder)
        return fail(QStringLiteral("There is no private folder for the sound file"));
    // Written under a temporary name and renamed, readable by the user alone; never through a planted link.
    // A scratch file: nothing reads it after a crash, so it does not wait for the disk.
    auditionFile_ = QDir(*folder).filePath(fileName);
    if (const std::optional<QString> error =
            writeFileAtomically(auditionFile_, wav.value(), AtomicWriteOptions{.mode = 0600, .flush = false}))
        return fail(*error);

    // The file's sound, as written.
    const quint64 playback = ++auditionPlayback_;
    QString error;
    auditionPlayer_ = services_.audio.startPlaying(
        pcm, PCMConverter::outputFormat,
        [this, playback, finishedText](const std::optional<QString>&) {
            // From the audio service's thread; the playback cannot end once the model has stopped it, which
            // its destructor does.
            QMetaObject::invokeMethod(
                this, [this, playback, finishedText] { auditionPlaybackEnded(playback, finishedText); },
                Qt::QueuedConnection);
        },
        &error);
    if (!auditionPlayer_)
        return fail(error);
    assign(auditionState_, AuditionState::playing, SettingsProperty::auditionState);
    assign(auditionStatusMessage_, playingText, SettingsProperty::auditionStatusMessage);
}

void SettingsModel::auditionPlaybackEnded(quint64 playback, const QString& finishedText) {
    if (playback != auditionPlayback_ || !auditionPlayer_)
        return;
    auditionPlayer_.reset();
    removeAuditionFile();
    assign(auditionState_, AuditionState::idle, SettingsProperty::auditionState);
    assign(auditionStatusMessage_, finishedText, SettingsProperty::auditionStatusMessage);
}

void SettingsModel::stopAuditionPlayback() {
    if (auditionPlayer_) {
        auditionPlayer_.reset();
        removeAuditionFile();
    }
    if (auditionState_ == AuditionState::playing)
        assign(auditionState_, AuditionState::idle, SettingsProperty::auditionState);
}

void SettingsModel::removeAuditionFile() {
    if (!auditionFile_.isEmpty())
        QFile::remove(std::exchange(auditionFile_, QString()));
}

} // namespace velto
