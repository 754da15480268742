#include "core/containers/dynamic_bit_array.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/report_capture.h"
#include "tests/core/memory/freed_block_probe.h"

namespace {

constexpr MemoryLabel BitsLabel = RuntimeLabel(132);

// The bits as a text, bit 0 first.
std::string Bits(const DynamicBitArray& bits)
{
    std::string text;
    for (uint32_t index = 0; index < bits.BitCount(); ++index)
        text += bits[index] ? '1' : '0';
    return text;
}

}  // namespace

TEST(DynamicBitArray, GrowingWithFillSetsOnlyTheNewBits)
{
    DynamicBitArray bits(BitsLabel);
    bits.Resize(5, false);
    bits.BitAt(0) = true;
    bits.BitAt(3).Assign(true);
    bits.Resize(40, true);
    EXPECT_EQ(bits.BitCount(), 40u);
    EXPECT_EQ(bits.WordCount(), 2u);
    EXPECT_EQ(bits.Label(), BitsLabel);
    EXPECT_EQ(Bits(bits), "10010" + std::string(35, '1'));
    EXPECT_EQ(bits.Words()[0], 0xFFFFFFE9u);
    EXPECT_EQ(bits.Words()[1], 0x000000FFu);  // bits 40 to 63 stay 0
}

TEST(DynamicBitArray, GrowingKeepsBitsAndFillsFromTheOldCount)
{
    struct Case {
        uint32_t from;
        uint32_t to;
        bool fill;
        uint32_t word0;
        uint32_t word1;
    };
    // Starting from all ones in the old bits.
    const Case cases[] = {
        {32, 64, true, 0xFFFFFFFFu, 0xFFFFFFFFu},
        {32, 40, false, 0xFFFFFFFFu, 0x00000000u},
        {3, 10, false, 0x00000007u, 0},
        {3, 33, true, 0xFFFFFFFFu, 0x00000001u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
        DynamicBitArray bits(BitsLabel);
        bits.Resize(c.from, true);
        bits.Resize(c.to, c.fill);
        EXPECT_EQ(bits.WordCount(), (c.to + 31) / 32);
        EXPECT_EQ(bits.Words()[0], c.word0);
        if (bits.WordCount() > 1) {
            EXPECT_EQ(bits.Words()[1], c.word1);
        }
    }
}

TEST(DynamicBitArray, ShrinkingKeepsTheLowBitsAndClearsTheRestOfTheLastWord)
{
    DynamicBitArray bits(BitsLabel);
    bits.Resize(40, true);
    bits.Resize(33, false);
    EXPECT_EQ(bits.WordCount(), 2u);
    EXPECT_TRUE(bits[32]);
    EXPECT_EQ(bits.Words()[1], 0x00000001u);
    EXPECT_EQ(bits.Words()[0], 0xFFFFFFFFu);

    bits.Resize(33, true);  // same count: nothing changes
    EXPECT_EQ(bits.Words()[1], 0x00000001u);
}

TEST(DynamicBitArray, ResizingToZeroFreesTheWordsAndBackToTenGivesZeros)
{
    REQUIRE_FREED_BLOCK_PROBE();
    DynamicBitArray bits(BitsLabel);
    bits.Resize(64, true);
    const uint32_t* words = bits.Words();
    bits.Resize(0, true);
    EXPECT_TRUE(BlockIsFreed(words));
    EXPECT_EQ(bits.Words(), nullptr);
    EXPECT_EQ(bits.BitCount(), 0u);
    EXPECT_EQ(bits.WordCount(), 0u);

    bits.Resize(10, false);
    EXPECT_EQ(Bits(bits), std::string(10, '0'));
    EXPECT_EQ(bits.Words()[0], 0u);
}

TEST(DynamicBitArray, AccessOutsideTheBitsReadsZeroAndWritesNothing)
{
    DynamicBitArray bits(BitsLabel);
    bits.Resize(33, false);
    ReportCapture reports;
    bits.BitAt(33) = true;
    bits.BitAt(64).Assign(true);
    EXPECT_EQ(reports.Count(), 2u);
    EXPECT_FALSE(bits[33]);
    EXPECT_FALSE(bits[1000]);
    EXPECT_EQ(bits.Words()[1], 0u);

    bits.BitAt(32) = true;
    bits.BitAt(32) = false;
    EXPECT_EQ(bits.Words()[1], 0u);
}
