#pragma once

#include <QString>
#include <QStringView>

namespace velto {

// The program's own output lines (part of its interface, unlike diagnostics): UTF-8, each followed by a
// newline and flushed at once, so lines keep their order with anything else the process prints.
void printLine(const QString& line);
// The same on standard error.
void printErrorLine(const QString& line);

// `text` with every control character but those in `kept` replaced by "?", for printing text that comes from
// other processes or services (program and session names, a service's answer) without letting it drive the
// terminal.
QString printable(const QString& text, QStringView kept = {});

// Prints `text` from a service (a transcript, a polished text) as the command's output line. On a terminal
// every control character shows as "?", as in the agent's log; for a pipe or a file its tabs and line breaks
// stay, so the text arrives as written, and only the others show as "?".
void printServiceText(const QString& text);

} // namespace velto
