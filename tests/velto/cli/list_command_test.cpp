/*
 * Checks the list command on two levels. The first test calls inputSourceListing on a manager over
 * a fake system, which pins down the lines and their order without a display. The other tests run
 * the velto program in a private home and compare exit code, standard output and standard error:
 * with a private X server, with a paused input method daemon on a private session bus, and with no
 * display.
 */
#include "velto/cli/list_command.h"

#include "velto/desktop/input_manager.h"

#include "support/fake_input_sources.h"
#include "support/input_method_frameworks.h"
#include "support/run_velto.h"
#include "support/temp_home.h"
#include "support/xvfb.h"

#include <gtest/gtest.h>

namespace velto {
namespace {

const QByteArray noDisplayLine =
    "No X display (DISPLAY is not set or refuses the connection): no application "
    "and no input source can be seen.\n";

TEST(ListCommand, HeadingThenOneBulletLinePerSourceInTheSystemsOrderThenTheServingSystem) {
    test::FakeInputSources system;
    const InputManager empty(system);
    EXPECT_EQ(inputSourceListing(empty),
              (QStringList{QStringLiteral("Available Input Sources on this computer:"),
                           QStringLiteral("Served by XKB")}));

    system.setSources(
        {test::keyboardSource(QStringLiteral("xkb:ru"), QStringLiteral("Russian")),
         test::keyboardSource(QStringLiteral("xkb:us:dvorak"), QStringLiteral("English (Dvorak)"))});
    system.service = QStringLiteral("fcitx5");
    // A new manager is built after the fake has changed, so the result does not depend on whether
    // an existing manager would notice the change.
    const InputManager two(system);
    EXPECT_EQ(inputSourceListing(two).join(QLatin1Char('\n')).toUtf8(),
              QByteArray("Available Input Sources on this computer:\n"
                         "  \xE2\x80\xA2 xkb:ru -> Russian\n"
                         "  \xE2\x80\xA2 xkb:us:dvorak -> English (Dvorak)\n"
                         "Served by fcitx5"));
}

// In the language of the user's messages, where the keyboard configuration has the names in it.
TEST(ListCommand, PrintsTheLayoutGroupsOfThePrivateDisplayInTheUsersLanguage) {
    test::TempHome home;
    test::XvfbDisplay display;
    ASSERT_TRUE(display.isRunning());
    ASSERT_TRUE(display.setLayouts(QStringLiteral("us,de,ru")));
    const struct {
        const char* lang;
        QStringList names;
    } cases[] = {
        {"C.UTF-8", {"English (US)", "German", "Russian"}},
        {"de_DE.UTF-8", {"English (USA)", "Deutsch", "Russisch"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lang);
        // LC_ALL and LC_MESSAGES take precedence over LANG, and gettext puts LANGUAGE before them
        // all, so a value from the outer environment would hide the language of the case.
        const test::ScopedEnv everything("LC_ALL");
        const test::ScopedEnv messages("LC_MESSAGES");
        const test::ScopedEnv languages("LANGUAGE");
        const test::ScopedEnv lang("LANG", c.lang);
        const test::VeltoRun run = test::runVelto({QStringLiteral("list")});
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(QString::fromUtf8(run.out),
                  QStringLiteral("Available Input Sources on this computer:\n"
                                 "  \u2022 xkb:us -> %1\n"
                                 "  \u2022 xkb:de -> %2\n"
                                 "  \u2022 xkb:ru -> %3\n"
                                 "Served by XKB\n")
                      .arg(c.names[0], c.names[1], c.names[2]));
        EXPECT_EQ(run.err, "");
    }
}

// fcitx5 owns its name a while before it answers (it reads its input methods first): a listing it could not
// give fails, and says why.
TEST(ListCommand, AFrameworkThatDoesNotAnswerFailsTheListing) {
    test::TempHome home;
    test::XvfbDisplay display;
    ASSERT_TRUE(display.isRunning());
    const test::PrivateSessionBus bus{home.path()};
    ASSERT_TRUE(bus.isRunning());
    // Declared after the bus and the display, and therefore destroyed before them.
    test::Fcitx5Daemon fcitx5({QStringLiteral("keyboard-us"), QStringLiteral("keyboard-ru")});
    ASSERT_TRUE(fcitx5.waitUntilRunning(bus.connection()));
    fcitx5.pause();
    const test::VeltoRun late = test::runVelto({QStringLiteral("list")});
    // Resumed before the checks, because the second run below needs the same daemon to answer.
    fcitx5.resume();
    EXPECT_EQ(late.exitCode, 1);
    // The heading and the serving system are printed even so; the failure shows in the exit code
    // and on standard error.
    EXPECT_EQ(late.out, QByteArray("Available Input Sources on this computer:\nServed by fcitx5\n"));
    EXPECT_TRUE(
        late.err.contains("fcitx5 listed no input sources (it did not answer; it may still be starting).\n"))
        << late.err.toStdString();

    // The same daemon now answers, which shows that the failure above came from the pause and not
    // from the setup.
    const test::VeltoRun answered = test::runVelto({QStringLiteral("list")});
    EXPECT_EQ(answered.exitCode, 0);
    EXPECT_TRUE(answered.out.contains("fcitx5:keyboard-ru -> ")) << answered.out.toStdString();
}

TEST(ListCommand, WithoutADisplayPrintsOnlyTheHeading) {
    test::TempHome home;
    const test::ScopedEnv noDisplay("DISPLAY");
    const test::VeltoRun run = test::runVelto({QStringLiteral("list"), QStringLiteral("extra")});
    // A missing display is no failure, unlike a framework that does not answer, which ends with 1.
    // The surplus argument does not change the result either.
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, QByteArray("Available Input Sources on this computer:\nServed by XKB\n"));
    EXPECT_EQ(run.err, noDisplayLine);
}

} // namespace
} // namespace velto
