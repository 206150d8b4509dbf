#pragma once

#include "velto/cloud/http_session.h"
#include "velto/polish/open_router.h"
#include "velto/polish/polish_service.h"

#include <QUrl>

namespace velto {

class Keychain;

// The one way text becomes polished text: the cloud polish endpoint when the user's cloud account credential
// is stored and the program knows an endpoint, otherwise the chat-completions service with the user's own
// OpenRouter key. It also holds the cloud endpoint's client. Keeps no state between calls and retries
// nothing. Main thread only.
class VeltoCloudAI final : public PolishService {
public:
    // The credentials-store account of the cloud credential; it never lives in the configuration file.
    static constexpr auto cloudAccount = QLatin1String("velto-cloud");
    // Marks the cloud requests as coming from this program.
    static constexpr auto clientIdentifier = QLatin1String("VELTO-LNX");
    static constexpr Scheduler::Duration cloudTimeout{15'000};

    // The text of `unauthenticated`, also shown where no route is available.
    static QString noRouteMessage();

    // The cloud endpoint's origin: the one the build names (none by default, since no public endpoint
    // exists), or the loopback origin that VELTO_CLOUD_URL names (read once). Empty: no cloud route.
    static QUrl defaultCloudOrigin();

    VeltoCloudAI(HttpSession& session, const Keychain& keychain, QUrl cloudOrigin = defaultCloudOrigin(),
                 QUrl openRouterOrigin = OpenRouter::defaultOrigin());

    std::optional<Route> route() const override;
    CallHandle polish(const QString& text, const QString& appBundleId, const PolishConfig& config,
                      Completion done) override;
    void preconnect() override;

    // The cloud request for `text` from the application `appBundleId`.
    HttpRequest cloudRequest(const QString& text, const QString& appBundleId, const QString& credential) const;

private:
    // The cloud credential when the cloud route is in effect.
    std::optional<QString> cloudCredential() const;
    CallHandle callProProxy(const QString& text, const QString& appBundleId, const QString& credential,
                            Completion done);

    HttpSession& session_;
    const Keychain& keychain_;
    QUrl cloudEndpoint_;
    OpenRouter openRouter_;
};

} // namespace velto
