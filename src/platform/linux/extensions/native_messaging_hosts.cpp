/*
 * Registers the browser host by writing one JSON manifest into each browser's folder, and judges
 * the state by reading those manifests back. ensureRegistered() writes only when state() finds no
 * manifest that names a usable program; it then locates the host once and writes to each path that
 * manifests() gives. openPreferences() goes through the same registration before it reports its
 * error.
 */
#include "platform/linux/extensions/native_messaging_hosts.h"

#include "base/atomic_file.h"
#include "base/json_fields.h"
#include "platform/linux/extensions/extension_programs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>

namespace velto {
namespace {

Q_LOGGING_CATEGORY(lcBrowserHosts, "velto.platform.browserhosts")

QString manifestName() {
    // Browsers look a host up by its name, so the file name without ".json" must equal the "name"
    // field that manifest() writes; both come from SafariExtension::id.
    return QString::fromLatin1(SafariExtension::id) + QStringLiteral(".json");
}

// The host program a manifest names, when the manifest is one and the program is there.
bool namesExistingHost(const QString& manifestPath) {
    QFile file(manifestPath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const JsonParseResult parsed = parseJson(file.readAll());
    if (!parsed.ok() || !parsed.value.is_object())
        return false;
    const auto path = parsed.value.find("path");
    // A "path" that is not a string makes the file count as no manifest, before its value is read
    // as one.
    if (path == parsed.value.end() || !path->is_string())
        return false;
    // A manifest left over from a removed program fails here, so ensureRegistered() writes the
    // manifests again. A relative path is refused too, as it would depend on the working
    // directory.
    const QFileInfo host(QString::fromStdString(path->get<std::string>()));
    return host.isAbsolute() && host.isFile() && host.isExecutable();
}

} // namespace

// The extension's id follows from the public key it is published with.
const NativeMessagingSafariExtension::AllowedExtensions NativeMessagingSafariExtension::allowed{
    "chrome-extension://kjpnhccjlcpinhknefgfeldnblnijcgk/",
    "picture-in-picture@velto.korvane.com",
};

NativeMessagingSafariExtension::NativeMessagingSafariExtension(QStringList chromiumFolders, QString firefoxFolder,
                                                               HostLocator locate)
    : chromiumFolders_(std::move(chromiumFolders))
    , firefoxFolder_(std::move(firefoxFolder))
    , locate_(locate ? std::move(locate) : HostLocator([] {
          return ExtensionPrograms::locate(QString::fromLatin1(SafariExtension::id));
      })) {
}

QStringList NativeMessagingSafariExtension::userChromiumFolders() {
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return {config + QStringLiteral("/chromium/NativeMessagingHosts"),
            config + QStringLiteral("/google-chrome/NativeMessagingHosts")};
}

QString NativeMessagingSafariExtension::userFirefoxFolder() {
    return QDir::homePath() + QStringLiteral("/.mozilla/native-messaging-hosts");
}

QByteArray NativeMessagingSafariExtension::manifest(const QString& host, bool forFirefox) {
    Json manifest = {
        {"name", SafariExtension::id},
        {"description", "Velto picture-in-picture settings"},
        {"path", host.toStdString()},
        {"type", "stdio"},
    };
    // Each browser family reads its own key, so one manifest cannot serve both: Firefox goes by
    // add-on ids, the Chromium-based browsers by origins.
    if (forFirefox)
        manifest["allowed_extensions"] = Json::array({allowed.firefoxId});
    else
        manifest["allowed_origins"] = Json::array({allowed.chromiumOrigin});
    return formatJson(manifest);
}

std::vector<std::pair<QString, bool>> NativeMessagingSafariExtension::manifests() const {
    std::vector<std::pair<QString, bool>> paths;
    for (const QString& folder : chromiumFolders_)
        paths.emplace_back(folder + QLatin1Char('/') + manifestName(), false);
    paths.emplace_back(firefoxFolder_ + QLatin1Char('/') + manifestName(), true);
    return paths;
}

SafariExtension::State NativeMessagingSafariExtension::state() const {
    // One manifest with an existing host is enough for State::on, whichever browser it belongs to.
    for (const auto& [path, forFirefox] : manifests())
        if (namesExistingHost(path))
            return State::on;
    return State::notInstalled;
}

bool NativeMessagingSafariExtension::ensureRegistered() {
    if (state() != State::notInstalled)
        return true;
    const std::optional<QString> host = locate_();
    if (!host)
        return false;
    for (const auto& [path, forFirefox] : manifests()) {
        // The folder is made even where the browser has never run, so its manifest can be written
        // all the same.
        QDir().mkpath(QFileInfo(path).absolutePath());
        // A failed write is logged and the loop goes on, so one unwritable folder does not keep
        // the other browsers from being registered.
        if (const std::optional<QString> error = writeFileAtomically(path, manifest(*host, forFirefox)))
            qCWarning(lcBrowserHosts).noquote() << *error;
    }
    return state() != State::notInstalled;
}

void NativeMessagingSafariExtension::openPreferences(
    const std::function<void(const std::optional<QString>& error)>& completion) {
    // The result is dropped: the completion gets the same error text whether or not the
    // registration worked.
    ensureRegistered();
    if (completion)
        completion(QStringLiteral("Opening the browser's extension settings is not available on Linux"));
}

} // namespace velto
