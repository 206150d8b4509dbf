#pragma once

// The program's own libraries that `velto` loads only for the commands that need them, so that the others
// never map what those link.

namespace velto {

// The entry `symbol` of the library `fileName`, loaded from beside the program or from its installed place
// (base/program_data.h), never through a search path, and kept for the rest of the process. Nothing when it
// cannot be loaded, which is then said on standard error.
void* programLibraryEntry(const char* fileName, const char* symbol);

} // namespace velto
