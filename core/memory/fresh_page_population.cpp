/*
 * Prefaults the whole pages inside a large block, using the first of them as a sample for the
 * rest.
 */
#include "core/memory/fresh_page_population.h"

#include <cstdint>

#include <sys/mman.h>
#include <unistd.h>

#include "core/memory/interior_range.h"

bool PopulateFreshPages(void* data, size_t bytes)
{
    static const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    uintptr_t first = 0;
    uintptr_t last = 0;
    if (bytes < FreshPagePopulationMinimum || !InteriorRange(data, bytes, page, &first, &last))
        return false;
    unsigned char resident = 0;
    // Bit 0 of mincore's answer marks a resident page; one page is asked about, so one byte holds
    // the result.
    if (mincore(reinterpret_cast<void*>(first), page, &resident) != 0 || (resident & 1u) != 0)
        return false;
    return madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE) == 0;
}
