#include "core/memory/huge_page_advice.h"

#include <cstdint>

#include <sys/mman.h>

void AdviseHugePages(void* data, size_t bytes)
{
    const uintptr_t begin = reinterpret_cast<uintptr_t>(data);
    if (data == nullptr || bytes < HugePageBytes || begin > UINTPTR_MAX - bytes)
        return;
    const uintptr_t first = (begin + HugePageBytes - 1) & ~uintptr_t(HugePageBytes - 1);
    const uintptr_t last = (begin + bytes) & ~uintptr_t(HugePageBytes - 1);
    // Only advice: a kernel that refuses it still gives the same memory.
    if (first < last)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}
