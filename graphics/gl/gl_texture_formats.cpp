/*
 * Turns an engine format code into a GL description through a switch: Plain builds each record,
 * and Swizzled then reroutes channels that are out of order or absent. Nothing here keeps state or
 * calls GL, so a lookup needs no current context. A code without a case gives a zeroed record, so
 * internalFormat has to be tested before the rest is used.
 */
#include "graphics/gl/gl_texture_formats.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

namespace {

// S3TC names, which the core header does not carry.
constexpr uint32_t CompressedDXT1 = 0x83F0;
constexpr uint32_t CompressedDXT3 = 0x83F2;
constexpr uint32_t CompressedDXT5 = 0x83F3;
constexpr uint32_t CompressedSRGBDXT1 = 0x8C4C;
constexpr uint32_t CompressedSRGBDXT5 = 0x8C4F;

// The identity swizzle is written out because the struct starts with zeros, and zero is GL_ZERO: a
// texture given that swizzle would sample as zero in every channel.
GLTextureFormat Plain(uint32_t internal, uint32_t srgb, uint32_t format, uint32_t type)
{
    GLTextureFormat out;
    out.internalFormat = internal;
    out.sRGBInternalFormat = srgb;
    out.format = format;
    out.type = type;
    out.swizzle[0] = GL_RED;
    out.swizzle[1] = GL_GREEN;
    out.swizzle[2] = GL_BLUE;
    out.swizzle[3] = GL_ALPHA;
    return out;
}

// Each argument names the stored channel that a sampled r, g, b or a reads, not where a stored
// channel goes. For code 5 the bytes A, R, G, B land in red, green, blue, alpha, so sampled red
// reads GL_GREEN and sampled alpha reads GL_RED.
GLTextureFormat Swizzled(GLTextureFormat out, int32_t r, int32_t g, int32_t b, int32_t a)
{
    out.swizzle[0] = r;
    out.swizzle[1] = g;
    out.swizzle[2] = b;
    out.swizzle[3] = a;
    return out;
}

}  // namespace

GLTextureFormat GLTextureFormatFor(int32_t format)
{
    switch (format) {
    // Alpha only: colour reads as white.
    case 1: return Swizzled(Plain(GL_R8, 0, GL_RED, GL_UNSIGNED_BYTE), GL_ONE, GL_ONE, GL_ONE, GL_RED);
    // A in the top nibble, then R, G, B: GL's 4_4_4_4 puts its red there.
    case 2: return Swizzled(Plain(GL_RGBA4, 0, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4), GL_GREEN, GL_BLUE, GL_ALPHA, GL_RED);
    case 3: return Plain(GL_RGB8, GL_SRGB8, GL_RGB, GL_UNSIGNED_BYTE);
    case 4: return Plain(GL_RGBA8, GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE);
    // Bytes A, R, G, B.
    case 5: return Swizzled(Plain(GL_RGBA8, GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE), GL_GREEN, GL_BLUE, GL_ALPHA, GL_RED);
    case 6: return Swizzled(Plain(GL_RGBA32F, 0, GL_RGBA, GL_FLOAT), GL_GREEN, GL_BLUE, GL_ALPHA, GL_RED);
    case 7: return Swizzled(Plain(GL_RGB565, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5), GL_RED, GL_GREEN, GL_BLUE, GL_ONE);
    // The B, G, R byte order is undone by the client format during upload, so the stored texel is
    // already in order and needs no swizzle.
    case 8: return Plain(GL_RGB8, GL_SRGB8, GL_BGR, GL_UNSIGNED_BYTE);
    case 13: return Plain(GL_RGBA4, 0, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4);
    case 14: return Plain(GL_RGBA8, GL_SRGB8_ALPHA8, GL_BGRA, GL_UNSIGNED_BYTE);
    case 15: return Swizzled(Plain(GL_R16F, 0, GL_RED, GL_HALF_FLOAT), GL_RED, GL_ZERO, GL_ZERO, GL_ONE);
    case 16: return Swizzled(Plain(GL_RG16F, 0, GL_RG, GL_HALF_FLOAT), GL_RED, GL_GREEN, GL_ZERO, GL_ONE);
    case 17: return Plain(GL_RGBA16F, 0, GL_RGBA, GL_HALF_FLOAT);
    case 18: return Swizzled(Plain(GL_R32F, 0, GL_RED, GL_FLOAT), GL_RED, GL_ZERO, GL_ZERO, GL_ONE);
    case 19: return Swizzled(Plain(GL_RG32F, 0, GL_RG, GL_FLOAT), GL_RED, GL_GREEN, GL_ZERO, GL_ONE);
    case 20: return Plain(GL_RGBA32F, 0, GL_RGBA, GL_FLOAT);
    case 23: return Swizzled(Plain(GL_RGB32F, 0, GL_RGB, GL_FLOAT), GL_RED, GL_GREEN, GL_BLUE, GL_ONE);
    case 10: return Plain(CompressedDXT1, CompressedSRGBDXT1, 0, 0);
    case 11: return Plain(CompressedDXT3, 0, 0, 0);
    case 12: return Plain(CompressedDXT5, CompressedSRGBDXT5, 0, 0);
    case 24: return Plain(GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT, 0, 0, 0);
    case 25: return Plain(GL_COMPRESSED_RGBA_BPTC_UNORM, GL_COMPRESSED_SRGB_ALPHA_BPTC_UNORM, 0, 0);
    case 26: return Plain(GL_COMPRESSED_RED_RGTC1, 0, 0, 0);
    case 27: return Plain(GL_COMPRESSED_RG_RGTC2, 0, 0, 0);
    default: return GLTextureFormat{};
    }
}
