/*
 * Passes each command chosen in the leader menu to the service that carries it out, adding no
 * state of its own. Shell commands go through a free function that needs only the runner.
 */
#include "velto/leader/leader_actions.h"

#include "base/child_process.h"
#include "base/executable_search.h"
#include "velto/leader/app_opener.h"
#include "velto/leader/system_actions.h"
#include "velto/leader/text_actions.h"
#include "velto/leader/window_manager.h"

namespace velto {

void runShellCommand(const ChildRunner& runner, const QString& command) {
    const QString zsh = QStringLiteral("/bin/zsh");
    // Looked up on each call. The command stays one argument, so the shell itself does the
    // splitting and quoting.
    const QString shell = isExecutableFile(zsh) ? zsh : QStringLiteral("/bin/sh");
    (void)runner.start({.program = shell, .arguments = {QStringLiteral("-c"), command}});
}

void LeaderActions::openApp(const QString& target) {
    services_.apps.open(target);
}

void LeaderActions::window(WindowAction action) {
    services_.windows.apply(action);
}

void LeaderActions::system(SystemAction action) {
    services_.system.execute(action);
}

void LeaderActions::text(TextAction action, std::optional<quint16> chosenBy) {
    services_.text.execute(action, chosenBy);
}

void LeaderActions::shell(const QString& command) {
    runShellCommand(services_.runner, command);
}

} // namespace velto
