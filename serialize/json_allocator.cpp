#include "serialize/json_allocator.h"

#include <cstdint>
#include <cstring>

#include "core/memory/fresh_page_population.h"
#include "core/memory/memory_manager.h"

namespace {

constexpr uint32_t JsonAlignment = 16;
constexpr size_t TagSize = 16;
constexpr size_t FirstChunkSize = 64 * 1024;
constexpr size_t LargestChunkSize = 4 * 1024 * 1024;

enum class BlockSource : uint64_t { Own = 0x4a534f4e4f574e31u, Arena = 0x4a534f4e4152454eu };

static_assert(sizeof(void*) + sizeof(size_t) == TagSize, "a chunk's header keeps its blocks 16-aligned");

struct BlockTag {
    BlockSource source;
    uint64_t unused;
};
static_assert(sizeof(BlockTag) == TagSize);

size_t RoundUp16(size_t size) { return (size + 15) & ~size_t{15}; }

void* Tag(void* block, BlockSource source)
{
    BlockTag* tag = static_cast<BlockTag*>(block);
    tag->source = source;
    tag->unused = 0;
    return static_cast<char*>(block) + TagSize;
}

BlockTag* TagOf(void* pointer) { return reinterpret_cast<BlockTag*>(static_cast<char*>(pointer) - TagSize); }

}  // namespace

// ---- JsonAllocator -----------------------------------------------------------------------

void* JsonAllocator::Malloc(size_t size)
{
    if (size == 0 || size > SIZE_MAX - 2 * TagSize)
        return nullptr;
    if (arena != nullptr) {
        void* block = arena->Allocate(size);
        return block != nullptr ? Tag(block, BlockSource::Arena) : nullptr;
    }
    void* block = MemAlloc(size + TagSize, JsonAlignment, LabelTempThread, 0);
    return block != nullptr ? Tag(block, BlockSource::Own) : nullptr;
}

void* JsonAllocator::Realloc(void* original, size_t originalSize, size_t newSize)
{
    if (original == nullptr)
        return Malloc(newSize);
    if (newSize == 0) {
        Free(original);
        return nullptr;
    }
    if (newSize > SIZE_MAX - 2 * TagSize)
        return nullptr;
    BlockTag* tag = TagOf(original);
    if (tag->source == BlockSource::Own && arena == nullptr) {
        void* block = MemRealloc(tag, newSize + TagSize, JsonAlignment, LabelTempThread, 0);
        return block != nullptr ? static_cast<char*>(block) + TagSize : nullptr;
    }
    // A block changing source, or an arena block: a new block, then the bytes both hold.
    void* grown = nullptr;
    bool moved = true;
    if (arena != nullptr && tag->source == BlockSource::Arena) {
        void* block = arena->Grow(tag, originalSize, newSize, moved);
        grown = block != nullptr ? Tag(block, BlockSource::Arena) : nullptr;
    } else {
        grown = Malloc(newSize);
    }
    if (grown != nullptr && moved) {
        std::memcpy(grown, original, originalSize < newSize ? originalSize : newSize);
        Free(original);
    }
    return grown;
}

void JsonAllocator::Free(void* pointer)
{
    if (pointer == nullptr)
        return;
    BlockTag* tag = TagOf(pointer);
    if (tag->source == BlockSource::Own)
        MemFree(tag, LabelTempThread);
}

// ---- JsonArena ---------------------------------------------------------------------------

JsonArena::~JsonArena()
{
    while (chunks != nullptr) {
        Chunk* previous = chunks->previous;
        MemFree(chunks, LabelTempThread);
        chunks = previous;
    }
}

bool JsonArena::AddChunk(size_t atLeast)
{
    size_t size = chunks == nullptr ? FirstChunkSize : chunks->size * 2;
    if (size > LargestChunkSize)
        size = LargestChunkSize;
    if (size < atLeast)
        size = atLeast;
    void* memory = MemAlloc(sizeof(Chunk) + size, JsonAlignment, LabelTempThread, 0);
    if (memory == nullptr)
        return false;
    // Chunks are filled front to back. A document that outgrew its first chunk, or whose
    // first block outgrew it, is a large one: its chunks are populated at once rather than
    // faulted in page by page.
    if (chunks != nullptr || size > FirstChunkSize)
        PopulateFreshPages(memory, sizeof(Chunk) + size);
    Chunk* chunk = static_cast<Chunk*>(memory);
    chunk->previous = chunks;
    chunk->size = size;
    chunks = chunk;
    top = static_cast<char*>(memory) + sizeof(Chunk);
    end = top + size;
    lastBlock = nullptr;
    return true;
}

void* JsonArena::Allocate(size_t size)
{
    const size_t total = TagSize + RoundUp16(size);
    if (static_cast<size_t>(end - top) < total && !AddChunk(total))
        return nullptr;
    lastBlock = top;
    top += total;
    return lastBlock;
}

void* JsonArena::Grow(void* block, size_t size, size_t newSize, bool& moved)
{
    char* const start = static_cast<char*>(block);
    if (newSize <= size) {
        moved = false;
        return block;
    }
    if (start == lastBlock && static_cast<size_t>(end - start) >= TagSize + RoundUp16(newSize)) {
        top = start + TagSize + RoundUp16(newSize);
        moved = false;
        return block;
    }
    moved = true;
    return Allocate(newSize);
}
