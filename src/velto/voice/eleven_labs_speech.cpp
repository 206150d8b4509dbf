/*
 * Serves dictation's two ways to text: a finished recording goes straight to the upload client,
 * while each streaming dictation gets a realtime session of its own behind the StreamingSpeech
 * interface. The adapter holds that session by value, so letting go of the last shared pointer
 * destroys the session and closes its connection. The speech object itself keeps no key or
 * configuration; both come with each call.
 */
#include "velto/voice/eleven_labs_speech.h"

namespace velto {

namespace {

// A realtime session as dictation holds it: connected at once, closed when dictation lets go of it.
class RealtimeSession final : public StreamingSpeech {
public:
    RealtimeSession(const QString& key, const VoiceConfig& config, Scheduler& scheduler, const QUrl& origin,
                    Handlers handlers)
        : session_(key, config, scheduler, origin) {
        // The callbacks are in place before connect(), so no transcript or failure can find them
        // still empty.
        session_.onPartial = std::move(handlers.onPartial);
        session_.onCommitted = std::move(handlers.onCommitted);
        session_.onError = std::move(handlers.onError);
        session_.connect();
    }

    void sendAudio(const QByteArray& chunk) override { session_.sendAudio(chunk); }
    void finish(TextHandler done) override { session_.finish(std::move(done)); }
    void cancel() override { session_.cancel(); }

private:
    ElevenLabsRealtime session_;
};

} // namespace

ElevenLabsSpeech::ElevenLabsSpeech(HttpSession& session, Scheduler& scheduler, QUrl uploadOrigin,
                                   QUrl realtimeOrigin)
    : upload_(session, std::move(uploadOrigin))
    , scheduler_(&scheduler)
    , realtimeOrigin_(std::move(realtimeOrigin)) {
}

CallHandle ElevenLabsSpeech::transcribe(const QByteArray& pcm, const QString& key, const VoiceConfig& config,
                                        Completion done) {
    return upload_.transcribe(pcm, key, config, std::move(done));
}

void ElevenLabsSpeech::preconnect() {
    upload_.preconnect();
}

std::shared_ptr<StreamingSpeech> ElevenLabsSpeech::openSession(const QString& key, const VoiceConfig& config,
                                                               StreamingSpeech::Handlers handlers) {
    // The session keeps a pointer to the scheduler for its timers, so the scheduler must outlive
    // it.
    return std::make_shared<RealtimeSession>(key, config, *scheduler_, realtimeOrigin_, std::move(handlers));
}

} // namespace velto
