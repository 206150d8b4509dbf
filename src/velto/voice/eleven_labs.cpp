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

ElevenLabs::Outcome transcriptOf(const HttpOutcome& outcome) {
    using Kind = ElevenLabs::FailureKind;
    if (const auto* error = std::get_if<TransportError>(&outcome))
        return Failure<Kind>{Kind::network, QStringLiteral("Network error: ") + error->description()};
    const auto& reply = std::get<HttpReply>(outcome);
    if (reply.status == 401)
        return Failure<Kind>{Kind::invalidKey, QStringLiteral("ElevenLabs rejected the API key")};
    if (reply.status != 200)
        return Failure<Kind>{Kind::http, QStringLiteral("ElevenLabs error ") + QString::number(reply.status) +
                                             QStringLiteral(": ") + bodyExcerpt(reply.body)};
    const auto document = parseReplyJson(reply.body);
    if (const auto* error = std::get_if<DecodingError>(&document))
        return Failure<Kind>{Kind::unreadableAnswer, error->description()};
    JsonReplyReader transcript(std::get<Json>(document));
    const QString text = transcript.string("text");
    if (const auto& error = transcript.error())
        return Failure<Kind>{Kind::unreadableAnswer, error->description()};
    return text.trimmed();
}

} // namespace

Failure<ElevenLabs::FailureKind> ElevenLabs::missingKey() {
    return {FailureKind::missingKey, QStringLiteral("No ElevenLabs API key")};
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
    // 16 kHz PCM holds 32 bytes a millisecond.
    request.deadline = requestDeadline + Scheduler::Duration(pcm.size() / 32);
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
