/*
 * Supplies the default answers for stores without a direct read or a written length, and a
 * block-by-block copy that works with any read provider through its lock calls.
 */
#include "files/cache/cache_providers.h"

#include <algorithm>
#include <cstring>

#include "core/log/report.h"

bool ReadCacheProvider::ReadDirect(void*, uint32_t, uint32_t)
{
    ReportAt("This block store has no direct read", ReportMode::Error);
    return false;
}

uint32_t WriteCacheProvider::GetLength()
{
    ReportAt("This block store cannot tell its written length", ReportMode::Error);
    return 0;
}

void CopyFromReadProvider(ReadCacheProvider& provider, void* dest, uint32_t offset, uint32_t size)
{
    if (size == 0)
        return;
    auto* out = static_cast<uint8_t*>(dest);
    const uint64_t blockSize = provider.GetBlockSize();
    const uint64_t first = offset;
    const uint64_t last = first + size;  // one past
    // last - 1 keeps a range ending on a boundary from locking the next block; with offset and
    // size 0 it would wrap, hence the early return.
    for (uint64_t index = first / blockSize; index <= (last - 1) / blockSize; ++index) {
        const uint8_t* start = nullptr;
        const uint8_t* end = nullptr;
        provider.LockBlock(static_cast<uint32_t>(index), start, end);
        const uint64_t base = index * blockSize;
        const uint64_t low = std::max(first, base);
        const uint64_t high = std::min(last, base + blockSize);
        // Offset 250, size 20, 256-byte blocks and 260 bytes stored: block 1 copies 4 bytes and
        // zeroes 10.
        const uint64_t held = base + uint64_t(end - start);
        const uint64_t copiedEnd = std::min(high, held);
        if (low < copiedEnd)
            std::memcpy(out + (low - first), start + (low - base), copiedEnd - low);
        // When the block's bytes end before low, zeroing starts at low.
        const uint64_t zeroFrom = std::max(low, copiedEnd);
        if (zeroFrom < high)
            std::memset(out + (zeroFrom - first), 0, high - zeroFrom);
        provider.UnlockBlock(static_cast<uint32_t>(index));
    }
}
