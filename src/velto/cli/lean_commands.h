#pragma once

#include "velto/cli/command_arguments.h"

#include <optional>

namespace velto {

// Runs the command when it needs none of the desktop, so that `velto` runs it without loading the desktop
// library (desktop_library.h) and starts at once: `velto preview --html` (of a Markdown file through the
// library of its own, markdown_page.h), and the argument faults of `velto preview`. Nothing when the command needs the rest of the program.
std::optional<ExitStatus> runLeanCommand(const PreparedArguments& prepared);

} // namespace velto
