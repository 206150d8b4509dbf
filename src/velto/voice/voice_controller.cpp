/*
 * Runs one dictation at a time through three states: idle, recording, transcribing and back to
 * idle. Gestures, a hot key or push-to-talk lead to start(), which checks the conditions and opens
 * either a plain recording, uploaded when it ends, or a streaming session whose guesses are typed
 * while the user speaks. stop() ends the recording and waits for the text, while cancel() and
 * failures give it up. Each of these ways ends in finish(), which resets the shared state and
 * makes the callbacks of that dictation stale. What the pill should still say is therefore decided
 * after finish().
 */
#include "velto/voice/voice_controller.h"

#include "base/console.h"
#include "base/unicode_text.h"
#include "platform/microphone.h"
#include "velto/config/triggers.h"
#include "velto/desktop/permissions.h"
#include "velto/desktop/text_inserter.h"
#include "velto/voice/audio_recorder.h"
#include "velto/voice/media_ducking.h"
#include "velto/voice/speech_to_text.h"
#include "velto/voice/voiceprint_shield.h"

#include <chrono>
#include <utility>

namespace velto {

namespace {

// 16 kHz mono samples of two bytes.
constexpr double bytesPerSecond = 16000.0 * 2;

// The recording that the limit stops, with a second to spare for the buffers still on their way.
constexpr std::chrono::seconds longestRecording =
    std::chrono::ceil<std::chrono::seconds>(VoiceController::recordingLimit) + std::chrono::seconds(1);

// Both times must come from the same clock, so the caller passes the one that gave `since`.
double millisecondsSince(const Clock& clock, Clock::TimePoint since) {
    return std::chrono::duration<double, std::milli>(clock.now() - since).count();
}

// The number of leading characters that `a` and `b` share, characters compared under canonical equivalence.
qsizetype commonPrefixLength(const QString& a, const QString& b) {
    // Works on whole characters, not UTF-16 units, so an accented letter matches whether it is
    // stored as one code point or as a letter with a combining mark.
    const auto left = UnicodeText::graphemeClusters(a);
    const auto right = UnicodeText::graphemeClusters(b);
    qsizetype shared = 0;
    while (shared < qsizetype(left.size()) && shared < qsizetype(right.size()) &&
           UnicodeText::canonicallyEquivalent(left[shared], right[shared]))
        ++shared;
    return shared;
}

// The text after its first `count` characters.
QString afterCharacters(const QString& text, qsizetype count) {
    // Characters are counted, but the string is cut by UTF-16 units, so the lengths of the skipped
    // characters are added up. A count past the end stops at the last character and gives an empty
    // text.
    qsizetype start = 0;
    const auto clusters = UnicodeText::graphemeClusters(text);
    for (qsizetype i = 0; i < count && i < qsizetype(clusters.size()); ++i)
        start += clusters[i].size();
    return text.sliced(start);
}

// The text without the white space and line breaks at its end.
QString withoutTrailingSpace(QString text) {
    // The emptiness test comes first because back() needs at least one character.
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    return text;
}

} // namespace

const QString VoiceController::otherDictationMessage =
    QStringLiteral("Quit Ombrix first: both listen to Right Alt");
const QString VoiceController::noKeyAtStartMessage =
    QStringLiteral("No ElevenLabs API key (Settings → Voice)");
const QString VoiceController::noKeyMessage = QStringLiteral("No ElevenLabs API key");
const QString VoiceController::microphoneDeniedMessage =
    QStringLiteral("Microphone access denied (Settings → Privacy)");
const QString VoiceController::transcribingText = QStringLiteral("Transcribing…  Esc cancels");
const QString VoiceController::polishingText = QStringLiteral("Polishing…  Esc cancels");
const QString VoiceController::noSpeechMessage = QStringLiteral("No speech detected");
const QString VoiceController::copiedMessage = QStringLiteral("Copied to clipboard");
const QString VoiceController::cancelledMessage = QStringLiteral("Cancelled");
// Ends in a colon and a space because the recorder's reason is appended to it.
const QString VoiceController::endedEarlyMessage = QStringLiteral("The recording ended early: ");

// The later members are built from services_, not from the parameter, which has been moved from by
// then. services_ must therefore stay declared before them in the class, as members are
// initialised in declaration order.
VoiceController::VoiceController(VoiceConfig config, VoiceServices services)
    : config_(std::move(config))
    , services_(std::move(services))
    , indicator_(services_.theme, services_.scheduler, services_.screens)
    , limit_(services_.scheduler)
    , watch_(services_.scheduler) {
}

VoiceController::~VoiceController() {
    // Nothing still on its way may report to a controller that is gone.
    guard_.invalidate();
    // In the transcribing state the recorder has been stopped already, so only a running recording
    // needs this.
    if (state_ == State::recording)
        services_.recorder.cancel();
}

// Returns true when the gesture was used to start or stop a dictation.
bool VoiceController::handle(const KeyGesture& gesture) {
    if (!config_.enabled)
        return false;
    switch (state_) {
    case State::idle:
        // For a short while after a stop no gesture starts a dictation, so the key presses that
        // ended one do not begin the next.
        if (services_.scheduler.clock().now() < ignoreStartsUntil_ || !starts(config_, gesture))
            return false;
        start();
        return true;
    case State::recording:
        // With a hot key configured, gestures neither start nor stop dictation.
        if (config_.shortcut || gesture.key != config_.key)
            return false;
        // Only the key is compared, so any gesture of the trigger key ends the recording, whatever
        // kind was needed to start it.
        stop();
        return true;
    case State::transcribing:
        return false;
    }
    return false;
}

// The hot key toggles: it starts when idle, stops while recording and does nothing while a text is
// awaited.
void VoiceController::hotKeyPressed() {
    if (!config_.enabled || !config_.shortcut)
        return;
    switch (state_) {
    case State::idle:
        if (services_.scheduler.clock().now() >= ignoreStartsUntil_)
            start();
        return;
    case State::recording:
        stop();
        return;
    case State::transcribing:
        return;
    }
}

void VoiceController::pushToTalkStarted() {
    if (!config_.enabled || !config_.holdToTalk || state_ != State::idle)
        return;
    // Set before start(), which may fail and leave the state idle; the release then clears the
    // flag and finds nothing to stop.
    pushToTalk_ = true;
    start();
}

void VoiceController::pushToTalkEnded() {
    // The flag is cleared whatever happens next. finish() clears it too, so letting go of the key
    // after a dictation was cancelled cannot stop a later one.
    if (!std::exchange(pushToTalk_, false))
        return;
    if (state_ == State::recording)
        stop();
}

// Checks for another dictation program, then the key, then the microphone. A check that fails
// shows its message and leaves the state idle, with nothing opened that would have to be undone.
void VoiceController::start() {
    // A second start would open a second microphone.
    if (state_ != State::idle)
        return;
    if (services_.otherDictationRuns && services_.otherDictationRuns()) {
        indicator_.showMessage(otherDictationMessage, true);
        return;
    }
    if (!services_.apiKey()) {
        indicator_.showMessage(noKeyAtStartMessage, true);
        return;
    }
    switch (services_.microphone.access()) {
    case Microphone::Access::Granted:
        break;
    case Microphone::Access::NotDetermined:
        // The answer comes later, when the controller may be gone or already recording, so the
        // ticket is tested before any member is read. start() then runs from the top and repeats
        // its checks.
        services_.permissions.requestMicrophone([this, alive = guard_.lifetimeTicket()](bool granted) {
            if (granted && alive.valid() && state_ == State::idle)
                start();
        });
        return;
    case Microphone::Access::Denied:
    case Microphone::Access::Restricted:
        indicator_.showMessage(microphoneDeniedMessage, true);
        return;
    }
    startRecording();
}

void VoiceController::startRecording() {
    if (!config_.streaming) {
        // No chunk handler is given: the whole recording is fetched in stopUpload(). The
        // connection is warmed only once the microphone is open.
        if (const auto failure = services_.recorder.start({}, longestRecording)) {
            indicator_.showMessage(failure->message, true);
            return;
        }
        services_.speech.preconnect();
        recordingStarted();
        return;
    }
    // Read again because the session needs the key itself, where start() only tested that there is
    // one.
    const auto key = services_.apiKey();
    if (!key) {
        indicator_.showMessage(noKeyMessage, true);
        return;
    }
    startStreaming(*key);
}

void VoiceController::startStreaming(const QString& key) {
    // Live typing is tied to the field and window in focus now; typesLive() compares against them
    // later.
    editableAtStart_ = services_.hasEditableFocus();
    windowAtStart_ = services_.focusedWindow();
    clipboardKept_.reset();
    delivered_.clear();
    accumulated_.clear();
    const CallbackGuard::Ticket alive = guard_.lifetimeTicket();
    // Wraps a handler so that the ticket is tested before the controller is touched. The captures
    // are copies, since the wrapper outlives this function.
    const auto ifAlive = [this, alive](void (VoiceController::*handler)(const QString&)) {
        return [this, alive, handler](const QString& text) {
            if (alive.valid())
                (this->*handler)(text);
        };
    };
    session_ = services_.speech.openSession(key, config_,
                                            {
                                                .onPartial = ifAlive(&VoiceController::livePartial),
                                                .onCommitted = ifAlive(&VoiceController::liveCommitted),
                                                .onError = ifAlive(&VoiceController::streamingFailed),
                                            });
    // Streaming sends only the clean-up pass: the pitch and tempo changes need the whole recording.
    const auto mode = config_.disguise == VoiceprintShield::Disguise::off
                          ? VoiceprintShield::Disguise::off
                          : VoiceprintShield::Disguise::subtle;
    // The recorder's handler holds the session weakly, so it does not keep a dropped session
    // alive; chunks arriving after that are discarded.
    const std::weak_ptr<StreamingSpeech> session = session_;
    const auto failure = services_.recorder.start(
        [session, mode](const QByteArray& pcm) {
            // The lock keeps the session alive for the length of this call, even if the owner's
            // thread drops it meanwhile. The mode was captured by value, so the capture thread
            // does not read config_.
            if (const auto open = session.lock())
                open->sendAudio(VoiceprintShield::apply(pcm, mode, -400, 50, 5));
        },
        longestRecording);
    // The session was opened before the microphone so that the first chunk has somewhere to go,
    // and has to be closed again here. Ducking and the state have not been touched yet.
    if (failure) {
        indicator_.showMessage(failure->message, true);
        session_->cancel();
        dropSession();
        return;
    }
    recordingStarted();
}

// Both routes come here once the microphone is open, so media is not ducked for a recording that
// failed to start.
void VoiceController::recordingStarted() {
    if (config_.duckMedia)
        services_.ducking.duck();
    state_ = State::recording;
    endedEarly_.reset();
    setCaptureEscape(true);
    indicator_.showRecording();
    // Fires before the recorder's own cap, which is at least a second longer, so the dictation
    // normally ends through stop().
    limit_.schedule(recordingLimit, [this] {
        if (state_ == State::recording)
            stop();
    });
    watchRecording();
}

void VoiceController::watchRecording() {
    // The timer runs once per call, so each check that finds nothing wrong sets up the next one.
    watch_.schedule(recordingCheck, [this] {
        if (state_ != State::recording)
            return;
        const std::optional<QString> reason = services_.recorder.interruption();
        if (!reason) {
            watchRecording();
            return;
        }
        // The dictation ends where the recording did, with what it has.
        endedEarly_ = endedEarlyMessage + *reason;
        printLine(QStringLiteral("Voice                : ") + *endedEarly_);
        stop();
    });
}

// Must be called while recording, which every caller checks. The route is read from config_ again
// and has to be the one startRecording() took.
void VoiceController::stop() {
    limit_.cancel();
    watch_.cancel();
    if (config_.streaming)
        stopStreaming();
    else
        stopUpload();
}

void VoiceController::stopStreaming() {
    // The last chunk went to the session as the recorder flushed it.
    services_.recorder.stop();
    services_.ducking.restore();
    const Clock& clock = services_.scheduler.clock();
    ignoreStartsUntil_ = clock.now() + restartPause;
    // From here on livePartial() ignores guesses, while committed segments are still accepted.
    state_ = State::transcribing;
    // The live text stays while the last words come; the pill says at once that no more are heard.
    if (endedEarly_)
        indicator_.showMessage(*endedEarly_, true);
    if (!session_) {
        finish();
        concludePill();
        return;
    }
    const Clock::TimePoint since = clock.now();
    // The ticket is that of this dictation: once finish() has run for another reason, a late
    // answer is dropped.
    session_->finish([this, current = guard_.ticket(), since](const QString& text) {
        if (!current.valid())
            return;
        printLine(QStringLiteral("Voice (Streaming)   : completed after %1 ms")
                      .arg(QString::number(millisecondsSince(services_.scheduler.clock(), since), 'f', 0)));
        // Must come before finish(), which clears delivered_, the guess that the last segment
        // still has to correct.
        const bool copied = liveFinal(text);
        finish();
        if (copied)
            indicator_.showMessage(copiedMessage, false);
        else
            concludePill();
    });
}

void VoiceController::stopUpload() {
    const QByteArray recording = services_.recorder.stop();
    // The disguise is applied here to the whole recording, with the user's tuning, before anything
    // is uploaded.
    const QByteArray pcm = VoiceprintShield::apply(recording, config_.disguise, config_.pitchShift,
                                                   config_.pitchJitter, config_.tempoJitter);
    services_.ducking.restore();
    const Clock& clock = services_.scheduler.clock();
    ignoreStartsUntil_ = clock.now() + restartPause;
    // The length is taken after the disguise, so a changed tempo counts: 48000 bytes are 1.5
    // seconds.
    const double seconds = pcm.size() / bytesPerSecond;
    // Too short a recording ends without an upload, and the pill goes away unless there is an
    // early end to report.
    if (seconds < shortestUploadSeconds) {
        finish();
        concludePill();
        return;
    }
    const auto key = services_.apiKey();
    if (!key) {
        finish();
        indicator_.showMessage(noKeyMessage, true);
        return;
    }
    state_ = State::transcribing;
    // Escape still cancels what was recorded; the pill says first why the recording is over.
    if (endedEarly_)
        indicator_.showMessage(*endedEarly_, true);
    else
        indicator_.showBusy(transcribingText);
    const Clock::TimePoint since = clock.now();
    // The handle is kept because finish() cancels it. The completion does not run after that, so
    // it needs no ticket of its own.
    transcription_ =
        services_.speech.transcribe(pcm, *key, config_, [this, seconds, since](ElevenLabs::Outcome outcome) {
            transcribed(std::move(outcome), seconds, since);
        });
}

void VoiceController::transcribed(ElevenLabs::Outcome outcome, double seconds, Clock::TimePoint since) {
    if (!outcome) {
        finish();
        indicator_.showMessage(outcome.failure().message, true);
        return;
    }
    // A number with a point whatever the locale: the line is read by tools.
    printLine(QStringLiteral("Voice                : %1s audio, text after %2 ms")
                  .arg(QString::number(seconds, 'f', 1),
                       QString::number(millisecondsSince(services_.scheduler.clock(), since), 'f', 0)));
    const QString text = outcome.value();
    // Polishing needs both hooks and a yes from willTransform(), asked anew for each transcript;
    // otherwise the text is delivered as it came.
    if (text.isEmpty() || !hooks_.transform || !hooks_.willTransform || !hooks_.willTransform()) {
        deliver(text);
        return;
    }
    indicator_.showBusy(polishingText);
    // The state stays transcribing during the polishing, so cancel() still works; it makes the
    // ticket stale and the polished text is dropped.
    hooks_.transform(text, [this, current = guard_.ticket()](const QString& polished) {
        if (current.valid() && state_ == State::transcribing)
            deliver(polished);
    });
}

// The dictation is over before the text is inserted. finish() must come before the ticket is taken
// below, as it would otherwise make that ticket stale at once.
void VoiceController::deliver(const QString& text) {
    finish();
    if (text.isEmpty()) {
        indicator_.showMessage(noSpeechMessage, true);
        return;
    }
    // The hook gets the transcript before the delivery, so it has it even when the insertion
    // fails.
    if (hooks_.onTranscript)
        hooks_.onTranscript(text);
    // The focus is asked for now, not taken from the start: an uploaded text goes to wherever the
    // user is when it arrives.
    if (!services_.hasEditableFocus()) {
        services_.inserter.copy(text);
        indicator_.showMessage(copiedMessage, false);
        return;
    }
    services_.inserter.insert(text, [this, alive = guard_.ticket()](TextInserter::Outcome outcome,
                                                                    const QString& whyNot) {
        if (!alive.valid())
            return;
        if (outcome == TextInserter::Outcome::pasted)
            concludePill();
        else
            indicator_.showMessage(whyNot, true);
    });
}

void VoiceController::cancel() {
    if (state_ == State::idle)
        return;
    abandon();
    indicator_.showMessage(cancelledMessage, false);
}

void VoiceController::streamingFailed(const QString& message) {
    if (state_ == State::idle)
        return;
    abandon();
    indicator_.showMessage(message, true);
}

void VoiceController::abandon() {
    limit_.cancel();
    watch_.cancel();
    // The guess is taken back only while the focus is still where it was typed; elsewhere the
    // deletion would hit other text.
    if (state_ == State::recording) {
        services_.recorder.cancel();
        // Committed segments stay in the document; only the guess under way goes.
        if (!delivered_.isEmpty() && typesLive())
            services_.inserter.takeBack(delivered_);
        delivered_.clear();
    }
    // Closed explicitly, since finish() only lets go of it.
    if (session_)
        session_->cancel();
    finish();
}

// The one way back to idle, reached after success, failure and cancelling alike. Some callers have
// restored the media already, so that step must bear repeating. endedEarly_ and clipboardKept_ are
// left alone because concludePill() reads them afterwards.
void VoiceController::finish() {
    services_.ducking.restore();
    pushToTalk_ = false;
    state_ = State::idle;
    transcription_.cancel();
    dropSession();
    delivered_.clear();
    guard_.invalidate();
    setCaptureEscape(false);
}

// The caller may be running inside one of the session's own callbacks, and destroying it there
// would pull it from under the running code. session_ is null at once, but the last reference is
// released on a later turn of the scheduler.
void VoiceController::dropSession() {
    if (auto session = std::exchange(session_, nullptr))
        services_.scheduler.schedule(Scheduler::Duration::zero(), [session] {});
}

// More than a test: once another window has the focus, live typing stays off for the rest of the
// dictation, even if the user comes back.
bool VoiceController::typesLive() {
    if (editableAtStart_ && services_.focusedWindow() != windowAtStart_)
        editableAtStart_ = false;
    return editableAtStart_;
}

// Turns the typed guess into `text` with the smallest change at its end. From "hello word" to
// "hello world" nine characters are kept, "d" is taken back and "ld" is typed. Returns false, with
// nothing changed, when more than largestCorrection characters would have to go. The caller
// updates delivered_.
bool VoiceController::retype(const QString& text) {
    const qsizetype keep = commonPrefixLength(delivered_, text);
    const qsizetype remove = qsizetype(UnicodeText::graphemeClusters(delivered_).size()) - keep;
    if (remove > largestCorrection)
        return false;
    if (remove > 0)
        services_.inserter.takeBack(afterCharacters(delivered_, keep));
    if (const QString tail = afterCharacters(text, keep); !tail.isEmpty())
        services_.inserter.typeAsPasted(tail, livePasteReport());
    return true;
}

void VoiceController::livePartial(const QString& text) {
    if (state_ != State::recording || !typesLive())
        return;
    // A larger correction waits for a later guess or the commit.
    const QString typed = services_.inserter.asPasted(text);
    // delivered_ changes only when the typing was done, so it keeps matching the guess in the
    // document.
    if (retype(typed))
        delivered_ = typed;
}

void VoiceController::liveCommitted(const QString& text) {
    deliverCommitted(text, false);
}

// Settles one segment: a guess typed for it is corrected into the final words, and the text joins
// the transcript whether or not it was typed live.
void VoiceController::deliverCommitted(const QString& text, bool last) {
    if (text.isEmpty())
        return;
    if (typesLive()) {
        QString typed = services_.inserter.asPasted(text);
        // The dictation ends on its last word, as an uploaded transcript does.
        if (last)
            typed = withoutTrailingSpace(typed);
        // Too much to take back: the whole segment goes after what is typed.
        if (!retype(typed))
            services_.inserter.typeAsPasted(typed, livePasteReport());
    }
    // The segment is now fixed; the next guess is compared with an empty text and cannot take back
    // committed words.
    delivered_.clear();
    accumulated_ += text;
}

// Returns true only when the transcript went to the clipboard, so the caller can say so. An empty
// transcript reaches neither the hook nor the clipboard.
bool VoiceController::liveFinal(const QString& text) {
    deliverCommitted(text, true);
    const QString transcript = accumulated_.trimmed();
    dropSession();
    if (transcript.isEmpty())
        return false;
    if (hooks_.onTranscript)
        hooks_.onTranscript(transcript);
    // Nothing is copied when the words are in the document already, or when a paste reported that
    // the clipboard was to be kept.
    if (typesLive() || clipboardKept_)
        return false;
    // The whole transcript is copied, including segments typed before the focus moved.
    services_.inserter.copy(transcript);
    return true;
}

TextInserter::InsertDone VoiceController::livePasteReport() {
    // A paste may report after finish(), which makes ordinary tickets stale; this ticket lasts as
    // long as the controller, so the failure is still heard.
    return [this, alive = guard_.lifetimeTicket()](TextInserter::Outcome outcome, const QString& whyNot) {
        if (alive.valid())
            livePasteDone(outcome, whyNot);
    };
}

void VoiceController::livePasteDone(TextInserter::Outcome outcome, const QString& whyNot) {
    if (outcome == TextInserter::Outcome::pasted)
        return;
    // What would follow continues or corrects text that did not go in.
    editableAtStart_ = false;
    const bool kept = outcome == TextInserter::Outcome::clipboardKept;
    if (kept)
        clipboardKept_ = whyNot;
    // A dictation that has ended says it now; one that goes on, once it ends.
    if (state_ == State::idle)
        indicator_.showMessage(whyNot, true);
}

// The last word after a dictation: a kept clipboard comes before an early end, and with neither
// the pill is hidden.
void VoiceController::concludePill() {
    if (clipboardKept_)
        indicator_.showMessage(*clipboardKept_, true);
    else if (endedEarly_)
        indicator_.showMessage(*endedEarly_, true);
    else
        indicator_.hide();
}

// Turned on when a recording starts and off in finish(), so Escape is captured during the
// transcribing too. The hook may be unset.
void VoiceController::setCaptureEscape(bool capture) {
    if (hooks_.captureEscape)
        hooks_.captureEscape(capture);
}

} // namespace velto
