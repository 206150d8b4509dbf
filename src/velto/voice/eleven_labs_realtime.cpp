#include "velto/voice/eleven_labs_realtime.h"

#include "base/json_fields.h"
#include "velto/cloud/service_origin.h"
#include "velto/cloud/web_socket_channel.h"
#include "velto/voice/eleven_labs.h"

namespace velto {
namespace {

// At most this many key terms go into the address, of the up to 100 that uploads carry.
constexpr std::size_t mostKeyterms = 50;

const QString streamingErrorText = QStringLiteral("ElevenLabs streaming error");

QByteArray queryItem(const char* name, const QString& value) {
    return QByteArray(name) + '=' + QUrl::toPercentEncoding(value);
}

// The message that carries one chunk. Base64 needs no escaping in JSON, so it is written out directly, in
// one allocation.
QString chunkMessage(const QByteArray& chunk) {
    static constexpr QLatin1StringView head(R"({"message_type":"input_audio_chunk","audio_base_64":")");
    static constexpr QLatin1StringView tail(R"(","commit":false,"sample_rate":16000})");
    const QByteArray audio = chunk.toBase64();
    QString message;
    message.reserve(head.size() + audio.size() + tail.size());
    message.append(head).append(QLatin1StringView(audio)).append(tail);
    return message;
}

// The string member `key` of `object`; nothing when it is absent or not a string.
std::optional<QString> stringMember(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return std::nullopt;
    return QString::fromStdString(found->get<std::string>());
}

} // namespace

QUrl ElevenLabsRealtime::defaultOrigin() {
    return webSocketOrigin(ElevenLabs::defaultOrigin());
}

QUrl ElevenLabsRealtime::endpoint(const QUrl& origin, const VoiceConfig& config) {
    QByteArrayList items{queryItem("model_id", QStringLiteral("scribe_v2_realtime")),
                         queryItem("audio_format", QStringLiteral("pcm_16000")),
                         queryItem("commit_strategy", QStringLiteral("vad"))};
    if (!config.language.isEmpty())
        items.append(queryItem("language_code", config.language));
    if (config.noVerbatim)
        items.append(queryItem("no_verbatim", QStringLiteral("true")));
    const std::vector<QString> terms = config.effectiveKeyterms();
    for (std::size_t index = 0; index < terms.size() && index < mostKeyterms; ++index)
        items.append(queryItem("keyterms", terms[index]));

    QUrl url = origin;
    url.setPath(QStringLiteral("/v1/speech-to-text/realtime"));
    url.setQuery(QString::fromLatin1(items.join('&')), QUrl::StrictMode);
    return url;
}

ElevenLabsRealtime::ElevenLabsRealtime(QString key, VoiceConfig config, Scheduler& scheduler, QUrl origin,
                                       Scheduler::Duration deadline)
    : key_(std::move(key))
    , config_(std::move(config))
    , scheduler_(&scheduler)
    , origin_(std::move(origin))
    , deadline_(deadline)
    , finalWaitTimer_(scheduler)
    , deadlineTimer_(scheduler) {
}

ElevenLabsRealtime::~ElevenLabsRealtime() {
    close();
}

void ElevenLabsRealtime::connect() {
    const QUrl url = endpoint(origin_, config_);
    if (!url.isValid() || closed_ || channel_)
        return;
    auto channel = std::make_unique<WebSocketChannel>(
        *scheduler_, WebSocketChannel::Handlers{
                         [this](const QByteArray& message) { handleMessage(message); },
                         [this](const TransportError& error) { handleFailure(error); },
                     });
    channel->open(url, {{"xi-api-key", key_.toUtf8()}}, requestTimeout);
    deadlineTimer_.schedule(deadline_, [this] { handleFailure({TransportError::Kind::timedOut}); });
    const std::lock_guard lock(channelLock_);
    channel_ = std::move(channel);
}

void ElevenLabsRealtime::sendAudio(const QByteArray& chunk) {
    if (closed_)
        return;
    const std::lock_guard lock(channelLock_);
    if (channel_ && !closed_)
        channel_->sendText([chunk] { return chunkMessage(chunk); });
}

void ElevenLabsRealtime::finish(TextHandler done) {
    if (!channel_ || closed_) {
        done(QString());
        return;
    }
    channel_->sendText([] { return QStringLiteral(R"({"message_type":"commit"})"); });
    finalCommit_ = std::move(done);
    // The wait starts once the audio before the commit and the commit itself have gone out, however long
    // the link takes for them: starting it at once would drop the last words of a dictation that the link
    // had fallen behind.
    channel_->whenFlushed(
        [this] {
            commitSent_ = true;
            finalWaitTimer_.schedule(finalWait, [this] { resolveFinalCommit(QString()); });
        },
        requestTimeout);
}

void ElevenLabsRealtime::close() {
    // A finish() still waiting keeps its timer, or starts it now if its commit never went out: it returns an
    // empty text when the final wait ends.
    if (finalCommit_ && !finalWaitTimer_.isPending())
        finalWaitTimer_.schedule(finalWait, [this] { resolveFinalCommit(QString()); });
    closed_ = true;
    deadlineTimer_.cancel();
    std::unique_ptr<WebSocketChannel> channel;
    {
        const std::lock_guard lock(channelLock_);
        channel = std::move(channel_);
    }
    // Destroying the channel closes it with the normal close code.
}

void ElevenLabsRealtime::cancel() {
    const TextHandler done = std::exchange(finalCommit_, nullptr);
    finalWaitTimer_.cancel();
    close();
    if (done)
        done(QString());
}

void ElevenLabsRealtime::handleMessage(const QByteArray& bytes) {
    if (closed_)
        return;
    const JsonParseResult parsed = parseJson(bytes);
    if (!parsed.ok() || !parsed.value.is_object())
        return;
    const Json& message = parsed.value;
    const std::optional<QString> type = stringMember(message, "message_type");
    if (type == QLatin1String("partial_transcript")) {
        const std::optional<QString> text = stringMember(message, "text");
        if (text && onPartial)
            onPartial(*text);
    } else if (type == QLatin1String("committed_transcript")) {
        const QString text = stringMember(message, "text").value_or(QString());
        if (finalCommit_ && commitSent_)
            resolveFinalCommit(text);
        else if (onCommitted)
            onCommitted(text);
    } else if (type == QLatin1String("error")) {
        if (finalCommit_)
            resolveFinalCommit(QString());
        else
            closeAndReport(onError, stringMember(message, "error").value_or(streamingErrorText));
    }
}

void ElevenLabsRealtime::handleFailure(const TransportError& error) {
    if (closed_)
        return;
    if (finalCommit_)
        resolveFinalCommit(QString());
    else
        closeAndReport(onError, error.description());
}

void ElevenLabsRealtime::closeAndReport(const TextHandler& handler, const QString& text) {
    const TextHandler report = handler;
    closed_ = true;
    finalWaitTimer_.cancel();
    deadlineTimer_.cancel();
    const CallbackGuard::Ticket alive = guard_.lifetimeTicket();
    if (report)
        report(text);
    // The owner may have destroyed the session from its handler; the destructor has closed it then.
    if (alive.valid())
        close();
}

void ElevenLabsRealtime::resolveFinalCommit(const QString& text) {
    closeAndReport(std::exchange(finalCommit_, nullptr), text);
}

} // namespace velto
