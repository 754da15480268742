// StreamReadTransfer over an in-memory store of 256-byte blocks: the inline reads across
// block ends, skipping, container labels and stored counts that cannot fit.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/serialize/stream_transfer_test_support.h"
#include "tests/support/report_capture.h"

namespace {

// The mode expected on the single report of a stored count that cannot fit.
constexpr uint32_t RangeErrorMode = 0x8011;

// The values wrap at 256, the block size, so a byte's value is its offset within its block and an
// expected word can be worked out from its position.
std::vector<uint8_t> CountingBytes(size_t count)
{
    std::vector<uint8_t> bytes(count);
    for (size_t index = 0; index < count; ++index)
        bytes[index] = uint8_t(index);
    return bytes;
}

TEST(StreamReadTransfer, ValuesStraddlingTwoBlocksReadThroughTheSlowPath)
{
    BoundReader bound(CountingBytes(2 * TestBlockSize));
    StreamReadTransfer& transfer = bound.transfer;
    // Leaves two bytes in block 0, so the four-byte read has to take the other two from block 1.
    transfer.reader.Skip(TestBlockSize - 2);
    uint32_t word = 0;
    transfer.Read32(word);
    EXPECT_EQ(word, 0x0100FFFEu);  // bytes 0xFE 0xFF | 0x00 0x01
    // The reader has to stay in the second block after the read, or the next value would come from
    // the wrong place.
    EXPECT_EQ(transfer.reader.blockIndex, 1u);

    BoundReader swapped(CountingBytes(2 * TestBlockSize));
    // Positions 252 to 259 hold FC FD FE FF 00 01 02 03, four bytes on each side of the block end.
    // Read as big-endian they appear in the value in that same order.
    swapped.transfer.reader.Skip(TestBlockSize - 4);
    uint64_t wide = 0;
    swapped.transfer.ReadSwapped64(wide);
    EXPECT_EQ(wide, 0xFCFDFEFF00010203ull);
    uint16_t half = 0;
    swapped.transfer.ReadSwapped16(half);
    EXPECT_EQ(half, 0x0405u);
    // 252 skipped, 8 and 2 read: 262, which is six past the block end.
    EXPECT_EQ(swapped.End(), TestBlockSize + 6);
}

TEST(StreamReadTransfer, ReadOrSkipAdvancesByTheCountThenAligns)
{
    BoundReader skipping(CountingBytes(32));
    uint8_t first = 0;
    skipping.transfer.Read8(first);
    skipping.transfer.ReadOrSkip(0, nullptr);  // nothing, not even the alignment
    EXPECT_EQ(skipping.transfer.reader.Position(), 1u);
    // From position 1 the five bytes lead to 6, and the alignment goes on to 8, the next multiple
    // of four.
    skipping.transfer.ReadOrSkip(5, nullptr);
    EXPECT_EQ(skipping.transfer.reader.Position(), 8u);

    BoundReader reading(CountingBytes(32));
    uint8_t buffer[5] = {};
    // With a buffer the bytes are copied, and the position moves by the same rule: 5, then aligned
    // to 8.
    reading.transfer.ReadOrSkip(5, buffer);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 5), CountingBytes(5));
    EXPECT_EQ(reading.transfer.reader.Position(), 8u);
}

TEST(StreamReadTransfer, ByteArraysTakeTheObjectLabelOnlyWithoutABuffer)
{
    // An empty read leaves no buffer; the array grows later under the object's label.
    BoundReader empty(ByteImage().U32(0).bytes, 0, Label51);
    DynamicArray<uint8_t> fresh(Label68);
    empty.transfer.TransferByteArray(fresh);
    EXPECT_EQ(fresh.Data(), nullptr);
    // This first growth allocates the buffer, so it shows which label the empty read left behind.
    ASSERT_TRUE(fresh.PushBack(1));
    EXPECT_EQ(fresh.Label(), Label51);

    BoundReader filled(ByteImage().U32(3).U8(7).U8(8).U8(9).bytes, 0, Label51);
    DynamicArray<uint8_t> owned(Label66);
    // Gives the array a buffer under Label66 before the read. Because of that buffer the read must
    // keep the label, while the old element is replaced by the three stored ones.
    ASSERT_TRUE(owned.PushBack(0));
    filled.transfer.TransferByteArray(owned);
    EXPECT_EQ(owned.Label(), Label66);
    EXPECT_EQ(std::vector<uint8_t>(owned.begin(), owned.end()), (std::vector<uint8_t>{7, 8, 9}));

    // Just the count depends on the byte order; the elements are single bytes.
    BoundReader swapped(ByteImage(true).U32(2).U8(7).U8(8).bytes, 0, Label51);
    DynamicArray<uint8_t> other(Label68);
    swapped.transfer.TransferByteArraySwapped(other);
    EXPECT_EQ(other.Label(), Label51);
    EXPECT_EQ(std::vector<uint8_t>(other.begin(), other.end()), (std::vector<uint8_t>{7, 8}));
}

TEST(StreamReadTransfer, SwappedReferenceArraysAndWordsReadEveryElementSwapped)
{
    // Installs its resolver in the object store slots for as long as it lives, so it must stay in
    // scope during the reads.
    FileReferenceTable table;
    table.Add(1, 3, 300);
    // Two references, each a 32-bit file index and a 64-bit local id, then four words: 4 + 2 * 12
    // + 16 = 44 bytes.
    const std::vector<uint8_t> bytes =
        ByteImage(true).U32(2).U32(1).U64(3).U32(0).U64(0).U32(1).U32(2).U32(3).U32(0xA0B0C0D0).bytes;
    // The flag makes the stored pairs go through the table, where (1, 3) becomes instance id 300.
    BoundReader bound(bytes, FlagBits(TransferFlags::FileReferences), Label51);
    DynamicArray<ObjectRef> references(Label68);
    ReadArraySwapped<ObjectRef>(bound.transfer, references);
    ASSERT_EQ(references.Size(), 2u);
    EXPECT_EQ(references[0].instanceId, 300);
    EXPECT_EQ(references[1].instanceId, 0);
    EXPECT_EQ(references.Label(), Label51);

    uint32_t words[4] = {};
    bound.transfer.ReadSwapped4Words(words);
    EXPECT_EQ(std::vector<uint32_t>(words, words + 4), (std::vector<uint32_t>{1, 2, 3, 0xA0B0C0D0}));
    // Ending at the last byte shows that each element took its stored size, with no padding
    // between references and words.
    EXPECT_EQ(bound.End(), uint32_t(bytes.size()));
}

// A stored count that cannot fit in the bytes left is a range error: one report, the
// container empty, zeros from then on, and End at the position after the count.
TEST(StreamReadTransfer, CountsThatCannotFitFailTheRunOnce)
{
    struct CountCase {
        // Each reader starts with its own container and answers whether it ended up empty. Where
        // the container is filled first, the failed read must also drop the old content.
        const char* name;
        std::vector<uint8_t> bytes;
        std::function<bool(StreamReadTransfer&)> readLeavesEmpty;
    };
    // The counts fail by a lot or by very little: the swapped string asks for 5 bytes with 4 left,
    // and one reference needs 12 bytes with 8 left.
    const std::vector<CountCase> cases = {
        {"string", ByteImage().U32(0xFFFFFFF0u).U32(0xDEADBEEF).bytes,
         [](StreamReadTransfer& transfer) {
             TempString text("kept?");
             transfer.TransferString(text);
             return text.empty();
         }},
        {"swapped string one byte short", ByteImage(true).U32(5).Text("abcd").bytes,
         [](StreamReadTransfer& transfer) {
             CoreString text;
             transfer.TransferStringSwapped(text);
             return text.empty();
         }},
        {"byte array", ByteImage().U32(0x40000000u).U32(1).bytes,
         [](StreamReadTransfer& transfer) {
             DynamicArray<uint8_t> array(Label68);
             array.PushBack(5);
             transfer.TransferByteArray(array);
             return array.Size() == 0;
         }},
        {"swapped references", ByteImage(true).U32(1).U32(0).U32(0).bytes,
         [](StreamReadTransfer& transfer) {
             DynamicArray<ObjectRef> array(Label68);
             array.PushBack(ObjectRef{5});
             ReadArraySwapped<ObjectRef>(transfer, array);
             return array.Size() == 0;
         }},
    };
    for (const CountCase& c : cases) {
        // One capture per case, so the count of reports below belongs to this case alone.
        ReportCapture reports;
        BoundReader bound(c.bytes);
        EXPECT_TRUE(c.readLeavesEmpty(bound.transfer)) << c.name;
        // Starts at a value other than zero, so the check proves that the failed read wrote a
        // zero.
        uint32_t after = 1;
        bound.transfer.Read32(after);
        EXPECT_EQ(after, 0u) << c.name;
        EXPECT_EQ(bound.transfer.BytesRemaining(), 0u) << c.name;
        // Each case begins with a four-byte count. The extra read after the failure must not move
        // the end position.
        EXPECT_EQ(bound.End(), 4u) << c.name;
        // Still one after the second read, so later reads on a failed reader add no report. Being
        // fatal, it also guards the access to the first report.
        ASSERT_EQ(reports.Count(), 1u) << c.name;
        EXPECT_EQ(reports.Reports()[0].mode, RangeErrorMode) << c.name;
    }
}

TEST(StreamReadTransfer, CountsThatFitExactlyRead)
{
    ReportCapture reports;
    BoundReader bound(ByteImage().U32(4).Text("abcd").bytes);
    // Before the count is read 8 bytes remain, afterwards 4, which equals the stored length. A
    // limit stricter by one byte would reject this string.
    EXPECT_EQ(bound.transfer.BytesRemaining(), 8u);
    CoreString text;
    bound.transfer.TransferString(text);
    EXPECT_EQ(text, "abcd");
    EXPECT_EQ(bound.transfer.BytesRemaining(), 0u);
    EXPECT_EQ(bound.End(), 8u);
    EXPECT_EQ(reports.Count(), 0u);
}

// BytesRemaining counts to the end of the object's range, not of the store.
TEST(StreamReadTransfer, BytesRemainingEndsAtTheObjectRange)
{
    MemoryReadProvider provider(CountingBytes(600));
    StreamReadTransfer transfer(0, 0, Label51);
    // The object covers bytes 250 to 349 of a store of 600, so it starts six bytes before the end
    // of block 0.
    transfer.reader.Init(&provider, 250, 100);
    EXPECT_EQ(transfer.BytesRemaining(), 100u);
    transfer.reader.Skip(10);  // crosses into block 1
    // 350 - 260 = 90; counted to the end of the store it would be 340.
    EXPECT_EQ(transfer.BytesRemaining(), 90u);
    // Ends the reader by hand, since there is no BoundReader here whose destructor would do it.
    EXPECT_EQ(transfer.reader.End(), 260u);
}

// FailRead fails silently: later reads yield zeros without a report of the reader's.
TEST(StreamReadTransfer, FailReadGivesZerosWithoutAReport)
{
    ReportCapture reports;
    BoundReader bound(ByteImage().U32(1).U32(2).bytes);
    uint32_t word = 0;
    bound.transfer.Read32(word);
    bound.transfer.FailRead();
    // Four more bytes are there, holding 2, yet the word must become zero: the failure state
    // decides, not the data.
    bound.transfer.Read32(word);
    EXPECT_EQ(word, 0u);
    EXPECT_TRUE(bound.transfer.reader.HasError());
    // The position stays where FailRead was called, after the first word.
    EXPECT_EQ(bound.End(), 4u);
    EXPECT_EQ(reports.Count(), 0u);
}

}  // namespace
