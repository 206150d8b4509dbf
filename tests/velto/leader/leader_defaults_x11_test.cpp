// The leader's default commands on a desktop without the programs they use: no application installed, no
// sound server, no session or system bus, and an X server without display power control. Each command that
// does not do what its title says tells the user why on the pill, in the user's language.
#include "velto/leader/leader_controller.h"

#include "base/child_process.h"
#include "support/fake_executor.h"
#include "support/scoped_env.h"
#include "support/temp_home.h"
#include "velto/desktop/desktop_fixture.h"
#include "velto/settings/localization/localization.h"
#include "velto/theme/theme_manager.h"

#include <gtest/gtest.h>

namespace velto {
namespace {

class LeaderDefaultsX11Test : public ::testing::Test, protected test::TextServiceFakes {
protected:
    // Types the keys of a command, as one key each after the leader key; returns what the pill then says.
    QString said(const QString& keys) {
        controller.indicator().hide();
        controller.enter();
        for (const QString& key : keys.split(u' '))
            controller.handleKey(key, 0, std::nullopt);
        EXPECT_FALSE(controller.isActive());
        // The tools' worker runs each job and then its answer at once.
        return controller.indicator().panel() ? controller.indicator().text() : QStringLiteral("nothing");
    }

    test::TempHome home;
    test::ScopedEnv noSoundServer{"PULSE_SERVER", "unix:/nonexistent/pulse"};
    test::ScopedEnv noSessionBus{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent"};
    test::ScopedEnv noSystemBus{"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent"};
    test::ScopedEnv noApplications{"XDG_DATA_DIRS", home.file(QStringLiteral("none")).toUtf8()};
    test::ScopedEnv noOwnApplications{"XDG_DATA_HOME", home.file(QStringLiteral("none")).toUtf8()};
    ThemeManager theme;
    ChildRunner runner;
    test::FakeExecutor tools{test::FakeExecutor::Mode::Inline};
    LeaderController controller{
        LeaderConfig{},
        LeaderServices{.scheduler = scheduler,
                       .beeper = platform.beeper,
                       .theme = theme,
                       .applications = platform.focusedApplication,
                       .windows = platform.windows,
                       .clipboard = clipboard,
                       .pasteboard = platform.pasteboard,
                       .selection = selection,
                       .inserter = inserter,
                       .clock = scheduler.clock(),
                       .runner = runner,
                       .executor = tools,
                       .print = [](const QString&) {},
                       .texts = [](const QString& key) { return Localization::string(key, AppLanguage::en); },
                       .pathVariable = qEnvironmentVariable("PATH"),
                       .desktops = {QStringLiteral("GNOME")}}};
};

TEST_F(LeaderDefaultsX11Test, EveryCommandThatCannotDoItSaysWhy) {
    const std::pair<const char*, const char*> cases[] = {
        // keys: what the pill says
        {"b", "Could not find a web browser"},
        {"f", "Could not find a file manager"},
        {"t", "Could not find a terminal"},
        {"o f", "Could not find a file manager"},
        {"o b", "Could not find a web browser"},
        {"o t", "Could not find a terminal"},
        {"o s", "Could not find the desktop's settings program"},
        {"o c", "Could not find a calendar"},
        {"s m", "Could not mute the microphone: no sound server answered"},
        {"s s", "Could not put the display to sleep: the X server has no display power control (DPMS)"},
        {"s l", "Found no screen locker: the screen is not locked"},
    };
    for (const auto& [keys, message] : cases) {
        SCOPED_TRACE(keys);
        EXPECT_EQ(said(QString::fromLatin1(keys)), QString::fromUtf8(message));
    }
}

} // namespace
} // namespace velto
