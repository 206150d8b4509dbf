#pragma once

#include "base/callback_guard.h"
#include "base/scheduler.h"
#include "platform/focused_application.h"
#include "velto/cloud/call_handle.h"
#include "velto/desktop/text_inserter.h"
#include "velto/theme/recording_indicator.h"
#include "velto/theme/work_screen.h"
#include "velto/voice/dictation.h"
#include "velto/voice/speech_to_text.h"

#include <QString>

#include <functional>
#include <optional>

namespace velto {

class AudioRecorder;
class MediaDucking;
class Microphone;
class Permissions;
class ThemeManager;

// What dictation works with.
struct VoiceServices {
    // The microphone, one recorder for the life of the controller.
    AudioRecorder& recorder;
    // Whether the system lets the program record, and the question to the user when it has not decided.
    Microphone& microphone;
    Permissions& permissions;
    // The recording's way to text.
    SpeechToText& speech;
    // The stored key of the speech service; nothing when none is stored.
    std::function<std::optional<QString>()> apiKey;
    // Whether the other dictation application runs, which listens to the same key.
    std::function<bool()> otherDictationRuns;
    // Whether the focused element can take typed or pasted text.
    std::function<bool()> hasEditableFocus;
    // The window of another application that has the focus, if any: live typing stays with the one that
    // had it when the dictation started.
    std::function<std::optional<WindowHandle>()> focusedWindow;
    // Lowers other sound while the user speaks, when the settings ask for it.
    MediaDucking& ducking;
    // Pastes and types into the focused application, or leaves text on the pasteboard.
    TextInserter& inserter;
    // The look of the status pill.
    ThemeManager& theme;
    // The recording limit, the start refusal and the pill's timers.
    Scheduler& scheduler;
    // Where the status pill shows.
    const WorkScreen& screens = WorkScreen::underThePointer();
};

// Dictation: records while the user speaks, turns the recording into text through the speech service,
// optionally polishes it, and pastes it where the user was typing or leaves it on the pasteboard; in
// streaming mode the words are typed as the user speaks and corrected as the service refines them. Created
// once by the app shell; main thread only.
class VoiceController final : public Dictation {
public:
    // A dictation stops by itself after this long.
    static constexpr Scheduler::Duration recordingLimit{300'000};
    // After a stop, gestures and the hot key start nothing for this long.
    static constexpr Scheduler::Duration restartPause{500};
    // Uploads shorter than this are dropped without a word: a slip of the key, not speech.
    static constexpr double shortestUploadSeconds = 0.5;
    // How often a running recording is looked at for having ended by itself (the audio server went away).
    static constexpr Scheduler::Duration recordingCheck{250};

    static const QString otherDictationMessage;
    static const QString noKeyAtStartMessage;
    static const QString noKeyMessage;
    static const QString microphoneDeniedMessage;
    static const QString transcribingText;
    static const QString polishingText;
    static const QString noSpeechMessage;
    static const QString copiedMessage;
    static const QString cancelledMessage;
    // Followed by the audio server's reason.
    static const QString endedEarlyMessage;
    // A live correction deletes at most this many characters; a larger one waits for the service.
    static constexpr qsizetype largestCorrection = 12;

    VoiceController(VoiceConfig config, VoiceServices services);
    ~VoiceController() override;
    VoiceController(const VoiceController&) = delete;
    VoiceController& operator=(const VoiceController&) = delete;

    State state() const override { return state_; }
    const VoiceConfig& config() const override { return config_; }
    void setConfig(const VoiceConfig& config) override { config_ = config; }
    void setHooks(Hooks hooks) override { hooks_ = std::move(hooks); }

    void start() override;
    void stop() override;
    bool handle(const KeyGesture& gesture) override;
    void hotKeyPressed() override;
    void pushToTalkStarted() override;
    void pushToTalkEnded() override;
    void cancel() override;

    RecordingIndicator& indicator() { return indicator_; }

private:
    // Starts once the microphone may be used.
    void startRecording();
    void recordingStarted();
    // Looks at the recording every recordingCheck while it runs; one that ended by itself ends the dictation
    // with what it has.
    void watchRecording();
    // Streaming: starts the session, then the recording that feeds it.
    void startStreaming(const QString& key);
    void stopUpload();
    void stopStreaming();
    // Streaming: whether live text still goes to where the dictation started. Once the focus has moved to
    // another window it never does again in this dictation: a deletion there would delete the user's text.
    bool typesLive();
    // Turns the typed guess into `text`, deleting no more than largestCorrection characters; false, with
    // nothing typed, when that would take more.
    bool retype(const QString& text);
    void livePartial(const QString& text);
    void liveCommitted(const QString& text);
    // A committed segment, typed as a paste of it would put it in the window; the last one without the white
    // space at its end.
    void deliverCommitted(const QString& text, bool last);
    // The last segment; gives whether the transcript went to the pasteboard.
    bool liveFinal(const QString& text);
    // Streaming: told how a part of the live text that went in as a paste went, also after the dictation.
    TextInserter::InsertDone livePasteReport();
    void livePasteDone(TextInserter::Outcome outcome, const QString& whyNot);
    void streamingFailed(const QString& message);
    // Everything of cancel() but its notice.
    void abandon();
    // Drops the session later: it may be reporting right now.
    void dropSession();
    void transcribed(ElevenLabs::Outcome outcome, double seconds, Clock::TimePoint since);
    void deliver(const QString& text);
    // Every way back to idle.
    void finish();
    // Where a dictation ends without a message of its own: the pill goes, unless the recording ended early,
    // which the pill says once more.
    void concludePill();
    void setCaptureEscape(bool capture);

    VoiceConfig config_;
    VoiceServices services_;
    Hooks hooks_;
    State state_ = State::idle;
    // Hold-to-talk started the running dictation, and its release is to stop it.
    bool pushToTalk_ = false;
    // Gestures and the hot key start nothing before this moment (just after a dictation ended).
    Clock::TimePoint ignoreStartsUntil_{};
    RecordingIndicator indicator_;
    WorkItem limit_;
    WorkItem watch_;
    // Why the recording of this dictation ended by itself, as the pill says it; nothing while it did not.
    std::optional<QString> endedEarly_;
    // The upload or the polish under way; dropping it abandons it.
    CallHandle transcription_;
    std::shared_ptr<StreamingSpeech> session_;
    // Streaming: typed for the segment under way, not committed yet.
    QString delivered_;
    // Streaming: every committed segment of this dictation.
    QString accumulated_;
    // Streaming: live typing goes on, into this window.
    bool editableAtStart_ = false;
    // Streaming: why the user's clipboard was left alone where live text was to be pasted, as the pill says
    // it. Live typing then ends, and the transcript is not copied over that clipboard either: it is kept in
    // the history alone.
    std::optional<QString> clipboardKept_;
    std::optional<WindowHandle> windowAtStart_;
    // Tells a late answer whether its dictation was cancelled or the controller is gone.
    CallbackGuard guard_;
};

} // namespace velto
