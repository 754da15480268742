#include "core/hash/crc32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(Crc32, MatchesTheStandardValuesThroughBothTables)
{
    struct Case {
        const char* text;
        uint32_t crc;
    };
    const Case cases[] = {
        {"", 0x00000000u},
        {"a", 0xE8B7BE43u},
        {"abc", 0x352441C2u},
        {"123456789", 0xCBF43926u},  // the CRC-32 check value
        {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Crc32OfCString(c.text), c.crc) << c.text;
        EXPECT_EQ(Crc32::Finish(Crc32::Update(Crc32::Start, c.text, std::strlen(c.text))), c.crc) << c.text;
    }
}

TEST(Crc32, UpdatesOverPiecesAndAgreesWithTheNameHashOnEveryByteValue)
{
    std::string text;
    for (int byte = 255; byte >= 1; --byte)
        text += static_cast<char>(byte);
    text += text;

    const uint32_t whole = Crc32::Finish(Crc32::Update(Crc32::Start, text.data(), text.size()));
    uint32_t running = Crc32::Start;
    running = Crc32::Update(running, text.data(), 100);
    running = Crc32::Update(running, text.data() + 100, 0);
    running = Crc32::Update(running, text.data() + 100, text.size() - 100);
    EXPECT_EQ(Crc32::Finish(running), whole);

    EXPECT_EQ(Crc32OfCString(text.c_str()), whole);
    Crc32::InitTable();  // the start-up call changes nothing
    for (size_t length = 0; length <= text.size(); length += 37)
        EXPECT_EQ(Crc32OfCString(text.substr(0, length).c_str()),
                  Crc32::Finish(Crc32::Update(Crc32::Start, text.data(), length)))
            << length;
}

TEST(Crc32, NullTextHashesAsEmpty) { EXPECT_EQ(Crc32OfCString(nullptr), 0u); }
