#pragma once
// A read store over bytes in memory with blocks of a chosen size (7168 bytes, the object-file
// block size, for the serialization benchmarks). Locking a block only computes its range.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "files/cache/cache_providers.h"

class MemoryBlockProvider : public ReadCacheProvider {
public:
    static constexpr uint32_t ObjectFileBlockSize = 7168;

    explicit MemoryBlockProvider(const std::vector<uint8_t>& bytes, uint32_t blockSize = ObjectFileBlockSize)
        : bytes(bytes), blockSize(blockSize)
    {
    }

    bool ReadDirect(void* dest, uint32_t offset, uint32_t size) override
    {
        if (uint64_t(offset) + size > bytes.size())
            return false;
        std::memcpy(dest, bytes.data() + offset, size);
        return true;
    }
    void LockBlock(uint32_t index, const uint8_t*& start, const uint8_t*& end) override
    {
        const uint64_t first = uint64_t(index) * blockSize;
        const uint64_t last = std::min<uint64_t>(first + blockSize, bytes.size());
        start = bytes.data() + std::min<uint64_t>(first, bytes.size());
        end = first < last ? bytes.data() + last : start;
    }
    void UnlockBlock(uint32_t) override {}
    uint32_t GetBlockSize() override { return blockSize; }
    void GetName(CoreString& out) override { out = "benchmark bytes"; }
    uint32_t GetLength() override { return uint32_t(bytes.size()); }

private:
    const std::vector<uint8_t>& bytes;
    uint32_t blockSize;
};
