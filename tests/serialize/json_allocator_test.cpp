// JsonAllocator: the blocks the JSON library asks for.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "serialize/json_allocator.h"

namespace {

TEST(JsonAllocatorTest, BlocksAreSixteenAlignedAndKeepTheirContentWhenGrown)
{
    JsonAllocator allocator;
    EXPECT_EQ(allocator.Malloc(0), nullptr);
    char* block = static_cast<char*>(allocator.Malloc(24));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
    std::memcpy(block, "twenty-three characters", 24);
    char* grown = static_cast<char*>(allocator.Realloc(block, 24, 4096));
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(grown) % 16, 0u);
    EXPECT_STREQ(grown, "twenty-three characters");
    EXPECT_EQ(allocator.Realloc(grown, 4096, 0), nullptr);
    JsonAllocator::Free(nullptr);
}

// Blocks of an arena allocator: 16-aligned, growing in place while last and moving (content
// kept) otherwise, a block bigger than any chunk served whole, and blocks of either source
// reallocated by the other kind of allocator keep their content. Free of an arena block
// leaves it to the arena; ASan sees an own block freed twice or an arena chunk leaked.
TEST(JsonAllocatorTest, ArenaBlocksGrowInPlaceWhileLastAndKeepContentWhenMoved)
{
    JsonArena arena;
    JsonAllocator allocator(arena);
    EXPECT_EQ(allocator.Malloc(0), nullptr);

    char* first = static_cast<char*>(allocator.Malloc(5));
    ASSERT_NE(first, nullptr);
    std::memcpy(first, "abcd", 5);
    char* grownInPlace = static_cast<char*>(allocator.Realloc(first, 5, 300));
    EXPECT_EQ(grownInPlace, first);
    EXPECT_STREQ(grownInPlace, "abcd");

    char* second = static_cast<char*>(allocator.Malloc(17));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(second) % 16, 0u);
    EXPECT_GE(second, first + 300);
    char* moved = static_cast<char*>(allocator.Realloc(grownInPlace, 300, 600));
    ASSERT_NE(moved, nullptr);
    EXPECT_NE(moved, grownInPlace);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(moved) % 16, 0u);
    EXPECT_STREQ(moved, "abcd");
    EXPECT_EQ(allocator.Realloc(moved, 600, 8), moved);

    const size_t bigSize = 9u * 1024 * 1024;
    char* big = static_cast<char*>(allocator.Malloc(bigSize));
    ASSERT_NE(big, nullptr);
    big[0] = 'b';
    big[bigSize - 1] = 'e';
    EXPECT_EQ(big[bigSize - 1], 'e');

    JsonAllocator ownBlocks;
    char* own = static_cast<char*>(ownBlocks.Malloc(6));
    ASSERT_NE(own, nullptr);
    std::memcpy(own, "owned", 6);
    char* intoArena = static_cast<char*>(allocator.Realloc(own, 6, 64));
    ASSERT_NE(intoArena, nullptr);
    EXPECT_STREQ(intoArena, "owned");
    char* outOfArena = static_cast<char*>(ownBlocks.Realloc(intoArena, 64, 128));
    ASSERT_NE(outOfArena, nullptr);
    EXPECT_STREQ(outOfArena, "owned");
    JsonAllocator::Free(outOfArena);
    JsonAllocator::Free(second);
    JsonAllocator::Free(big);
}

}  // namespace
