// The browser host's native-messaging manifests in a private home, read back with jq.
#include "platform/linux/extensions/native_messaging_hosts.h"

#include "support/temp_home.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace velto {
namespace {

constexpr char manifestName[] = "com.korvane.velto.safari.json";

// A private home with an executable host script in it. Each call of extension() makes a new object
// over the same folders, so a test can register with one and ask another for the state.
class NativeMessagingHostsTest : public ::testing::Test {
protected:
    NativeMessagingHostsTest() {
        home.write("bin/velto-browser-host", "#!/bin/sh\n");
        QFile::setPermissions(host, QFile::permissions(host) | QFile::ExeOwner);
    }

    NativeMessagingSafariExtension extension(std::optional<QString> located) const {
        // The lambda holds its own copy of the path, as it is called after this function has
        // returned.
        return NativeMessagingSafariExtension(NativeMessagingSafariExtension::userChromiumFolders(),
                                              NativeMessagingSafariExtension::userFirefoxFolder(),
                                              [located] { return located; });
    }
    // Whether jq finds `filter` true of the manifest below the home.
    bool holds(const QString& manifest, const QString& filter) const {
        QProcess jq;
        // With -e, jq exits with 0 only when the filter's last result is neither false nor null,
        // so a manifest that is missing or is not JSON also counts as not holding. --arg binds the
        // host's path to $host as a string, so it needs no quoting in the filter.
        jq.start(QStringLiteral("jq"), {"-e", "--arg", "host", host, filter, home.file(manifest)});
        // A jq that cannot be started, or runs longer than ten seconds, gives false as well.
        return jq.waitForFinished(10000) && jq.exitCode() == 0;
    }

    // Declared before the paths because members are initialised in this order and host is built
    // from it.
    test::TempHome home;
    const QString host = home.file("bin/velto-browser-host");
    const QStringList chromiumManifests{QString(".config/chromium/NativeMessagingHosts/") + manifestName,
                                        QString(".config/google-chrome/NativeMessagingHosts/") + manifestName};
    const QString firefoxManifest = QString(".mozilla/native-messaging-hosts/") + manifestName;
};

TEST_F(NativeMessagingHostsTest, RegistrationWritesAManifestForEachBrowserAllowingOnlyOurExtension) {
    auto registry = extension(host);
    EXPECT_EQ(registry.state(), SafariExtension::State::notInstalled);
    ASSERT_TRUE(registry.ensureRegistered());
    EXPECT_EQ(registry.state(), SafariExtension::State::on);

    const QString common = R"(.name == "com.korvane.velto.safari" and .type == "stdio" and .path == $host)";
    for (const QString& manifest : chromiumManifests) {
        SCOPED_TRACE(manifest.toStdString());
        // Chromium lists the callers it admits by origin, Firefox by extension ID. The other
        // browser's key has to be absent, not merely empty.
        EXPECT_TRUE(holds(manifest, common + R"( and .allowed_origins == ["chrome-extension://kjpnhccjlcpinhknefgfeldnblnijcgk/"]
                                                  and (has("allowed_extensions") | not))"));
    }
    EXPECT_TRUE(holds(firefoxManifest, common + R"( and .allowed_extensions == ["picture-in-picture@velto.korvane.com"]
                                                   and (has("allowed_origins") | not))"));
}

TEST_F(NativeMessagingHostsTest, AManifestCountsOnlyWhileItsHostIsThere) {
    ASSERT_TRUE(extension(host).ensureRegistered());
    // Only the script goes; the manifests stay on disk, so their presence alone must not count as
    // registered.
    ASSERT_TRUE(QFile::remove(host));
    EXPECT_EQ(extension(host).state(), SafariExtension::State::notInstalled);

    const QString moved = home.file("elsewhere/velto-browser-host");
    home.write("elsewhere/velto-browser-host", "#!/bin/sh\n");
    QFile::setPermissions(moved, QFile::permissions(moved) | QFile::ExeOwner);
    // The manifests still name the removed path here, so registering has to rewrite them and not
    // settle for files that exist.
    auto registry = extension(moved);
    EXPECT_TRUE(registry.ensureRegistered()) << "registered again with the host where it is now";
    EXPECT_TRUE(home.read(firefoxManifest).contains(moved.toUtf8()));
}

TEST_F(NativeMessagingHostsTest, WithoutAHostNothingIsRegistered) {
    auto registry = extension(std::nullopt);
    EXPECT_FALSE(registry.ensureRegistered());
    EXPECT_FALSE(QFile::exists(home.file(firefoxManifest)));
}

TEST_F(NativeMessagingHostsTest, OpeningTheBrowsersSettingsRegistersThenReportsItCannotOpenThem) {
    auto registry = extension(host);
    std::optional<QString> error;
    registry.openPreferences([&](const std::optional<QString>& reported) { error = reported; });
    // No event loop runs between the call and this check, so the callback has to be called before
    // openPreferences returns.
    EXPECT_EQ(error, "Opening the browser's extension settings is not available on Linux");
    EXPECT_EQ(registry.state(), SafariExtension::State::on);
    // The callback may be empty, and the call must still return normally.
    registry.openPreferences({});
}

} // namespace
} // namespace velto
