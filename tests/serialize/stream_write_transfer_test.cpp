// StreamWriteTransfer over a growing store of 256-byte blocks.

#include <gtest/gtest.h>

#include <vector>

#include "tests/serialize/stream_transfer_test_support.h"

namespace {

TEST(StreamWriteTransfer, AWriteThatFillsABlockMovesToTheNextBlock)
{
    BoundWriter bound;
    // 64 words of four bytes fill block 0 exactly. The last of them must already move the writer
    // on, leaving the cursor at the start of block 1 with nothing written there.
    for (uint32_t index = 0; index < TestBlockSize / 4; ++index)
        bound.transfer.Write32(index);
    EXPECT_EQ(bound.transfer.writer.blockIndex, 1u);
    EXPECT_EQ(bound.transfer.writer.cursor, bound.transfer.writer.blockStart);
    bound.transfer.Write8(0xAB);
    const std::vector<uint8_t> bytes = bound.Complete();
    ASSERT_EQ(bytes.size(), TestBlockSize + 1);
    // The last word, 63, is stored low byte first, so its value is found at position 252.
    EXPECT_EQ(bytes[TestBlockSize - 4], TestBlockSize / 4 - 1);
    EXPECT_EQ(bytes[TestBlockSize], 0xAB);
}

TEST(StreamWriteTransfer, WidthsStraddleBlocksAndAlignCountsFromTheStreamStart)
{
    BoundWriter bound;
    // The filler ends at position 253. The 64-bit value then covers 253 to 260 and the 16-bit
    // value 261 and 262.
    std::vector<uint8_t> filler(TestBlockSize - 3, 0x11);
    bound.transfer.WriteBytes(filler.data(), uint32_t(filler.size()));
    bound.transfer.Write64(0x0807060504030201ull);  // 3 bytes in block 0, 5 in block 1
    bound.transfer.Write16(0x0A09);
    bound.transfer.Align();  // position 263 -> 264
    bound.transfer.Write32(0xFFFFFFFF);
    const std::vector<uint8_t> bytes = bound.Complete();
    ASSERT_EQ(bytes.size(), TestBlockSize + 12);
    // Drops the filler; the one zero between 10 and the 0xFF bytes is the alignment's padding.
    const std::vector<uint8_t> tail(bytes.begin() + (TestBlockSize - 3), bytes.end());
    EXPECT_EQ(tail, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(StreamWriteTransfer, LargeBytesAndByteArraysRoundTrip)
{
    // 785 bytes, more than three blocks, so the copy has to cross several block ends.
    std::vector<uint8_t> payload(3 * TestBlockSize + 17);
    for (size_t index = 0; index < payload.size(); ++index)
        payload[index] = uint8_t(index * 7);
    DynamicArray<uint8_t> array(Label68);
    for (uint8_t value : payload)
        array.PushBack(value);

    BoundWriter bound;
    // A single byte first, so that the array is written from position 1 and not from an aligned
    // start.
    bound.transfer.Write8(1);
    bound.transfer.TransferByteArray(array);
    bound.transfer.Align();
    bound.transfer.Write32(0x5A5A5A5A);

    // The reads below must repeat the writes step by step, the alignment included, or the last
    // word would be taken from the wrong position.
    BoundReader reader(bound.Complete());
    uint8_t first = 0;
    reader.transfer.Read8(first);
    DynamicArray<uint8_t> readBack(Label68);
    reader.transfer.TransferByteArray(readBack);
    reader.transfer.Align();
    uint32_t last = 0;
    reader.transfer.Read32(last);
    EXPECT_EQ(std::vector<uint8_t>(readBack.begin(), readBack.end()), payload);
    EXPECT_EQ(last, 0x5A5A5A5Au);
    EXPECT_FALSE(reader.transfer.reader.HasError());
}

}  // namespace
