#pragma once

#include "velto/cli/command_arguments.h"

namespace velto {

// Runs the command that needs the desktop library, named by its first word in the command line's table
// (command_line.cpp): the agent with or without its settings, and the commands that read the desktop, talk
// to the cloud services, record or show a preview window.
ExitStatus runDesktopCommandLine(const QString& command, const PreparedArguments& arguments);

} // namespace velto
