#pragma once
// ChunkMemoryArena: the CPU memory of a frame's dynamic geometry chunks. Pieces are bumped out of
// pages that outlive the frame: Reset, at the frame's end, empties every page the ended frame used
// and frees the others, so a steady stream of frames writes into memory that is already mapped
// and takes nothing from the allocator. Pieces start on 16-byte boundaries; a request larger
// than a page gets a page of its own size. Not locked: its owner serialises the calls.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "core/memory/memory_label.h"

class ChunkMemoryArena {
public:
    static constexpr uint64_t PageBytes = 256 * 1024;

    // Where the next piece would start: rolling back to it hands the pieces after it out again.
    struct Mark {
        uint32_t page = 0;
        uint64_t used = 0;
    };

    explicit ChunkMemoryArena(MemoryLabel label);
    ~ChunkMemoryArena();
    ChunkMemoryArena(const ChunkMemoryArena&) = delete;
    ChunkMemoryArena& operator=(const ChunkMemoryArena&) = delete;

    // A piece of bytes (16-byte aligned), valid until Reset or a roll-back before it; null when
    // bytes is 0, exceeds 4 GB or no page can be had.
    void* Allocate(uint64_t bytes);
    Mark Top() const { return Mark{current, current < pages.Size() ? pages[current].used : 0}; }
    // The pieces handed out after mark are given up; a mark that is not behind the top changes
    // nothing.
    void RollBack(const Mark& mark);
    // The frame's end: pages it used are kept, empty; pages it never touched are freed.
    void Reset();
    // Bytes held in pages, used or not.
    uint64_t ReservedBytes() const;

private:
    struct Page {
        uint8_t* memory;
        uint64_t bytes;
        uint64_t used;
    };

    void FreeAll();

    DynamicArray<Page> pages;
    uint32_t current = 0;
    MemoryLabel label;
};
