/*
 * Gives the system a huge-page hint for the whole 2 MB blocks inside a buffer.
 */
#include "base/large_pages.h"

#include <cstdint>
#include <sys/mman.h>

namespace velto {

void adviseLargePages(void* data, std::size_t size) {
    constexpr std::uintptr_t large = 2 * 1024 * 1024;
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    // The start rounds up and the end down: 3 MB from address 1 MB leaves 2 to 4 MB.
    const std::uintptr_t begin = (start + large - 1) & ~(large - 1);
    const std::uintptr_t end = (start + size) & ~(large - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

} // namespace velto
