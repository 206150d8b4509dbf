#pragma once

#include "base/callback_guard.h"
#include "base/scheduler.h"
#include "velto/config/config.h"
#include "velto/settings/localization/app_language.h"
#include "velto/settings/model/settings_property.h"
#include "velto/settings/model/settings_services.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace velto {

class AudioPlayback;
class AudioRecorder;

// The voice audition of the settings: a few seconds of the user's voice, recorded, then played back through
// the voice disguise with the current voice settings, or unchanged. It reads the working configuration and
// never changes it. Main thread only.
class VoiceAudition final {
public:
    enum class State { idle, recording, playing };

    // `services` and `config` (the working configuration) outlive the audition.
    VoiceAudition(const SettingsServices& services, const Config& config, PropertyAnnouncer announce);
    // The microphone closes, the sound stops and its file goes.
    ~VoiceAudition();
    VoiceAudition(const VoiceAudition&) = delete;
    VoiceAudition& operator=(const VoiceAudition&) = delete;

    // The status line: the key of its text in the localisation table and what fills the text's places (a
    // reason, the disguise's settings). Empty before the first status.
    struct Status {
        QString key;
        QStringList details;
        friend bool operator==(const Status&, const Status&) = default;
    };

    State state() const { return state_; }
    // A recording has been kept for playback.
    bool hasSample() const { return hasSample_; }
    const Status& status() const { return status_; }
    // The status line in `language`.
    QString statusMessage(AppLanguage language) const;
    // Asks for the microphone when needed and records; the recording ends by itself after 3.5 s.
    void startRecord();
    // Ends the recording now and plays it disguised when it is long enough.
    void stopRecordAndPlay();
    // Plays the kept recording through the disguise, or unchanged; nothing without one.
    void playWithCurrentSettings();
    void playRaw();
    // Stops the playback; the status line stays.
    void stopPlayback();
    void cancelRecording();

private:
    void beginRecording();
    void setStatus(Status status);
    void play(const QByteArray& pcm, const QString& fileName, const Status& playing, const Status& finished);
    void playbackEnded(quint64 playback, const Status& finished);
    void removeFile();

    // Receives the end of a playback on the main thread; what arrives after the audition is gone is dropped.
    QObject mainThread_;
    const SettingsServices& services_;
    const Config& config_;
    PropertyAnnouncer announce_;

    State state_ = State::idle;
    bool hasSample_ = false;
    Status status_;
    std::unique_ptr<AudioRecorder> recorder_;
    WorkItem timer_;
    // The last accepted recording: 16 kHz mono 16-bit PCM.
    QByteArray lastRawPCM_;
    std::unique_ptr<AudioPlayback> player_;
    // The sound file of the playback that runs; removed when it ends or stops.
    QString file_;
    // Counts the playbacks, so that the end of one that was replaced is not reported.
    quint64 playback_ = 0;
    // Answers to the microphone request that arrive after the audition is gone do nothing.
    CallbackGuard guard_;
};

} // namespace velto
