#pragma once

#include "platform/safari_extension.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace velto {

// The browser host registered with the browsers as native-messaging manifests,
// "com.korvane.velto.safari.json" in the manifest folders of Chromium, Google Chrome and Firefox, each
// naming the host program and allowing only our extension to start it. A manifest that names an existing
// host means the host is installed; whether the extension is switched on stays in the browser's profile.
class NativeMessagingSafariExtension final : public SafariExtension {
public:
    // Where the host program is; nothing when it is nowhere.
    using HostLocator = std::function<std::optional<QString>()>;

    // Only the extensions that may start the host.
    struct AllowedExtensions {
        // Chromium and Google Chrome know an extension by its origin.
        const char* chromiumOrigin;
        // Firefox knows it by its add-on id.
        const char* firefoxId;
    };
    static const AllowedExtensions allowed;

    explicit NativeMessagingSafariExtension(QStringList chromiumFolders = userChromiumFolders(),
                                            QString firefoxFolder = userFirefoxFolder(), HostLocator locate = {});

    State state() const override;
    bool ensureRegistered() override;
    // Registers; the browsers offer no way to open their settings of one extension from outside.
    void openPreferences(const std::function<void(const std::optional<QString>& error)>& completion) override;

    // "$XDG_CONFIG_HOME/chromium/NativeMessagingHosts" and "$XDG_CONFIG_HOME/google-chrome/NativeMessagingHosts".
    static QStringList userChromiumFolders();
    // "~/.mozilla/native-messaging-hosts".
    static QString userFirefoxFolder();
    // The manifest for the host program at `host`, for Chromium-based browsers or for Firefox.
    static QByteArray manifest(const QString& host, bool forFirefox);

private:
    // Every manifest path with whether it is Firefox's.
    std::vector<std::pair<QString, bool>> manifests() const;

    QStringList chromiumFolders_;
    QString firefoxFolder_;
    HostLocator locate_;
};

} // namespace velto
