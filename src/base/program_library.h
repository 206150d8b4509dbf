#pragma once

#include <QString>

#include <variant>

// The program's own libraries that are loaded only when a command or a feature first needs them, so that a
// process that never needs one never maps what it links.

namespace velto {

// The entry `symbol` of the library `fileName`, loaded from beside the program or from its installed place
// (base/program_data.h), never through a search path, and kept for the rest of the process; or, when it
// cannot be loaded, the reason, which names the place looked at: the first place that holds something, which
// is loaded only when it is a regular file, or both folders when neither holds anything.
std::variant<void*, QString> findProgramLibraryEntry(const char* fileName, const char* symbol);

// The same for a command that cannot go on without it: nothing when it cannot be loaded, which is then said
// on standard error.
void* programLibraryEntry(const char* fileName, const char* symbol);

} // namespace velto
