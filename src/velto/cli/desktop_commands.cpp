/*
 * Maps the command name handed over by the command line to the function that runs it inside the
 * desktop library. Small adapters give the agent's two start modes and the configuration listing
 * the same signature as the other commands, so one table holds them all. The chosen handler
 * receives the prepared arguments and its exit status is returned unchanged.
 */
#include "velto/cli/desktop_commands.h"

#include "base/console.h"
#include "velto/app/app_delegate.h"
#include "velto/cli/config_listing.h"
#include "velto/cli/desktop.h"
#include "velto/cli/list_command.h"
#include "velto/cli/polish_command.h"
#include "velto/cli/preview_command.h"
#include "velto/cli/status_command.h"
#include "velto/cli/test_voice_command.h"
#include "velto/cli/transcribe_command.h"


namespace velto {
namespace {

using CommandHandler = ExitStatus (*)(const PreparedArguments& arguments);

ExitStatus startWithSettings(const PreparedArguments&) {
    return AppDelegate::run(/*showSettings=*/true);
}

ExitStatus startWithoutSettings(const PreparedArguments&) {
    return AppDelegate::run(/*showSettings=*/false);
}

// Supplies the loader that can see the desktop, which is what sets this apart from the listing in
// `velto` itself.
ExitStatus listConfigSeeingInputSources(const PreparedArguments&) {
    return printConfigListing(&loadConfigSeeingInputSources);
}

// The name is the first word of the matching entry in command_line.cpp; aliases have been resolved
// before it gets here.
struct Command {
    QLatin1StringView word;
    CommandHandler run;
};

// Latin-1 views and function pointers are constants, so the table needs no construction when the
// library is loaded. "config" and "preview" get here only after their lean handlers have declined;
// install, uninstall and help are absent because they always finish in `velto`.
constexpr Command commands[] = {
    {QLatin1StringView("settings"), &startWithSettings},
    {QLatin1StringView("run"), &startWithoutSettings},
    {QLatin1StringView("list"), &listCommand},
    {QLatin1StringView("current"), &statusCommand},
    {QLatin1StringView("config"), &listConfigSeeingInputSources},
    {QLatin1StringView("transcribe"), &runTranscribe},
    {QLatin1StringView("polish"), &runPolish},
    {QLatin1StringView("preview"), &runPreview},
    {QLatin1StringView("test-voice"), &runTestVoice},
};

} // namespace

ExitStatus runDesktopCommandLine(const QString& command, const PreparedArguments& arguments) {
    for (const Command& entry : commands)
        if (entry.word == command)
            return entry.run(arguments);
    // Reached when the two command tables disagree, for instance when a new word is added to the
    // command line's table but not to this one.
    printErrorLine(QStringLiteral("Velto cannot run '%1': the desktop library does not have it.").arg(command));
    return ExitStatus::failure;
}

} // namespace velto
