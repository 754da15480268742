#pragma once
// ByteArrayWriteProvider and ByteArrayReadProvider: block stores of 256-byte blocks over a
// byte DynamicArray that the caller owns and that must outlive the provider. They carry
// serialized state through memory (object copies) without touching files.
//
// Write: locking block i makes the array's size at least (i + 1) * 256, growing the capacity
// to the larger of that need and twice the capacity. SetLength(n) sets the size to n and,
// when the array owns its buffer, shrinks the allocation to exactly n bytes. A block past
// what a 32-bit size can address is served from a scratch block and the store answers false
// at SetLength, so the writer never writes outside memory it was given.
//
// Read: block i is [data + 256 i, data + 256 i + min(256, size - 256 i)), empty at or past
// the end; direct reads copy from data + offset and refuse a range outside the array.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "files/cache/cache_providers.h"

class ByteArrayWriteProvider : public WriteCacheProvider {
public:
    static constexpr uint32_t BlockSize = 256;

    explicit ByteArrayWriteProvider(DynamicArray<uint8_t>& array) : array(array) {}

    bool SetLength(uint32_t length) override;
    uint32_t GetLength() override { return array.Size(); }
    void LockBlock(uint32_t index, uint8_t*& start, uint8_t*& end) override;
    void UnlockBlock(uint32_t index) override;
    uint32_t GetBlockSize() override { return BlockSize; }

    // Number of blocks locked and not yet unlocked.
    uint32_t LockCount() const { return lockCount; }

private:
    DynamicArray<uint8_t>& array;
    uint32_t lockCount = 0;
    bool failed = false;
    uint8_t scratch[BlockSize] = {};
};

class ByteArrayReadProvider : public ReadCacheProvider {
public:
    static constexpr uint32_t BlockSize = 256;
    // The name range-error reports quote: 12 characters.
    static constexpr const char* Name = "memory array";

    explicit ByteArrayReadProvider(const DynamicArray<uint8_t>& array) : array(array) {}

    bool ReadDirect(void* dest, uint32_t offset, uint32_t size) override;
    void LockBlock(uint32_t index, const uint8_t*& start, const uint8_t*& end) override;
    void UnlockBlock(uint32_t index) override { (void)index; }
    uint32_t GetBlockSize() override { return BlockSize; }
    void GetName(CoreString& out) override { out = Name; }
    uint32_t GetLength() override { return array.Size(); }

private:
    const DynamicArray<uint8_t>& array;
};
