// The built agent and two built browser hosts: an edit of the picture-in-picture settings reaches every
// running host once, as a message of its own; an edit elsewhere reaches none.
#include "velto/config/config.h"
#include "velto/config/config_file.h"

#include "support/agent_process.h"
#include "support/browser_host_process.h"
#include "support/temp_home.h"

#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

namespace velto {
namespace {

constexpr int browserPushWaitMs = 30000;

TEST(BrowserPushEndToEnd, EveryRunningHostGetsOneMessagePerChangeOfTheSection) {
    test::TempHome home;
    // The agent runs without a display: browser picture-in-picture needs none.
    test::ScopedEnv noDisplay("DISPLAY");
    const QString configPath = home.file(".config/velto/config.json");
    Config config;
    config.safariPiP.enabled = true;
    home.write(".config/velto/config.json", encodeConfig(config));

    test::AgentProcess agent(QStringLiteral(VELTO_EXECUTABLE));
    ASSERT_TRUE(agent.waitForLine("Config file location : " + configPath))
        << agent.lines().join('\n').toStdString();
    test::BrowserHostProcess first(QStringLiteral(VELTO_BROWSER_HOST_EXECUTABLE));
    test::BrowserHostProcess second(QStringLiteral(VELTO_BROWSER_HOST_EXECUTABLE));
    const QString runtime = home.file("run");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return QFile::exists(first.socketPath(runtime)) && QFile::exists(second.socketPath(runtime)); },
        browserPushWaitMs));

    config.safariPiP.sites = {QStringLiteral("video.example")};
    home.write(".config/velto/config.json", encodeConfig(config));
    const std::string sites =
        R"({"name":"updateConfig","userInfo":{"config":{"enabled":true,"listMode":"blacklist",)"
        R"("scrollSwitch":true,"sites":["video.example"],"tabSwitch":true,"windowSwitch":true}}})";
    EXPECT_EQ(first.readMessage(browserPushWaitMs), sites);
    EXPECT_EQ(second.readMessage(browserPushWaitMs), sites);

    // An edit of another section: taken by the agent, sent to nobody. The next message is the next change.
    config.defaultInputSource = QStringLiteral("xkb:de");
    home.write(".config/velto/config.json", encodeConfig(config));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return agent.lines().count("Config reloaded.") == 2; }, browserPushWaitMs));
    config.safariPiP.tabSwitch = false;
    home.write(".config/velto/config.json", encodeConfig(config));
    const std::string tabSwitch =
        R"({"name":"updateConfig","userInfo":{"config":{"enabled":true,"listMode":"blacklist",)"
        R"("scrollSwitch":true,"sites":["video.example"],"tabSwitch":false,)"
        R"("windowSwitch":true}}})";
    EXPECT_EQ(first.readMessage(browserPushWaitMs), tabSwitch);
    EXPECT_EQ(second.readMessage(browserPushWaitMs), tabSwitch);
    EXPECT_TRUE(agent.isRunning());
}

} // namespace
} // namespace velto
