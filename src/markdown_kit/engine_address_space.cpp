#include "markdown_kit/engine_address_space.h"

#include <algorithm>
#include <cstdlib>
#include <sys/mman.h>
#include <sys/resource.h>

namespace velto {
namespace {

constexpr std::size_t mebibyte = 1024 * 1024;
constexpr std::size_t gibibyte = 1024 * mebibyte;
// The structures' 4 GiB with their alignment, the code reservation, and a heap for a document of megabytes.
constexpr std::size_t engineNeeds = 4 * gibibyte + 512 * mebibyte;

// The lower of the two limits that reservations count against; nothing when neither is set.
std::optional<rlim_t> addressSpaceLimit() {
    std::optional<rlim_t> lowest;
    for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
        rlimit limit{};
        if (::getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
            lowest = std::min(lowest.value_or(limit.rlim_cur), limit.rlim_cur);
    }
    return lowest;
}

QString gigabytes(double bytes) {
    return QString::number(bytes / gibibyte, 'f', 1) + QStringLiteral(" GB");
}

} // namespace

void reserveLessUnderALimit() {
    if (addressSpaceLimit())
        ::setenv("JSC_jitMemoryReservationSize", "67108864", 0);
}

std::optional<QString> engineStartRefusal() {
    const std::optional<rlim_t> limit = addressSpaceLimit();
    if (!limit)
        return std::nullopt;
    // Reserved as the engine reserves, writable and not backed, so that both limits count it; given back
    // at once.
    void* probe = ::mmap(nullptr, engineNeeds, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (probe != MAP_FAILED) {
        ::munmap(probe, engineNeeds);
        return std::nullopt;
    }
    return QStringLiteral("the JavaScript engine needs %1 of address space, more than the limit of %2 leaves "
                          "(ulimit -v, ulimit -d)")
        .arg(gigabytes(engineNeeds), gigabytes(static_cast<double>(*limit)));
}

} // namespace velto
