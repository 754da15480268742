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

}  // namespace
