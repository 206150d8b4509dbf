#pragma once

#include "velto/cli/command_line.h"

namespace velto {

// `velto preview [--html] FILE`: renders a Markdown or JSON file with the user's preview settings. With
// --html the page goes to standard output and the line "Rendered in N ms" to standard error, so the page
// alone can be redirected to a file; without, the file's previewer shows it in a window, and the command
// ends with the window.
ExitStatus runPreview(const PreparedArguments& arguments);

} // namespace velto
