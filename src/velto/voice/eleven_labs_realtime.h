#pragma once

#include "base/callback_guard.h"
#include "base/scheduler.h"
#include "velto/config/voice_config.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace velto {

class WebSocketChannel;
struct TransportError;

// One streaming session with the realtime speech-to-text service. While the user speaks, chunks of 16 kHz
// PCM go out as they come from the microphone; the service answers with partial transcripts (its current
// guess) and committed ones (finished segments, cut where the speaker pauses). At the end the session asks
// the service to commit the rest and waits a short time for the last segment.
//
// Calling order: set the callbacks, connect(), any number of sendAudio(), then finish() or cancel(). The
// callbacks run on the owner's thread; once the session is closed nothing is sent or reported any more,
// and a closed session cannot be reopened.
class ElevenLabsRealtime final {
public:
    using TextHandler = std::function<void(const QString& text)>;

    static constexpr Scheduler::Duration requestTimeout{30'000};
    // The longest a session may last, from connect(): longer than any dictation of the longest audio the
    // service takes. It then fails as timed out.
    static constexpr Scheduler::Duration sessionDeadline = std::chrono::hours(2) + std::chrono::minutes(5);
    // How long finish() waits for the last committed segment, from the moment its commit has left for the
    // network: a long dictation over a slow link may still be sending audio when it finishes.
    static constexpr Scheduler::Duration finalWait{1'500};

    // The service's WebSocket origin: wss://api.elevenlabs.io, or ws or wss on the loopback origin that
    // VELTO_ELEVENLABS_URL names.
    static QUrl defaultOrigin();
    // The session's address: the realtime path with the model, audio format, commit strategy, language,
    // verbatim choice and the first 50 key terms as query items, every value percent-encoded except the
    // unreserved characters (so "+" arrives as "+", not as a space).
    static QUrl endpoint(const QUrl& origin, const VoiceConfig& config);

    // An unconnected session; timers run on `scheduler`. A message larger than the channel takes fails the
    // session as too large.
    ElevenLabsRealtime(QString key, VoiceConfig config, Scheduler& scheduler, QUrl origin = defaultOrigin(),
                       Scheduler::Duration deadline = sessionDeadline);
    // Closes the session.
    ~ElevenLabsRealtime();
    ElevenLabsRealtime(const ElevenLabsRealtime&) = delete;
    ElevenLabsRealtime& operator=(const ElevenLabsRealtime&) = delete;

    // Each partial transcript.
    TextHandler onPartial;
    // Each committed transcript while nobody waits in finish().
    TextHandler onCommitted;
    // A failure of the service or the connection while recording; the session is closed when it runs.
    TextHandler onError;

    // Opens the connection with the key in the handshake and starts receiving; returns at once.
    void connect();
    // Queues one chunk for sending. Any thread may call (the capture thread does) while the session lives;
    // chunks go out in the order of the calls, and those sent before the connection is open wait for it.
    void sendAudio(const QByteArray& chunk);
    // Commits the rest of the audio and then calls `done` once with the last committed segment, or with an
    // empty text when none arrives within the final wait after the commit has gone out, the service reports
    // an error, the connection fails (or sends nothing for requestTimeout while audio is still going out) or
    // the session is cancelled. Segments committed before the commit has gone out still go to onCommitted.
    // Closes the session. Without an open session `done` runs at once.
    void finish(TextHandler done);
    // Closes the connection with the normal close code; a finish() that waits gets an empty text when its
    // final wait ends. Closing twice is harmless.
    void close();
    // Closes the session and releases a waiting finish() with an empty text.
    void cancel();

    bool isClosed() const { return closed_; }

private:
    void handleMessage(const QByteArray& message);
    void handleFailure(const TransportError& error);
    // Marks the session closed, so that nothing more is sent or reported, tells `handler` (a copy, since the
    // owner may destroy the session from it), and only then takes the connection down: the answer does not
    // wait for the teardown.
    void closeAndReport(const TextHandler& handler, const QString& text);
    // Hands `text` to a waiting finish(), once.
    void resolveFinalCommit(const QString& text);

    const QString key_;
    const VoiceConfig config_;
    Scheduler* scheduler_;
    const QUrl origin_;
    const Scheduler::Duration deadline_;
    std::atomic<bool> closed_ = false;
    // Read by sendAudio() on other threads.
    std::mutex channelLock_;
    std::unique_ptr<WebSocketChannel> channel_;
    TextHandler finalCommit_;
    // The commit of finish() has left for the network: a committed segment from now on answers it.
    bool commitSent_ = false;
    WorkItem finalWaitTimer_;
    WorkItem deadlineTimer_;
    // Tells a report whether the session outlived its handler.
    CallbackGuard guard_;
};

} // namespace velto
