/*
 * Checks how an arena cuts pieces from its blocks, how a fixed buffer refuses a request, and how a
 * whole blob is read into one reserved block. The piece tests work out from addresses, block
 * counts and capacities where each piece was placed. The read test first measures a tree with a
 * bump allocator, reserves that many bytes, and reads the tree in both byte orders. The two images
 * must then be equal byte for byte and still be usable after a copy to another address.
 */
#include "modules/animation/binding/blob_arena.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "tests/serialize/blob/blob_test_records.h"

namespace {

// As integers, addresses can be subtracted across blocks and taken modulo an alignment, which
// pointers do not allow.
uintptr_t Address(const void* pointer) { return reinterpret_cast<uintptr_t>(pointer); }

TEST(BlobArenaTest, PiecesComeFromBlocksAsTheirSizesAllow)
{
    {
        SCOPED_TRACE("two small pieces share the first block");
        BlobArena arena(256);
        void* first = arena.Allocate(10, 4);
        void* second = arena.Allocate(10, 4);
        ASSERT_NE(first, nullptr);
        // The first piece ends at byte 10, and the next multiple of 4 is 12.
        EXPECT_EQ(Address(second) - Address(first), 12u);
        EXPECT_EQ(arena.BlockCount(), 1u);
    }
    {
        SCOPED_TRACE("a piece larger than blockSize gets a block of its own size");
        BlobArena arena(64);
        void* piece = arena.Allocate(1000, 16);
        ASSERT_NE(piece, nullptr);
        EXPECT_EQ(arena.BlockCount(), 1u);
        // The capacity is exactly the piece's size, not a multiple of the arena's 64.
        EXPECT_EQ(arena.currentBlock->capacity, 1000u);
        EXPECT_EQ(Address(piece) % 16, 0u);
    }
    {
        SCOPED_TRACE("a piece that does not fit the rest starts a new block");
        BlobArena arena(64);
        uint8_t* first = static_cast<uint8_t*>(arena.Allocate(60, 4));
        uint8_t* second = static_cast<uint8_t*>(arena.Allocate(8, 4));
        // After 60 of 64 bytes only 4 are left, too few for the piece of 8.
        EXPECT_EQ(arena.BlockCount(), 2u);
        EXPECT_EQ(Address(second), Address(arena.currentBlock->dataStart));
        // The rest of the first block stays unused: the next small piece comes from the new one.
        uint8_t* third = static_cast<uint8_t*>(arena.Allocate(4, 4));
        // Four bytes would still have fitted the end of the first block, so this shows that the
        // arena does not go back to an earlier one.
        EXPECT_EQ(third, second + 8);
        EXPECT_NE(first, nullptr);
    }
    {
        SCOPED_TRACE("a reserved block holds its n bytes, alignment gaps included");
        BlobArena arena(32);
        arena.Allocate(4, 4);
        arena.Reserve(100);
        EXPECT_EQ(arena.BlockCount(), 2u);
        // The reserved 100 bytes are rounded up to the next multiple of 16. The first block had
        // only 28 of its 32 bytes left, so a second one was needed.
        EXPECT_EQ(arena.currentBlock->capacity, 112u);
        // 1 + 15 (gap) + 16 + 4 + 60 + 4 = 100 bytes.
        arena.Allocate(1, 1);
        arena.Allocate(16, 16);
        arena.Allocate(4, 4);
        arena.Allocate(60, 4);
        arena.Allocate(4, 4);
        EXPECT_EQ(arena.BlockCount(), 2u);
        // Reserving nothing must not add a block.
        arena.Reserve(0);
        EXPECT_EQ(arena.BlockCount(), 2u);
    }
    {
        SCOPED_TRACE("a block's data start follows its header at the block's alignment");
        BlobArena arena(64);
        void* piece = arena.Allocate(8, 64);
        EXPECT_EQ(Address(piece) % 64, 0u);
        // The distance is at least the size of the header, so the aligned piece does not overlap
        // it.
        EXPECT_GE(Address(piece) - Address(arena.firstBlock), sizeof(BlobArena::Block));
        arena.Release();
        EXPECT_EQ(arena.BlockCount(), 0u);
        // A released arena can be used again and takes a new block when asked for a piece.
        EXPECT_NE(arena.Allocate(8, 4), nullptr);
    }
}

TEST(BlobArenaTest, AFixedBufferRefusesWhatItCannotHold)
{
    alignas(16) uint8_t buffer[24];
    FixedBufferBlobAllocator allocator(buffer, sizeof(buffer));
    EXPECT_EQ(allocator.Allocate(16, 4), buffer);
    EXPECT_EQ(allocator.BytesLeft(), 8u);
    // A refusal takes nothing: the 8 bytes left are still there, and the request for 8 below fills
    // the buffer exactly, 16 + 8 = 24.
    EXPECT_EQ(allocator.Allocate(12, 4), nullptr);
    EXPECT_EQ(allocator.BytesLeft(), 8u);
    EXPECT_EQ(allocator.Allocate(8, 4), buffer + 16);
    EXPECT_EQ(allocator.Allocate(1, 1), nullptr);
}

}  // namespace

// ---- A blob read into a reserved arena ------------------------------------------------------

namespace {

class BlobArenaReadTest : public RecordTransferTest {};

using BlobTest::Tree;

TEST_F(BlobArenaReadTest, BothByteOrdersGiveOneRelocatableImage)
{
    BlobTest::BumpAllocator source(4096);
    Tree* tree = new (source.Allocate(sizeof(Tree), 4)) Tree();
    BlobTest::Fill(*tree, source);
    RecordTransfers::Stored stored;
    RecordTransfers::BuildTree(*tree, stored.tree);
    stored.bytes = BlobTest::Write(*tree, &source);
    // The swapped copy is made from the stored bytes together with their type tree, so both are
    // set before this call.
    const std::vector<uint8_t> bigEndian = stored.BigEndian();

    // The blob's size, as a read lays it out from a 16-byte boundary.
    BlobTest::BumpAllocator measure(4096);
    Tree* measured = new (measure.Allocate(sizeof(Tree), 4)) Tree();
    ASSERT_FALSE(BlobTest::Read(*measured, stored.bytes, false, &measure));
    // Counts the root as well as all that the read allocated behind it, which is what the arena
    // has to reserve.
    const uint32_t size = uint32_t(measure.used);

    std::vector<uint8_t> images[2];
    for (const bool swapped : {false, true}) {
        SCOPED_TRACE(swapped);
        BlobArena arena(64);
        // Blocks of 64 bytes would split the tree. With the full size reserved it lies in one
        // block, which the image below relies on, as it is copied as a single range.
        arena.Reserve(size);
        // The root is the first piece, so it lies at the start of the image, and the moved copy
        // can be read as a Tree from its first byte.
        Tree* root = new (arena.Allocate(sizeof(Tree), 4)) Tree();
        ASSERT_FALSE(BlobTest::Read(*root, swapped ? bigEndian : stored.bytes, swapped, &arena));
        EXPECT_EQ(arena.BlockCount(), 1u);
        // The flag serves as index: image 0 is from the stored order, image 1 from the swapped
        // one. The bytes are copied because the arena ends with this pass of the loop.
        images[swapped].assign(arena.firstBlock->dataStart, arena.cursor);
    }
    ASSERT_EQ(images[0].size(), size_t(size));
    EXPECT_EQ(images[0], images[1]);

    // The image copied elsewhere: every offset still leads to its element.
    alignas(16) uint8_t moved[4096];
    ASSERT_LE(images[0].size(), sizeof(moved));
    std::memcpy(moved, images[0].data(), images[0].size());
    const Tree& copy = *reinterpret_cast<const Tree*>(moved);
    ASSERT_EQ(copy.words.count, 3u);
    EXPECT_EQ(copy.words[1], 0x02040608u);
    EXPECT_EQ(copy.points[1].z, 6.25f);
    EXPECT_EQ(copy.flags[2], 7);
    EXPECT_EQ(copy.leaf->id, 99u);
    EXPECT_EQ(copy.leaves[1]->weight, 1.25f);
    // The leaf must lie inside the new buffer. An absolute address would still lead into the
    // arena, which is gone by now.
    EXPECT_GE(reinterpret_cast<const uint8_t*>(copy.leaves[1].Get()), moved);
    EXPECT_LT(reinterpret_cast<const uint8_t*>(copy.leaves[1].Get()), moved + images[0].size());
}

}  // namespace
