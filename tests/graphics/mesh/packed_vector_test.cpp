/*
 * Packs small integer and float arrays, unpacks them again, and checks the results first in memory
 * and then as stored streams. The inputs are short enough that bit widths, byte counts and even
 * packed bytes can be worked out by hand, so the expectations are mostly literals. The stream
 * tests pack a vector, write it as a record, and read that record back into a second vector, in
 * some cases after altering chosen bytes. Refusals show up through outputs that were filled
 * beforehand and must still hold their old values.
 */
#include "graphics/mesh/packed_vector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/serialize/transfers/record_transfer_support.h"

namespace {

std::vector<uint8_t> BytesOf(const DynamicArray<uint8_t>& array) { return {array.begin(), array.end()}; }

TEST(PackedVectorTest, IntegersTakeTheBitLengthOfTheLargestValue)
{
    // Values are packed from the lowest bit up, two bits each: 0 | 1 << 2 | 2 << 4 gives 4 + 32 =
    // 0x24.
    const uint16_t three[] = {0, 1, 2};
    PackedIntVector vector;
    ASSERT_TRUE(PackUInt16(vector, three, 3));
    EXPECT_EQ(vector.itemCount, 3u);
    EXPECT_EQ(vector.bitSize, 2);
    EXPECT_EQ(BytesOf(vector.bitData), (std::vector<uint8_t>{0x24}));

    struct Case {
        uint32_t largest;
        uint8_t bits;
    };
    // A largest value of 0 needs no bits at all, so that case packs to zero bytes, while
    // 0xFFFFFFFF takes the full 32.
    for (const Case& c : {Case{1, 1}, Case{255, 8}, Case{65535, 16}, Case{0, 0}, Case{0xFFFFFFFFu, 32}}) {
        SCOPED_TRACE(c.largest);
        const uint32_t values[] = {0, c.largest, c.largest / 2};
        PackedIntVector packed;
        ASSERT_TRUE(PackUInt32(packed, values, 3));
        EXPECT_EQ(packed.bitSize, c.bits);
        // Bits are rounded up to whole bytes: three 1-bit values take (3 + 7) / 8 = 1 byte, three
        // 32-bit ones take 12.
        EXPECT_EQ(packed.bitData.Size(), (3u * c.bits + 7) / 8);
        // The sevens prove that unpacking writes each slot, even in the zero-bit case where there
        // is no data to read.
        uint32_t decoded[3] = {7, 7, 7};
        ASSERT_TRUE(UnpackUInt32(packed, decoded));
        EXPECT_EQ(decoded[0], 0u);
        EXPECT_EQ(decoded[1], c.largest);
        EXPECT_EQ(decoded[2], c.largest / 2);
    }
}

TEST(PackedVectorTest, FloatsQuantiseOverTheirRange)
{
    // Equal values: no bits, no data, every value decodes as start.
    const float flat[] = {2.5f, 2.5f, 2.5f, 2.5f};
    PackedFloatVector vector;
    // Two elements of two floats, 8 bytes apart. Twelve bits are asked for, but a range of zero
    // brings the width down to 0.
    ASSERT_TRUE(PackFloats(vector, flat, 2, 8, 2, 12, false));
    EXPECT_EQ(vector.bitSize, 0);
    EXPECT_EQ(vector.bitData.Size(), 0u);
    EXPECT_EQ(vector.itemCount, 4u);
    float decoded[4] = {};
    // An item count of -1 unpacks everything from the start item on.
    ASSERT_TRUE(UnpackFloats(vector, decoded, 2, 8, 0, -1));
    for (const float value : decoded)
        EXPECT_EQ(value, 2.5f);

    // Strided elements of three floats, of which two are packed; 32 bits use 2^32 - 1 levels.
    struct Element {
        float a, b, unused;
    };
    const Element elements[] = {{-1.0f, 0.25f, 99.0f}, {3.0f, 1.0f, 99.0f}, {0.5f, -0.75f, 99.0f}};
    for (const uint32_t bits : {8u, 16u, 32u}) {
        SCOPED_TRACE(bits);
        PackedFloatVector packed;
        // The range is taken over a and b alone: from -1 to 3, so start is -1 and range is 4. Had
        // the skipped float been included, its 99 would have raised the range.
        ASSERT_TRUE(PackFloats(packed, &elements[0].a, 2, sizeof(Element), 3, bits, false));
        EXPECT_EQ(packed.bitSize, bits);
        EXPECT_EQ(packed.start, -1.0f);
        EXPECT_EQ(packed.range, 4.0f);
        Element out[3] = {};
        ASSERT_TRUE(UnpackFloats(packed, &out[0].a, 2, sizeof(Element), 0, -1));
        // One quantisation step, for example 4 / 255 or about 0.0157 at 8 bits. The shift is done
        // in 64 bits because shifting a 32-bit one by 32 is undefined.
        const float tolerance = 4.0f / float((uint64_t(1) << bits) - 1);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(out[i].a, elements[i].a, tolerance);
            EXPECT_NEAR(out[i].b, elements[i].b, tolerance);
            EXPECT_EQ(out[i].unused, 0.0f);
        }
        // The largest value decodes exactly at the top level.
        EXPECT_FLOAT_EQ(out[1].a, 3.0f);
    }

    // A later item: the second element alone.
    PackedFloatVector packed;
    ASSERT_TRUE(PackFloats(packed, &elements[0].a, 2, sizeof(Element), 3, 16, false));
    float second[2] = {};
    // The start is counted in floats, not elements: 2 skips a and b of the first element, and the
    // final 1 asks for one element.
    ASSERT_TRUE(UnpackFloats(packed, second, 2, 8, 2, 1));
    EXPECT_NEAR(second[0], 3.0f, 1e-4f);
    EXPECT_NEAR(second[1], 1.0f, 1e-4f);
}

TEST(PackedVectorTest, DamagedVectorsAreRefusedWithTheOutputUntouched)
{
    PackedIntVector tooWide;
    tooWide.itemCount = 1;
    tooWide.bitSize = 33;
    // Eight bytes are more than the 33 bits need, so the width above 32 is the sole ground for
    // refusal.
    tooWide.bitData.ResizeZeroFilled(8, Label68);
    uint32_t out[2] = {5, 5};
    EXPECT_FALSE(UnpackUInt32(tooWide, out));
    EXPECT_EQ(out[0], 5u);

    PackedIntVector cut;
    cut.itemCount = 5;
    cut.bitSize = 8;
    // Five 8-bit items need five bytes and four are there. The last output is the one checked
    // below, but the four that could be decoded must not be written either.
    cut.bitData.ResizeZeroFilled(4, Label68);
    uint16_t shorts[5] = {9, 9, 9, 9, 9};
    EXPECT_FALSE(UnpackUInt16(cut, shorts));
    EXPECT_EQ(shorts[4], 9);

    PackedFloatVector floats;
    floats.itemCount = 3;
    floats.bitSize = 16;
    // Three 16-bit items need six bytes, one more than is present.
    floats.bitData.ResizeZeroFilled(5, Label68);
    float values[3] = {1.0f, 1.0f, 1.0f};
    EXPECT_FALSE(UnpackFloats(floats, values, 1, 4, 0, -1));
    EXPECT_EQ(values[0], 1.0f);
    // More elements than items, from a valid vector.
    floats.bitData.ResizeZeroFilled(6, Label68);
    // Starting at item 1, three elements of one float would need items 1 to 3, but the last item
    // is 2.
    EXPECT_FALSE(UnpackFloats(floats, values, 1, 4, 1, 3));
    EXPECT_EQ(values[0], 1.0f);
}

class PackedVectorStreamTest : public RecordTransferTest {};

TEST_F(PackedVectorStreamTest, StreamsHoldTheWordsAndTheUnswappedBits)
{
    const float values[] = {0.0f, 1.0f, 0.5f};
    PackedFloatVector floats;
    ASSERT_TRUE(PackFloats(floats, values, 1, 4, 3, 12, false));
    const std::vector<uint8_t> floatBytes = RecordTransfers::Write(floats);
    // itemCount, range, start, byte count, 5 bytes and 3 pad, bit size and 3 pad.
    ASSERT_EQ(floatBytes.size(), 4u + 4 + 4 + 4 + 8 + 4);
    uint32_t word;
    // Offset 12 is the byte count, after itemCount, range and start. Three 12-bit values are 36
    // bits, which round up to 5 bytes.
    std::memcpy(&word, floatBytes.data() + 12, 4);
    EXPECT_EQ(word, 5u);
    EXPECT_EQ(floatBytes[16 + 8], 12);

    const uint16_t indices[] = {0, 1, 2, 3, 4};
    PackedIntVector ints;
    // The largest index, 4, takes three bits, so five of them fill 15 bits and occupy 2 bytes.
    ASSERT_TRUE(PackUInt16(ints, indices, 5));
    const std::vector<uint8_t> intBytes = RecordTransfers::Write(ints);
    // itemCount, byte count, 2 bytes and 2 pad, bit size and 3 pad.
    ASSERT_EQ(intBytes.size(), 4u + 4 + 4 + 4);
    EXPECT_EQ(intBytes[12], 3);

    // The other byte order: the words swapped, the bit bytes as they are.
    std::vector<uint8_t> swapped = intBytes;
    // Only itemCount and the byte count are words here. The bit size is a single byte and has no
    // order to reverse.
    for (const size_t at : {size_t(0), size_t(4)})
        std::reverse(swapped.begin() + long(at), swapped.begin() + long(at) + 4);
    for (const bool swap : {false, true}) {
        SCOPED_TRACE(swap);
        PackedIntVector read;
        EXPECT_FALSE(RecordTransfers::Read(read, swap ? swapped : intBytes, swap).failed);
        EXPECT_EQ(read.itemCount, 5u);
        EXPECT_EQ(read.bitSize, 3);
        EXPECT_EQ(BytesOf(read.bitData), BytesOf(ints.bitData));
    }

    // By name against the vector's own tree.
    RecordTransfers::Stored stored;
    RecordTransfers::Store(stored, floats);
    PackedFloatVector byName;
    EXPECT_FALSE(RecordTransfers::ReadByName(byName, stored.tree, stored.bytes));
    EXPECT_EQ(byName.itemCount, 3u);
    EXPECT_EQ(byName.range, 1.0f);
    EXPECT_EQ(BytesOf(byName.bitData), BytesOf(floats.bitData));
}

TEST_F(PackedVectorStreamTest, AByteCountBeyondTheDataFailsAndKeepsTheBytes)
{
    PackedIntVector ints;
    const uint16_t indices[] = {1, 2};
    ASSERT_TRUE(PackUInt16(ints, indices, 2));
    std::vector<uint8_t> bytes = RecordTransfers::Write(ints);
    // Far beyond the few bytes that follow, yet still positive when taken as a signed 32-bit
    // number. It overwrites the byte count at offset 4.
    const uint32_t huge = 0x7FFFFFF0u;
    std::memcpy(bytes.data() + 4, &huge, 4);
    PackedIntVector read;
    const uint16_t previous[] = {7};
    // The target already holds one 3-bit value, stored as the byte 7, so a read that resized or
    // cleared the data before checking the count would be seen.
    ASSERT_TRUE(PackUInt16(read, previous, 1));
    EXPECT_TRUE(RecordTransfers::Read(read, bytes, false).failed);
    EXPECT_EQ(BytesOf(read.bitData), (std::vector<uint8_t>{7}));
}

TEST(PackedVectorTest, CopiesAreDeepAndKeepTheLabel)
{
    PackedFloatVector source(Label25);
    const float values[] = {0.0f, 2.0f};
    ASSERT_TRUE(PackFloats(source, values, 1, 4, 2, 8, false));
    PackedFloatVector copy = source;
    // The first packed byte is 0, as 0.0 is the start of the range, so a shared buffer would show
    // 0xAB in the source as well.
    copy.bitData[0] = 0xAB;
    EXPECT_NE(source.bitData[0], 0xAB);
    EXPECT_EQ(copy.bitData.Label(), Label25);
}

}  // namespace
