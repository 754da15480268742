/*
 * Checks a buffer that cuts consecutive pieces from a current block and takes a new block from a
 * BlockAllocator when a request does not fit. The buffer starts with a block already taken, and
 * its blocks are released through the allocator's FreeAll. The tests follow the block address, the
 * bytes used and the capacity to tell whether a piece continued the old block or opened a new one.
 */
#include "core/memory/block_bump_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/memory/block_allocator.h"

namespace {

struct BumpBufferTest : ::testing::Test {
    // A fixture member outlives the buffers declared in the test bodies, which are built on a
    // reference to it.
    std::unique_ptr<BlockAllocator> allocator = std::make_unique<BlockAllocator>("bump test", LabelCoreRecords);
};

}  // namespace

TEST_F(BumpBufferTest, StartsWithA32768ByteBlock)
{
    BlockBumpBuffer bump(*allocator);
    EXPECT_NE(bump.Block(), nullptr);
    EXPECT_EQ(bump.BytesUsed(), 0u);
    EXPECT_EQ(bump.BlockCapacity(), 32768u);
    EXPECT_EQ(allocator->BlockCount(), 1);
}

TEST_F(BumpBufferTest, PiecesFollowEachOtherInTheCurrentBlock)
{
    BlockBumpBuffer bump(*allocator);
    uint8_t* first = static_cast<uint8_t*>(bump.Bump(100));
    uint8_t* second = static_cast<uint8_t*>(bump.Bump(28));
    EXPECT_EQ(first, bump.Block());
    EXPECT_EQ(second, first + 100);
    // 100 + 28 = 128 bytes are used, so this request fills the block to its last byte. An exact
    // fit must not open a second block.
    uint8_t* last = static_cast<uint8_t*>(bump.Bump(32768 - 128));
    EXPECT_EQ(last, first + 128);
    std::memset(last, 0, 32768 - 128);
    EXPECT_EQ(allocator->BlockCount(), 1);
}

TEST_F(BumpBufferTest, ARequestThatDoesNotFitStartsANewBlock)
{
    struct Case {
        uint32_t size;
        uint32_t expectedCapacity;
    };
    // Larger than 32768: a block of exactly that size; otherwise a 32768-byte one.
    const Case cases[] = {{40000, 40000}, {32769, 32769}, {32768, 32768}, {20000, 32768}};
    for (const Case& c : cases) {
        BlockBumpBuffer bump(*allocator);
        // Leaves 2768 of 32768 bytes, too few for each of the sizes in the table, even 20000.
        bump.Bump(30000);
        const uint8_t* oldBlock = bump.Block();
        uint8_t* piece = static_cast<uint8_t*>(bump.Bump(c.size));
        ASSERT_NE(piece, nullptr);
        EXPECT_NE(bump.Block(), oldBlock);
        EXPECT_EQ(piece, bump.Block());
        EXPECT_EQ(bump.BlockCapacity(), c.expectedCapacity) << c.size;
        EXPECT_EQ(bump.BytesUsed(), c.size);
        std::memset(piece, 0x44, c.size);
        // Each round builds a new buffer, so no later bump uses the blocks released here.
        allocator->FreeAll();
    }
}

TEST_F(BumpBufferTest, BumpsAfterAFailedStartBlockAnswerNull)
{
    // Takes 8191 of the 8192 places, which leaves one for the buffer's starting block.
    for (int32_t index = 0; index < BlockAllocator::MaxBlocks - 1; ++index)
        ASSERT_NE(allocator->AllocateBlock(1), nullptr);
    BlockBumpBuffer bump(*allocator);  // takes the last block
    ASSERT_NE(bump.Block(), nullptr);
    // 768 bytes remain, so the next request needs a new block that the allocator cannot give.
    bump.Bump(32000);

    // The allocator is full: the new block is null and no bump may offset from it.
    EXPECT_EQ(bump.Bump(40000), nullptr);
    EXPECT_EQ(bump.Block(), nullptr);
    EXPECT_EQ(bump.Bump(10), nullptr);
    EXPECT_EQ(bump.Bump(10), nullptr);
    // Sizes below and above the usual block size are both tried, since they ask for blocks of
    // different capacity; neither may turn the null block into a usable address.
    EXPECT_EQ(bump.Bump(33000), nullptr);
    EXPECT_EQ(bump.Bump(10), nullptr);
}

TEST_F(BumpBufferTest, AppendCopiesAndKeepsTheNextPieceOnAFourByteStep)
{
    BlockBumpBuffer bump(*allocator);
    const uint8_t byte = 0x5A;
    const void* first = bump.Append(&byte, 1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(*static_cast<const uint8_t*>(first), 0x5A);
    // One byte was copied, but the used count is rounded up to 4, where the next piece starts.
    EXPECT_EQ(bump.BytesUsed(), 4u);
    // A full block: 40,000 bytes start a block of their own size, the copy at its start.
    bump.Bump(bump.BlockCapacity() - bump.BytesUsed());
    std::vector<uint8_t> large(40000, 7);
    const void* copy = bump.Append(large.data(), uint32_t(large.size()));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy, bump.Block());
    EXPECT_EQ(bump.BlockCapacity(), 40000u);
    EXPECT_EQ(bump.BytesUsed(), 40000u);
    // The last byte shows that the copy covers the full size.
    EXPECT_EQ(static_cast<const uint8_t*>(copy)[39999], 7);
    allocator->FreeAll();
}
