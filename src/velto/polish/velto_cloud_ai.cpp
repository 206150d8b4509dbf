/*
 * Polishes text through one of two services and brings their answers into one outcome type. Each
 * call looks its credentials up anew, tries the cloud route first and falls back to the user's
 * OpenRouter key. On the cloud route a request is built, sent through the shared session and its
 * reply decoded here; on the other the OpenRouter client does that work and only its failures are
 * translated. `route` and `polish` test the credentials in the same order, so a change to one
 * needs the same change in the other.
 */
#include "velto/polish/velto_cloud_ai.h"

#include "base/json_fields.h"
#include "velto/cloud/reply_decoding.h"
#include "velto/cloud/service_origin.h"
#include "velto/config/credentials.h"
#include "velto/config/polish_config.h"
#include "velto/config/settings_route.h"

namespace velto {
namespace {

using Kind = PolishService::FailureKind;

Failure<Kind> serverFailure(const QString& message) {
    return {Kind::server, QStringLiteral("Cloud AI error: ") + message};
}

// The cloud endpoint's answer: its "text" when a 200 answer has one; otherwise its "error", else the status.
PolishService::Outcome cloudTextOf(const HttpOutcome& outcome) {
    if (const auto* error = std::get_if<TransportError>(&outcome))
        return Failure<Kind>{Kind::transport, error->description()};
    const auto& reply = std::get<HttpReply>(outcome);
    std::optional<QString> text;
    std::optional<QString> message;
    const auto document = parseReplyJson(reply.body);
    if (const Json* answer = std::get_if<Json>(&document)) {
        JsonReplyReader reader(*answer);
        // Read for completeness of the answer's form; the flag itself decides nothing.
        reader.optionalBool("success");
        text = reader.optionalString("text");
        message = reader.optionalString("error");
        // A reader error discards both fields, so even a 200 answer then ends as the failure
        // "Cloud AI error: HTTP 200".
        if (reader.error()) {
            text.reset();
            message.reset();
        }
    }
    // Text counts only with status 200: a 500 answer with a "text" and no "error" gives "Cloud AI
    // error: HTTP 500".
    if (reply.status == 200 && text) {
        if (text->isEmpty())
            return Failure<Kind>{Kind::empty, QStringLiteral("Cloud AI returned empty output")};
        return *text;
    }
    if (message)
        return serverFailure(*message);
    return serverFailure(QStringLiteral("HTTP ") + QString::number(reply.status));
}

} // namespace

QString VeltoCloudAI::noRouteMessage() {
    return QStringLiteral("No polish service: add an OpenRouter API key (%1)")
        .arg(settingsRoute(QStringLiteral("Polish")));
}

QUrl VeltoCloudAI::defaultCloudOrigin() {
    static const QUrl origin = serviceOrigin(QUrl(QStringLiteral(VELTO_CLOUD_ORIGIN)), "VELTO_CLOUD_URL");
    return origin;
}

// The session and the keychain are held by reference and must outlive this object.
VeltoCloudAI::VeltoCloudAI(HttpSession& session, const Keychain& keychain, QUrl cloudOrigin,
                           QUrl openRouterOrigin)
    : session_(session)
    , keychain_(keychain)
    , openRouter_(session, std::move(openRouterOrigin)) {
    // An empty origin leaves the endpoint empty, which `cloudCredential` takes as no cloud route.
    // Otherwise the fixed path replaces any path the origin had.
    if (!cloudOrigin.isEmpty()) {
        cloudEndpoint_ = cloudOrigin;
        cloudEndpoint_.setPath(QStringLiteral("/api/ai-proxy"));
    }
}

std::optional<QString> VeltoCloudAI::cloudCredential() const {
    if (cloudEndpoint_.isEmpty())
        return std::nullopt;
    return keychain_.get(cloudAccount);
}

std::optional<PolishService::Route> VeltoCloudAI::route() const {
    if (cloudCredential())
        return Route::cloud;
    if (keychain_.get(Keychain::openRouterAccount))
        return Route::openRouter;
    return std::nullopt;
}

CallHandle VeltoCloudAI::polish(const QString& text, const QString& appBundleId, const PolishConfig& config,
                                Completion done) {
    // The configuration is not passed on here: its model and prompt apply to the OpenRouter route
    // alone.
    if (const std::optional<QString> credential = cloudCredential())
        return callProProxy(text, appBundleId, *credential, std::move(done));
    const std::optional<QString> key = keychain_.get(Keychain::openRouterAccount);
    if (!key) {
        // Here `done` runs before `polish` returns, so the caller must be ready for its result
        // before it has the handle.
        done(Failure<Kind>{Kind::unauthenticated, noRouteMessage()});
        return {};
    }
    // The configured prompt goes out as it is, spaces and all; only an empty one means the built-in prompt.
    const QString& prompt = config.prompt.isEmpty() ? OpenRouter::defaultPrompt : config.prompt;
    // Every OpenRouter failure becomes the one kind `openRouter`; only its message is kept.
    return openRouter_.polish(text, *key, config.model, prompt, [done = std::move(done)](OpenRouter::Outcome outcome) {
        if (outcome.ok())
            done(std::move(outcome).value());
        else
            done(Failure<Kind>{Kind::openRouter, outcome.failure().message});
    });
}

void VeltoCloudAI::preconnect() {
    openRouter_.preconnect();
}

HttpRequest VeltoCloudAI::cloudRequest(const QString& text, const QString& appBundleId,
                                       const QString& credential) const {
    const Json body = {
        {"text", text.toStdString()},
        {"app", appBundleId.toStdString()},
        {"action", "polish"},
    };
    HttpRequest request;
    request.method = "POST";
    request.url = cloudEndpoint_;
    request.timeout = cloudTimeout;
    request.headers = {{"Content-Type", "application/json"},
                       {"X-Client", QByteArray(clientIdentifier.data(), clientIdentifier.size())},
                       {"Authorization", "Bearer " + credential.toUtf8()}};
    // Compact JSON with non-ASCII characters left as UTF-8. The `replace` handler puts U+FFFD for
    // invalid UTF-8, where the default one would throw.
    request.body = QByteArray::fromStdString(body.dump(-1, ' ', false, Json::error_handler_t::replace));
    return request;
}

CallHandle VeltoCloudAI::callProProxy(const QString& text, const QString& appBundleId, const QString& credential,
                                      Completion done) {
    // The callback captures `done` alone, not this object.
    return session_.send(cloudRequest(text, appBundleId, credential),
                         [done = std::move(done)](const HttpOutcome& outcome) { done(cloudTextOf(outcome)); });
}

} // namespace velto
