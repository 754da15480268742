#include "core/memory/large_allocation.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(LargeAllocationTest, TheHeaderKeepsTheWholeSizeAndTheUserPointerIsAligned)
{
    // Only the gap and the header are written, so sizes far beyond the buffer can be placed.
    alignas(4096) static unsigned char raw[2 * 4096];
    const size_t sizes[] = {0, 100, size_t(1) << 31, size_t(3) << 30, 4294967295u};
    for (const size_t alignment : {size_t(16), size_t(64), size_t(4096)}) {
        for (size_t offset = 0; offset < alignment; offset += 16) {
            unsigned char* start = raw + offset;
            for (const size_t size : sizes) {
                unsigned char* user = static_cast<unsigned char*>(PlaceLargeAllocation(start, size, alignment));
                EXPECT_EQ(reinterpret_cast<uintptr_t>(user) % alignment, 0u) << alignment << " @" << offset;
                // The header fits in front, the user bytes inside the raw block.
                EXPECT_GE(user, start + 8);
                EXPECT_LE(user, start + LargeAllocationRawSize(0, alignment));
                EXPECT_EQ(LargeAllocationSize(user), size) << size;
                EXPECT_EQ(user[-13], 0xAA);  // the gap's fill, just before its length
            }
        }
    }
}

TEST(LargeAllocationTest, AtAlignmentSixteenTheUserBytesEndWhereTheRawBlockEnds)
{
    alignas(16) static unsigned char raw[256];
    const size_t size = 100;
    unsigned char* user = static_cast<unsigned char*>(PlaceLargeAllocation(raw, size, 16));
    EXPECT_EQ(user + size, raw + LargeAllocationRawSize(size, 16));
    uint32_t gapLength;
    std::memcpy(&gapLength, user - 12, 4);
    EXPECT_EQ(gapLength, 8u);
    uint64_t header;
    std::memcpy(&header, user - 8, 8);
    EXPECT_EQ(header, size * 2 + 1);  // bit 0: the gap is not empty
}

}  // namespace
