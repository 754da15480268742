#pragma once
// JsonAllocator: the allocator of every JSON document, of the parser's and the text writers'
// stacks and of the values they hold. Every block is 16-aligned and comes from MemAlloc under
// LabelTempThread, either on its own (the default) or out of a JsonArena that the allocator
// was made with. The library frees each value's blocks itself (kNeedFree) through the static
// Free, so each block carries a 16-byte tag in front saying where it came from: a block of
// its own goes back to MemFree, an arena block waits for its arena.
//
// An arena allocator's values live no longer than the arena: they may move between values of
// the same arena, never into a document that outlives it.

#include <cstddef>

class JsonArena;

class JsonAllocator {
public:
    static const bool kNeedFree = true;

    JsonAllocator() = default;
    explicit JsonAllocator(JsonArena& arena) : arena(&arena) {}

    // Null for size 0.
    void* Malloc(size_t size);
    // A null original allocates; a new size of 0 frees and answers null.
    void* Realloc(void* original, size_t originalSize, size_t newSize);
    static void Free(void* pointer);

private:
    JsonArena* arena = nullptr;
};

// The values of one document: chunks taken under LabelTempThread, each handed out front to
// back, and all freed together with the arena. A block grows in place while it is the last
// one handed out and its chunk has room. One thread at a time.
class JsonArena {
public:
    JsonArena() = default;
    ~JsonArena();
    JsonArena(const JsonArena&) = delete;
    JsonArena& operator=(const JsonArena&) = delete;

    // size bytes after a 16-byte tag the caller fills; the answer points at the tag. Null
    // when memory runs out.
    void* Allocate(size_t size);
    // The tagged block at block, of size bytes after its tag, made newSize bytes: in place
    // when it is the last block handed out and fits, else the answer of Allocate (the caller
    // copies). Null when memory runs out; the old block stays.
    void* Grow(void* block, size_t size, size_t newSize, bool& moved);

private:
    struct Chunk {
        Chunk* previous;
        size_t size;  // bytes after this header
    };

    bool AddChunk(size_t atLeast);

    Chunk* chunks = nullptr;
    char* top = nullptr;
    char* end = nullptr;
    char* lastBlock = nullptr;
};
