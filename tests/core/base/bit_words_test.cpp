/*
 * Checks that a bit count is rounded up to whole 32-bit words, from zero to the largest count.
 */
#include "core/base/bit_words.h"

#include <gtest/gtest.h>

TEST(BitWords, WordsForBitsRoundsUpWithoutOverflow)
{
    EXPECT_EQ(WordsForBits(0), 0u);
    EXPECT_EQ(WordsForBits(1), 1u);
    EXPECT_EQ(WordsForBits(32), 1u);
    EXPECT_EQ(WordsForBits(33), 2u);
    EXPECT_EQ(WordsForBits(UINT32_MAX), 0x8000000u);   // (n + 31) would wrap in 32 bits
}
