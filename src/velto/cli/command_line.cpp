/*
 * Picks the command that the first argument names and decides where it runs. The prepared word is
 * looked up in one table; a lean handler found there gets the first chance to finish the command
 * in this process. Where there is no such handler, or it returns nothing, the untouched process
 * arguments go to the desktop library. A word that no entry holds ends in a usage error without
 * loading anything.
 */
#include "velto/cli/command_line.h"

#include "base/console.h"
#include "velto/cli/config_listing.h"
#include "velto/cli/desktop_library.h"
#include "velto/cli/lean_commands.h"
#include "velto/cli/service_commands.h"

#include <span>

namespace velto {
namespace {

// Runs a command in `velto` itself; nothing when the desktop library is to run it after all.
using LeanHandler = std::optional<ExitStatus> (*)(const PreparedArguments& arguments);

// Adapts a command that can always finish here to the LeanHandler signature. The command is a
// template argument, so each instantiation is an ordinary function whose address fits in the
// table, and its result is never empty, so the desktop library is not tried afterwards.
template <ExitStatus (*command)(const PreparedArguments&)>
std::optional<ExitStatus> always(const PreparedArguments& arguments) {
    return command(arguments);
}

// Asking for help is a success, unlike an unknown word, which returns the usage status.
ExitStatus printHelp(const PreparedArguments&) {
    printLine(helpText());
    return ExitStatus::success;
}

// The commands of the command line. Those without a lean handler run in the desktop library, which knows
// them by their first word (desktop_commands.h). Further arguments after a word are ignored unless its
// command parses them.
struct Command {
    // Every spelling the user may type. The first one is also the name handed to the desktop
    // library, so it must match an entry in that library's table.
    QStringList words;
    // Null when the command has no part that can run here.
    LeanHandler lean;
};

// The table is built on the first call and lives until the process ends, so the returned span
// stays valid for every caller.
std::span<const Command> commands() {
    static const Command table[] = {
        {{QStringLiteral("settings")}, nullptr},
        {{QStringLiteral("run")}, nullptr},
        {{QStringLiteral("list")}, nullptr},
        {{QStringLiteral("current")}, nullptr},
        {{QStringLiteral("install")}, &always<&installCommand>},
        {{QStringLiteral("uninstall")}, &always<&uninstallCommand>},
        {{QStringLiteral("config")}, &listConfigWithoutDesktop},
        {{QStringLiteral("help"), QStringLiteral("--help"), QStringLiteral("-h")}, &always<&printHelp>},
        {{QStringLiteral("transcribe")}, nullptr},
        {{QStringLiteral("polish")}, nullptr},
        {{QStringLiteral("preview")}, &runLeanCommand},
        {{QStringLiteral("test-voice"), QStringLiteral("test-voiceprint")}, nullptr},
    };
    return table;
}

} // namespace

QString helpText() {
    return QStringLiteral(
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
        "  help         Show this help message");
}

// For example, `velto preview a.md` finds the entry with runLeanCommand, which returns nothing
// because no "--html" was given, so control falls through to the desktop library. With "--html"
// the handler returns a status and the library is never loaded.
ExitStatus runCommandLine(int argc, char** argv) {
    const PreparedArguments prepared = prepareArguments(processArguments(argc, argv));
    for (const Command& command : commands()) {
        if (!command.words.contains(prepared.word))
            continue;
        if (command.lean) {
            if (const std::optional<ExitStatus> status = command.lean(prepared))
                return *status;
        }
        // The first word is passed, not the typed one: "test-voiceprint" arrives as "test-voice",
        // the only spelling the library's table has. The raw argc and argv go along because the
        // library prepares them again on its side.
        return runDesktopCommand(command.words.first(), argc, argv);
    }
    printLine(QStringLiteral("Unknown command: '%1'. Run 'velto help' for usage.").arg(prepared.word));
    return ExitStatus::usage;
}

} // namespace velto
