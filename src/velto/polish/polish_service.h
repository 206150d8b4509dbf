#pragma once

#include "base/result.h"
#include "velto/cloud/call_handle.h"

#include <QString>

#include <functional>
#include <optional>

namespace velto {

struct PolishConfig;

// The back end of text polish as the polish controller sees it: which route a polish takes now, and the
// polish itself. Main thread only.
class PolishService {
public:
    enum class Route {
        // The cloud polish endpoint, with the user's cloud account credential.
        cloud,
        // The chat-completions service, with the user's own OpenRouter API key.
        openRouter,
    };

    // Why no text came back; the failure's message is the user-facing text.
    enum class FailureKind {
        // Neither route is available.
        unauthenticated,
        // The cloud endpoint answered with an error, or without a usable text.
        server,
        // The cloud endpoint answered an empty text.
        empty,
        // The cloud endpoint gave no answer: the transport failure's own text, without a prefix.
        transport,
        // The chat-completions service failed: its client's text.
        openRouter,
    };

    using Outcome = Result<QString, FailureKind>;
    using Completion = std::function<void(Outcome outcome)>;

    virtual ~PolishService() = default;

    // The route a polish would take now; nothing when neither is available.
    virtual std::optional<Route> route() const = 0;
    // Polishes `text` from the application `appBundleId` (empty when it has none) with the model and prompt of
    // `config`; `done` runs once, unless the handle is dropped first. Nothing falls back from one route to the
    // other.
    virtual CallHandle polish(const QString& text, const QString& appBundleId, const PolishConfig& config,
                              Completion done) = 0;
    // Opens the connection to the chat-completions service ahead of a polish.
    virtual void preconnect() = 0;
};

} // namespace velto
