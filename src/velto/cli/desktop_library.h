#pragma once

#include "velto/app/exit_status.h"

#include <QString>

// The agent, its settings and every command that needs the desktop live in a library of the program's own,
// loaded only when a command needs it: `velto` itself links only what its lean commands need
// (command_line.h), so they map QtCore's libraries alone, never Qt's widgets, X11, the network, the audio
// libraries or the JavaScript engine.

// The library's one entry: runs `command` (its first word, desktop_commands.h) with the process arguments
// and returns the exit status.
extern "C" int veltoRunDesktopCommand(const char* command, int argc, char** argv);

namespace velto {

// The library's file name.
inline constexpr char desktopLibraryFileName[] = "libvelto_desktop_commands.so";

// Loads the library from beside the program or from its installed place (base/program_data.h), never
// through a search path, and runs `command` there. When the library cannot be loaded, says so on standard
// error and fails.
ExitStatus runDesktopCommand(const QString& command, int argc, char** argv);

} // namespace velto
