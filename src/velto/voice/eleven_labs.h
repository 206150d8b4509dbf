#pragma once

#include "base/result.h"
#include "velto/cloud/call_handle.h"
#include "velto/cloud/http_session.h"
#include "velto/cloud/reply_decoding.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>

namespace velto {

struct VoiceConfig;

// The client of the speech-to-text service for a finished recording: it uploads the whole recording of 16 kHz
// PCM as one multipart form and gives back the recognised text. It keeps no state of its own; every request
// goes through the program's HTTP session, which a warm-up request prepares ahead of time.
class ElevenLabs final {
public:
    // Why no text came back: a network failure, a rejected key, another status, or an answer without a
    // "text"; the failure's message is the user-facing text.
    using FailureKind = ServiceFailureKind;

    // The recognised text, trimmed of white space and line breaks at both ends, or why there is none.
    using Outcome = Result<QString, FailureKind>;
    using Completion = std::function<void(Outcome outcome)>;

    static Failure<FailureKind> missingKey();

    static constexpr Scheduler::Duration requestTimeout{30'000};
    static constexpr Scheduler::Duration warmUpTimeout{10'000};
    // The whole upload may take this long beside the length of its audio: the slowest link that still
    // uploads as fast as the audio plays, and the service's time to transcribe.
    static constexpr Scheduler::Duration requestDeadline{120'000};

    // The service's origin: https://api.elevenlabs.io, or the loopback origin that VELTO_ELEVENLABS_URL names
    // (read once).
    static QUrl defaultOrigin();

    explicit ElevenLabs(HttpSession& session, QUrl origin = defaultOrigin());

    // The upload of `pcm` with the model, language, verbatim choice and key terms of `config`, under a new
    // random boundary, with a deadline of requestDeadline and the audio's length.
    HttpRequest request(const QByteArray& pcm, const QString& key, const VoiceConfig& config) const;
    // Uploads `pcm`; `done` runs once with the text or the failure, unless the handle is dropped first.
    CallHandle transcribe(const QByteArray& pcm, const QString& key, const VoiceConfig& config,
                          Completion done) const;
    // Opens the connection to the service ahead of an upload with a HEAD request of the API's "/v1/" level,
    // without the key; its outcome is never looked at.
    void preconnect() const;

private:
    HttpSession* session_;
    QUrl endpoint_;
    QUrl warmUpURL_;
};

} // namespace velto
