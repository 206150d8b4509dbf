#include "velto/voice/voice_controller.h"

#include "base/console.h"
#include "platform/microphone.h"
#include "velto/config/triggers.h"
#include "velto/desktop/permissions.h"
#include "velto/desktop/text_inserter.h"
#include "velto/voice/audio_recorder.h"
#include "velto/voice/speech_to_text.h"
#include "velto/voice/voiceprint_shield.h"

#include <chrono>

namespace velto {

namespace {

// 16 kHz mono samples of two bytes.
constexpr double bytesPerSecond = 16000.0 * 2;

double millisecondsSince(const Clock& clock, Clock::TimePoint since) {
    return std::chrono::duration<double, std::milli>(clock.now() - since).count();
}

} // namespace

const QString VoiceController::otherDictationMessage =
    QStringLiteral("Quit Ombrix first: both listen to Right ⌥");
const QString VoiceController::noKeyAtStartMessage = QStringLiteral("No ElevenLabs API key (Settings → Voice)");
const QString VoiceController::noKeyMessage = QStringLiteral("No ElevenLabs API key");
const QString VoiceController::microphoneDeniedMessage =
    QStringLiteral("Microphone access denied (Settings → Privacy)");
const QString VoiceController::transcribingText = QStringLiteral("Transcribing…  Esc cancels");
const QString VoiceController::polishingText = QStringLiteral("Polishing…  Esc cancels");
const QString VoiceController::noSpeechMessage = QStringLiteral("No speech detected");
const QString VoiceController::copiedOnlyMessage =
    QStringLiteral("Copied: press Ctrl+V (Accessibility not granted)");
const QString VoiceController::copiedMessage = QStringLiteral("Copied to clipboard");
const QString VoiceController::cancelledMessage = QStringLiteral("Cancelled");

VoiceController::VoiceController(VoiceConfig config, VoiceServices services)
    : config_(std::move(config)),
      services_(std::move(services)),
      indicator_(services_.theme, services_.scheduler),
      limit_(services_.scheduler) {}

VoiceController::~VoiceController() {
    // Nothing still on its way may report to a controller that is gone.
    ++*generation_;
    if (state_ == State::recording)
        services_.recorder.cancel();
}

bool VoiceController::handle(const KeyGesture& gesture) {
    if (!config_.enabled)
        return false;
    switch (state_) {
    case State::idle:
        if (services_.scheduler.clock().now() < ignoreStartsUntil_ || !starts(config_, gesture))
            return false;
        start();
        return true;
    case State::recording:
        // With a hot key configured, gestures neither start nor stop dictation.
        if (config_.shortcut || gesture.key != config_.key)
            return false;
        stop();
        return true;
    case State::transcribing:
        return false;
    }
    return false;
}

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
        services_.permissions.requestMicrophone(
            [this, alive = std::weak_ptr<quint64>(generation_)](bool granted) {
                if (granted && alive.lock() && state_ == State::idle)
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
    if (const auto failure = services_.recorder.start()) {
        indicator_.showMessage(failure->message, true);
        return;
    }
    services_.speech.preconnect();
    state_ = State::recording;
    setCaptureEscape(true);
    indicator_.showRecording();
    limit_.schedule(recordingLimit, [this] {
        if (state_ == State::recording)
            stop();
    });
}

void VoiceController::stop() {
    limit_.cancel();
    const QByteArray recording = services_.recorder.stop();
    const QByteArray pcm = VoiceprintShield::apply(recording, config_.disguise, config_.pitchShift,
                                                   config_.pitchJitter, config_.tempoJitter);
    const Clock& clock = services_.scheduler.clock();
    ignoreStartsUntil_ = clock.now() + restartPause;
    const double seconds = pcm.size() / bytesPerSecond;
    if (seconds < shortestUploadSeconds) {
        finish();
        indicator_.hide();
        return;
    }
    const auto key = services_.apiKey();
    if (!key) {
        finish();
        indicator_.showMessage(noKeyMessage, true);
        return;
    }
    state_ = State::transcribing;
    indicator_.showBusy(transcribingText);
    const Clock::TimePoint since = clock.now();
    transcription_ = services_.speech.transcribe(
        pcm, *key, config_,
        [this, seconds, since](ElevenLabs::Outcome outcome) { transcribed(std::move(outcome), seconds, since); });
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
    if (text.isEmpty() || !hooks_.transform || !hooks_.willTransform || !hooks_.willTransform()) {
        deliver(text);
        return;
    }
    indicator_.showBusy(polishingText);
    hooks_.transform(text, [this, alive = std::weak_ptr<quint64>(generation_),
                            generation = *generation_](const QString& polished) {
        const auto current = alive.lock();
        if (current && *current == generation && state_ == State::transcribing)
            deliver(polished);
    });
}

void VoiceController::deliver(const QString& text) {
    finish();
    if (text.isEmpty()) {
        indicator_.showMessage(noSpeechMessage, true);
        return;
    }
    if (hooks_.onTranscript)
        hooks_.onTranscript(text);
    if (!services_.hasEditableFocus()) {
        services_.inserter.copy(text);
        indicator_.showMessage(copiedMessage, false);
        return;
    }
    if (services_.inserter.insert(text) == TextInserter::Outcome::pasted)
        indicator_.hide();
    else
        indicator_.showMessage(copiedOnlyMessage, true);
}

void VoiceController::cancel() {
    if (state_ == State::idle)
        return;
    limit_.cancel();
    if (state_ == State::recording)
        services_.recorder.cancel();
    finish();
    indicator_.showMessage(cancelledMessage, false);
}

void VoiceController::finish() {
    pushToTalk_ = false;
    state_ = State::idle;
    transcription_.cancel();
    ++*generation_;
    setCaptureEscape(false);
}

void VoiceController::setCaptureEscape(bool capture) {
    if (hooks_.captureEscape)
        hooks_.captureEscape(capture);
}

} // namespace velto
