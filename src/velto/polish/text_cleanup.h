#pragma once

#include <QString>

// The whole of polishing while AI polish is off: spaces and tabs tidied, nothing else changed.
namespace velto::TextCleanup {

// Each run of spaces and tabs within a line becomes one space and a line's trailing spaces go; then white
// space and line breaks are trimmed from both ends of the text. Empty lines in the middle stay, a line of
// spaces becomes empty, and other white space inside a line (a no-break space, an ideographic space) stays
// as it is. A carriage return before a line feed belongs to its line. Pure; any thread.
QString tidy(const QString& text);

} // namespace velto::TextCleanup
