#include "core/memory/fresh_page_population.h"

#include <cstdint>

#include <sys/mman.h>
#include <unistd.h>

bool PopulateFreshPages(void* data, size_t bytes)
{
    static const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t begin = reinterpret_cast<uintptr_t>(data);
    if (data == nullptr || bytes < FreshPagePopulationMinimum || begin > UINTPTR_MAX - bytes)
        return false;
    // Only pages wholly inside the block: the partial ones at its ends may belong to neighbours.
    const uintptr_t first = (begin + page - 1) & ~(page - 1);
    const uintptr_t last = (begin + bytes) & ~(page - 1);
    if (first >= last)
        return false;
    unsigned char resident = 0;
    if (mincore(reinterpret_cast<void*>(first), page, &resident) != 0 || (resident & 1u) != 0)
        return false;
    return madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE) == 0;
}
