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

// UTF-16 units of ASCII hash as their low bytes would, eight at a time and in a tail of up to
// seven, from any register and any start; any unit of 128 or more refuses the whole text and
// leaves the register as it was, wherever it stands: in an eight-unit step or in the tail, and
// whichever of its bytes is set (0x0100 has a zero low byte, 0x8000 and 0xFFFF are negative as
// signed 16-bit lanes).
TEST(Crc32, AsciiUnitsHashAsTheirBytesAndAnyOtherUnitRefusesTheText)
{
    std::u16string units;
    std::string bytes;
    uint32_t state = 0x2545F491u;
    for (int i = 0; i < 140; ++i) {
        state = state * 1664525u + 1013904223u;
        bytes += static_cast<char>((state >> 24) & 0x7Fu);
        units += static_cast<char16_t>(static_cast<uint8_t>(bytes.back()));
    }
    for (const uint32_t from : {Crc32::Start, 0u, 0x12345678u}) {
        for (size_t start = 0; start < 8; ++start) {
            for (size_t length = 0; start + length <= units.size(); ++length) {
                uint32_t crc = from;
                ASSERT_TRUE(Crc32::UpdateAsciiUnits(crc, units.data() + start, length));
                ASSERT_EQ(crc, Crc32::Update(from, bytes.data() + start, length))
                    << "from " << from << " start " << start << " length " << length;
            }
        }
    }
    for (const char16_t other : {char16_t(0x80), char16_t(0xFF), char16_t(0x100), char16_t(0x7FF),
                                 char16_t(0x8000), char16_t(0xD800), char16_t(0xFFFF)}) {
        for (size_t length = 1; length <= 24; ++length) {
            for (size_t at = 0; at < length; ++at) {
                std::u16string text = units.substr(1, length);
                text[at] = other;
                uint32_t crc = 0xCAFEF00Du;
                EXPECT_FALSE(Crc32::UpdateAsciiUnits(crc, text.data(), length))
                    << "unit " << uint32_t(other) << " at " << at << " of " << length;
                EXPECT_EQ(crc, 0xCAFEF00Du);
            }
        }
    }
}
