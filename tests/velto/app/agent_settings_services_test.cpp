#include "velto/app/agent_settings_services.h"

#include "support/cloud/fake_http_server.h"
#include "support/manual_scheduler.h"
#include "velto/cloud/http_session.h"
#include "velto/settings/model/settings_model_fixture.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace velto {
namespace {

// The settings' launch-at-login switch over the real launch agent, with a systemctl that records its calls.
class SettingsLoginTest : public SettingsModelTest {
protected:
    SettingsLoginTest() {
        // Enabling links the unit into the graphical session's wants, as systemd does.
        const QString wants = home.file(".config/systemd/user/graphical-session.target.wants");
        const QString script = "#!/bin/sh\nprintf '%s\\n' \"$*\" >> \"$0.log\"\n"
                               "if [ \"$2\" = enable ]; then mkdir -p '" + wants + "' && ln -sf "
                               "../com.korvane.velto.service '" + wants + "/com.korvane.velto.service'; fi\n";
        home.write("bin/systemctl", script.toUtf8());
        home.write("opt/velto/velto", "#!/bin/sh\n");
        for (const char* file : {"bin/systemctl", "opt/velto/velto"})
            QFile::setPermissions(home.file(file), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        fakes.services.executablePath = QFileInfo(home.file("opt/velto/velto")).canonicalFilePath();
        fakes.loginItem.real = &loginItem;
    }

    QString unitFile() const { return home.file(".config/systemd/user/com.korvane.velto.service"); }

    test::ScopedEnv systemctl{"VELTO_SYSTEMCTL", QFile::encodeName(home.file("bin/systemctl"))};
    LaunchAgentLoginItem loginItem;
};

TEST_F(SettingsLoginTest, TheSwitchInstallsTheRunningProgramAndRemovesItForTheNextLogin) {
    SettingsModel& settings = makeModel();
    settings.setLaunchAtLogin(true);
    EXPECT_TRUE(settings.launchAtLogin());
    const QString unit = QString::fromUtf8(home.read(".config/systemd/user/com.korvane.velto.service"));
    EXPECT_TRUE(unit.contains("ExecStart=\"" + fakes.services.executablePath + "\" run"))
        << unit.toStdString();

    settings.setLaunchAtLogin(false);
    EXPECT_FALSE(settings.launchAtLogin());
    EXPECT_FALSE(QFile::exists(unitFile()));
}

TEST_F(SettingsLoginTest, AUnitThatCannotBeWrittenLeavesTheSwitchOff) {
    // A file where the unit's folder should be: nothing can be written there, whoever runs the test.
    home.write(".config/systemd", "not a folder");
    SettingsModel& settings = makeModel();
    settings.setLaunchAtLogin(true);
    EXPECT_FALSE(settings.launchAtLogin());
}

// Without a systemd user session systemctl cannot take the unit it has just been given: the unit goes again,
// and the reason says so before systemctl's words.
TEST_F(SettingsLoginTest, WithoutAUserSessionTheSwitchStaysOffLeavesNoUnitAndSaysWhy) {
    home.write("bin/systemctl", "#!/bin/sh\necho 'Failed to connect to bus: No medium found' >&2\nexit 1\n");
    SettingsModel& settings = makeModel();
    settings.setLaunchAtLogin(true);
    EXPECT_FALSE(QFile::exists(unitFile()));
    EXPECT_FALSE(settings.launchAtLogin());
    EXPECT_EQ(settings.launchAtLoginError(),
              (LoginItemFailure{.noUserSession = true,
                                .detail = "systemctl --user daemon-reload failed: Failed to connect to bus: No "
                                          "medium found"}));
    // As after a failed `velto install`: a window opened later shows the switch off too.
    settings.reload();
    EXPECT_FALSE(settings.launchAtLogin());
}

// The model list from a loopback service: asked once while a list is there, asked again after a failure,
// which keeps the list empty.
class SettingsModelListTest : public SettingsModelTest {
protected:
    SettingsModelListTest() { fakes.models.real = &models; }

    test::ManualScheduler scheduler;
    HttpSession session{scheduler};
    test::FakeHttpServer server;
    OpenRouter client{session, server.origin()};
    OpenRouterModels models{client};
};

TEST_F(SettingsModelListTest, TheListIsFetchedOnceOverTwoReloadsAndAgainAfterAFailure) {
    server.queueReply(test::ScriptedReply::json(500, "{}"));
    server.setReply(test::ScriptedReply::json(200, R"({"data":[{"id":"b/y"},{"id":"a/x"}]})"));
    SettingsModel& settings = makeModel();

    settings.reload();
    ASSERT_TRUE(QTest::qWaitFor([&] { return fakes.models.answered == 1; }, 5000));
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_TRUE(settings.openRouterModels().isEmpty());

    settings.reload();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !settings.openRouterModels().isEmpty(); }, 5000));
    EXPECT_EQ(settings.openRouterModels(), (QStringList{"a/x", "b/y"}));
    // A reload decides at once whether it asks.
    settings.reload();
    settings.reload();
    EXPECT_EQ(fakes.models.asked, 2);
    EXPECT_EQ(server.requests().size(), 2u);
}

} // namespace
} // namespace velto
