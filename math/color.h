#pragma once
// Colours: ColorRGBAf (four floats, normally in [0, 1]) and ColorRGBA32 (four bytes r, g,
// b, a in memory order), the rounding of floats to 8-bit channels, the scaling of one
// channel inside a packed pixel, and colours parsed from '#' hex texts and colour names.
// Conversions between gamma and linear space are in math/color_space.h.
//
// ColorRGBA32 transfers are templates over the transfer context (the members each context
// must offer are listed in core/containers/value_transfers.h), plus:
//   field-tree builder:  SetVersion (int32 version) of the current node
// The stored form is node version 2 holding one 32-bit field; its four bytes are the
// channels r, g, b, a in that order in every byte order (nothing is swapped).

#include <cstdint>
#include <cstring>

#include "core/containers/common_string_block.h"

struct ColorRGBAf {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    constexpr ColorRGBAf() = default;
    constexpr ColorRGBAf(float red, float green, float blue, float alpha) : r(red), g(green), b(blue), a(alpha) {}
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

    template <class FieldTreeBuilder>
    void TransferFieldTree(FieldTreeBuilder& builder);
    template <class StreamRead>
    void TransferRead(StreamRead& reader);
    template <class StreamRead>
    void TransferReadSwapped(StreamRead& reader);
    template <class StreamWrite>
    void TransferWrite(StreamWrite& writer) const;
    template <class ByName>
    void TransferByName(ByName& context);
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

// ======== Transfers ========

namespace ColorTransfer {
inline constexpr const char* TypeName = "ColorRGBA32";
inline constexpr const char* FieldName = "rgba";
inline constexpr int32_t NodeVersion = 2;
}  // namespace ColorTransfer

template <class FieldTreeBuilder>
void ColorRGBA32::TransferFieldTree(FieldTreeBuilder& builder)
{
    builder.SetVersion(ColorTransfer::NodeVersion);
    builder.BeginField(ColorTransfer::FieldName, CommonString::UInt32, this, 0);
    builder.SetByteSize(4);
    builder.EndField();
}

// The word is taken in memory order, so the channel bytes are the stored bytes.
template <class StreamRead>
void ColorRGBA32::TransferRead(StreamRead& reader)
{
    uint32_t word = 0;
    reader.Read32(word);
    std::memcpy(this, &word, sizeof(word));
}

// The bytes of a colour are not one number: data of the other byte order holds them in the
// same order, so nothing is swapped.
template <class StreamRead>
void ColorRGBA32::TransferReadSwapped(StreamRead& reader)
{
    TransferRead(reader);
}

template <class StreamWrite>
void ColorRGBA32::TransferWrite(StreamWrite& writer) const
{
    uint32_t word = 0;
    std::memcpy(&word, this, sizeof(word));
    writer.Write32(word);
}

// The four stored bytes are read one at a time, so the context's byte swapping of 32-bit
// values never reorders the channels. A field stored with another type goes through its
// conversion; an absent field keeps the colour.
template <class ByName>
void ColorRGBA32::TransferByName(ByName& context)
{
    typename ByName::ConversionFunction conversion = nullptr;
    const int32_t found = context.FindField(ColorTransfer::FieldName, CommonString::UInt32, &conversion, false);
    if (found == 0)
        return;
    if (found > 0) {
        const uint32_t start = context.DataPosition();
        uint8_t* channels[4] = {&r, &g, &b, &a};
        for (uint32_t index = 0; index < 4; ++index) {
            context.SetDataPosition(start + index);
            context.ReadU8(*channels[index]);
        }
        context.SetDataPosition(start);
    } else if (conversion != nullptr) {
        uint32_t word = 0;
        conversion(&word, context);
        std::memcpy(this, &word, sizeof(word));
    }
    context.EndField();
}
