#pragma once
// Colours: ColorRGBAf (four floats, normally in [0, 1]) and ColorRGBA32 (four bytes r, g,
// b, a in memory order), the rounding of floats to 8-bit channels, the scaling of one
// channel inside a packed pixel, and colours parsed from '#' hex texts and colour names.
// Conversions between gamma and linear space are in math/color_space.h.
//
// Stored forms (the lists below): ColorRGBAf is a maths value node of the floats r, g, b, a;
// ColorRGBA32 is node version 2 holding one 32-bit field whose four bytes are the channels
// r, g, b, a in that order in every byte order (nothing is swapped). The JSON form of the
// packed colour names the four channel bytes, with no version member.

#include <cstdint>

#include "core/transfer/field_list.h"

struct ColorRGBAf {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    constexpr ColorRGBAf() = default;
    constexpr ColorRGBAf(float red, float green, float blue, float alpha) : r(red), g(green), b(blue), a(alpha) {}

    static constexpr const char* TypeName = FieldList::ColourType;
    static constexpr uint32_t NodeMetaFlags = FieldList::MathsValueMetaFlag;
    static constexpr uint32_t MinimumStreamSize = 16;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Float(FieldList::ColourNames[0], r);
        visitor.Float(FieldList::ColourNames[1], g);
        visitor.Float(FieldList::ColourNames[2], b);
        visitor.Float(FieldList::ColourNames[3], a);
    }
};

constexpr bool operator==(const ColorRGBAf& x, const ColorRGBAf& y)
{
    return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
}

struct alignas(4) ColorRGBA32 {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 0;

    constexpr ColorRGBA32() = default;
    constexpr ColorRGBA32(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha)
        : r(red), g(green), b(blue), a(alpha) {}

    // The little-endian reading of the four bytes: r | g << 8 | b << 16 | a << 24.
    constexpr uint32_t Word() const
    {
        return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24;
    }
    static constexpr ColorRGBA32 FromWord(uint32_t word)
    {
        return ColorRGBA32(uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16), uint8_t(word >> 24));
    }

    static constexpr const char* TypeName = "ColorRGBA32";
    static constexpr int32_t Version = 2;
    static constexpr int32_t JsonVersion = 1;
    static constexpr uint32_t MinimumStreamSize = 4;
    static constexpr const char* WordFieldName = "rgba";

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        uint8_t* const channels[4] = {&r, &g, &b, &a};
        visitor.PackedBytes(WordFieldName, channels, FieldList::ColourNames);
    }
};

static_assert(sizeof(ColorRGBA32) == 4, "ColorRGBA32 is one 32-bit word");

constexpr bool operator==(const ColorRGBA32& x, const ColorRGBA32& y) { return x.Word() == y.Word(); }

// The 8-bit channel of a normalised float: clamp to [0, 1] (NaN counts as 0), times 255,
// plus 0.5, truncated. Every packing of ColorRGBAf into ColorRGBA32 goes through it.
constexpr uint8_t FloatToIntRounded(float x)
{
    const float clamped = !(x > 0.0f) ? 0.0f : (x > 1.0f ? 1.0f : x);
    return static_cast<uint8_t>(clamped * 255.0f + 0.5f);
}

// ColorRGBAf packed channel by channel with FloatToIntRounded.
constexpr ColorRGBA32 PackColor(const ColorRGBAf& color)
{
    return ColorRGBA32(FloatToIntRounded(color.r), FloatToIntRounded(color.g), FloatToIntRounded(color.b),
                       FloatToIntRounded(color.a));
}

// One channel of a packed pixel scaled by factor / 510 and put back in its place:
// min(255, factor * ((pixel & mask) >> shift) / 510) << shift, in integer arithmetic (the
// product is taken in 64 bits). The texture code premultiplies by alpha with it, passing
// the alpha times a factor. shift is a bit position below 32.
constexpr uint32_t ScalePackedChannel(uint32_t pixel, uint32_t factor, uint32_t mask, uint32_t shift)
{
    const uint32_t bit = shift & 31u;
    const uint64_t scaled = uint64_t(factor) * ((pixel & mask) >> bit) / 510u;
    return uint32_t(scaled < 255u ? scaled : 255u) << bit;
}

// Reads a colour written as '#' and 3, 4, 6 or 8 hex digits (either letter case; a digit d
// of the short forms reads as dd; a missing alpha is 0xFF), or as one of the colour names
// (compared ignoring ASCII case). out starts as opaque white and stays so when the text is
// neither: then the answer is false. Reports nothing. A null text reads as empty.
bool ParseColor(const char* text, ColorRGBA32& out);
