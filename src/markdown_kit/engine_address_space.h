#pragma once

#include <QString>

#include <optional>

namespace velto {

// JavaScriptCore reserves address space as it starts, whatever the document: 4 GiB for its objects'
// structures, which no option changes, and by default 1 GiB for compiled code. A reservation that a limit on
// the address space or the data size (ulimit -v, ulimit -d) refuses aborts the whole process.

// Under such a limit, asks the engine for a code reservation of 64 MiB, more than the renderer's scripts
// compile to. Call before the engine reads its options (at its first option or context); a size the user
// set in the environment stays.
void reserveLessUnderALimit();

// Nothing when the engine can start in this process, else why not: the limit leaves no room for the
// engine's reservations and a heap to render in. Call before the engine's first context.
std::optional<QString> engineStartRefusal();

} // namespace velto
