#include "velto/voice/eleven_labs.h"

#include "velto/cloud/reply_decoding.h"
#include "velto/cloud/service_origin.h"
#include "velto/config/voice_config.h"
#include "velto/voice/multipart_form.h"

#include <QUuid>

namespace velto {
namespace {

QUrl withPath(QUrl origin, const QString& path) {
    origin.setPath(path);
    return origin;
}

ElevenLabs::Result transcriptOf(const HttpOutcome& outcome) {
    using Failure = ElevenLabs::Failure;
    if (const auto* error = std::get_if<TransportError>(&outcome))
        return Failure{Failure::Kind::network, 0, error->description()};
    const auto& reply = std::get<HttpReply>(outcome);
    if (reply.status == 401)
        return Failure{Failure::Kind::invalidKey, 401, QString()};
    if (reply.status != 200)
        return Failure{Failure::Kind::http, reply.status, bodyExcerpt(reply.body)};
    const auto document = parseReplyJson(reply.body);
    if (const auto* error = std::get_if<DecodingError>(&document))
        return Failure{Failure::Kind::unreadableAnswer, 0, error->description()};
    JsonReplyReader transcript(std::get<Json>(document));
    const QString text = transcript.string("text");
    if (const auto& error = transcript.error())
        return Failure{Failure::Kind::unreadableAnswer, 0, error->description()};
    return text.trimmed();
}

} // namespace

QString ElevenLabs::Failure::description() const {
    switch (kind) {
    case Kind::http:
        return QStringLiteral("ElevenLabs error ") + QString::number(status) + QStringLiteral(": ") + message;
    case Kind::network:
        return QStringLiteral("Network error: ") + message;
    case Kind::missingKey:
        return QStringLiteral("No ElevenLabs API key");
    case Kind::invalidKey:
        return QStringLiteral("ElevenLabs rejected the API key");
    case Kind::unreadableAnswer:
        break;
    }
    return message;
}

QUrl ElevenLabs::defaultOrigin() {
    static const QUrl origin =
        serviceOrigin(QUrl(QStringLiteral("https://api.elevenlabs.io")), "VELTO_ELEVENLABS_URL");
    return origin;
}

ElevenLabs::ElevenLabs(HttpSession& session, QUrl origin)
    : session_(&session)
    , endpoint_(withPath(origin, QStringLiteral("/v1/speech-to-text")))
    , warmUpURL_(withPath(origin, QStringLiteral("/v1/"))) {}

HttpRequest ElevenLabs::request(const QByteArray& pcm, const QString& key, const VoiceConfig& config) const {
    MultipartForm form(QStringLiteral("Velto-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    form.field(QStringLiteral("model_id"), config.model);
    form.field(QStringLiteral("file_format"), QStringLiteral("pcm_s16le_16"));
    form.field(QStringLiteral("tag_audio_events"), QStringLiteral("false"));
    if (!config.language.isEmpty())
        form.field(QStringLiteral("language_code"), config.language);
    if (config.noVerbatim)
        form.field(QStringLiteral("no_verbatim"), QStringLiteral("true"));
    for (const QString& term : config.effectiveKeyterms())
        form.field(QStringLiteral("keyterms"), term);
    form.file(QStringLiteral("file"), QStringLiteral("speech.pcm"), QStringLiteral("application/octet-stream"),
              pcm);

    HttpRequest request;
    request.method = "POST";
    request.url = endpoint_;
    request.timeout = requestTimeout;
    request.headers = {{"xi-api-key", key.toUtf8()},
                       {"Content-Type", "multipart/form-data; boundary=" + form.boundary().toUtf8()}};
    request.body = form.body();
    return request;
}

CallHandle ElevenLabs::transcribe(const QByteArray& pcm, const QString& key, const VoiceConfig& config,
                                  Completion done) const {
    return session_->send(request(pcm, key, config),
                          [done = std::move(done)](const HttpOutcome& outcome) { done(transcriptOf(outcome)); });
}

void ElevenLabs::preconnect() const {
    HttpRequest request;
    request.method = "HEAD";
    request.url = warmUpURL_;
    request.timeout = warmUpTimeout;
    session_->sendAndForget(std::move(request));
}

} // namespace velto
