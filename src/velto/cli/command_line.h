#pragma once

#include "velto/cli/command_arguments.h"

namespace velto {

// The help text, 22 lines, without the final newline.
QString helpText();

// The program's entry: prepares the arguments, runs the command that the word names (words are matched
// exactly, case included) and returns the exit status.
ExitStatus runCommandLine(const QStringList& processArguments);

} // namespace velto
