#include "velto/settings/model/voice_audition.h"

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

VoiceAudition::VoiceAudition(const SettingsServices& services, const Config& config, PropertyAnnouncer announce)
    : services_(services)
    , config_(config)
    , announce_(std::move(announce))
    , timer_(services.scheduler) {}

VoiceAudition::~VoiceAudition() {
    cancelRecording();
    stopPlayback();
}

void VoiceAudition::startRecord() {
    stopPlayback();
    cancelRecording();
    switch (services_.microphone.access()) {
    case Microphone::Access::Granted:
        beginRecording();
        return;
    case Microphone::Access::Denied:
    case Microphone::Access::Restricted:
        announce_.assign(statusMessage_, QStringLiteral("麦克风权限被拒绝，请在系统设置中允许"),
               SettingsProperty::auditionStatusMessage);
        return;
    case Microphone::Access::NotDetermined:
        services_.permissions.requestMicrophone([this, alive = guard_.ticket()](bool granted) {
            if (!alive.valid())
                return;
            if (granted)
                beginRecording();
            else
                announce_.assign(statusMessage_, QStringLiteral("需要麦克风权限"),
                       SettingsProperty::auditionStatusMessage);
        });
        return;
    }
}

void VoiceAudition::beginRecording() {
    cancelRecording();
    auto recorder = std::make_unique<AudioRecorder>(services_.audio);
    if (const auto failure = recorder->start({}, std::chrono::ceil<std::chrono::seconds>(longestRecording))) {
        announce_.assign(statusMessage_, QStringLiteral("无法开启录音: ") + failure->message,
               SettingsProperty::auditionStatusMessage);
        return;
    }
    recorder_ = std::move(recorder);
    announce_.assign(state_, State::recording, SettingsProperty::auditionState);
    announce_.assign(statusMessage_, QStringLiteral("正在录制…（说话约 3 秒后自动播放）"),
           SettingsProperty::auditionStatusMessage);
    timer_.schedule(longestRecording, [this] {
        if (state_ == State::recording)
            stopRecordAndPlay();
    });
}

void VoiceAudition::cancelRecording() {
    timer_.cancel();
    if (!recorder_)
        return;
    recorder_->cancel();
    recorder_.reset();
    announce_.assign(state_, State::idle, SettingsProperty::auditionState);
}

void VoiceAudition::stopRecordAndPlay() {
    timer_.cancel();
    if (!recorder_) {
        announce_.assign(state_, State::idle, SettingsProperty::auditionState);
        return;
    }
    const QByteArray sample = recorder_->stop();
    recorder_.reset();
    if (sample.size() < shortestSample) {
        announce_.assign(state_, State::idle, SettingsProperty::auditionState);
        announce_.assign(statusMessage_, QStringLiteral("录音过短，请重新录制"),
               SettingsProperty::auditionStatusMessage);
        return;
    }
    lastRawPCM_ = sample;
    announce_.assign(hasSample_, true, SettingsProperty::auditionHasSample);
    playWithCurrentSettings();
}

void VoiceAudition::playWithCurrentSettings() {
    if (lastRawPCM_.isEmpty())
        return;
    stopPlayback();
    const VoiceConfig& voice = config_.voice;
    const QByteArray pcm = VoiceprintShield::apply(lastRawPCM_, voice.disguise, voice.pitchShift,
                                                   voice.pitchJitter, voice.tempoJitter);
    play(pcm, disguisedFile,
                 QString::asprintf("正在试听变声 (Pitch: %+.0fc, Jitter: ±%.0fc, Tempo: ±%.0f%%)...",
                                   double(voice.pitchShift), double(voice.pitchJitter), double(voice.tempoJitter)),
                 QStringLiteral("播放完毕。调整上方滑块后可直接再次试听"));
}

void VoiceAudition::playRaw() {
    if (lastRawPCM_.isEmpty())
        return;
    stopPlayback();
    play(lastRawPCM_, rawFile, QStringLiteral("正在播放录制原音..."), QStringLiteral("原音播放完毕"));
}

void VoiceAudition::play(const QByteArray& pcm, const QString& fileName, const QString& playingText,
                                 const QString& finishedText) {
    const auto fail = [this](const QString& reason) {
        removeFile();
        announce_.assign(state_, State::idle, SettingsProperty::auditionState);
        announce_.assign(statusMessage_, playbackFailed(reason), SettingsProperty::auditionStatusMessage);
    };
    const AudioResult wav = VoiceprintShield::makeWAV(pcm, 16000, 1, 16);
    if (!wav)
        return fail(wav.failure().message);
    const std::optional<QString> folder = services_.privateFolder ? services_.privateFolder() : std::nullopt;
    if (!folder)
        return fail(QStringLiteral("There is no private folder for the sound file"));
    // Written under a temporary name and renamed, readable by the user alone; never through a planted link.
    // A scratch file: nothing reads it after a crash, so it does not wait for the disk.
    file_ = QDir(*folder).filePath(fileName);
    if (const std::optional<QString> error =
            writeFileAtomically(file_, wav.value(), AtomicWriteOptions{.mode = 0600, .flush = false}))
        return fail(*error);

    // The file's sound, as written.
    const quint64 playback = ++playback_;
    QString error;
    player_ = services_.audio.startPlaying(
        pcm, PCMConverter::outputFormat,
        [this, playback, finishedText](const std::optional<QString>&) {
            // From the audio service's thread; the playback cannot end once the audition has stopped it,
            // which its destructor does.
            QMetaObject::invokeMethod(
                &mainThread_, [this, playback, finishedText] { playbackEnded(playback, finishedText); },
                Qt::QueuedConnection);
        },
        &error);
    if (!player_)
        return fail(error);
    announce_.assign(state_, State::playing, SettingsProperty::auditionState);
    announce_.assign(statusMessage_, playingText, SettingsProperty::auditionStatusMessage);
}

void VoiceAudition::playbackEnded(quint64 playback, const QString& finishedText) {
    if (playback != playback_ || !player_)
        return;
    player_.reset();
    removeFile();
    announce_.assign(state_, State::idle, SettingsProperty::auditionState);
    announce_.assign(statusMessage_, finishedText, SettingsProperty::auditionStatusMessage);
}

void VoiceAudition::stopPlayback() {
    if (player_) {
        player_.reset();
        removeFile();
    }
    if (state_ == State::playing)
        announce_.assign(state_, State::idle, SettingsProperty::auditionState);
}

void VoiceAudition::removeFile() {
    if (!file_.isEmpty())
        QFile::remove(std::exchange(file_, QString()));
}

} // namespace velto
