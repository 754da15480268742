#include "core/text/utf8_converter.h"

#include <emmintrin.h>

#include <cstddef>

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
constexpr uint32_t HighSurrogateFirst = 0xD800;
constexpr uint32_t HighSurrogateLast = 0xDBFF;
constexpr uint32_t LowSurrogateFirst = 0xDC00;
constexpr uint32_t LowSurrogateLast = 0xDFFF;
constexpr uint32_t MaxCodePoint = 0x10FFFF;
// The lead byte's mark by sequence length (index 1 to 4).
constexpr uint8_t LeadMarks[5] = {0x00, 0x00, 0xC0, 0xE0, 0xF0};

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

namespace {

bool IsContinuation(uint8_t byte)
{
    return (byte & 0xC0) == 0x80;
}

// With CheckTarget false the caller guarantees a unit of room per remaining source byte, which
// holds for the whole call because no sequence yields more units than it has bytes.
template <bool CheckTarget>
Utf8ConversionResult ConvertUtf8ToUtf16Run(const uint8_t*& source, const uint8_t* sourceEnd, char16_t*& target,
                                           const char16_t* targetEnd, Utf8ConversionMode mode)
{
    const uint8_t* in = source;
    char16_t* out = target;
    Utf8ConversionResult result = Utf8ConversionResult::Complete;
    while (in < sourceEnd) {
        const uint8_t lead = *in;
        if (lead < 0x80) {
            if (CheckTarget && out >= targetEnd) {
                result = Utf8ConversionResult::TargetExhausted;
                break;
            }
            size_t room = static_cast<size_t>(sourceEnd - in);
            if (CheckTarget && static_cast<size_t>(targetEnd - out) < room)
                room = static_cast<size_t>(targetEnd - out);
            // Sixteen bytes at a time while they are all ASCII; the first non-ASCII byte of a
            // block ends the run there, so nothing past the converted units is written.
            const __m128i zero = _mm_setzero_si128();
            while (room >= 16) {
                const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
                const int high = _mm_movemask_epi8(bytes);
                if (high != 0) {
                    const int ascii = __builtin_ctz(static_cast<unsigned>(high));
                    for (int i = 0; i < ascii; ++i)
                        out[i] = static_cast<char16_t>(in[i]);
                    in += ascii;
                    out += ascii;
                    room = 0;
                    break;
                }
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(bytes, zero));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(bytes, zero));
                in += 16;
                out += 16;
                room -= 16;
            }
            while (room > 0 && *in < 0x80) {
                *out++ = static_cast<char16_t>(*in++);
                --room;
            }
            continue;
        }

        const size_t remaining = static_cast<size_t>(sourceEnd - in);
        // Well-formed two- and three-byte sequences, the common non-ASCII case; everything
        // else, including every ill-formed or truncated sequence, takes the general road below.
        if (lead >= 0xC2 && lead < 0xE0 && remaining >= 2 && IsContinuation(in[1])) {
            if (CheckTarget && out >= targetEnd) {
                result = Utf8ConversionResult::TargetExhausted;
                break;
            }
            *out++ = static_cast<char16_t>(((lead & 0x1Fu) << 6) | (in[1] & 0x3Fu));
            in += 2;
            continue;
        }
        if (lead >= 0xE0 && lead < 0xF0 && remaining >= 3 && IsContinuation(in[1]) && IsContinuation(in[2]) &&
            (lead != 0xE0 || in[1] >= 0xA0) && (lead != 0xED || in[1] < 0xA0)) {
            if (CheckTarget && out >= targetEnd) {
                result = Utf8ConversionResult::TargetExhausted;
                break;
            }
            // Never a surrogate (0xED is limited to 0x80..0x9F) and never above the Basic
            // Multilingual Plane.
            *out++ = static_cast<char16_t>(((lead & 0x0Fu) << 12) | ((in[1] & 0x3Fu) << 6) | (in[2] & 0x3Fu));
            in += 3;
            continue;
        }

        const uint32_t trailing = TrailingBytes(lead);
        if (static_cast<uint64_t>(trailing) >= static_cast<uint64_t>(remaining)) {
            result = Utf8ConversionResult::SourceExhausted;
            break;
        }
        if (!IsLegalUtf8Sequence(trailing + 1, in)) {
            result = Utf8ConversionResult::SourceIllegal;
            break;
        }
        if (CheckTarget && out >= targetEnd) {
            result = Utf8ConversionResult::TargetExhausted;
            break;
        }

        uint32_t codePoint = 0;
        for (uint32_t i = 0; i <= trailing; ++i) {
            codePoint = (codePoint << 6) + in[i];
        }
        codePoint -= SequenceOffsets[trailing];

        const bool surrogate = codePoint >= SurrogateFirst && codePoint <= SurrogateLast;
        if ((surrogate || codePoint > MaxCodePoint) && mode == Utf8ConversionMode::Strict) {
            result = Utf8ConversionResult::SourceIllegal;
            break;
        }
        in += trailing + 1;
        // One unit per sequence: surrogates and anything beyond the Basic Multilingual Plane
        // become the replacement character.
        *out++ = codePoint <= MaxBmp && !surrogate ? static_cast<char16_t>(codePoint) : ReplacementCharacter;
    }
    source = in;
    target = out;
    return result;
}

}  // namespace

Utf8ConversionResult ConvertUtf8ToUtf16(const uint8_t*& source, const uint8_t* sourceEnd, char16_t*& target,
                                        const char16_t* targetEnd, Utf8ConversionMode mode)
{
    if (source < sourceEnd && target <= targetEnd && targetEnd - target >= sourceEnd - source)
        return ConvertUtf8ToUtf16Run<false>(source, sourceEnd, target, targetEnd, mode);
    return ConvertUtf8ToUtf16Run<true>(source, sourceEnd, target, targetEnd, mode);
}

Utf8ConversionResult ConvertUtf16ToUtf8(const char16_t*& source, const char16_t* sourceEnd, uint8_t*& target,
                                        const uint8_t* targetEnd, Utf8ConversionMode mode)
{
    while (source < sourceEnd) {
        uint32_t codePoint = *source;
        uint32_t consumed = 1;
        if (codePoint >= HighSurrogateFirst && codePoint <= HighSurrogateLast) {
            if (source + 1 < sourceEnd) {
                const uint32_t low = source[1];
                if (low >= LowSurrogateFirst && low <= LowSurrogateLast) {
                    codePoint = ((codePoint - HighSurrogateFirst) << 10) + (low - LowSurrogateFirst) + 0x10000;
                    consumed = 2;
                } else if (mode == Utf8ConversionMode::Strict) {
                    return Utf8ConversionResult::SourceIllegal;
                }
            }
        } else if (codePoint >= LowSurrogateFirst && codePoint <= LowSurrogateLast &&
                   mode == Utf8ConversionMode::Strict) {
            return Utf8ConversionResult::SourceIllegal;
        }

        const uint32_t length = codePoint < 0x80 ? 1 : codePoint < 0x800 ? 2 : codePoint <= MaxBmp ? 3 : 4;
        if (static_cast<uint64_t>(targetEnd - target) < length)
            return Utf8ConversionResult::TargetExhausted;
        for (uint32_t i = length - 1; i > 0; --i) {
            target[i] = static_cast<uint8_t>(0x80 | (codePoint & 0x3F));
            codePoint >>= 6;
        }
        target[0] = static_cast<uint8_t>(LeadMarks[length] | codePoint);
        target += length;
        source += consumed;
    }
    return Utf8ConversionResult::Complete;
}

bool Utf8ToUtf16(const char* text, uint32_t byteLength, char16_t* out, uint32_t& outUnitCount)
{
    const uint8_t* source = reinterpret_cast<const uint8_t*>(text);
    char16_t* target = out;
    const Utf8ConversionResult result = ConvertUtf8ToUtf16(source, source + byteLength, target, out + byteLength);
    if (result == Utf8ConversionResult::SourceIllegal || result == Utf8ConversionResult::TargetExhausted) {
        outUnitCount = 0;
        return false;
    }
    outUnitCount = static_cast<uint32_t>(target - out);
    return true;
}

bool Utf8ToUtf16Array(const char* text, uint32_t byteLength, DynamicArray<char16_t>& out)
{
    if (!out.Resize(byteLength)) {
        out.Resize(0);
        return false;
    }
    uint32_t count = 0;
    const bool converted = Utf8ToUtf16(text, byteLength, out.Data(), count);
    out.Resize(count);
    return converted;
}

bool Utf16ToUtf8String(const char16_t* units, uint32_t unitCount, CoreString& out)
{
    // At most 3 bytes per unit (a pair gives 4 for 2 units); 4 per unit leaves room to spare.
    out.resize(static_cast<size_t>(unitCount) * 4);
    const char16_t* source = units;
    uint8_t* begin = reinterpret_cast<uint8_t*>(out.data());
    uint8_t* target = begin;
    const Utf8ConversionResult result =
        ConvertUtf16ToUtf8(source, units + unitCount, target, begin + out.size(), Utf8ConversionMode::Lenient);
    const bool converted = result == Utf8ConversionResult::Complete;
    out.resize(converted ? static_cast<size_t>(target - begin) : 0);
    return converted;
}

bool Utf16ToUtf8String(const DynamicArray<char16_t>& units, CoreString& out)
{
    return Utf16ToUtf8String(units.Data(), units.Size(), out);
}
