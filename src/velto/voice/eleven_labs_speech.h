#pragma once

#include "velto/voice/eleven_labs.h"
#include "velto/voice/eleven_labs_realtime.h"
#include "velto/voice/speech_to_text.h"

#include <QUrl>

namespace velto {

// Dictation's way to text in the program: the upload client for a finished recording and a realtime
// session per streaming dictation, both on the same service origin. Main thread only, except for the
// sessions' sendAudio().
class ElevenLabsSpeech final : public SpeechToText {
public:
    ElevenLabsSpeech(HttpSession& session, Scheduler& scheduler,
                     QUrl uploadOrigin = ElevenLabs::defaultOrigin(),
                     QUrl realtimeOrigin = ElevenLabsRealtime::defaultOrigin());

    CallHandle transcribe(const QByteArray& pcm, const QString& key, const VoiceConfig& config,
                          Completion done) override;
    void preconnect() override;
    std::shared_ptr<StreamingSpeech> openSession(const QString& key, const VoiceConfig& config,
                                                 StreamingSpeech::Handlers handlers) override;

private:
    ElevenLabs upload_;
    Scheduler* scheduler_;
    QUrl realtimeOrigin_;
};

} // namespace velto
