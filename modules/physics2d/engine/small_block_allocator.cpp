/*
 * Serves small requests from one free list per size class. Allocate maps the size to a class
 * through a compile-time table and pops that list, cutting a new chunk only when the list is
 * empty; Free pushes the block back onto the list its size argument leads to. In pass-through mode
 * the chunks and free lists stay unused, and a header in front of each block links it into a
 * doubly linked list instead. The destructor releases whichever of the two storages was in use.
 */
#include "modules/physics2d/engine/small_block_allocator.h"

#include <array>
#include <cassert>
#include <cstring>

#include "modules/physics2d/engine/physics2d_alloc.h"

namespace {

// Request size (0 to 640) to class index; a constant, so it exists before any allocator.
constexpr std::array<uint8_t, SmallBlockAllocator::MaxBlockSize + 1> BuildClassTable()
{
    std::array<uint8_t, SmallBlockAllocator::MaxBlockSize + 1> table{};
    int32_t classIndex = 0;
    for (int32_t size = 1; size <= SmallBlockAllocator::MaxBlockSize; ++size) {
        // One step per size is enough, as neighbouring classes lie at least 16 apart. Size 16
        // stays in class 0, 17 moves to class 1, and 97 moves to class 6, the 128-byte one.
        if (size > SmallBlockAllocator::ClassBlockSizes[classIndex])
            ++classIndex;
        table[size] = static_cast<uint8_t>(classIndex);
    }
    return table;
}
constexpr auto ClassTable = BuildClassTable();

// A smaller last class would leave the largest small requests without a block that holds them.
static_assert(SmallBlockAllocator::ClassBlockSizes[SmallBlockAllocator::ClassCount - 1] ==
              SmallBlockAllocator::MaxBlockSize);
static_assert(sizeof(void*) <= 16, "a free block holds its link");

}  // namespace

int32_t SmallBlockAllocator::ClassOf(int32_t size)
{
    assert(size > 0 && size <= MaxBlockSize);
    return ClassTable[size];
}

SmallBlockAllocator::SmallBlockAllocator(bool passThroughMode) : passThrough(passThroughMode)
{
    if (passThrough)
        return;
    chunkTable = static_cast<ChunkRecord*>(Physics2DAlloc(sizeof(ChunkRecord) * ChunkTableGrowth));
    // Without a table the first chunk request grows one from nothing.
    if (chunkTable != nullptr) {
        std::memset(static_cast<void*>(chunkTable), 0, sizeof(ChunkRecord) * ChunkTableGrowth);
        chunkTableSize = ChunkTableGrowth;
    }
}

// Blocks above 640 bytes are recorded nowhere, so they are not released here; their owners must
// free them.
SmallBlockAllocator::~SmallBlockAllocator()
{
    for (int32_t i = 0; i < chunksInUse; ++i)
        Physics2DFree(chunkTable[i].chunkMemory);
    Physics2DFree(chunkTable);
    while (liveBlocks != nullptr) {
        LiveBlock* next = liveBlocks->next;
        Physics2DFree(liveBlocks);
        liveBlocks = next;
    }
}

void* SmallBlockAllocator::Allocate(int32_t size)
{
    if (size <= 0)
        return nullptr;
    if (size > MaxBlockSize)
        return Physics2DAlloc(static_cast<size_t>(size));
    if (passThrough) {
        auto* live = static_cast<LiveBlock*>(Physics2DAlloc(sizeof(LiveBlock) + static_cast<size_t>(size)));
        if (live == nullptr)
            return nullptr;
        live->prev = nullptr;
        live->next = liveBlocks;
        if (liveBlocks != nullptr)
            liveBlocks->prev = live;
        liveBlocks = live;
        // The user bytes start right after the header; Free steps back by one LiveBlock to find it
        // again.
        return live + 1;
    }
    const int32_t classIndex = ClassOf(size);
    // The block freed last is handed out first, and its link is read before the caller can
    // overwrite it.
    if (Block* head = freeHeads[classIndex]) {
        freeHeads[classIndex] = head->next;
        return head;
    }
    return AllocateFromChunk(classIndex);
}

void* SmallBlockAllocator::AllocateFromChunk(int32_t classIndex)
{
    // Both the chunk and a grown table are had before anything changes, so a failure leaves
    // the allocator as it was.
    char* chunk = static_cast<char*>(Physics2DAlloc(ChunkSize));
    if (chunk == nullptr)
        return nullptr;
    if (chunksInUse == chunkTableSize) {
        const int32_t newSize = chunkTableSize + ChunkTableGrowth;
        auto* grown = static_cast<ChunkRecord*>(Physics2DAlloc(sizeof(ChunkRecord) * static_cast<size_t>(newSize)));
        if (grown == nullptr) {
            Physics2DFree(chunk);
            return nullptr;
        }
        // With no chunks the old table may be null, which memcpy must not be given even for zero
        // bytes.
        if (chunksInUse > 0)
            std::memcpy(static_cast<void*>(grown), chunkTable, sizeof(ChunkRecord) * static_cast<size_t>(chunksInUse));
        std::memset(static_cast<void*>(grown + chunksInUse), 0, sizeof(ChunkRecord) * ChunkTableGrowth);
        Physics2DFree(chunkTable);
        chunkTable = grown;
        chunkTableSize = newSize;
    }
    const int32_t blockSize = ClassBlockSizes[classIndex];
    ChunkRecord& record = chunkTable[chunksInUse++];
    record.classBlockSize = blockSize;
    record.chunkMemory = chunk;

    // Bytes that do not fill a block stay unused: 16384 / 640 gives 25 blocks and leaves 384 bytes
    // over.
    const int32_t blockCount = ChunkSize / blockSize;
    for (int32_t i = 0; i < blockCount - 1; ++i)
        reinterpret_cast<Block*>(chunk + blockSize * i)->next = reinterpret_cast<Block*>(chunk + blockSize * (i + 1));
    reinterpret_cast<Block*>(chunk + blockSize * (blockCount - 1))->next = nullptr;

    // The first block goes to the caller, so the list starts at the second. Overwriting the head
    // loses nothing, because Allocate comes here only when that list is empty.
    freeHeads[classIndex] = reinterpret_cast<Block*>(chunk)->next;
    return chunk;
}

void SmallBlockAllocator::Free(void* block, int32_t size)
{
    if (size <= 0 || block == nullptr)
        return;
    if (size > MaxBlockSize) {
        Physics2DFree(block);
        return;
    }
    if (passThrough) {
        LiveBlock* live = static_cast<LiveBlock*>(block) - 1;
        // Without a predecessor the block is the list's head, so the head itself has to move on.
        if (live->prev != nullptr)
            live->prev->next = live->next;
        else
            liveBlocks = live->next;
        if (live->next != nullptr)
            live->next->prev = live->prev;
        Physics2DFree(live);
        return;
    }
    const int32_t classIndex = ClassOf(size);
    Block* freed = static_cast<Block*>(block);
    // The link overwrites the block's first word, so an object in it must be destroyed before
    // Free.
    freed->next = freeHeads[classIndex];
    freeHeads[classIndex] = freed;
}
