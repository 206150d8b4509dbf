#include "velto/cli/service_commands.h"

#include "base/console.h"
#include "base/own_executable.h"
#include "velto/app/launch_agent.h"

#include <QFile>

#include <cerrno>

namespace velto {
namespace {

ExitStatus print(const LaunchAgentOutcome& outcome) {
    for (const QString& line : outcome.lines)
        printLine(line);
    return outcome.status;
}

// The running program's own file; the name it was started by when /proc cannot tell.
QString programPath() {
    return ownExecutablePath().value_or(QFile::decodeName(program_invocation_name));
}

} // namespace

ExitStatus installCommand(const PreparedArguments&) {
    return print(LaunchdService::install(programPath(), true));
}

ExitStatus uninstallCommand(const PreparedArguments&) {
    return print(LaunchdService::uninstall());
}

} // namespace velto
