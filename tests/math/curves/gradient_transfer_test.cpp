// The gradient's 72-byte stream form, the byte-swapped read, the read by name and the
// field tree.

#include "math/curves/gradient.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/math/curves/curve_transfer_fakes.h"

namespace {

// Checks that a gradient survives each way of storing it: written and read natively, read from
// big-endian bytes, and looked up by field name through a stored tree. Sample supplies one filled
// gradient, and the native writer or BigEndianFile turns it into bytes. A fresh gradient reads
// those bytes and is compared with the first. Two cases store counts out of range on purpose,
// because reading also repairs counts. The last test records the calls that describe the fields
// and needs no bytes.
Gradient Sample()
{
    Gradient gradient;
    for (int32_t index = 0; index < 8; ++index) {
        gradient.key[index] = ColorRGBA32(uint8_t(0x10 + index), uint8_t(0x20 + index), uint8_t(0x30 + index),
                                          uint8_t(0x40 + index));
        // The two bytes of a time differ except in colour entry 1, so a missed swap shows: entry 2
        // is 0x0201 and would come back as 0x0102.
        gradient.colorTime[index] = uint16_t(0x0100 * index + 1);
        gradient.alphaTime[index] = uint16_t(0x1000 * index + 2);
    }
    // Both counts lie within 2 to 8, so the repair done on reading leaves them alone and a plain
    // round trip can compare equal.
    gradient.colorKeyCount = 5;
    gradient.alphaKeyCount = 8;
    gradient.mode = 1;
    return gradient;
}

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

// The bytes a file of the other byte order holds: colours as bytes, the rest big-endian.
std::vector<uint8_t> BigEndianFile(const Gradient& gradient)
{
    AligningStreamWriter writer(true);
    // Colours are single bytes in r, g, b, a order in either byte order, so a swapped read must
    // leave them alone.
    for (const ColorRGBA32& entry : gradient.key) {
        for (const uint8_t byte : {entry.r, entry.g, entry.b, entry.a})
            writer.Write8(byte);
    }
    for (const uint16_t* times : {gradient.colorTime, gradient.alphaTime}) {
        for (int32_t index = 0; index < 8; ++index) {
            writer.Write8(uint8_t(times[index] >> 8));
            writer.Write8(uint8_t(times[index]));
        }
    }
    writer.Write32(uint32_t(gradient.mode));
    writer.Write8(gradient.colorKeyCount);
    writer.Write8(gradient.alphaKeyCount);
    // The fields end at 32 + 16 + 16 + 4 + 1 + 1 = 70 bytes; aligning pads that to 72.
    writer.Align();
    return writer.bytes;
}

StoredField GradientTree()
{
    std::vector<StoredField> fields;
    for (int32_t index = 0; index < 8; ++index)
        fields.push_back(StoredField{GradientTransfer::KeyFields[index], ColorTransfer::TypeName, 4,
                                     uint32_t(4 * index),
                                     false,
                                     {StoredField{ColorTransfer::FieldName, CommonString::UInt32, 4, 0}}});
    // Offsets follow the stream: keys fill 0 to 31, colour times 32 to 47 and alpha times 48 to
    // 63, so alpha time 3 sits at 48 + 6 = 54.
    for (int32_t index = 0; index < 8; ++index)
        fields.push_back(StoredField{GradientTransfer::ColorTimeFields[index], CommonString::UInt16, 2,
                                     uint32_t(32 + 2 * index)});
    for (int32_t index = 0; index < 8; ++index)
        fields.push_back(StoredField{GradientTransfer::AlphaTimeFields[index], CommonString::UInt16, 2,
                                     uint32_t(48 + 2 * index)});
    fields.push_back(StoredField{GradientTransfer::ModeField, CommonString::Int32, 4, 64});
    fields.push_back(StoredField{GradientTransfer::ColorKeyCountField, CommonString::UInt8, 1, 68});
    fields.push_back(StoredField{GradientTransfer::AlphaKeyCountField, CommonString::UInt8, 1, 69});
    return StoredField{CommonString::Root, "Gradient", 72, 0, false, fields};
}

}  // namespace

TEST(GradientTransfer, StreamIsSeventyTwoBytesInTheSerializedOrder)
{
    const Gradient written = Sample();
    AligningStreamWriter writer;
    written.TransferWrite(writer);
    ASSERT_EQ(writer.bytes.size(), 72u);
    EXPECT_EQ(writer.bytes[0], 0x10);  // key0.r
    EXPECT_EQ(writer.bytes[3], 0x40);  // key0.a
    EXPECT_EQ(writer.bytes[32], 0x01);  // colorTime0, low byte first on this machine
    EXPECT_EQ(writer.bytes[34], 0x01);  // colorTime1 = 0x0101
    EXPECT_EQ(writer.bytes[35], 0x01);
    EXPECT_EQ(writer.bytes[48], 0x02);  // alphaTime0
    EXPECT_EQ(writer.bytes[64], 0x01);  // mode
    EXPECT_EQ(writer.bytes[68], 5);     // colorKeyCount
    EXPECT_EQ(writer.bytes[69], 8);     // alphaKeyCount
    EXPECT_EQ(writer.bytes[70], 0);     // alignment
    EXPECT_EQ(writer.bytes[71], 0);

    Gradient read;
    AligningStreamReader reader(writer.bytes, Label0);
    read.TransferRead(reader);
    // Ending at 72 rather than 70 shows that the read also consumes the padding, so data after the
    // gradient would start in the right place.
    EXPECT_EQ(reader.position, 72u);
    ExpectSameGradient(read, written);
}

TEST(GradientTransfer, ByteSwappedFileGivesTheSameKeys)
{
    const Gradient written = Sample();
    Gradient read;
    AligningStreamReader reader(BigEndianFile(written), Label0);
    read.TransferReadSwapped(reader);
    EXPECT_EQ(reader.position, 72u);
    EXPECT_FALSE(reader.failed);
    ExpectSameGradient(read, written);
}

TEST(GradientTransfer, ReadCountsAreClampedToEightThenFixedUp)
{
    Gradient stored = Sample();
    stored.colorKeyCount = 200;
    stored.alphaKeyCount = 1;
    AligningStreamWriter writer;
    stored.TransferWrite(writer);
    Gradient read;
    AligningStreamReader reader(writer.bytes, Label0);
    read.TransferRead(reader);
    EXPECT_EQ(read.colorKeyCount, 8);
    EXPECT_EQ(read.alphaKeyCount, 2);
    // Raising the alpha count from 1 to 2 brings entry 1 into use, so it takes the alpha of entry
    // 0, 0x40 instead of the stored 0x41, and its time moves to 65535. The red of that entry
    // belongs to a colour key and stays 0x11.
    EXPECT_EQ(read.key[1].a, stored.key[0].a);
    EXPECT_EQ(read.key[1].r, stored.key[1].r);
    EXPECT_EQ(read.alphaTime[1], 65535);
    // Evaluation stays inside the eight entries.
    const float times[4] = {0.0f, 0.5f, 1.0f, 2.0f};
    ColorRGBA32 out[4];
    read.EvaluateFixed4(out, times);
    // The last colour time is 0x0701, far below 65535, so time 1 falls past it and gives the last
    // key's red, 0x17.
    EXPECT_EQ(out[2].r, stored.key[7].r);
}

TEST(GradientTransfer, ByNameInBothByteOrdersKeepsAbsentFields)
{
    const Gradient written = Sample();
    AligningStreamWriter writer;
    written.TransferWrite(writer);
    for (const bool swapped : {false, true}) {
        SCOPED_TRACE(swapped ? "swapped" : "native");
        MathsTransferByName context(GradientTree(), swapped ? BigEndianFile(written) : writer.bytes, swapped,
                                    Label0);
        // The root has to be open before TransferByName looks up its fields, and EndField closes
        // it afterwards. Zero open fields then shows that the transfer closed each field it
        // opened.
        ASSERT_EQ(context.FindField(CommonString::Root, "Gradient", nullptr, true), 1);
        Gradient read;
        read.TransferByName(context);
        context.EndField();
        EXPECT_EQ(context.OpenFieldCount(), 0u);
        ExpectSameGradient(read, written);
    }

    // Without the alpha-time fields those keep their values; a stored count of 0 is fixed up.
    StoredField partial = GradientTree();
    // The children are eight keys, eight colour times, then eight alpha times, so 16 up to 24
    // removes just the last group. The bytes stay whole, and the remaining fields keep their own
    // offsets.
    partial.children.erase(partial.children.begin() + 16, partial.children.begin() + 24);
    Gradient stored = Sample();
    stored.colorKeyCount = 0;
    AligningStreamWriter partialWriter;
    stored.TransferWrite(partialWriter);
    MathsTransferByName context(partial, partialWriter.bytes, false, Label0);
    ASSERT_EQ(context.FindField(CommonString::Root, "Gradient", nullptr, true), 1);
    Gradient read;
    read.TransferByName(context);
    context.EndField();
    // These are the values of a fresh gradient; the stream holds 0x0002 and 0x1002 there, so
    // reading them anyway would fail.
    EXPECT_EQ(read.alphaTime[0], 0);
    EXPECT_EQ(read.alphaTime[1], 65535);
    EXPECT_EQ(read.colorKeyCount, 2);
    EXPECT_EQ(read.colorTime[1], 65535);
    EXPECT_EQ(read.key[5], stored.key[5]);
}

TEST(GradientTransfer, FieldTreeListsTheSerializedOrder)
{
    RecordingTreeBuilder builder;
    Gradient gradient;
    gradient.TransferFieldTree(builder);
    std::vector<std::string> expected;
    for (int32_t index = 0; index < 8; ++index) {
        expected.push_back(std::string("Begin key") + std::to_string(index) + " ColorRGBA32");
        expected.insert(expected.end(), {"Version 2", "Begin rgba uint32", "Size 4", "End", "End"});
    }
    for (const char* kind : {"colorTime", "alphaTime"}) {
        for (int32_t index = 0; index < 8; ++index)
            expected.insert(expected.end(), {std::string("Begin ") + kind + std::to_string(index) + " uint16", "Size 2", "End"});
    }
    expected.insert(expected.end(), {"Begin mode int32", "Size 4", "End", "Begin colorKeyCount uint8", "Size 1", "End",
                                     "Begin alphaKeyCount uint8", "Size 1", "End", "Align"});
    // Comparing the whole list catches a changed order, a missing End or a lost Align.
    EXPECT_EQ(builder.calls, expected);
}
