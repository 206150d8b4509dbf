#pragma once

#include "velto/cli/command_arguments.h"

namespace velto {

// The help text, 22 lines, without the final newline.
QString helpText();

// The program's entry: prepares the arguments and runs the command that the word names (words are matched
// exactly, case included). A command that needs none of the desktop (help, config, install, uninstall and
// the lean part of preview) runs in `velto` itself; every other one runs in the desktop library
// (desktop_library.h), loaded for it. Returns the exit status.
ExitStatus runCommandLine(int argc, char** argv);

} // namespace velto
