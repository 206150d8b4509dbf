/*
 * Turns a finished recording into one multipart POST and the service's JSON reply into trimmed
 * text or a failure. transcribe() builds the upload with request(), sends it through the shared
 * session and passes the outcome through transcriptOf() to the caller. preconnect() uses the same
 * session and origin, so it helps only when called before the upload.
 */
#include "velto/voice/eleven_labs.h"

#include "velto/cloud/reply_decoding.h"
#include "velto/cloud/service_origin.h"
#include "velto/config/voice_config.h"
#include "velto/voice/multipart_form.h"

#include <QUuid>

namespace velto {
namespace {

const QString serviceName = QStringLiteral("ElevenLabs");

ElevenLabs::Outcome transcriptOf(const HttpOutcome& outcome) {
    const auto document = decodeServiceReply(outcome, serviceName);
    if (!document)
        return document.failure();
    JsonReplyReader transcript(document.value());
    const QString text = transcript.string("text");
    // The reader keeps its error until asked, so this check must come before the text is used. A
    // text of white space alone is no error: it comes back as an empty success.
    if (const auto& error = transcript.error())
        return unreadableAnswer(*error);
    return text.trimmed();
}

} // namespace

Failure<ElevenLabs::FailureKind> ElevenLabs::missingKey() {
    return missingKeyFailure(serviceName);
}

QUrl ElevenLabs::defaultOrigin() {
    // Built on the first call and kept, so a later change of the environment variable has no
    // effect.
    static const QUrl origin =
        serviceOrigin(QUrl(QStringLiteral("https://api.elevenlabs.io")), "VELTO_ELEVENLABS_URL");
    return origin;
}

ElevenLabs::ElevenLabs(HttpSession& session, QUrl origin)
    : session_(&session)
    , endpoint_(serviceURL(origin, QStringLiteral("/v1/speech-to-text")))
    , warmUpURL_(serviceURL(origin, QStringLiteral("/v1/"))) {}

HttpRequest ElevenLabs::request(const QByteArray& pcm, const QString& key, const VoiceConfig& config) const {
    MultipartForm form(QStringLiteral("Velto-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    form.field(QStringLiteral("model_id"), config.model);
    form.field(QStringLiteral("file_format"), QStringLiteral("pcm_s16le_16"));
    form.field(QStringLiteral("tag_audio_events"), QStringLiteral("false"));
    // Without a configured language the field is left out rather than sent empty.
    if (!config.language.isEmpty())
        form.field(QStringLiteral("language_code"), config.language);
    if (config.noVerbatim)
        form.field(QStringLiteral("no_verbatim"), QStringLiteral("true"));
    // Each term becomes a field of its own under the same name; the terms are not joined.
    for (const QString& term : config.effectiveKeyterms())
        form.field(QStringLiteral("keyterms"), term);
    form.file(QStringLiteral("file"), QStringLiteral("speech.pcm"), QStringLiteral("application/octet-stream"),
              pcm);

    HttpRequest request;
    request.method = "POST";
    request.url = endpoint_;
    // Only the deadline grows with the audio: one minute is 1,920,000 bytes, which gives 120,000 +
    // 60,000 = 180,000 ms.
    request.timeout = requestTimeout;
    // 16 kHz PCM holds 32 bytes a millisecond.
    request.deadline = requestDeadline + Scheduler::Duration(pcm.size() / 32);
    // The boundary must come from the same form as the body, since the receiver splits the parts
    // by it.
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
    session_->sendAndForget(warmUpRequest(warmUpURL_, warmUpTimeout));
}

} // namespace velto
