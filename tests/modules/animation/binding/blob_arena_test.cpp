#include "modules/animation/binding/blob_arena.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

uintptr_t Address(const void* pointer) { return reinterpret_cast<uintptr_t>(pointer); }

TEST(BlobArenaTest, PiecesComeFromBlocksAsTheirSizesAllow)
{
    {
        SCOPED_TRACE("two small pieces share the first block");
        BlobArena arena(256);
        void* first = arena.Allocate(10, 4);
        void* second = arena.Allocate(10, 4);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(Address(second) - Address(first), 12u);
        EXPECT_EQ(arena.BlockCount(), 1u);
    }
    {
        SCOPED_TRACE("a piece larger than blockSize gets a block of its own size");
        BlobArena arena(64);
        void* piece = arena.Allocate(1000, 16);
        ASSERT_NE(piece, nullptr);
        EXPECT_EQ(arena.BlockCount(), 1u);
        EXPECT_EQ(arena.currentBlock->capacity, 1000u);
        EXPECT_EQ(Address(piece) % 16, 0u);
    }
    {
        SCOPED_TRACE("a piece that does not fit the rest starts a new block");
        BlobArena arena(64);
        uint8_t* first = static_cast<uint8_t*>(arena.Allocate(60, 4));
        uint8_t* second = static_cast<uint8_t*>(arena.Allocate(8, 4));
        EXPECT_EQ(arena.BlockCount(), 2u);
        EXPECT_EQ(Address(second), Address(arena.currentBlock->dataStart));
        // The rest of the first block stays unused: the next small piece comes from the new one.
        uint8_t* third = static_cast<uint8_t*>(arena.Allocate(4, 4));
        EXPECT_EQ(third, second + 8);
        EXPECT_NE(first, nullptr);
    }
    {
        SCOPED_TRACE("a reserved block holds its n bytes, alignment gaps included");
        BlobArena arena(32);
        arena.Allocate(4, 4);
        arena.Reserve(100);
        EXPECT_EQ(arena.BlockCount(), 2u);
        EXPECT_EQ(arena.currentBlock->capacity, 112u);
        // 1 + 15 (gap) + 16 + 4 + 60 + 4 = 100 bytes.
        arena.Allocate(1, 1);
        arena.Allocate(16, 16);
        arena.Allocate(4, 4);
        arena.Allocate(60, 4);
        arena.Allocate(4, 4);
        EXPECT_EQ(arena.BlockCount(), 2u);
        arena.Reserve(0);
        EXPECT_EQ(arena.BlockCount(), 2u);
    }
    {
        SCOPED_TRACE("a block's data start follows its header at the block's alignment");
        BlobArena arena(64);
        void* piece = arena.Allocate(8, 64);
        EXPECT_EQ(Address(piece) % 64, 0u);
        EXPECT_GE(Address(piece) - Address(arena.firstBlock), sizeof(BlobArena::Block));
        arena.Release();
        EXPECT_EQ(arena.BlockCount(), 0u);
        EXPECT_NE(arena.Allocate(8, 4), nullptr);
    }
}

TEST(BlobArenaTest, AFixedBufferRefusesWhatItCannotHold)
{
    alignas(16) uint8_t buffer[24];
    FixedBufferBlobAllocator allocator(buffer, sizeof(buffer));
    EXPECT_EQ(allocator.Allocate(16, 4), buffer);
    EXPECT_EQ(allocator.BytesLeft(), 8u);
    EXPECT_EQ(allocator.Allocate(12, 4), nullptr);
    EXPECT_EQ(allocator.BytesLeft(), 8u);
    EXPECT_EQ(allocator.Allocate(8, 4), buffer + 16);
    EXPECT_EQ(allocator.Allocate(1, 1), nullptr);
}

}  // namespace
