#pragma once
// SmallBlockAllocator: the 2D engine's allocator of long-lived small records (bodies, parts,
// shapes, proxy arrays, contacts, joints). Fourteen size classes, multiples of 16 up to 640
// bytes; each class cuts 16384-byte chunks from Physics2DAlloc into equal blocks and keeps a
// free list whose links sit in the free blocks' first word. Chunks go back only when the
// allocator is destroyed; blocks still handed out go with them. Requests above 640 bytes go
// straight to Physics2DAlloc.
//
// Every block is 16-byte aligned: chunks come 16-aligned and every class size is a multiple
// of 16. When Physics2DAlloc answers null, Allocate answers null and leaves the allocator as
// it was. In pass-through mode (the sanitizer build's default) every block comes from
// Physics2DAlloc on its own and a list of the live ones lets the destructor free them all.
// Not thread-safe: the stepping thread only.

#include <cstddef>
#include <cstdint>

#include "core/memory/allocator_base.h"

class SmallBlockAllocator {
public:
    static constexpr int32_t ClassCount = 14;
    static constexpr int32_t MaxBlockSize = 640;
    static constexpr int32_t ChunkSize = 16384;
    static constexpr int32_t ChunkTableGrowth = 128;
    static constexpr int32_t ClassBlockSizes[ClassCount] = {16,  32,  48,  64,  80,  96,  128,
                                                            160, 192, 256, 320, 384, 512, 640};

    struct ChunkRecord {
        int32_t classBlockSize;
        void* chunkMemory;
    };

    explicit SmallBlockAllocator(bool passThrough = AllocatorPassThroughDefault);
    ~SmallBlockAllocator();
    SmallBlockAllocator(const SmallBlockAllocator&) = delete;
    SmallBlockAllocator& operator=(const SmallBlockAllocator&) = delete;

    // Null for size 0 or when no memory could be had.
    void* Allocate(int32_t size);
    // The size must be the one of the allocation; size 0 does nothing.
    void Free(void* block, int32_t size);

    // The class serving a request of 1 to 640 bytes.
    static int32_t ClassOf(int32_t size);

    int32_t ChunksInUse() const { return chunksInUse; }
    int32_t ChunkTableSize() const { return chunkTableSize; }
    bool PassThrough() const { return passThrough; }

private:
    struct Block {
        Block* next;
    };
    // Header of a pass-through block, 16 bytes so the user bytes stay 16-aligned.
    struct LiveBlock {
        LiveBlock* prev;
        LiveBlock* next;
    };

    void* AllocateFromChunk(int32_t classIndex);

    ChunkRecord* chunkTable = nullptr;
    int32_t chunksInUse = 0;
    int32_t chunkTableSize = 0;
    Block* freeHeads[ClassCount] = {};
    bool passThrough;
    LiveBlock* liveBlocks = nullptr;
};
