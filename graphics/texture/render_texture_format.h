#pragma once
// The colour formats of render textures: their own codes 0 to 22, not TextureFormat codes.
// Two stand for what the device prefers (Default, DefaultHDR); two are depth formats that a
// shader samples as depth. The depth-buffer formats of a render texture are 0 (none), 1 and 2.

#include <cstdint>

enum class RenderTextureFormat : int32_t {
    ARGB32 = 0,
    Depth = 1,
    ARGBHalf = 2,
    Shadowmap = 3,
    RGB565 = 4,
    ARGB4444 = 5,
    ARGB1555 = 6,
    Default = 7,
    ARGB2101010 = 8,
    DefaultHDR = 9,
    ARGB64 = 10,
    ARGBFloat = 11,
    RGFloat = 12,
    RGHalf = 13,
    RFloat = 14,
    RHalf = 15,
    R8 = 16,
    ARGBInt = 17,
    RGInt = 18,
    RInt = 19,
    BGRA32 = 20,
    RGB111110Float = 21,
    RG32 = 22,
};

constexpr int32_t RenderTextureFormatCount = 23;
constexpr int32_t RenderTextureDepthFormatCount = 3;

constexpr bool IsValidRenderTextureFormat(int32_t code) { return uint32_t(code) < uint32_t(RenderTextureFormatCount); }

constexpr bool IsRenderTextureDepthFormat(RenderTextureFormat format)
{
    return format == RenderTextureFormat::Depth || format == RenderTextureFormat::Shadowmap;
}

// Bytes of one pixel of the colour surface; 0 for a code outside the enumeration.
uint32_t RenderTextureFormatBytesPerPixel(RenderTextureFormat format);
// Bytes of one pixel of the depth surface of depth format 0, 1 or 2; 0 outside them.
uint32_t RenderTextureDepthBytesPerPixel(int32_t depthFormat);

// The depth format of a script's depth-bit count and back: none (0), 16-bit (1) and 24-bit with
// stencil (2).
namespace RenderTextureDepth {
constexpr int32_t FormatOfBits(int32_t bits) { return bits <= 0 ? 0 : bits <= 16 ? 1 : 2; }
constexpr int32_t BitsOfFormat(int32_t format)
{
    constexpr int32_t bits[RenderTextureDepthFormatCount] = {0, 16, 24};
    return uint32_t(format) < uint32_t(RenderTextureDepthFormatCount) ? bits[format] : 0;
}
}  // namespace RenderTextureDepth
