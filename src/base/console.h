#pragma once

#include <QString>

namespace velto {

// The program's own output lines (part of its interface, unlike diagnostics): UTF-8, each followed by a
// newline and flushed at once, so lines keep their order with anything else the process prints.
void printLine(const QString& line);
// The same on standard error.
void printErrorLine(const QString& line);

} // namespace velto
