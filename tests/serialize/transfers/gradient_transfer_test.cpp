// The gradient's transfers over the real contexts: the 72-byte stream form, the byte-swapped
// read, the repair after every read, the read by name (absent and retyped fields) and the
// field tree.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "math/curves/gradient.h"
#include "tests/serialize/transfers/record_transfer_support.h"

namespace {

using GradientTransferTest = RecordTransferTest;

// A gradient is written, read back and compared as a plain stream, as big-endian bytes and by name
// through a field tree. Sample supplies entries that differ from each other: entry 2 has the
// colour bytes 12 22 32 42, colour time 0x0201 and alpha time 0x2002, so a shifted entry or a
// wrong byte order shows. Its counts, 5 and 8, need no repair, and a round trip returns it
// unchanged. Tests of the repair set counts of 200, 1 or 0 before writing, because the repair
// belongs to the read.
Gradient Sample()
{
    Gradient gradient;
    for (int32_t index = 0; index < 8; ++index) {
        gradient.key[index] = ColorRGBA32(uint8_t(0x10 + index), uint8_t(0x20 + index), uint8_t(0x30 + index),
                                          uint8_t(0x40 + index));
        gradient.colorTime[index] = uint16_t(0x0100 * index + 1);
        gradient.alphaTime[index] = uint16_t(0x1000 * index + 2);
    }
    gradient.colorKeyCount = 5;
    gradient.alphaKeyCount = 8;
    gradient.mode = 1;
    return gradient;
}

// Compares the eight slots in full, including those past colorKeyCount, since unused slots are
// stored too.
void ExpectSameGradient(const Gradient& actual, const Gradient& expected)
{
    for (int32_t index = 0; index < 8; ++index) {
        EXPECT_EQ(actual.key[index], expected.key[index]) << index;
        EXPECT_EQ(actual.colorTime[index], expected.colorTime[index]) << index;
        EXPECT_EQ(actual.alphaTime[index], expected.alphaTime[index]) << index;
    }
    EXPECT_EQ(actual.colorKeyCount, expected.colorKeyCount);
    EXPECT_EQ(actual.alphaKeyCount, expected.alphaKeyCount);
    EXPECT_EQ(actual.mode, expected.mode);
}

// The bytes a file of the other byte order holds, laid out by hand: colours as bytes, the
// rest big-endian.
std::vector<uint8_t> BigEndianFile(const Gradient& gradient)
{
    ByteImage image(true);
    // The field tree describes a colour as one uint32, but the file keeps r, g, b, a in this
    // order, so these bytes must not be swapped.
    for (const ColorRGBA32& entry : gradient.key)
        image.U8(entry.r).U8(entry.g).U8(entry.b).U8(entry.a);
    for (const uint16_t* times : {gradient.colorTime, gradient.alphaTime}) {
        for (int32_t index = 0; index < 8; ++index)
            image.U16(times[index]);
    }
    // Mode, counts and padding take 8 bytes and end the image at 32 + 32 + 8 = 72.
    image.U32(uint32_t(gradient.mode)).U8(gradient.colorKeyCount).U8(gradient.alphaKeyCount).Zeros(2);
    return image.bytes;
}

TEST_F(GradientTransferTest, StreamIsSeventyTwoBytesInTheSerializedOrder)
{
    const Gradient written = Sample();
    const std::vector<uint8_t> bytes = RecordTransfers::Write(written);
    // The offsets below follow from the layout: keys from 0, colour times from 32, alpha times
    // from 48, mode at 64 and the counts at 68 and 69.
    ASSERT_EQ(bytes.size(), 72u);
    EXPECT_EQ(bytes[0], 0x10);   // key0.r
    EXPECT_EQ(bytes[3], 0x40);   // key0.a
    EXPECT_EQ(bytes[32], 0x01);  // colorTime0, low byte first on this machine
    EXPECT_EQ(bytes[34], 0x01);  // colorTime1 = 0x0101
    EXPECT_EQ(bytes[35], 0x01);
    EXPECT_EQ(bytes[48], 0x02);  // alphaTime0
    EXPECT_EQ(bytes[64], 0x01);  // mode
    EXPECT_EQ(bytes[68], 5);     // colorKeyCount
    EXPECT_EQ(bytes[69], 8);     // alphaKeyCount
    EXPECT_EQ(bytes[70], 0);     // alignment
    EXPECT_EQ(bytes[71], 0);

    Gradient read;
    const RecordTransfers::ReadOutcome outcome = RecordTransfers::Read(read, bytes, false);
    EXPECT_EQ(outcome.end, 72u);
    ExpectSameGradient(read, written);
}

TEST_F(GradientTransferTest, ByteSwappedFileGivesTheSameKeys)
{
    Gradient written = Sample();
    RecordTransfers::Stored stored;
    RecordTransfers::Store(stored, written);
    // The stored tree lays out the same big-endian image as the hand-made one.
    EXPECT_EQ(stored.BigEndian(), BigEndianFile(written));

    Gradient read;
    const RecordTransfers::ReadOutcome outcome = RecordTransfers::Read(read, BigEndianFile(written), true);
    EXPECT_EQ(outcome.end, 72u);
    EXPECT_FALSE(outcome.failed);
    ExpectSameGradient(read, written);
}

TEST_F(GradientTransferTest, ReadCountsAreClampedToEightThenFixedUp)
{
    Gradient stored = Sample();
    // 200 exceeds the eight entries and comes down to 8; an alpha count of 1 is raised to 2.
    stored.colorKeyCount = 200;
    stored.alphaKeyCount = 1;
    Gradient read;
    RecordTransfers::Read(read, RecordTransfers::Write(stored), false);
    EXPECT_EQ(read.colorKeyCount, 8);
    EXPECT_EQ(read.alphaKeyCount, 2);
    // The added second alpha key repeats the first one's alpha, 0x40, at time 65535. The red of
    // key[1] belongs to the colour keys and stays 0x11.
    EXPECT_EQ(read.key[1].a, stored.key[0].a);
    EXPECT_EQ(read.key[1].r, stored.key[1].r);
    EXPECT_EQ(read.alphaTime[1], 65535);
    // Evaluation stays inside the eight entries.
    const float times[4] = {0.0f, 0.5f, 1.0f, 2.0f};
    ColorRGBA32 out[4];
    read.EvaluateFixed4(out, times);
    // colorTime[7] is 0x0701, far below 65535, so at time 1 the last key holds and its red is
    // 0x17.
    EXPECT_EQ(out[2].r, stored.key[7].r);
}

TEST_F(GradientTransferTest, ByNameInBothByteOrdersKeepsAbsentFields)
{
    Gradient written = Sample();
    RecordTransfers::Stored stored;
    RecordTransfers::Store(stored, written);
    for (const bool swapped : {false, true}) {
        SCOPED_TRACE(swapped ? "swapped" : "native");
        Gradient read;
        // False is the good result here: it comes with a gradient whose fields were read in full.
        EXPECT_FALSE(RecordTransfers::ReadByName(read, stored.tree, swapped ? stored.BigEndian() : stored.bytes, swapped));
        ExpectSameGradient(read, written);
    }

    // Without the alpha-time fields those keep their values; a stored count of 0 is fixed up.
    Gradient zeroCount = Sample();
    zeroCount.colorKeyCount = 0;
    RecordTransfers::Stored partial;
    RecordTransfers::Store(partial, zeroCount);
    for (int32_t index = 0; index < 8; ++index)
        partial.Rename(Gradient::AlphaTimeFieldNames[index], "alphaTimeOld");
    Gradient read;
    EXPECT_FALSE(RecordTransfers::ReadByName(read, partial.tree, partial.bytes));
    // 0 and 65535 are what a new gradient holds here; the stored values were 2 and 0x1002.
    EXPECT_EQ(read.alphaTime[0], 0);
    EXPECT_EQ(read.alphaTime[1], 65535);
    EXPECT_EQ(read.colorKeyCount, 2);
    // Raising the count from 0 to 2 puts the second key at the end of the range, in place of the
    // stored 0x0101. key[5] lies outside the repair and stays as stored.
    EXPECT_EQ(read.colorTime[1], 65535);
    EXPECT_EQ(read.key[5], zeroCount.key[5]);
}

TEST_F(GradientTransferTest, ByNameConvertsARetypedCount)
{
    Gradient written;
    written.key[1] = ColorRGBA32(10, 20, 30, 40);
    written.colorTime[1] = 0xFFFF;
    written.alphaTime[0] = 1234;
    written.mode = 1;
    written.colorKeyCount = 3;
    RecordTransfers::Stored stored;
    RecordTransfers::Store(stored, written);
    // Both types take one byte, so the stored bytes still fit, and 3 has the same value signed or
    // unsigned.
    stored.Retype(Gradient::ColorKeyCountFieldName, CommonString::Int8);

    Gradient read;
    EXPECT_FALSE(RecordTransfers::ReadByName(read, stored.tree, stored.bytes));
    EXPECT_EQ(read.key[1], ColorRGBA32(10, 20, 30, 40));
    EXPECT_EQ(read.colorTime[1], 0xFFFF);
    EXPECT_EQ(read.alphaTime[0], 1234);
    EXPECT_EQ(read.mode, 1);
    EXPECT_EQ(read.colorKeyCount, 3);
    EXPECT_EQ(read.alphaKeyCount, written.alphaKeyCount);
}

TEST_F(GradientTransferTest, FieldTreeListsTheSerializedOrder)
{
    Gradient gradient;
    FieldTree tree(LabelTempThread);
    // The root's size of 70 is 32 + 32 + 4 + 1 + 1, without the two alignment bytes that make the
    // stream 72 long.
    RecordTransfers::BuildTree(gradient, tree);
    // The last byte field is followed by alignment (0x4000), which the root holds (0x8000).
    std::vector<std::string> expected{"root Gradient 70 meta 0x8000"};
    for (int32_t index = 0; index < 8; ++index) {
        expected.push_back("root.key" + std::to_string(index) + " ColorRGBA32 4 version 2");
        expected.push_back("root.key" + std::to_string(index) + ".rgba uint32 4");
    }
    for (const char* kind : {"colorTime", "alphaTime"}) {
        for (int32_t index = 0; index < 8; ++index)
            expected.push_back(std::string("root.") + kind + std::to_string(index) + " uint16 2");
    }
    expected.insert(expected.end(),
                    {"root.mode int32 4", "root.colorKeyCount uint8 1", "root.alphaKeyCount uint8 1 meta 0x4000"});
    EXPECT_EQ(TransferTestSupport::TreeLines(tree), expected);
}

}  // namespace
