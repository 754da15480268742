/*
 * Bumps pieces out of a list of pages, with current as the index of the page being filled.
 * Allocate only moves current forward, so room left in an earlier page stays unused until RollBack
 * or Reset moves it back. Pages after current hold nothing, which lets Allocate start on them
 * without clearing.
 */
#include "graphics/chunk_memory_arena.h"

#include "core/memory/memory_manager.h"

namespace {

constexpr uint64_t PieceAlignment = 16;

// Rounds up to a multiple of 16, so 20 becomes 32. Because used only grows by such multiples, each
// piece starts aligned within its page.
uint64_t RoundUp(uint64_t bytes) { return (bytes + PieceAlignment - 1) & ~(PieceAlignment - 1); }

}  // namespace

ChunkMemoryArena::ChunkMemoryArena(MemoryLabel label) : pages(label), label(label) {}

ChunkMemoryArena::~ChunkMemoryArena() { FreeAll(); }

void* ChunkMemoryArena::Allocate(uint64_t bytes)
{
    if (bytes == 0 || bytes > UINT32_MAX)
        return nullptr;
    const uint64_t rounded = RoundUp(bytes);
    // Kept pages are taken in order; one too full for the piece is passed over for this frame.
    while (current < pages.Size()) {
        Page& page = pages[current];
        if (page.bytes - page.used >= rounded) {
            uint8_t* piece = page.memory + page.used;
            page.used += rounded;
            return piece;
        }
        ++current;
    }
    const uint64_t size = rounded > PageBytes ? rounded : PageBytes;
    auto* memory = static_cast<uint8_t*>(
        MemAlloc(static_cast<size_t>(size), uint32_t(PieceAlignment), label, AllocOptionAllowFailure));
    if (memory == nullptr)
        return nullptr;
    // The list has not taken the page, so it must be freed here or it would leak.
    if (!pages.PushBack(Page{memory, size, rounded})) {
        MemFree(memory, label);
        return nullptr;
    }
    current = pages.Size() - 1;
    return memory;
}

void ChunkMemoryArena::RollBack(const Mark& mark)
{
    if (mark.page > current || mark.page >= pages.Size())
        return;
    // With both on one page, only a mark below the fill level gives anything back.
    if (mark.page == current && mark.used >= pages[current].used)
        return;
    for (uint32_t page = mark.page + 1; page <= current && page < pages.Size(); ++page)
        pages[page].used = 0;
    pages[mark.page].used = mark.used;
    current = mark.page;
}

void ChunkMemoryArena::Reset()
{
    uint32_t kept = 0;
    for (uint32_t index = 0; index < pages.Size(); ++index) {
        Page page = pages[index];
        // A page rolled back to zero counts as untouched too.
        if (page.used == 0) {
            MemFree(page.memory, label);
            continue;
        }
        page.used = 0;
        // Kept pages slide down in place; kept never passes index, so no unread entry is
        // overwritten.
        pages[kept++] = page;
    }
    pages.Resize(kept);
    current = 0;
}

uint64_t ChunkMemoryArena::ReservedBytes() const
{
    uint64_t total = 0;
    for (const Page& page : pages)
        total += page.bytes;
    return total;
}

void ChunkMemoryArena::FreeAll()
{
    for (const Page& page : pages)
        MemFree(page.memory, label);
    pages.ClearAndFree();
    current = 0;
}
