#include "velto/app/agent_settings_services.h"

#include "support/cloud/fake_http_server.h"
#include "support/manual_scheduler.h"
#include "velto/cloud/http_session.h"
#include "velto/settings/model/settings_model_fixture.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <functional>
#include <optional>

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

// Each way the start at login can fail reaches the switch as its kind, with the path it concerns and the
// system's own words, for the window to say in its language; the switch stays off.
TEST_F(SettingsLoginTest, EveryFailureLeavesTheSwitchOffAndSaysWhichAndWhy) {
    using Kind = LoginItemFailure::Kind;
    const QByteArray working = home.read("bin/systemctl");
    // A systemctl that fails the step `verb` with `message`.
    const auto failing = [&](const char* verb, const char* message) {
        home.write("bin/systemctl",
                   working + "if [ \"$2\" = " + verb + " ]; then echo '" + message + "' >&2; exit 1; fi\n");
    };
    const QString quoted = home.file("opt/it's/velto");
    const QString tabbed = home.file("state\tlogs");
    std::optional<test::ScopedEnv> stateHome;
    const struct {
        const char* name;
        std::function<void()> arrange;
        LoginItemFailure failure;
    } cases[] = {
        {"a quote in the program's path",
         [&] { fakes.services.executablePath = quoted; },
         {Kind::executablePathRefused, quoted}},
        {"a tab in the log folder's path",
         [&] { stateHome.emplace("XDG_STATE_HOME", QFile::encodeName(tabbed)); },
         {Kind::logPathRefused, tabbed + "/velto"}},
        // A file where the unit's folder should be: nothing can be written there, whoever runs the test.
        {"a file where a folder belongs",
         [&] { home.write(".config/systemd", "not a folder"); },
         {Kind::folderNotCreated, home.file(".config/systemd"), "File exists"}},
        {"a folder where the unit belongs",
         [&] { QDir().mkpath(unitFile() + "/blocking"); },
         {Kind::unitNotWritten, unitFile(), "Is a directory"}},
        {"no user session",
         [&] { failing("daemon-reload", "Failed to connect to bus: No medium found"); },
         {Kind::noUserSession, {}, "Failed to connect to bus: No medium found"}},
        {"enabling refused",
         [&] { failing("enable", "Failed to enable unit: Access denied"); },
         {Kind::serviceNotStarted, {}, "Failed to enable unit: Access denied"}},
    };
    const QString program = fakes.services.executablePath;
    const QString systemd = home.file(".config/systemd");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        SettingsModel& settings = makeModel();
        settings.setLaunchAtLogin(true);
        EXPECT_FALSE(settings.launchAtLogin());
        EXPECT_EQ(settings.launchAtLoginError(), c.failure);

        fakes.services.executablePath = program;
        stateHome.reset();
        home.write("bin/systemctl", working);
        QFile::remove(systemd);
        QDir(systemd).removeRecursively();
    }
    SettingsModel& settings = makeModel();
    settings.setLaunchAtLogin(true);
    EXPECT_TRUE(settings.launchAtLogin());
    EXPECT_FALSE(settings.launchAtLoginError());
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
              (LoginItemFailure{.kind = LoginItemFailure::Kind::noUserSession,
                                .detail = "Failed to connect to bus: No medium found"}));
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
