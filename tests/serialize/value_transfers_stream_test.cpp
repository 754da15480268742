// The value transfers of the core (one-byte members, Hash128, integer sequences), run
// through the real stream contexts in both byte orders. The vectors' own transfers are tested
// with the value records (tests/serialize/transfers/vector_transfer_test.cpp).

#include <gtest/gtest.h>

#include <vector>

#include "core/transfer/value_transfers.h"
#include "tests/serialize/stream_transfer_test_support.h"
#include "tests/support/report_capture.h"

namespace {

// The sample's own sequence is made under Label68, while the readers below are given Label51. A
// read sequence that ends with Label51 has therefore taken the reader's label and not kept its
// own.
struct Sample {
    uint8_t flag = 0;
    Hash128 hash{};
    DynamicArray<int32_t> values{Label68};
};

Sample MakeSample()
{
    // The values make mistakes visible: a flag of 2 would not survive being reduced to 0 or 1, the
    // hash bytes 0xF0 to 0xFF all differ, -2 checks the sign, and 0x01020304 reads as 0x04030201
    // in the wrong byte order.
    Sample sample;
    sample.flag = 2;
    for (uint32_t index = 0; index < 16; ++index)
        sample.hash.bytes[index] = uint8_t(0xF0 + index);
    for (int32_t value : {1, -2, 0x01020304})
        sample.values.PushBack(value);
    return sample;
}

// The sample's stream in either byte order, built by hand.
std::vector<uint8_t> SampleBytes(const Sample& sample, bool bigEndian)
{
    ByteImage image(bigEndian);
    // Only the count and the integers depend on the byte order; the flag and the hash go in byte
    // by byte. The three zeros bring the hash to offset 4, the count to 20 and the integers to 24,
    // so three values end the stream at 36.
    image.U8(sample.flag).Zeros(3);
    for (uint8_t byte : sample.hash.bytes)
        image.U8(byte);
    image.U32(sample.values.Size());
    for (int32_t value : sample.values)
        image.U32(uint32_t(value));
    return image.bytes;
}

void ExpectSameSample(const Sample& read, const Sample& expected)
{
    EXPECT_EQ(read.flag, expected.flag);
    // Copied into vectors because EXPECT_EQ on two plain arrays compares their addresses, not
    // their contents. The labels are left out of this comparison since they rightly differ.
    EXPECT_EQ(std::vector<uint8_t>(read.hash.bytes, read.hash.bytes + 16),
              std::vector<uint8_t>(expected.hash.bytes, expected.hash.bytes + 16));
    EXPECT_EQ(std::vector<int32_t>(read.values.begin(), read.values.end()),
              std::vector<int32_t>(expected.values.begin(), expected.values.end()));
}

TEST(ValueTransfersThroughStreams, WriteGivesTheNativeFormAndReadsBack)
{
    const Sample sample = MakeSample();
    BoundWriter writer;
    OneByteMember::TransferWrite(writer.transfer, sample.flag);
    // The one-byte transfer does not pad by itself. Without this step the hash would start at
    // offset 1, and the reader has to align at the same point.
    writer.transfer.Align();
    Hash128Transfer::TransferWrite(writer.transfer, sample.hash);
    IntArray::TransferWrite(writer.transfer, sample.values);
    const std::vector<uint8_t> bytes = writer.Complete();
    EXPECT_EQ(bytes, SampleBytes(sample, false));

    BoundReader reader(bytes, 0, Label51);
    Sample read;
    OneByteMember::TransferRead(reader.transfer, read.flag);
    reader.transfer.Align();
    Hash128Transfer::TransferRead(reader.transfer, read.hash);
    IntArray::TransferRead(reader.transfer, read.values);
    ExpectSameSample(read, sample);
    EXPECT_EQ(read.values.Label(), Label51);
    EXPECT_EQ(reader.End(), uint32_t(bytes.size()));
}

TEST(ValueTransfersThroughStreams, SwappedReadsTheOtherByteOrder)
{
    const Sample sample = MakeSample();
    const std::vector<uint8_t> bytes = SampleBytes(sample, true);

    BoundReader reader(bytes, 0, Label51);
    Sample read;
    OneByteMember::TransferReadSwapped(reader.transfer, read.flag);
    reader.transfer.Align();
    Hash128Transfer::TransferReadSwapped(reader.transfer, read.hash);
    IntArray::TransferReadSwapped(reader.transfer, read.values);
    ExpectSameSample(read, sample);
    // The end position shows that the swapped count was read as 3: bytes 00 00 00 03 taken
    // natively would ask for 0x03000000 elements.
    EXPECT_EQ(reader.End(), uint32_t(bytes.size()));
}

// The sequence's own count check reports and fails the run through FailRead: no second
// report from the reader, the sequence as it was, zeros after.
TEST(ValueTransfersThroughStreams, ASequenceCountThatCannotFitFailsTheRun)
{
    for (const bool swapped : {false, true}) {
        ReportCapture reports;
        // The count claims 1000 integers, 4000 bytes, but only the 8 bytes of 7 and 8 follow.
        BoundReader reader(ByteImage(swapped).U32(1000).U32(7).U32(8).bytes, 0, Label51);
        std::vector<int32_t, StlAllocator<int32_t, Label68>> values = {5};
        if (swapped)
            IntVector::TransferReadSwapped(reader.transfer, values);
        else
            IntVector::TransferRead(reader.transfer, values);
        EXPECT_EQ(values, (std::vector<int32_t, StlAllocator<int32_t, Label68>>{5}));
        // Starts at 1 so that a read that leaves it untouched fails the check, as does one that
        // still delivers the 7 waiting in the stream. The end stays at 4, just past the count.
        uint32_t after = 1;
        reader.transfer.Read32(after);
        EXPECT_EQ(after, 0u);
        EXPECT_EQ(reader.End(), 4u);
        EXPECT_EQ(reports.Count(), 1u);
    }
}

}  // namespace
