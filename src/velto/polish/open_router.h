#pragma once

#include "base/result.h"
#include "velto/cloud/call_handle.h"
#include "velto/cloud/http_session.h"
#include "velto/cloud/reply_decoding.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

namespace velto {

// The client of the OpenRouter chat-completions service, the AI behind text polish when the user has stored
// an OpenRouter API key: it sends one text with a system prompt to a model and gives back the edited text,
// lists the models the service offers, and opens the connection ahead of a request. It keeps no state of its
// own; every request goes through the program's HTTP session and none is retried.
class OpenRouter final {
public:
    // Why no text came back: a network failure, a rejected key, another status, a model that is not offered
    // where the user is, an unreadable answer or one without text; the failure's message is the user-facing
    // text.
    using FailureKind = ServiceFailureKind;

    using Outcome = Result<QString, FailureKind>;
    using Completion = std::function<void(Outcome outcome)>;
    // The model identifiers, sorted; on failure the transport's or the decoding failure's own text.
    using ModelsOutcome = Result<QStringList, FailureKind>;
    using ModelsCompletion = std::function<void(ModelsOutcome outcome)>;

    // The built-in system prompt, used when the configured prompt is empty: five lines, 602 bytes.
    static const QString defaultPrompt;

    static constexpr Scheduler::Duration requestTimeout{30'000};
    static constexpr Scheduler::Duration modelsTimeout{60'000};
    // The model list describes hundreds of models at length, far more than a polished text.
    static constexpr qint64 modelsAnswerBytes = 16 * 1024 * 1024;
    static constexpr Scheduler::Duration warmUpTimeout{10'000};

    static Failure<FailureKind> missingKey();

    // The service's origin: https://openrouter.ai, or the loopback origin that VELTO_OPENROUTER_URL names
    // (read once).
    static QUrl defaultOrigin();

    explicit OpenRouter(HttpSession& session, QUrl origin = defaultOrigin());

    // The chat request for `text`: the key as a bearer token, the model at temperature 0.2, the prompt as the
    // system message and the text, unchanged, inside <text> tags on lines of their own as the user message.
    HttpRequest request(const QString& text, const QString& key, const QString& model,
                        const QString& prompt) const;
    // The model's answer without white space around it and without the <text> tags when it has both.
    static QString unwrap(const QString& reply);

    // Sends `text` to `model`; `done` runs once with the edited text or the failure, unless the handle is
    // dropped first.
    CallHandle polish(const QString& text, const QString& key, const QString& model, const QString& prompt,
                      Completion done) const;
    // The identifiers of the models the service offers, without the batch variants, sorted; asked without
    // the key.
    CallHandle fetchModels(ModelsCompletion done) const;
    // Opens the connection ahead of a request with a HEAD request of the model list; its outcome is never
    // looked at.
    void preconnect() const;

private:
    HttpSession* session_;
    QUrl endpoint_;
    QUrl modelsURL_;
};

} // namespace velto
