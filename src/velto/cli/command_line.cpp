#include "velto/cli/command_line.h"

#include "base/console.h"
#include "velto/app/app_delegate.h"
#include "velto/cli/config_listing.h"
#include "velto/cli/list_command.h"
#include "velto/cli/polish_command.h"
#include "velto/cli/preview_command.h"
#include "velto/cli/service_commands.h"
#include "velto/cli/status_command.h"
#include "velto/cli/test_voice_command.h"
#include "velto/cli/transcribe_command.h"

#include <span>

namespace velto {
namespace {

using CommandHandler = ExitStatus (*)(const PreparedArguments& arguments);

ExitStatus startWithSettings(const PreparedArguments&) {
    return AppDelegate::run(/*showSettings=*/true);
}

ExitStatus startWithoutSettings(const PreparedArguments&) {
    return AppDelegate::run(/*showSettings=*/false);
}

ExitStatus printHelp(const PreparedArguments&) {
    printLine(helpText());
    return ExitStatus::success;
}

// The commands of the command line. Further arguments after a word are ignored unless its command parses
// them.
struct Command {
    QStringList words;
    CommandHandler run;
};

std::span<const Command> commands() {
    static const Command table[] = {
        {{QStringLiteral("settings")}, &startWithSettings},
        {{QStringLiteral("run")}, &startWithoutSettings},
        {{QStringLiteral("list")}, &listCommand},
        {{QStringLiteral("current")}, &statusCommand},
        {{QStringLiteral("install")}, &installCommand},
        {{QStringLiteral("uninstall")}, &uninstallCommand},
        {{QStringLiteral("config")}, &printConfigListing},
        {{QStringLiteral("help"), QStringLiteral("--help"), QStringLiteral("-h")}, &printHelp},
        {{QStringLiteral("transcribe")}, &runTranscribe},
        {{QStringLiteral("polish")}, &runPolish},
        {{QStringLiteral("preview")}, &runPreview},
        {{QStringLiteral("test-voice"), QStringLiteral("test-voiceprint")}, &runTestVoice},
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

ExitStatus runCommandLine(const QStringList& processArguments) {
    const PreparedArguments prepared = prepareArguments(processArguments);
    for (const Command& command : commands())
        if (command.words.contains(prepared.word))
            return command.run(prepared);
    printLine(QStringLiteral("Unknown command: '%1'. Run 'velto help' for usage.").arg(prepared.word));
    return ExitStatus::usage;
}

} // namespace velto
