#pragma once
// Storage for the values of one received remote call while it is invoked: a list of chunks of
// at least 1024 bytes (label 1, their list nodes label 72) from which every value slot is cut at
// 4-byte alignment. Everything goes when the arena does, after the call.
//
// One thread uses an arena.

#include <cstddef>
#include <cstdint>

class CallArgumentArena {
public:
    static constexpr size_t MinimumChunkBytes = 1024;

    CallArgumentArena() = default;
    ~CallArgumentArena();
    CallArgumentArena(const CallArgumentArena&) = delete;
    CallArgumentArena& operator=(const CallArgumentArena&) = delete;

    // A zeroed slot of the size, 4-aligned; null only when the memory manager refuses.
    void* Take(size_t size) { return TakeAligned(size, 4); }
    size_t ChunkCount() const { return chunkCount; }

private:
    struct Chunk {
        Chunk* next;
        uint8_t* bytes;
        size_t capacity;
        size_t used;
    };
    void* TakeAligned(size_t size, size_t alignment);

    Chunk* head = nullptr;
    size_t chunkCount = 0;
};
