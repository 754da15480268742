#include "core/memory/huge_page_advice.h"

#include <cstdint>

#include <sys/mman.h>

#include "core/memory/interior_range.h"

void AdviseHugePages(void* data, size_t bytes)
{
    uintptr_t first = 0;
    uintptr_t last = 0;
    // Only advice: a kernel that refuses it still gives the same memory.
    if (bytes >= HugePageBytes && InteriorRange(data, bytes, HugePageBytes, &first, &last))
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}
