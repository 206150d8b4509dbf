#pragma once

#include <cstddef>

namespace velto {

// Asks the system to back the whole 2 MB pages inside the memory from `data` for `size` bytes with large
// pages, where it offers them on request: a buffer of megabytes that is written once then takes a page fault
// per 2 MB instead of one per 4 KB. Only a hint; memory not written stays unused either way.
void adviseLargePages(void* data, std::size_t size);

} // namespace velto
