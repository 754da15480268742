// The chunk memory arena: pieces bumped out of pages kept from frame to frame, roll-backs, and the
// pages a frame never touched going at its end.

#include <gtest/gtest.h>

#include <cstdint>

#include "graphics/chunk_memory_arena.h"

namespace {

// Sizes are built from the arena's page size, so that each expected address or reserved total can
// be worked out by hand. Allocate moves through a page and goes on to another when a piece does
// not fit, RollBack returns to a mark taken by Top, and Reset ends a frame. Addresses show whether
// memory is reused, and ReservedBytes shows how much is held.
constexpr uint64_t Page = ChunkMemoryArena::PageBytes;

uintptr_t Address(const void* piece) { return reinterpret_cast<uintptr_t>(piece); }

TEST(ChunkMemoryArena, PiecesAreAlignedAndPacked)
{
    ChunkMemoryArena arena(Label52);
    EXPECT_EQ(arena.Allocate(0), nullptr);
    EXPECT_EQ(arena.Allocate(uint64_t(UINT32_MAX) + 1), nullptr);
    EXPECT_EQ(arena.ReservedBytes(), 0u) << "refusals take no page";
    void* a = arena.Allocate(1);
    void* b = arena.Allocate(17);
    void* c = arena.Allocate(16);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(Address(a) % 16, 0u);
    // Sizes are rounded up to 16: the 1 byte piece takes 16 and the 17 byte piece takes 32.
    EXPECT_EQ(Address(b), Address(a) + 16);
    EXPECT_EQ(Address(c), Address(b) + 32);
    EXPECT_EQ(arena.ReservedBytes(), Page);
}

TEST(ChunkMemoryArena, APieceThatDoesNotFitGoesOnAndALargeOneGetsAPageOfItsSize)
{
    ChunkMemoryArena arena(Label52);
    void* first = arena.Allocate(Page - 16);
    void* second = arena.Allocate(32);
    EXPECT_NE(Address(second), Address(first) + Page - 16) << "32 bytes do not fit the 16 left";
    void* large = arena.Allocate(3 * Page + 1);
    ASSERT_NE(large, nullptr);
    // Two ordinary pages, plus one of its own for the large piece, whose odd byte is rounded up to
    // 16.
    EXPECT_EQ(arena.ReservedBytes(), 2 * Page + (3 * Page + 16));
}

TEST(ChunkMemoryArena, RollBackHandsOutTheSamePiecesAgainAcrossPages)
{
    ChunkMemoryArena arena(Label52);
    void* kept = arena.Allocate(Page / 2);
    const ChunkMemoryArena::Mark mark = arena.Top();
    void* rolled = arena.Allocate(Page / 4);
    arena.Allocate(Page);  // a second page
    arena.RollBack(mark);
    EXPECT_EQ(arena.Allocate(Page / 4), rolled);
    EXPECT_NE(arena.Allocate(Page / 8), kept);
    // A mark ahead of the top (taken before a roll-back behind it) changes nothing.
    const ChunkMemoryArena::Mark ahead = arena.Top();
    arena.RollBack(mark);
    void* again = arena.Allocate(16);
    arena.RollBack(ahead);
    EXPECT_NE(arena.Allocate(16), again);
}

TEST(ChunkMemoryArena, AFrameReusesThePagesTheLastUsedAndFreesTheOthers)
{
    ChunkMemoryArena arena(Label52);
    void* first = arena.Allocate(Page);
    arena.Allocate(Page);
    arena.Allocate(Page);
    EXPECT_EQ(arena.ReservedBytes(), 3 * Page);
    arena.Reset();
    EXPECT_EQ(arena.ReservedBytes(), 3 * Page) << "every page was used";
    EXPECT_EQ(arena.Allocate(64), first) << "the next frame starts in the first kept page";
    arena.Reset();
    // The 64 bytes touched only the first page. The Reset after this one ends a frame without any
    // piece, so that page goes too.
    EXPECT_EQ(arena.ReservedBytes(), Page) << "two pages went unused";
    arena.Reset();
    EXPECT_EQ(arena.ReservedBytes(), 0u);
}

}  // namespace
