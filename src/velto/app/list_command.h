#pragma once

#include <QString>

namespace velto {

class InputManager;

// The `list` command's output: a heading and one line per enabled input source, so the user can write
// rules with the ids.
QString inputSourceListing(const InputManager& inputs);

// Prints the listing to standard output.
void runListCommand(const InputManager& inputs);

} // namespace velto
