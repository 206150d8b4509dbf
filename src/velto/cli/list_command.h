#pragma once

#include "velto/cli/command_line.h"

#include <QLocale>
#include <QStringList>

#include <optional>

namespace velto {

class InputManager;

// The lines of the `list` command: a heading, one line per enabled input source, named in `language` where
// the system has the names in it, so that the user can write rules with the ids, and the system that serves
// them.
QStringList inputSourceListing(const InputManager& inputs, const std::optional<QLocale>& language = std::nullopt);

// `velto list`: prints the listing of the desktop's input sources. With a display, every system that serves
// has a source: where it listed none (a framework that did not answer, still starting), the command says so
// and fails.
ExitStatus listCommand(const PreparedArguments& arguments);

} // namespace velto
