/*
 * Checks the status report at two levels: the formatting of hand-built reports into lines, and the
 * real `current` command run as a child process. The first test passes each StatusReport to
 * statusLines() and compares the whole list, so padding, wording, order and the absence of further
 * lines all count. The second runs the command on a virtual X display, then with a stale active
 * window, then without a display, and compares standard output and standard error separately.
 */
#include "velto/cli/status_command.h"

#include "velto/multiplexers/ghostty.h"

#include "support/run_velto.h"
#include "support/temp_home.h"
#include "support/xvfb.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace velto {
namespace {

TEST(StatusCommand, LinesForEachIntegrationWithTheRuleThatApplies) {
    // Rules are grouped by application id and then keyed by the program in the pane. claude has a
    // rule only in the terminal and vim only under Ghostty's id, so the source printed after the
    // arrow shows which application a pane was looked up in.
    Config withRules;
    withRules.commandRules = {{"org.gnome.Terminal", {{"claude", "xkb:us"}}},
                              {Ghostty::bundleId, {{"vim", "xkb:de"}}}};
    // Only the switch differs from withRules. The cases built on withRules expect no Ghostty line
    // at all, those built on this one expect it even when no split is known.
    Config withGhostty = withRules;
    withGhostty.integrations.ghostty.enabled = true;
    // The last value is the keyboard focus. With false the pane is still listed, but marked "(no
    // keyboard focus)".
    const PaneFocus focusedAgent{PaneSource::tmux, "main", "/dev/pts/4", "%1", "claude", true};
    const PaneFocus unfocusedShell{PaneSource::tmux, "work", "/dev/pts/7", "%5", "zsh", false};
    const PaneFocus zellijPane{PaneSource::zellij, "dev", "2", "terminal_3", "claude", true};
    const ApplicationTarget terminal{20, QStringLiteral("org.gnome.Terminal"),
                                     QStringLiteral("Gnome-terminal")};

    struct Case {
        const char* name;
        StatusReport report;
        QStringList lines;
    };
    // In "Ghostty split" vim gets xkb:de although the frontmost application is the terminal, whose
    // rules do not name vim: a split is looked up under Ghostty::bundleId, while the tmux pane
    // beside it uses the terminal's rules. In the last case each escape or bell character becomes
    // one question mark, so "v\x07im" prints as "v?im" and cannot steer the terminal that shows
    // the report.
    const Case cases[] = {
        {"nothing known",
         {Config(), std::nullopt, std::nullopt, std::nullopt, {}, std::nullopt},
         {"Frontmost App          : Unknown (Unknown)", "Current Input Source   : Unknown"}},
        {"an input method of a framework",
         {Config(), std::nullopt, "fcitx5:pinyin", std::nullopt, {}, "fcitx5"},
         {"Frontmost App          : Unknown (Unknown)", "Current Input Source   : fcitx5:pinyin",
          "Input Sources Served By: fcitx5"}},
        {"panes of the multiplexers",
         {withRules,
          terminal,
          "xkb:de",
          std::nullopt,
          {zellijPane, focusedAgent, unfocusedShell},
          std::nullopt},
         {"Frontmost App          : Gnome-terminal (org.gnome.Terminal)", "Current Input Source   : xkb:de",
          "zellij focused pane    : claude [session dev, client 2, terminal_3] -> xkb:us",
          "tmux focused pane      : claude [session main, client /dev/pts/4, %1] -> xkb:us",
          "tmux focused pane      : zsh [session work, client /dev/pts/7, %5] (no keyboard focus) -> (no "
          "rule in "
          "this app)"}},
        {"Ghostty not paired",
         {withGhostty,
          ApplicationTarget{std::nullopt, std::nullopt, QStringLiteral("Nameless")},
          "xkb:us",
          std::nullopt,
          {},
          std::nullopt},
         {"Frontmost App          : Nameless (Unknown)", "Current Input Source   : xkb:us",
          "ghostty focused split  : not seen: Ghostty on Linux does not tell which split has the focus (a tmux "
          "or Zellij client in it is listed below)"}},
        {"Ghostty split",
         {withGhostty,
          terminal,
          "xkb:us",
          PaneFocus{PaneSource::ghostty, "split", "T1", "pts/3", "vim", true},
          {focusedAgent},
          std::nullopt},
         {"Frontmost App          : Gnome-terminal (org.gnome.Terminal)", "Current Input Source   : xkb:us",
          "ghostty focused split  : vim [split T1, pts/3] -> xkb:de",
          "tmux focused pane      : claude [session main, client /dev/pts/4, %1] -> xkb:us"}},
        {"names from other processes",
         {withRules,
          ApplicationTarget{1, QStringLiteral("evil\x1b[2J"), QStringLiteral("Evil\a")},
          "xkb:us",
          std::nullopt,
          {PaneFocus{PaneSource::tmux, "s\x1b]0;t\a", "/dev/pts/1", "%0", "v\x07im", true}},
          std::nullopt},
         {"Frontmost App          : Evil? (evil?[2J)", "Current Input Source   : xkb:us",
          "tmux focused pane      : v?im [session s?]0;t?, client /dev/pts/1, %0] -> (no rule in this app)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(statusLines(c.report), c.lines);
    }
}

TEST(StatusCommand, ReadsTheDesktopWithoutNoiseAndSaysWhenThereIsNone) {
    test::TempHome home;
    {
        // The display lives only in this block, so it is gone before the run without DISPLAY
        // below.
        test::XvfbDisplay display;
        ASSERT_TRUE(display.isRunning());
        // The first of the two layouts is the active one, hence xkb:us in the report.
        ASSERT_TRUE(display.setLayouts(QStringLiteral("us,de")));
        const test::VeltoRun run = test::runVelto({QStringLiteral("current")});
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.out, "Frontmost App          : Unknown (Unknown)\n"
                           "Current Input Source   : xkb:us\n"
                           "Input Sources Served By: XKB\n");
        EXPECT_EQ(run.err, "");

        // The active window that the window manager announced has closed since: it is simply gone.
        ASSERT_EQ(QProcess::execute(QStringLiteral("xprop"), {"-root", "-f", "_NET_ACTIVE_WINDOW", "32x",
                                                              "-set", "_NET_ACTIVE_WINDOW", "0x3fffff0"}),
                  0);
        // X answers a question about a window that does not exist with an error. That error must
        // neither change the report nor reach standard error.
        const test::VeltoRun gone = test::runVelto({QStringLiteral("current")});
        EXPECT_EQ(gone.out, run.out);
        EXPECT_EQ(gone.err, "");
    }
    const test::ScopedEnv noDisplay("DISPLAY");
    const test::VeltoRun run = test::runVelto({QStringLiteral("current")});
    // A missing display is not a failure: the report still goes to standard output with Unknown
    // values, the explanation goes to standard error, and the exit code stays 0.
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "Frontmost App          : Unknown (Unknown)\n"
                       "Current Input Source   : Unknown\n"
                       "Input Sources Served By: XKB\n");
    EXPECT_EQ(run.err, "No X display (DISPLAY is not set or refuses the connection): no application and no "
                       "input source can be seen.\n");
}

} // namespace
} // namespace velto
