#pragma once

#include "velto/cli/command_line.h"

#include <QStringList>

namespace velto {

class InputManager;

// The lines of the `list` command: a heading, one line per enabled input source, so that the user can write
// rules with the ids, and the system that serves them.
QStringList inputSourceListing(const InputManager& inputs);

// `velto list`: prints the listing of the desktop's input sources. With a display, every system that serves
// has a source: where it listed none (a framework that did not answer, still starting), the command says so
// and fails.
ExitStatus listCommand(const PreparedArguments& arguments);

} // namespace velto
