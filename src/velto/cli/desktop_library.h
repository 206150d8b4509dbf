#pragma once

#include "velto/app/exit_status.h"

// The agent, its settings and every command that needs the desktop live in a library of the program's own,
// loaded only when a command needs it: `velto` itself links only what its lean commands need
// (lean_commands.h), so they never map Qt's widgets, X11, the audio libraries or the JavaScript engine.

// The library's one entry: runs the command line of the process arguments and returns the exit status.
extern "C" int veltoRunDesktopCommand(int argc, char** argv);

namespace velto {

// The library's file name.
inline constexpr char desktopLibraryFileName[] = "libvelto_desktop_commands.so";

// Loads the library from beside the program or from its installed place (base/program_data.h), never
// through a search path, and runs the command line there. When the library cannot be loaded, says so on
// standard error and fails.
ExitStatus runDesktopCommand(int argc, char** argv);

} // namespace velto
