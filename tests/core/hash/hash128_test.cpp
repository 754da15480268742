#include "core/hash/hash128.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

Hash128 FromHex(const char* text) { return Hash128::FromHexString(text, std::strlen(text)); }

}  // namespace

TEST(Hash128, HexStringRoundTripsInLowerCase)
{
    const char* digits = "00112233445566778899aabbccddeeff";
    const Hash128 hash = FromHex(digits);
    for (int index = 0; index < 16; ++index)
        EXPECT_EQ(hash.bytes[index], index * 0x11) << index;
    EXPECT_EQ(hash.ToHexString(), digits);
    EXPECT_EQ(FromHex("00112233445566778899AABBCCDDEEFF").ToHexString(), digits);
}

TEST(Hash128, FromHexStringReadsAtMost16WholePairs)
{
    struct Case {
        const char* text;
        const char* hex;  // ToHexString of the result
    };
    const Case cases[] = {
        // 31 characters: 15 bytes, the last stays 0 and the odd character is ignored.
        {"0102030405060708090a0b0c0d0e0f1", "0102030405060708090a0b0c0d0e0f00"},
        // 40 characters: only the first 32 count.
        {"0102030405060708090a0b0c0d0e0f10ffffffff", "0102030405060708090a0b0c0d0e0f10"},
        // Characters that are no hex digits count as 0.
        {"zz1g-9G0A", "00100900000000000000000000000000"},
        {"", "00000000000000000000000000000000"},
        {"f", "00000000000000000000000000000000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FromHex(c.text).ToHexString(), c.hex) << c.text;
    EXPECT_TRUE(Hash128::FromHexString(nullptr, 32).IsZero());
    // The length bounds the read: text beyond it is never looked at.
    EXPECT_EQ(Hash128::FromHexString("abcdef", 3).ToHexString(), "ab000000000000000000000000000000");
}

TEST(Hash128, GuidStringWritesEachWordLowestNibbleFirst)
{
    const Hash128 hash = FromHex("78563412f0debc9a0100000000000080");
    EXPECT_EQ(hash.ToHexString(), "78563412f0debc9a0100000000000080");
    // Words 0x12345678, 0x9abcdef0, 1 and 0x80000000, each as eight reversed digits.
    EXPECT_EQ(hash.ToGuidString(), "876543210fedcba91000000000000008");
    EXPECT_NE(hash.ToGuidString(), hash.ToHexString());
}

TEST(Hash128, FromWordsStoresEachWordLittleEndianInOrder)
{
    EXPECT_EQ(Hash128::FromWordsToHexString(0x12345678u, 0x9abcdef0u, 1u, 0x80000000u),
              "78563412f0debc9a0100000000000080");
}

TEST(Hash128, ZeroMeansNoHashAndOrderIsByTwoLittleEndianWords)
{
    Hash128 hash = FromHex("01");
    EXPECT_FALSE(hash.IsZero());
    hash.Clear();
    EXPECT_TRUE(hash.IsZero());
    EXPECT_TRUE(Hash128{}.IsZero());

    // Byte 7 is the most significant byte of the first word, byte 0 its least.
    const Hash128 lowByte = FromHex("ff");
    const Hash128 highByte = FromHex("00000000000000" "01");
    const Hash128 secondWord = FromHex("0000000000000000" "01");
    EXPECT_TRUE(lowByte < highByte);
    EXPECT_FALSE(highByte < lowByte);
    EXPECT_TRUE(highByte < FromHex("00000000000000" "01" "01"));
    EXPECT_TRUE(secondWord < lowByte);
    EXPECT_FALSE(lowByte < lowByte);
    EXPECT_TRUE(lowByte == FromHex("ff00"));
    EXPECT_FALSE(lowByte == highByte);
}
