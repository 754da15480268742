// Every converter is one instantiation of a row loop over a fixed pair of layouts: bytes go
// through an ARGB quad, floats through an RGBA float quad, so a direct converter gives exactly
// the bytes of the two-step route through the hub. The 4-byte swaps and 565 to ARGB32 work
// four or eight pixels at a time with SSE2 (the swaps with one SSSE3 shuffle where the
// processor has it, asked once) and finish the row with the scalar rule.

#include "graphics/image/pixel_row_converters.h"

#include <emmintrin.h>
#include <tmmintrin.h>

#include <array>
#include <cstring>
#include <utility>

#include "graphics/image/image_pixels_internal.h"
#include "math/half_float.h"

namespace PixelRowConverters {
namespace {

using ImagePixelRules::Load;
using ImagePixelRules::Store;

// The hub through which byte formats pass, with channels already widened to 8 bits.
struct Argb {
    uint8_t a, r, g, b;
};

// Repeats the nibble in both halves, so 0 stays 0, 8 becomes 136 and 15 becomes 255. The argument
// must be at most 15.
constexpr uint8_t Widen4(uint32_t v)
{
    return uint8_t(v * 17);
}
// The top bits refill the low ones so that the full range is reached: 31 gives 248 | 7 = 255, and
// 16 gives 128 | 4 = 132. Dropping the low three bits gets the original value back.
constexpr uint8_t Widen5(uint32_t v)
{
    return uint8_t(v << 3 | v >> 2);
}
// The same for six bits: 63 gives 252 | 3 = 255, and 32 gives 128 | 2 = 130.
constexpr uint8_t Widen6(uint32_t v)
{
    return uint8_t(v << 2 | v >> 4);
}

// ---- Byte layouts ------------------------------------------------------------------------

template <TextureFormatCode Format>
struct ByteLayout;

// The hub's own layout, alpha first. It addresses single bytes, so the order holds whatever the
// byte order of a word.
template <>
struct ByteLayout<5> {
    static constexpr uint32_t Bytes = 4;
    static Argb Unpack(const uint8_t* p) { return {p[0], p[1], p[2], p[3]}; }
    static void Pack(uint8_t* p, Argb c) { p[0] = c.a, p[1] = c.r, p[2] = c.g, p[3] = c.b; }
};
template <>
struct ByteLayout<4> {
    static constexpr uint32_t Bytes = 4;
    static Argb Unpack(const uint8_t* p) { return {p[3], p[0], p[1], p[2]}; }
    static void Pack(uint8_t* p, Argb c) { p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a; }
};
template <>
struct ByteLayout<14> {
    static constexpr uint32_t Bytes = 4;
    static Argb Unpack(const uint8_t* p) { return {p[3], p[2], p[1], p[0]}; }
    static void Pack(uint8_t* p, Argb c) { p[0] = c.b, p[1] = c.g, p[2] = c.r, p[3] = c.a; }
};
// The tables below write this format as 1000.
template <>
struct ByteLayout<TextureFormat::ImageViewABGR> {
    static constexpr uint32_t Bytes = 4;
    static Argb Unpack(const uint8_t* p) { return {p[0], p[3], p[2], p[1]}; }
    static void Pack(uint8_t* p, Argb c) { p[0] = c.a, p[1] = c.b, p[2] = c.g, p[3] = c.r; }
};
// A format without alpha unpacks as opaque and drops alpha when packed, so a trip through it turns
// a pixel opaque.
template <>
struct ByteLayout<3> {
    static constexpr uint32_t Bytes = 3;
    static Argb Unpack(const uint8_t* p) { return {255, p[0], p[1], p[2]}; }
    static void Pack(uint8_t* p, Argb c) { p[0] = c.r, p[1] = c.g, p[2] = c.b; }
};
template <>
struct ByteLayout<8> {
    static constexpr uint32_t Bytes = 3;
    static Argb Unpack(const uint8_t* p) { return {255, p[2], p[1], p[0]}; }
    static void Pack(uint8_t* p, Argb c) { p[0] = c.b, p[1] = c.g, p[2] = c.r; }
};
// Red takes the top five bits, green six, blue the low five: word 0xF800 unpacks to red 255 with
// green and blue 0. Packing truncates instead of rounding, so 7 in red becomes 0.
template <>
struct ByteLayout<7> {
    static constexpr uint32_t Bytes = 2;
    static Argb Unpack(const uint8_t* p)
    {
        const uint32_t w = Load<uint16_t>(p);
        return {255, Widen5(w >> 11), Widen6(w >> 5 & 63), Widen5(w & 31)};
    }
    static void Pack(uint8_t* p, Argb c) { Store<uint16_t>(p, uint16_t((c.r >> 3) << 11 | (c.g >> 2) << 5 | c.b >> 3)); }
};
// From the top nibble down: alpha, red, green, blue. Word 0x8F00 unpacks to alpha 136, red 255,
// green 0, blue 0.
template <>
struct ByteLayout<2> {
    static constexpr uint32_t Bytes = 2;
    static Argb Unpack(const uint8_t* p)
    {
        const uint32_t w = Load<uint16_t>(p);
        return {Widen4(w >> 12), Widen4(w >> 8 & 15), Widen4(w >> 4 & 15), Widen4(w & 15)};
    }
    static void Pack(uint8_t* p, Argb c)
    {
        Store<uint16_t>(p, uint16_t((c.a >> 4) << 12 | (c.r >> 4) << 8 | (c.g >> 4) << 4 | c.b >> 4));
    }
};
// Like format 2, but with alpha in the lowest nibble: 0xF008 is red 255 with alpha 136.
template <>
struct ByteLayout<13> {
    static constexpr uint32_t Bytes = 2;
    static Argb Unpack(const uint8_t* p)
    {
        const uint32_t w = Load<uint16_t>(p);
        return {Widen4(w & 15), Widen4(w >> 12), Widen4(w >> 8 & 15), Widen4(w >> 4 & 15)};
    }
    static void Pack(uint8_t* p, Argb c)
    {
        Store<uint16_t>(p, uint16_t((c.r >> 4) << 12 | (c.g >> 4) << 8 | (c.b >> 4) << 4 | c.a >> 4));
    }
};
template <>
struct ByteLayout<1> {
    static constexpr uint32_t Bytes = 1;
    // The byte becomes alpha over black.
    static Argb Unpack(const uint8_t* p) { return {p[0], 0, 0, 0}; }
    // Colour is lost here; a pixel from a format without alpha packs to 255.
    static void Pack(uint8_t* p, Argb c) { p[0] = c.a; }
};
template <>
struct ByteLayout<GreyFormat> {
    static constexpr uint32_t Bytes = 1;
    static Argb Unpack(const uint8_t* p) { return {255, p[0], p[0], p[0]}; }
    static void Pack(uint8_t* p, Argb c) { p[0] = LuminanceWeights::Grey(c.r, c.g, c.b); }
};

// Unpack returns a whole pixel by value before Pack writes, and the two pointers advance by their
// own pixel sizes. Within a shared buffer this works only if the destination pixel is no wider
// than the source pixel; a wider one would overwrite pixels not yet read.
template <TextureFormatCode From, TextureFormatCode To>
void ConvertBytes(const PixelRowJob& job)
{
    const auto* source = static_cast<const uint8_t*>(job.source);
    auto* destination = static_cast<uint8_t*>(job.destination);
    for (uint32_t i = 0; i < job.count; ++i) {
        ByteLayout<To>::Pack(destination, ByteLayout<From>::Unpack(source));
        source += ByteLayout<From>::Bytes;
        destination += ByteLayout<To>::Bytes;
    }
}

// ---- 4-byte reorders with SSE2 -----------------------------------------------------------

// ARGB32 <-> RGBA32 are byte rotations of the little-endian word.
struct RotateRight8 {
    // Order gives, for each destination byte, the source byte it comes from. Order, Word and
    // Vector describe the same move and must agree, since one row can be finished partly by a
    // vector step and partly by Word. Here the bytes A, R, G, B form the word 0xBBGGRRAA, which
    // becomes 0xAABBGGRR, that is R, G, B, A.
    static constexpr int8_t Order[4] = {1, 2, 3, 0};
    static uint32_t Word(uint32_t w) { return w >> 8 | w << 24; }
    static __m128i Vector(__m128i v) { return _mm_or_si128(_mm_srli_epi32(v, 8), _mm_slli_epi32(v, 24)); }
};
struct RotateLeft8 {
    // The inverse of RotateRight8: the last byte moves to the front.
    static constexpr int8_t Order[4] = {3, 0, 1, 2};
    static uint32_t Word(uint32_t w) { return w << 8 | w >> 24; }
    static __m128i Vector(__m128i v) { return _mm_or_si128(_mm_slli_epi32(v, 8), _mm_srli_epi32(v, 24)); }
};
// ARGB32 <-> BGRA32: the four bytes reversed.
struct ReverseBytes {
    static constexpr int8_t Order[4] = {3, 2, 1, 0};
    static uint32_t Word(uint32_t w) { return __builtin_bswap32(w); }
    static __m128i Vector(__m128i v)
    {
        // SSE2 has no byte shuffle, so the two 16-bit halves of a pixel are exchanged first and
        // then the bytes inside each half: 0 1 2 3 becomes 2 3 0 1, then 3 2 1 0.
        const __m128i halves = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xB1), 0xB1);
        return _mm_or_si128(_mm_slli_epi16(halves, 8), _mm_srli_epi16(halves, 8));
    }
};
// ARGB32 <-> ABGR32: the first byte kept, the other three reversed.
struct ReverseColourBytes {
    // Bytes 0 and 2 stay where they are, and bytes 1 and 3 change places. Applied twice it
    // restores the pixel, so one operation serves both directions.
    static constexpr int8_t Order[4] = {0, 3, 2, 1};
    static uint32_t Word(uint32_t w) { return (w & 0x00FF00FFu) | (w >> 16 & 0xFF00u) | (w & 0xFF00u) << 16; }
    static __m128i Vector(__m128i v)
    {
        const __m128i kept = _mm_and_si128(v, _mm_set1_epi32(0x00FF00FF));
        const __m128i red = _mm_and_si128(_mm_srli_epi32(v, 16), _mm_set1_epi32(0xFF00));
        const __m128i blue = _mm_slli_epi32(_mm_and_si128(v, _mm_set1_epi32(0xFF00)), 16);
        return _mm_or_si128(kept, _mm_or_si128(red, blue));
    }
};

// The same reorders as one SSSE3 byte shuffle of four pixels, where the processor has it.
// RGBA32 <-> BGRA32: red and blue exchanged. Not a converter of the channel rules' list, but
// the bytes of the route through ARGB32 in one pass instead of two.
struct SwapRedBlue {
    // Here bytes 1 and 3 stay, and bytes 0 and 2 change places; this too is its own inverse.
    static constexpr int8_t Order[4] = {2, 1, 0, 3};
    static uint32_t Word(uint32_t w) { return (w & 0xFF00FF00u) | (w >> 16 & 0xFFu) | (w & 0xFFu) << 16; }
    static __m128i Vector(__m128i v)
    {
        const __m128i low = _mm_set1_epi32(0xFF);
        const __m128i kept = _mm_and_si128(v, _mm_set1_epi32(int32_t(0xFF00FF00u)));
        return _mm_or_si128(kept, _mm_or_si128(_mm_and_si128(_mm_srli_epi32(v, 16), low),
                                               _mm_slli_epi32(_mm_and_si128(v, low), 16)));
    }
};

// The target attribute lets this one function use SSSE3 while the rest needs SSE2, so it may be
// called only after HasSsse3 has said yes. It returns the number of pixels done, a multiple of
// four, and leaves the rest to the caller: of 10 pixels it does 8.
template <class Op>
__attribute__((target("ssse3"))) uint32_t ReorderWordsShuffled(const uint8_t* source, uint8_t* destination,
                                                               uint32_t count)
{
    // The one-pixel order is repeated for four pixels, with 4, 8 and 12 added: RotateRight8 gives
    // 1 2 3 0, 5 6 7 4, 9 10 11 8, 13 14 15 12.
    const __m128i order = _mm_setr_epi8(Op::Order[0], Op::Order[1], Op::Order[2], Op::Order[3], Op::Order[0] + 4,
                                        Op::Order[1] + 4, Op::Order[2] + 4, Op::Order[3] + 4, Op::Order[0] + 8,
                                        Op::Order[1] + 8, Op::Order[2] + 8, Op::Order[3] + 8, Op::Order[0] + 12,
                                        Op::Order[1] + 12, Op::Order[2] + 12, Op::Order[3] + 12);
    uint32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 4 * i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + 4 * i), _mm_shuffle_epi8(v, order));
    }
    return i;
}

bool HasSsse3()
{
    // The comma expression prepares the processor data before the query, and the static keeps the
    // answer for later rows.
    static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("ssse3") != 0);
    return has;
}

template <class Op>
void ReorderWords(const PixelRowJob& job)
{
    const auto* source = static_cast<const uint8_t*>(job.source);
    auto* destination = static_cast<uint8_t*>(job.destination);
    // The index runs on through all the loops. After the shuffle fewer than four pixels remain, so
    // the SSE2 loop does its work only on a processor without SSSE3. Unaligned loads and stores
    // let a row start at any address.
    uint32_t i = 0;
    if (HasSsse3())
        i = ReorderWordsShuffled<Op>(source, destination, job.count);
    for (; i + 4 <= job.count; i += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 4 * i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + 4 * i), Op::Vector(v));
    }
    // Handles the last one to three pixels, or a whole row shorter than four.
    for (; i < job.count; ++i)
        Store<uint32_t>(destination + 4 * i, Op::Word(Load<uint32_t>(source + 4 * i)));
}

void RGB565ToARGB32(const PixelRowJob& job)
{
    const auto* source = static_cast<const uint8_t*>(job.source);
    auto* destination = static_cast<uint8_t*>(job.destination);
    // Each pixel keeps its own 16-bit lane until the final interleave, so the masks and shifts act
    // on eight pixels at once.
    const __m128i greenMask = _mm_set1_epi16(63);
    const __m128i fiveMask = _mm_set1_epi16(31);
    const __m128i opaque = _mm_set1_epi16(0xFF);
    uint32_t i = 0;
    for (; i + 8 <= job.count; i += 8) {
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 2 * i));
        // Red needs no mask, because the shift fills with zeros from above.
        __m128i r = _mm_srli_epi16(w, 11);
        __m128i g = _mm_and_si128(_mm_srli_epi16(w, 5), greenMask);
        __m128i b = _mm_and_si128(w, fiveMask);
        // The arithmetic of Widen5 and Widen6 done in lanes; it has to match them, because the
        // tail of the row uses the scalar versions.
        r = _mm_or_si128(_mm_slli_epi16(r, 3), _mm_srli_epi16(r, 2));
        g = _mm_or_si128(_mm_slli_epi16(g, 2), _mm_srli_epi16(g, 4));
        b = _mm_or_si128(_mm_slli_epi16(b, 3), _mm_srli_epi16(b, 2));
        // Bytes a, r in the low word of each pixel and g, b in the high word.
        const __m128i alphaRed = _mm_or_si128(opaque, _mm_slli_epi16(r, 8));
        const __m128i greenBlue = _mm_or_si128(g, _mm_slli_epi16(b, 8));
        // Interleaving the two words completes the pixels: 0xF800 gives alphaRed 0xFFFF and
        // greenBlue 0, stored as FF FF 00 00. The low half holds pixels 0 to 3, the high half 4 to
        // 7, so 16 source bytes become 32.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + 4 * i), _mm_unpacklo_epi16(alphaRed, greenBlue));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + 4 * i + 16),
                         _mm_unpackhi_epi16(alphaRed, greenBlue));
    }
    for (; i < job.count; ++i)
        ByteLayout<5>::Pack(destination + 4 * i, ByteLayout<7>::Unpack(source + 2 * i));
}

// ---- Float layouts -----------------------------------------------------------------------

struct Rgbaf {
    // The hub for float formats. Nothing clamps the values here, so numbers above 1 or below 0
    // pass through.
    float r, g, b, a;
};

// The index counts channels, not bytes, in this and the next three helpers.
inline float LoadFloat(const uint8_t* p, uint32_t index)
{
    return Load<float>(p + 4 * index);
}
// Halves are widened to 32-bit floats on load, so the hub deals with one type.
inline float LoadHalf(const uint8_t* p, uint32_t index)
{
    return Half::ToFloat(Load<uint16_t>(p + 2 * index));
}
inline void StoreFloat(uint8_t* p, uint32_t index, float value)
{
    Store<float>(p + 4 * index, value);
}
inline void StoreHalf(uint8_t* p, uint32_t index, float value)
{
    Store<uint16_t>(p + 2 * index, Half::FromFloat(value));
}

template <TextureFormatCode Format>
struct FloatLayout;

template <>
struct FloatLayout<20> {
    static constexpr uint32_t Bytes = 16;
    static Rgbaf Unpack(const uint8_t* p) { return {LoadFloat(p, 0), LoadFloat(p, 1), LoadFloat(p, 2), LoadFloat(p, 3)}; }
    static void Pack(uint8_t* p, Rgbaf c)
    {
        StoreFloat(p, 0, c.r), StoreFloat(p, 1, c.g), StoreFloat(p, 2, c.b), StoreFloat(p, 3, c.a);
    }
};
// Alpha comes first in memory, so the channel indices are rotated against format 20.
template <>
struct FloatLayout<6> {
    static constexpr uint32_t Bytes = 16;
    static Rgbaf Unpack(const uint8_t* p) { return {LoadFloat(p, 1), LoadFloat(p, 2), LoadFloat(p, 3), LoadFloat(p, 0)}; }
    static void Pack(uint8_t* p, Rgbaf c)
    {
        StoreFloat(p, 0, c.a), StoreFloat(p, 1, c.r), StoreFloat(p, 2, c.g), StoreFloat(p, 3, c.b);
    }
};
// Three channels in 12 bytes; the missing alpha reads as 1, opaque.
template <>
struct FloatLayout<23> {
    static constexpr uint32_t Bytes = 12;
    static Rgbaf Unpack(const uint8_t* p) { return {LoadFloat(p, 0), LoadFloat(p, 1), LoadFloat(p, 2), 1.0f}; }
    static void Pack(uint8_t* p, Rgbaf c) { StoreFloat(p, 0, c.r), StoreFloat(p, 1, c.g), StoreFloat(p, 2, c.b); }
};
// A missing channel reads as 1, not 0, and that includes blue.
template <>
struct FloatLayout<19> {
    static constexpr uint32_t Bytes = 8;
    static Rgbaf Unpack(const uint8_t* p) { return {LoadFloat(p, 0), LoadFloat(p, 1), 1.0f, 1.0f}; }
    static void Pack(uint8_t* p, Rgbaf c) { StoreFloat(p, 0, c.r), StoreFloat(p, 1, c.g); }
};
// Red alone is stored: a value of 0.5 unpacks to 0.5, 1, 1, 1, which is not a grey.
template <>
struct FloatLayout<18> {
    static constexpr uint32_t Bytes = 4;
    static Rgbaf Unpack(const uint8_t* p) { return {LoadFloat(p, 0), 1.0f, 1.0f, 1.0f}; }
    static void Pack(uint8_t* p, Rgbaf c) { StoreFloat(p, 0, c.r); }
};
// Formats 17, 16 and 15 mirror 20, 19 and 18 with 16-bit halves, including the 1 for missing
// channels.
template <>
struct FloatLayout<17> {
    static constexpr uint32_t Bytes = 8;
    static Rgbaf Unpack(const uint8_t* p) { return {LoadHalf(p, 0), LoadHalf(p, 1), LoadHalf(p, 2), LoadHalf(p, 3)}; }
    static void Pack(uint8_t* p, Rgbaf c) { StoreHalf(p, 0, c.r), StoreHalf(p, 1, c.g), StoreHalf(p, 2, c.b), StoreHalf(p, 3, c.a); }
};
template <>
struct FloatLayout<16> {
    static constexpr uint32_t Bytes = 4;
    static Rgbaf Unpack(const uint8_t* p) { return {LoadHalf(p, 0), LoadHalf(p, 1), 1.0f, 1.0f}; }
    static void Pack(uint8_t* p, Rgbaf c) { StoreHalf(p, 0, c.r), StoreHalf(p, 1, c.g); }
};
template <>
struct FloatLayout<15> {
    static constexpr uint32_t Bytes = 2;
    static Rgbaf Unpack(const uint8_t* p) { return {LoadHalf(p, 0), 1.0f, 1.0f, 1.0f}; }
    static void Pack(uint8_t* p, Rgbaf c) { StoreHalf(p, 0, c.r); }
};

// Two half formats also meet through 32-bit floats. Channels the destination lacks are dropped,
// and those the source lacks arrive as 1.
template <TextureFormatCode From, TextureFormatCode To>
void ConvertFloats(const PixelRowJob& job)
{
    const auto* source = static_cast<const uint8_t*>(job.source);
    auto* destination = static_cast<uint8_t*>(job.destination);
    for (uint32_t i = 0; i < job.count; ++i) {
        FloatLayout<To>::Pack(destination, FloatLayout<From>::Unpack(source));
        source += FloatLayout<From>::Bytes;
        destination += FloatLayout<To>::Bytes;
    }
}

// Leads from the byte hub to a float format: 0 becomes 0, 255 becomes 1 and 51 becomes 0.2. The
// source must already be in format 5, which is why alpha is read from byte 0.
template <TextureFormatCode To>
void FromARGB32(const PixelRowJob& job)
{
    const auto* source = static_cast<const uint8_t*>(job.source);
    auto* destination = static_cast<uint8_t*>(job.destination);
    for (uint32_t i = 0; i < job.count; ++i) {
        const Rgbaf c = {float(source[1]) / 255.0f, float(source[2]) / 255.0f, float(source[3]) / 255.0f,
                         float(source[0]) / 255.0f};
        FloatLayout<To>::Pack(destination, c);
        source += 4;
        destination += FloatLayout<To>::Bytes;
    }
}

// The way back into the byte hub. How a float outside 0 to 1 or between two bytes ends up is
// decided by ToByte alone.
template <TextureFormatCode From>
void ToARGB32(const PixelRowJob& job)
{
    using ImagePixelRules::ToByte;
    const auto* source = static_cast<const uint8_t*>(job.source);
    auto* destination = static_cast<uint8_t*>(job.destination);
    for (uint32_t i = 0; i < job.count; ++i) {
        const Rgbaf c = FloatLayout<From>::Unpack(source);
        destination[0] = ToByte(c.a), destination[1] = ToByte(c.r), destination[2] = ToByte(c.g);
        destination[3] = ToByte(c.b);
        source += FloatLayout<From>::Bytes;
        destination += 4;
    }
}

// ---- Tables ------------------------------------------------------------------------------

constexpr TextureFormatCode ByteMembers[] = {5, 1000, 14, 4, 3, 8, 7, 2, 13, 1, GreyFormat};
// A format's position here is its row and column in floatTable and its slot in both hub tables,
// which are generated from this list. A new member needs a FloatLayout of its own.
constexpr TextureFormatCode FloatMembers[] = {20, 6, 23, 19, 18, 17, 16, 15};
constexpr int32_t ByteCount = int32_t(std::size(ByteMembers));
constexpr int32_t FloatCount = int32_t(std::size(FloatMembers));

// Used both while the tables are built at compile time and for lookups at run time; -1 means the
// format is not in the list.
constexpr int32_t IndexIn(const TextureFormatCode* members, int32_t count, TextureFormatCode format)
{
    for (int32_t i = 0; i < count; ++i)
        if (members[i] == format)
            return i;
    return -1;
}

struct ByteTable {
    // Entries start as null, which stands for no direct converter.
    PixelRowFunction entries[ByteCount][ByteCount] = {};
    // Both formats must be in ByteMembers. The table is built in a constant expression, so an
    // index of -1 stops compilation instead of writing outside the array.
    constexpr void Set(TextureFormatCode from, TextureFormatCode to, PixelRowFunction function)
    {
        entries[IndexIn(ByteMembers, ByteCount, from)][IndexIn(ByteMembers, ByteCount, to)] = function;
    }
};

// Connects a format to the hub, format 5, in both directions, which is what makes a two-step route
// possible.
template <TextureFormatCode Member>
constexpr void SetHubPair(ByteTable& table)
{
    table.Set(5, Member, &ConvertBytes<5, Member>);
    table.Set(Member, 5, &ConvertBytes<Member, 5>);
}

constexpr ByteTable BuildByteTable()
{
    ByteTable table;
    SetHubPair<3>(table);
    SetHubPair<8>(table);
    SetHubPair<7>(table);
    SetHubPair<2>(table);
    SetHubPair<13>(table);
    SetHubPair<1>(table);
    SetHubPair<GreyFormat>(table);
    // The 4-byte formats get vector reorders for their hub pairs, so they are left out of the
    // SetHubPair calls.
    table.Set(5, 4, &ReorderWords<RotateRight8>);
    table.Set(4, 5, &ReorderWords<RotateLeft8>);
    table.Set(5, 14, &ReorderWords<ReverseBytes>);
    table.Set(14, 5, &ReorderWords<ReverseBytes>);
    table.Set(5, 1000, &ReorderWords<ReverseColourBytes>);
    table.Set(1000, 5, &ReorderWords<ReverseColourBytes>);
    // Replaces the scalar converter that SetHubPair<7> entered for the same pair, so it must come
    // after that call.
    table.Set(7, 5, &RGB565ToARGB32);
    table.Set(4, 14, &ReorderWords<SwapRedBlue>);
    table.Set(14, 4, &ReorderWords<SwapRedBlue>);
    // Direct routes between two formats other than the hub. Not all pairs have one, and some exist
    // one way only: 7 to 8 is set, 8 to 7 is not. For a null entry such as 3 to 8 the steps 3 to 5
    // and 5 to 8 are available.
    table.Set(3, 7, &ConvertBytes<3, 7>);
    table.Set(3, 2, &ConvertBytes<3, 2>);
    table.Set(3, GreyFormat, &ConvertBytes<3, GreyFormat>);
    table.Set(7, 3, &ConvertBytes<7, 3>);
    table.Set(7, 8, &ConvertBytes<7, 8>);
    table.Set(7, 2, &ConvertBytes<7, 2>);
    table.Set(7, GreyFormat, &ConvertBytes<7, GreyFormat>);
    table.Set(2, 1000, &ConvertBytes<2, 1000>);
    table.Set(2, 14, &ConvertBytes<2, 14>);
    table.Set(2, 3, &ConvertBytes<2, 3>);
    table.Set(2, 7, &ConvertBytes<2, 7>);
    table.Set(2, GreyFormat, &ConvertBytes<2, GreyFormat>);
    table.Set(GreyFormat, 3, &ConvertBytes<GreyFormat, 3>);
    table.Set(GreyFormat, 7, &ConvertBytes<GreyFormat, 7>);
    table.Set(GreyFormat, 2, &ConvertBytes<GreyFormat, 2>);
    return table;
}

// Computed by the compiler, so lookups work even during static initialisation.
constexpr ByteTable byteTable = BuildByteTable();

// The index pack yields one entry for each float format. The entry for the format itself is null,
// as there is nothing to convert.
template <TextureFormatCode From, size_t... To>
constexpr std::array<PixelRowFunction, FloatCount> FloatRow(std::index_sequence<To...>)
{
    return {(From == FloatMembers[To] ? nullptr : &ConvertFloats<From, FloatMembers[To]>)...};
}

// Stacks one FloatRow for each source format. Unlike the byte table this one has no gaps off the
// diagonal: 8 by 8 less the 8 equal pairs gives 56 converters.
template <size_t... From>
constexpr std::array<std::array<PixelRowFunction, FloatCount>, FloatCount> BuildFloatTable(std::index_sequence<From...>)
{
    return {FloatRow<FloatMembers[From]>(std::make_index_sequence<FloatCount>())...};
}

constexpr auto floatTable = BuildFloatTable(std::make_index_sequence<FloatCount>());

// Slots follow FloatMembers, so FloatFamilyIndex is the right index here and in BuildToHub, and no
// slot is null.
template <size_t... Members>
constexpr std::array<PixelRowFunction, FloatCount> BuildFromHub(std::index_sequence<Members...>)
{
    return {&FromARGB32<FloatMembers[Members]>...};
}
template <size_t... Members>
constexpr std::array<PixelRowFunction, FloatCount> BuildToHub(std::index_sequence<Members...>)
{
    return {&ToARGB32<FloatMembers[Members]>...};
}

constexpr auto fromHubTable = BuildFromHub(std::make_index_sequence<FloatCount>());
constexpr auto toHubTable = BuildToHub(std::make_index_sequence<FloatCount>());

}  // namespace

int32_t ByteFamilyIndex(TextureFormatCode format)
{
    return IndexIn(ByteMembers, ByteCount, format);
}

int32_t FloatFamilyIndex(TextureFormatCode format)
{
    return IndexIn(FloatMembers, FloatCount, format);
}

bool IsByteFamily(TextureFormatCode format)
{
    return ByteFamilyIndex(format) >= 0;
}

bool IsFloatFamily(TextureFormatCode format)
{
    return FloatFamilyIndex(format) >= 0;
}

// The grey format is answered before TextureFormat is consulted. A format outside the byte family
// gives 0, so a caller should test for that before dividing or multiplying by it.
uint32_t ByteFamilyPixelBytes(TextureFormatCode format)
{
    if (format == GreyFormat)
        return 1;
    return IsByteFamily(format) ? TextureFormat::BytesPerPixel(format) : 0;
}

// Null has two meanings: a format outside the byte family, or a pair without a direct converter,
// which includes equal formats such as 5 to 5. In the second case the route through format 5
// remains for two different formats.
PixelRowFunction ByteConverter(TextureFormatCode from, TextureFormatCode to)
{
    const int32_t f = ByteFamilyIndex(from), t = ByteFamilyIndex(to);
    return f < 0 || t < 0 ? nullptr : byteTable.entries[f][t];
}

// Null means that a format is outside the float family or that both are the same.
PixelRowFunction FloatConverter(TextureFormatCode from, TextureFormatCode to)
{
    const int32_t f = FloatFamilyIndex(from), t = FloatFamilyIndex(to);
    return f < 0 || t < 0 ? nullptr : floatTable[size_t(f)][size_t(t)];
}

// Second half of a route from bytes to floats: format 3 reaches 20 through ByteConverter(3, 5) and
// then FromByteHub(20). The row given to the result must be in format 5.
PixelRowFunction FromByteHub(TextureFormatCode to)
{
    const int32_t t = FloatFamilyIndex(to);
    return t < 0 ? nullptr : fromHubTable[size_t(t)];
}

// First half of the opposite route; its result is a row in format 5, which ByteConverter can take
// further.
PixelRowFunction ToByteHub(TextureFormatCode from)
{
    const int32_t f = FloatFamilyIndex(from);
    return f < 0 ? nullptr : toHubTable[size_t(f)];
}

}  // namespace PixelRowConverters

namespace LuminanceWeights {
namespace {

// Rec. 601 weights in 1/1000ths; the three truncated products of 255 sum to 254, so a grey
// never wraps.
constexpr uint32_t Red = 299, Green = 587, Blue = 114;

// Stores the truncated share of each channel for each byte value, so that a weighting needs no
// multiplication. Entry 255 holds 76, 149 and 29; entry 100 holds 29, 58 and 11. The fourth byte
// stays 0.
constexpr std::array<std::array<uint8_t, 4>, 256> Build()
{
    std::array<std::array<uint8_t, 4>, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        table[i][0] = uint8_t(i * Red / 1000);
        table[i][1] = uint8_t(i * Green / 1000);
        table[i][2] = uint8_t(i * Blue / 1000);
    }
    return table;
}

}  // namespace

// Constant data instead of a table built on first use: no flag, no race.
constinit const std::array<std::array<uint8_t, 4>, 256> Table = Build();

}  // namespace LuminanceWeights
