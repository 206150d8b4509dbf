#include "velto/cli/service_commands.h"

#include "base/console.h"
#include "velto/app/launch_agent.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>

namespace velto {
namespace {

ExitStatus print(const LaunchAgentOutcome& outcome) {
    for (const QString& line : outcome.lines)
        printLine(line);
    return outcome.status;
}

// The running program's own file; the name it was started by when /proc cannot tell.
QString ownExecutablePath() {
    const QString path = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    return path.isEmpty() ? QFile::decodeName(program_invocation_name) : path;
}

} // namespace

ExitStatus installCommand(const PreparedArguments&) {
    return print(LaunchdService::install(ownExecutablePath(), true));
}

ExitStatus uninstallCommand(const PreparedArguments&) {
    return print(LaunchdService::uninstall());
}

} // namespace velto
