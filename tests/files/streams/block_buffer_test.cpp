/*
 * Tests a growable buffer that keeps its bytes in fixed-size blocks and allocates a block only
 * when something is written to it. The tests write at chosen offsets, then compare the size, the
 * number of allocated blocks and the bytes read back. Buffers are created with a label and given
 * back through Release, and so are clones.
 */
#include "files/streams/block_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/memory/labelled_new.h"
#include "files/file_memory_labels.h"

namespace {

// Small enough that a few bytes reach across block borders.
constexpr uint32_t Block = 16;

BlockBuffer* MakeBuffer() { return NewLabelled<BlockBuffer>(LabelFileSystem, LabelFileSystem, Block); }

}  // namespace

TEST(BlockBufferTest, UnwrittenBlocksReadAsZerosAndAreNotAllocated)
{
    BlockBuffer* buffer = MakeBuffer();
    const uint8_t bytes[4] = {1, 2, 3, 4};
    // Only the fourth block is touched, so the size becomes 3 * 16 + 4 = 52 with a single block
    // allocated.
    EXPECT_EQ(buffer->WriteAt(3 * Block, 4, bytes), 4u);
    EXPECT_EQ(buffer->GetSize(), 3 * Block + 4);
    EXPECT_EQ(buffer->AllocatedBlockCount(), 1u);
    // Filled with 0xAA so that the zeros of the gap must come from ReadAt and not from the vector.
    std::vector<uint8_t> out(3 * Block + 4, 0xAA);
    EXPECT_EQ(buffer->ReadAt(0, out.size() + 100, out.data()), out.size());
    for (uint32_t i = 0; i < 3 * Block; ++i)
        ASSERT_EQ(out[i], 0) << i;
    EXPECT_EQ(std::memcmp(out.data() + 3 * Block, bytes, 4), 0);
    EXPECT_EQ(buffer->ReadAt(out.size(), 1, out.data()), 0u);
    buffer->Release();
}

TEST(BlockBufferTest, SetSizeInsideABlockKeepsItsBytesBelowTheNewSize)
{
    BlockBuffer* buffer = MakeBuffer();
    std::vector<uint8_t> bytes(3 * Block);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i + 1);
    buffer->WriteAt(0, bytes.size(), bytes.data());
    // 16 + 5 = 21 bytes need two blocks, so the third is freed while the second stays with its
    // first 5 bytes.
    ASSERT_TRUE(buffer->SetSize(Block + 5));
    EXPECT_EQ(buffer->GetSize(), Block + 5);
    EXPECT_EQ(buffer->AllocatedBlockCount(), 2u);
    std::vector<uint8_t> out(Block + 5);
    EXPECT_EQ(buffer->ReadAt(0, 100, out.data()), Block + 5);
    EXPECT_EQ(std::memcmp(out.data(), bytes.data(), out.size()), 0);
    EXPECT_FALSE(buffer->SetSize(BlockBuffer::MaxSize + 1));
    buffer->Release();
}

TEST(BlockBufferTest, MapGivesTheFirstBlockOrACopyThatUnmapFrees)
{
    BlockBuffer* buffer = MakeBuffer();
    // A value other than null, so the check shows that Map itself set null for an empty buffer.
    void* pointer = reinterpret_cast<void*>(1);
    ASSERT_TRUE(buffer->Map(pointer));
    EXPECT_EQ(pointer, nullptr);
    buffer->Unmap(pointer);

    const char text[] = "0123456789abcdefghijklmnopqrstuvwxyz";  // more than two blocks
    buffer->WriteAt(0, 10, text);
    ASSERT_TRUE(buffer->Map(pointer));
    void* single = pointer;
    EXPECT_EQ(std::memcmp(pointer, text, 10), 0);
    buffer->Unmap(pointer);

    buffer->WriteAt(0, sizeof text, text);
    ASSERT_TRUE(buffer->Map(pointer));
    // 37 bytes with the final null cover three blocks, which need not lie next to each other. Map
    // therefore has to return a joined copy, at a different address from the first block it gave
    // before.
    EXPECT_NE(pointer, single);
    EXPECT_EQ(std::memcmp(pointer, text, sizeof text), 0);
    buffer->Unmap(pointer);  // ASan reports a leak should the copy stay
    buffer->Release();
}

TEST(BlockBufferTest, WritesStopAtTheThirtyTwoBitSizeLimit)
{
    // Large blocks keep the number of blocks small even for a size near the 32-bit limit.
    BlockBuffer* buffer = NewLabelled<BlockBuffer>(LabelFileSystem, LabelFileSystem, 1u << 24);
    const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Only 3 bytes are left below the limit, so 3 of the 8 are written.
    EXPECT_EQ(buffer->WriteAt(BlockBuffer::MaxSize - 3, 8, bytes), 3u);
    EXPECT_EQ(buffer->GetSize(), BlockBuffer::MaxSize);
    EXPECT_EQ(buffer->WriteAt(BlockBuffer::MaxSize, 8, bytes), 0u);
    // 2^40 cut to 32 bits would be 0, and the write would wrongly land at the start of the buffer.
    EXPECT_EQ(buffer->WriteAt(uint64_t(1) << 40, 8, bytes), 0u);
    EXPECT_EQ(buffer->AllocatedBlockCount(), 1u);
    uint8_t out[8] = {};
    EXPECT_EQ(buffer->ReadAt(BlockBuffer::MaxSize - 3, 8, out), 3u);
    EXPECT_EQ(std::memcmp(out, bytes, 3), 0);
    buffer->Release();
}

TEST(BlockBufferTest, CloneCopiesWrittenBlocksAndLeavesTheOriginalAlone)
{
    BlockBuffer* buffer = MakeBuffer();
    buffer->WriteAt(2 * Block, 3, "abc");
    SharedBuffer* copy = buffer->Clone();
    // The two unwritten blocks stay unallocated in the copy too.
    EXPECT_EQ(static_cast<BlockBuffer*>(copy)->AllocatedBlockCount(), 1u);
    copy->WriteAt(2 * Block, 1, "X");
    char out[3];
    buffer->ReadAt(2 * Block, 3, out);
    EXPECT_EQ(std::memcmp(out, "abc", 3), 0);
    copy->ReadAt(2 * Block, 3, out);
    EXPECT_EQ(std::memcmp(out, "Xbc", 3), 0);
    EXPECT_EQ(copy->GetSize(), buffer->GetSize());
    copy->Release();
    buffer->Release();
}
