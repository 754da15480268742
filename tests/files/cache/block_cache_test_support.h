#pragma once
// Test support of the block-cache cursors: in-memory stores with 256-byte blocks that
// record the calls the cursors make.
//
// MemoryReadProvider serves either given bytes or, for lengths no test could hold in
// memory (up to 4 GB), a byte pattern computed from the offset; each locked block is
// copied into its own buffer so that a cursor reading outside it is caught by ASan.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "files/cache/cache_providers.h"

constexpr uint32_t TestBlockSize = 256;

inline uint8_t PatternByte(uint64_t offset) { return uint8_t((offset * 2654435761u) >> 13); }

struct ProviderCall {
    enum class Kind { Lock, Unlock, ReadDirect };
    Kind kind;
    uint32_t first;   // block index, or the direct read's offset
    uint32_t second;  // the direct read's size, else 0
    bool operator==(const ProviderCall&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const ProviderCall& call)
{
    const char* names[] = {"Lock", "Unlock", "ReadDirect"};
    return out << names[int(call.kind)] << "(" << call.first << ", " << call.second << ")";
}

class MemoryReadProvider : public ReadCacheProvider {
public:
    // A store of the given bytes.
    explicit MemoryReadProvider(std::vector<uint8_t> data) : bytes(std::move(data)), length(uint32_t(bytes.size())) {}
    // A store of length pattern bytes.
    explicit MemoryReadProvider(uint32_t patternLength) : length(patternLength) {}

    uint8_t ByteAt(uint64_t offset) const { return bytes.empty() ? PatternByte(offset) : bytes[offset]; }

    bool ReadDirect(void* dest, uint32_t offset, uint32_t size) override
    {
        calls.push_back({ProviderCall::Kind::ReadDirect, offset, size});
        EXPECT_LE(uint64_t(offset) + size, length);
        for (uint32_t i = 0; i < size; ++i)
            static_cast<uint8_t*>(dest)[i] = ByteAt(uint64_t(offset) + i);
        return true;
    }
    void LockBlock(uint32_t index, const uint8_t*& start, const uint8_t*& end) override
    {
        calls.push_back({ProviderCall::Kind::Lock, index, 0});
        EXPECT_FALSE(locked) << "a second block locked while block " << lockedIndex << " is";
        locked = true;
        lockedIndex = index;
        const uint64_t base = uint64_t(index) * TestBlockSize;
        const uint64_t size = base >= length ? 0 : std::min<uint64_t>(TestBlockSize, length - base);
        block = std::make_unique<uint8_t[]>(size);  // exact size: ASan catches a read past the end
        for (uint64_t i = 0; i < size; ++i)
            block[i] = ByteAt(base + i);
        start = block.get();
        end = block.get() + size;
    }
    void UnlockBlock(uint32_t index) override
    {
        calls.push_back({ProviderCall::Kind::Unlock, index, 0});
        EXPECT_TRUE(locked && lockedIndex == index) << "unlock of block " << index << " that is not locked";
        locked = false;
    }
    uint32_t GetBlockSize() override { return TestBlockSize; }
    void GetName(CoreString& out) override { out = "memory/store.bin"; }
    uint32_t GetLength() override { return length; }

    size_t CountCalls(ProviderCall::Kind kind) const
    {
        return size_t(
            std::count_if(calls.begin(), calls.end(), [kind](const ProviderCall& c) { return c.kind == kind; }));
    }

    std::vector<ProviderCall> calls;
    bool locked = false;
    uint32_t lockedIndex = 0;

private:
    std::vector<uint8_t> bytes;
    uint32_t length;
    std::unique_ptr<uint8_t[]> block;
};

// A growing list of 256-byte blocks, each filled with 0xCC when created so that written
// zeros can be told from untouched bytes.
class MemoryWriteProvider : public WriteCacheProvider {
public:
    static constexpr uint8_t Untouched = 0xCC;

    bool SetLength(uint32_t newLength) override
    {
        length = newLength;
        ++setLengthCalls;
        return true;
    }
    void LockBlock(uint32_t index, uint8_t*& start, uint8_t*& end) override
    {
        calls.push_back({ProviderCall::Kind::Lock, index, 0});
        while (blocks.size() <= index)
            blocks.emplace_back(TestBlockSize, Untouched);
        start = blocks[index].data();
        end = start + TestBlockSize;
    }
    void UnlockBlock(uint32_t index) override { calls.push_back({ProviderCall::Kind::Unlock, index, 0}); }
    uint32_t GetBlockSize() override { return TestBlockSize; }

    // The first length bytes of the blocks.
    std::vector<uint8_t> Bytes() const
    {
        std::vector<uint8_t> out;
        for (const std::vector<uint8_t>& b : blocks)
            out.insert(out.end(), b.begin(), b.end());
        out.resize(std::min<size_t>(out.size(), length));
        return out;
    }

    std::vector<ProviderCall> calls;
    std::vector<std::vector<uint8_t>> blocks;
    uint32_t length = 0;
    int32_t setLengthCalls = 0;
};
