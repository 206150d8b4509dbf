/*
 * Checks how the program reads its command line and what it prints and loads for words that need
 * no desktop. Three tests start the real program under a temporary home and look at its exit code,
 * output or loaded libraries. The last calls prepareArguments directly, the step that picks the
 * command word and drops arguments added by a desktop launch.
 */
#include "velto/cli/command_line.h"

#include "support/run_velto.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

namespace velto {
namespace {

// Compared byte for byte with the program's output, so a change to the help text has to be made
// here too, along with the size and line count asserted below.
const QByteArray expectedHelp =
    "Velto - Zero-overhead automatic input source switcher for Linux\n"
    "\n"
    "Usage:\n"
    "  velto [command]\n"
    "\n"
    "Commands:\n"
    "  settings     Open the settings window (default; starts switching if not running)\n"
    "  run          Run the daemon without opening settings (used by the systemd user service)\n"
    "  list         List all available input sources on this computer\n"
    "  current      Inspect frontmost app ID, input source and focused panes\n"
    "  config       Show current configuration and active rules\n"
    "  transcribe F Transcribe audio files with the voice settings (tests key and latency)\n"
    "               [--language zh|en|auto] [--simulate-recording]\n"
    "  polish T     Polish text with the AI settings (tests the OpenRouter key, model and latency)\n"
    "               [--model id]\n"
    "  preview F    Show a Markdown or JSON file in the preview window with Velto's settings\n"
    "               [--html] print the rendered page instead\n"
    "  test-voice   Record or process voice to compare raw vs shielded acoustic audio\n"
    "               [audio file] [--seconds N]\n"
    "  install      Register and launch as background user service (systemd)\n"
    "  uninstall    Stop and remove background user service\n"
    "  help         Show this help message\n";

TEST(CommandLine, HelpWordsPrintTheHelpTextByteForByte) {
    // These two check the expected text itself, so an accidental edit of the literal stops the
    // test before the program runs.
    ASSERT_EQ(expectedHelp.size(), 1172);
    ASSERT_EQ(expectedHelp.count('\n'), 22);
    test::TempHome home;
    // Only the first remaining word counts: what follows "help" is ignored, and "-psn_0_42" is
    // dropped, which leaves "-h" as the word.
    for (const QStringList& arguments :
         {QStringList{"help"}, QStringList{"--help"}, QStringList{"-h"},
          QStringList{"help", "config", "--extra"}, QStringList{"-psn_0_42", "-h"}}) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const test::VeltoRun run = test::runVelto(arguments);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.out, expectedHelp);
        EXPECT_EQ(run.err, "");
    }
}

TEST(CommandLine, CommandsThatNeedNoDesktopLoadOnlyWhatTheProgramItselfLinks) {
    test::TempHome home;
    // `velto` links QtCore alone; the desktop library brings the rest.
    const QStringList desktop = test::loadedLibraries({"list"});
    // The control for the checks below: if loadedLibraries could not see this library even for
    // "list", its absence elsewhere would mean nothing.
    ASSERT_TRUE(desktop.join(' ').contains("libvelto_desktop_commands.so")) << desktop.join(' ').toStdString();
    for (const QStringList& arguments : {QStringList{"help"}, QStringList{"config"}, QStringList{"no-such-word"}}) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const QStringList loaded = test::loadedLibraries(arguments);
        // QtCore is the one Qt library allowed: libQt6Gui would fail here, while a library without
        // Qt6 in its name passes.
        for (const QString& library : loaded)
            EXPECT_TRUE(library.contains("libQt6Core") || !library.contains("Qt6")) << library.toStdString();
        for (const char* library : {"libvelto_desktop_commands.so", "libX11.so", "libpulse.so", "libjavascriptcoregtk"})
            EXPECT_FALSE(loaded.join(' ').contains(library)) << library;
    }
}

TEST(CommandLine, UnrecognisedWordsPrintOneLineAndFailWithUsageStatus) {
    test::TempHome home;
    // Words match exactly: case matters, a longer word is not cut to a known one, and an empty
    // word is an error, not the default command. The "help" behind each must not rescue it.
    for (const char* word : {"RUN", "Help", "--HELP", "test-voice2", ""}) {
        SCOPED_TRACE(word);
        const test::VeltoRun run = test::runVelto({word, "help"});
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.out, QByteArray("Unknown command: '") + word + "'. Run 'velto help' for usage.\n");
    }
}

TEST(CommandLine, ArgumentPreparationDropsTheProgramAndDesktopLaunchArguments) {
    struct Case {
        const char* name;
        QStringList process;
        QString word;
        QStringList arguments;
    };
    // The prepared arguments keep the command word as their first entry. With no word given, the
    // word becomes "settings" but the list stays empty, so the first entry cannot be relied on.
    const Case cases[] = {
        {"no argument", {"velto"}, "settings", {}},
        {"desktop launch alone", {"velto", "-psn_0_12345"}, "settings", {}},
        {"desktop launch anywhere",
         {"velto", "-psn_1", "preview", "-psn_2", "a.md"},
         "preview",
         {"preview", "a.md"}},
        {"word with options", {"velto", "run", "--x"}, "run", {"run", "--x"}},
        {"psn needs the underscore", {"velto", "-psn"}, "-psn", {"-psn"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PreparedArguments prepared = prepareArguments(c.process);
        EXPECT_EQ(prepared.word, c.word);
        EXPECT_EQ(prepared.arguments, c.arguments);
    }
}

} // namespace
} // namespace velto
