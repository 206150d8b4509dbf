/*
 * Records a short sample of the user's voice and plays it back, moving between idle, recording and
 * playing. startRecord() ends what is running, settles the microphone permission and leads to
 * beginRecording(); the timer or the caller then reaches stopRecordAndPlay(), which keeps a long
 * enough sample in lastRawPCM_. The disguised and the raw playback both go through play(), and
 * playbackEnded() closes it on the main thread. A set recorder_ or player_ marks what is open, and
 * file_ names the sound file still to be removed.
 */
#include "velto/settings/model/voice_audition.h"

#include "base/atomic_file.h"
#include "platform/audio_devices.h"
#include "velto/desktop/permissions.h"
#include "velto/settings/localization/localization.h"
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

using Status = VoiceAudition::Status;

Status playbackFailed(const QString& reason) {
    return {QStringLiteral("voice.audition_play_failed"), {reason}};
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

QString VoiceAudition::statusMessage(AppLanguage language) const {
    if (status_.key.isEmpty())
        return {};
    QString message = Localization::string(status_.key, language);
    // A call to arg() fills the lowest numbered place left, so the details must stand in the order
    // of the places in the text.
    for (const QString& detail : status_.details)
        message = message.arg(detail);
    return message;
}

void VoiceAudition::setStatus(Status status) {
    announce_.assign(status_, std::move(status), SettingsProperty::auditionStatusMessage);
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
        setStatus({QStringLiteral("voice.audition_denied"), {}});
        return;
    case Microphone::Access::NotDetermined:
        // The answer may come after the audition is gone, so the ticket is checked before any
        // member is touched.
        services_.permissions.requestMicrophone([this, alive = guard_.ticket()](bool granted) {
            if (!alive.valid())
                return;
            if (granted)
                beginRecording();
            else
                setStatus({QStringLiteral("voice.audition_needs_mic"), {}});
        });
        return;
    }
}

void VoiceAudition::beginRecording() {
    // Repeated here because the permission answer comes later, when another recording may have
    // begun.
    cancelRecording();
    // Kept in a local until it has started, so that a set recorder_ means a recording is running.
    auto recorder = std::make_unique<AudioRecorder>(services_.audio);
    // The limit is given in whole seconds and rounded up: 3500 ms becomes 4 s, so the timer below
    // ends the recording before the recorder's own limit does.
    if (const auto failure = recorder->start({}, std::chrono::ceil<std::chrono::seconds>(longestRecording))) {
        setStatus({QStringLiteral("voice.audition_cannot_record"), {failure->message}});
        return;
    }
    recorder_ = std::move(recorder);
    announce_.assign(state_, State::recording, SettingsProperty::auditionState);
    setStatus({QStringLiteral("voice.audition_recording"), {}});
    timer_.schedule(longestRecording, [this] {
        if (state_ == State::recording)
            stopRecordAndPlay();
    });
}

void VoiceAudition::cancelRecording() {
    // Cancelled even without a recorder, so that an old timer cannot cut a later recording short.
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
    // At 16,000 samples of 2 bytes a second, 4000 bytes last 0.125 s. A shorter sample is dropped,
    // and the one kept earlier stays available for playback.
    if (sample.size() < shortestSample) {
        announce_.assign(state_, State::idle, SettingsProperty::auditionState);
        setStatus({QStringLiteral("voice.audition_too_short"), {}});
        return;
    }
    lastRawPCM_ = sample;
    announce_.assign(hasSample_, true, SettingsProperty::auditionHasSample);
    // The state stays at recording until play() sets it to playing or, on a failure, to idle.
    playWithCurrentSettings();
}

void VoiceAudition::playWithCurrentSettings() {
    if (lastRawPCM_.isEmpty())
        return;
    stopPlayback();
    const VoiceConfig& voice = config_.voice;
    // The disguise is applied afresh to the raw sample, so changed settings can be heard without
    // recording again and do not add up.
    const QByteArray pcm = VoiceprintShield::apply(lastRawPCM_, voice.disguise, voice.pitchShift,
                                                   voice.pitchJitter, voice.tempoJitter);
    // The shift is written with its sign, so 2 shows as "+2"; the two jitters are written without
    // a plus.
    play(pcm, disguisedFile,
         {QStringLiteral("voice.audition_playing_disguised"),
          {QString::asprintf("%+.0f", double(voice.pitchShift)),
           QString::asprintf("%.0f", double(voice.pitchJitter)),
           QString::asprintf("%.0f", double(voice.tempoJitter))}},
         {QStringLiteral("voice.audition_disguised_done"), {}});
}

void VoiceAudition::playRaw() {
    if (lastRawPCM_.isEmpty())
        return;
    stopPlayback();
    play(lastRawPCM_, rawFile, {QStringLiteral("voice.audition_playing_raw"), {}},
         {QStringLiteral("voice.audition_raw_done"), {}});
}

void VoiceAudition::play(const QByteArray& pcm, const QString& fileName, const Status& playing,
                         const Status& finished) {
    // The common way out of a failed start. It is harmless before a file has been named, since
    // removeFile() then does nothing.
    const auto fail = [this](Status status) {
        removeFile();
        announce_.assign(state_, State::idle, SettingsProperty::auditionState);
        setStatus(std::move(status));
    };
    const AudioResult wav = VoiceprintShield::makeWAV(pcm, 16000, 1, 16);
    if (!wav)
        return fail(playbackFailed(wav.failure().message));
    const std::optional<QString> folder = services_.privateFolder ? services_.privateFolder() : std::nullopt;
    if (!folder)
        return fail({QStringLiteral("voice.audition_no_folder"), {}});
    // Written under a temporary name and renamed, readable by the user alone; never through a planted link.
    // A scratch file: nothing reads it after a crash, so it does not wait for the disk.
    file_ = QDir(*folder).filePath(fileName);
    if (const std::optional<QString> error =
            writeFileAtomically(file_, wav.value(), AtomicWriteOptions{.mode = 0600, .flush = false}))
        return fail(playbackFailed(*error));

    // The file's sound, as written.
    const quint64 playback = ++playback_;
    QString error;
    // The PCM is played from memory, not read back from the file. The callback takes `finished` by
    // value, because the caller's status is a temporary that is gone before the sound ends.
    player_ = services_.audio.startPlaying(
        pcm, PCMConverter::outputFormat,
        [this, playback, finished](const std::optional<QString>&) {
            // From the audio service's thread; the playback cannot end once the audition has stopped it,
            // which its destructor does.
            QMetaObject::invokeMethod(
                &mainThread_, [this, playback, finished] { playbackEnded(playback, finished); },
                Qt::QueuedConnection);
        },
        &error);
    if (!player_)
        return fail(playbackFailed(error));
    announce_.assign(state_, State::playing, SettingsProperty::auditionState);
    setStatus(playing);
}

void VoiceAudition::playbackEnded(quint64 playback, const Status& finished) {
    // An end already queued when its playback was stopped finds no player, or a newer number if
    // another playback has started since; either way it must not touch the current state.
    if (playback != playback_ || !player_)
        return;
    player_.reset();
    removeFile();
    announce_.assign(state_, State::idle, SettingsProperty::auditionState);
    setStatus(finished);
}

void VoiceAudition::stopPlayback() {
    if (player_) {
        player_.reset();
        removeFile();
    }
    // A recording in progress keeps its state; only playing goes back to idle.
    if (state_ == State::playing)
        announce_.assign(state_, State::idle, SettingsProperty::auditionState);
}

void VoiceAudition::removeFile() {
    // The name is cleared as the file is removed, so a second call does nothing.
    if (!file_.isEmpty())
        QFile::remove(std::exchange(file_, QString()));
}

} // namespace velto
