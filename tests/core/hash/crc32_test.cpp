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

// Long buffers take the folding route; every length, start alignment and piece boundary must
// give what the table gives byte by byte, including the tails of every size.
TEST(Crc32, LongBuffersAgreeWithTheBytewiseTableAtEveryLengthAndAlignment)
{
    std::string data(70000, '\0');
    uint32_t state = 0x9E3779B9u;
    for (char& byte : data) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<char>(state >> 24);
    }
    auto bytewise = [](uint32_t crc, const char* bytes, size_t length) {
        for (size_t index = 0; index < length; ++index) {
            crc ^= static_cast<uint8_t>(bytes[index]);
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc & 1u) != 0 ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
        }
        return crc;
    };
    for (size_t start = 0; start < 16; start += 5) {
        for (size_t length = 0; length <= 600; ++length)
            ASSERT_EQ(Crc32::Update(Crc32::Start, data.data() + start, length),
                      bytewise(Crc32::Start, data.data() + start, length))
                << "start " << start << " length " << length;
    }
    const uint32_t whole = bytewise(Crc32::Start, data.data(), data.size());
    EXPECT_EQ(Crc32::Update(Crc32::Start, data.data(), data.size()), whole);
    for (const size_t cut : {size_t(1), size_t(127), size_t(128), size_t(4097), size_t(69999)}) {
        const uint32_t first = Crc32::Update(Crc32::Start, data.data(), cut);
        EXPECT_EQ(Crc32::Update(first, data.data() + cut, data.size() - cut), whole) << "cut at " << cut;
    }
}
