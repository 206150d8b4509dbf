#pragma once

#include "velto/cloud/call_handle.h"
#include "velto/cloud/http_session.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <variant>

namespace velto {

struct VoiceConfig;

// The client of the speech-to-text service for a finished recording: it uploads the whole recording of 16 kHz
// PCM as one multipart form and gives back the recognised text. It keeps no state of its own; every request
// goes through the program's HTTP session, which a warm-up request prepares ahead of time.
class ElevenLabs final {
public:
    // Why no text came back.
    struct Failure {
        enum class Kind {
            // An answer with another status than 200 or 401; `message` is the start of its body.
            http,
            // No answer; `message` is the transport failure's text.
            network,
            // No key is stored (the callers' check; this client never reports it).
            missingKey,
            // The service answered 401.
            invalidKey,
            // A 200 answer without the expected JSON; `message` is the decoding failure's text.
            unreadableAnswer,
        };

        Kind kind = Kind::network;
        int status = 0;
        QString message;

        // The user-facing text, such as "ElevenLabs rejected the API key".
        QString description() const;
    };

    // The recognised text, trimmed of white space and line breaks at both ends, or why there is none.
    using Result = std::variant<QString, Failure>;
    using Completion = std::function<void(Result result)>;

    static constexpr Scheduler::Duration requestTimeout{30'000};
    static constexpr Scheduler::Duration warmUpTimeout{10'000};

    // The service's origin: https://api.elevenlabs.io, or the loopback origin that VELTO_ELEVENLABS_URL names
    // (read once).
    static QUrl defaultOrigin();

    explicit ElevenLabs(HttpSession& session, QUrl origin = defaultOrigin());

    // The upload of `pcm` with the model, language, verbatim choice and key terms of `config`, under a new
    // random boundary.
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
