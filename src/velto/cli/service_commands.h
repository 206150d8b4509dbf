#pragma once

#include "velto/cli/command_line.h"

namespace velto {

// The `install` command: installs this program's own executable as the login service, reloading a running
// agent.
ExitStatus installCommand(const PreparedArguments& arguments);
// The `uninstall` command.
ExitStatus uninstallCommand(const PreparedArguments& arguments);

} // namespace velto
