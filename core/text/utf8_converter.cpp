#include "core/text/utf8_converter.h"

namespace {

// Trailing byte count by lead byte; 0xF8..0xFF are the obsolete 5- and 6-byte forms, which
// the legality test then rejects.
uint8_t TrailingBytes(uint8_t lead)
{
    if (lead < 0xC0)
        return 0;
    if (lead < 0xE0)
        return 1;
    if (lead < 0xF0)
        return 2;
    if (lead < 0xF8)
        return 3;
    if (lead < 0xFC)
        return 4;
    return 5;
}

// What the lead-byte marks and continuation marks add up to, by trailing count, when the bytes
// of a sequence are accumulated 6 bits at a time.
constexpr uint32_t SequenceOffsets[6] = {0x00000000u, 0x00003080u, 0x000E2080u,
                                         0x03C82080u, 0xFA082080u, 0x82082080u};

constexpr char16_t ReplacementCharacter = 0xFFFD;
constexpr uint32_t MaxBmp = 0xFFFF;
constexpr uint32_t SurrogateFirst = 0xD800;
constexpr uint32_t SurrogateLast = 0xDFFF;

}  // namespace

bool IsLegalUtf8Sequence(uint32_t length, const uint8_t* bytes)
{
    if (length < 1 || length > 4)
        return false;
    if (length == 4 && (bytes[3] < 0x80 || bytes[3] > 0xBF))
        return false;
    if (length >= 3 && (bytes[2] < 0x80 || bytes[2] > 0xBF))
        return false;
    if (length >= 2) {
        const uint8_t second = bytes[1];
        if (second > 0xBF)
            return false;
        switch (bytes[0]) {
        case 0xE0:
            if (second < 0xA0)
                return false;
            break;
        case 0xED:
            if (second >= 0xA0)
                return false;
            break;
        case 0xF0:
            if (second < 0x90)
                return false;
            break;
        case 0xF4:
            if (second >= 0x90)
                return false;
            break;
        default:
            if (second < 0x80)
                return false;
            break;
        }
    }
    const uint8_t lead = bytes[0];
    if (lead >= 0x80 && lead < 0xC2)
        return false;
    return lead < 0xF5;
}

Utf8ConversionResult ConvertUtf8ToUtf16(const uint8_t*& source, const uint8_t* sourceEnd, char16_t*& target)
{
    while (source < sourceEnd) {
        const uint32_t trailing = TrailingBytes(*source);
        if (static_cast<uint64_t>(trailing) >= static_cast<uint64_t>(sourceEnd - source))
            return Utf8ConversionResult::SourceExhausted;
        if (!IsLegalUtf8Sequence(trailing + 1, source))
            return Utf8ConversionResult::SourceIllegal;

        uint32_t codePoint = 0;
        for (uint32_t i = 0; i <= trailing; ++i) {
            codePoint = (codePoint << 6) + source[i];
        }
        codePoint -= SequenceOffsets[trailing];
        source += trailing + 1;

        // Lenient mode: surrogates and anything beyond the Basic Multilingual Plane become
        // the replacement character, one unit per sequence.
        if (codePoint <= MaxBmp && (codePoint < SurrogateFirst || codePoint > SurrogateLast))
            *target++ = static_cast<char16_t>(codePoint);
        else
            *target++ = ReplacementCharacter;
    }
    return Utf8ConversionResult::Complete;
}

bool Utf8ToUtf16(const char* text, uint32_t byteLength, char16_t* out, uint32_t& outUnitCount)
{
    const uint8_t* source = reinterpret_cast<const uint8_t*>(text);
    char16_t* target = out;
    const Utf8ConversionResult result = ConvertUtf8ToUtf16(source, source + byteLength, target);
    if (result == Utf8ConversionResult::SourceIllegal) {
        outUnitCount = 0;
        return false;
    }
    outUnitCount = static_cast<uint32_t>(target - out);
    return true;
}
