#include "core/text/hex_text.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(HexText, BytesRoundTripThroughLowerCaseDigits)
{
    const uint8_t bytes[] = {0x00, 0x0F, 0xA5, 0xFF, 0x10};
    const CoreString text = BytesToHexString(bytes, sizeof(bytes));
    EXPECT_EQ(text, "000fa5ff10");

    uint8_t back[sizeof(bytes)] = {};
    HexStringToBytes(text.c_str(), sizeof(back), back);
    EXPECT_EQ(std::memcmp(back, bytes, sizeof(bytes)), 0);
    EXPECT_EQ(BytesToHexString(bytes, 0), "");
}

TEST(HexText, HexStringToBytesReadsBothCasesAndCountsOtherCharactersAsZero)
{
    uint8_t out[4] = {};
    HexStringToBytes("A5fFzz1g", 4, out);
    EXPECT_EQ(out[0], 0xA5);
    EXPECT_EQ(out[1], 0xFF);
    EXPECT_EQ(out[2], 0x00);
    EXPECT_EQ(out[3], 0x10);
}

TEST(HexText, HexStringToBytesStopsAtTheEndOfAShortText)
{
    // The text sits in a block of exactly its size, so a read past the NUL would be caught.
    const char source[] = "abc";
    char* text = new char[sizeof(source)];
    std::memcpy(text, source, sizeof(source));
    uint8_t out[4] = {1, 2, 3, 4};
    HexStringToBytes(text, 4, out);
    delete[] text;
    EXPECT_EQ(out[0], 0xAB);
    EXPECT_EQ(out[1], 0xC0);
    EXPECT_EQ(out[2], 0x00);
    EXPECT_EQ(out[3], 0x00);
}
