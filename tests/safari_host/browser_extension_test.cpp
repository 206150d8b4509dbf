// A real browser and the real host: headless Chromium with the unpacked test extension (its public key gives
// it our extension's id) asks the host registered by the browser host's registration for the settings, and a
// port of it receives the running agent's push after an edit.
#include "platform/linux/extensions/native_messaging_hosts.h"
#include "velto/config/config.h"
#include "velto/config/config_file.h"

#include "support/agent_process.h"
#include "support/temp_home.h"
#include "support/user_database_home.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace velto {
namespace {

TEST(BrowserExtensionTest, ChromiumGetsTheSettingsAndAPortReceivesTheAgentsPush) {
    test::TempHome home;
    // The host finds the configuration under the user database's home: the browser starts it through a
    // script that puts the test's user database in place for the host alone.
    const test::UserDatabaseHome userDatabase(home.path());
    const test::ScopedEnv notForTheBrowser("LD_PRELOAD");
    const QString host = home.file("bin/velto-browser-host");
    home.write("bin/velto-browser-host", "#!/bin/sh\nexec env " + userDatabase.environment().join(' ').toUtf8() +
                                             " '" VELTO_BROWSER_HOST_EXECUTABLE "' \"$@\"\n");
    QFile::setPermissions(host, QFile::permissions(host) | QFile::ExeOwner);
    test::ScopedEnv noDisplay("DISPLAY");
    Config config;
    config.safariPiP.enabled = true;
    config.safariPiP.sites = {QStringLiteral("video.example")};
    home.write(".config/velto/config.json", encodeConfig(config));

    NativeMessagingSafariExtension registry(NativeMessagingSafariExtension::userChromiumFolders(),
                                            NativeMessagingSafariExtension::userFirefoxFolder(),
                                            [&] { return std::optional<QString>(host); });
    ASSERT_TRUE(registry.ensureRegistered());
    test::AgentProcess agent(QStringLiteral(VELTO_EXECUTABLE));
    ASSERT_TRUE(agent.waitForLine("Config file location : " + home.file(".config/velto/config.json")));

    Config edited = config;
    edited.safariPiP.listMode = QStringLiteral("whitelist");
    QProcess driver;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("EXTENSION", VELTO_SOURCE_DIR "/tests/safari_host/extension");
    environment.insert("CONFIG", home.file(".config/velto/config.json"));
    environment.insert("EDIT", QString::fromUtf8(encodeConfig(edited)));
    driver.setProcessEnvironment(environment);
    driver.start(QStringLiteral(VELTO_NODE), {VELTO_SOURCE_DIR "/tests/browser/native_host_driver.mjs"});
    ASSERT_TRUE(driver.waitForFinished(120000));
    const QByteArray output = driver.readAllStandardOutput();
    ASSERT_EQ(driver.exitCode(), 0) << output.toStdString() << driver.readAllStandardError().toStdString();

    const QList<QByteArray> lines = output.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2) << output.toStdString();
    EXPECT_EQ(Json::parse(lines[0].toStdString()),
              Json::parse(R"({"getConfig": {"enabled": true, "sites": ["video.example"], "tabSwitch": true,
                  "windowSwitch": true, "scrollSwitch": true, "listMode": "blacklist"}})"));
    EXPECT_EQ(Json::parse(lines[1].toStdString()),
              Json::parse(R"({"port": {"name": "updateConfig", "userInfo": {"config": {"enabled": true,
                  "tabSwitch": true, "windowSwitch": true, "scrollSwitch": true, "listMode": "whitelist",
                  "sites": ["video.example"]}}}})"));
}

} // namespace
} // namespace velto
