#pragma once
// Internal to the OpenGL back end: how each engine texture format goes to GL. One table gives,
// per TextureFormat code, the sized internal format, the client format and type of uncompressed
// data (0 for compressed formats, which upload their blocks as they are) and the swizzle that
// puts the engine's channel order into red, green, blue and alpha. The capability record's
// per-format table is filled from the same table and the driver's compressed formats.

#include <cstdint>

struct GLTextureFormat {
    uint32_t internalFormat = 0;   // 0: the format has no GL form here
    uint32_t sRGBInternalFormat = 0;  // the sRGB twin, 0 when none
    uint32_t format = 0;           // 0 for compressed formats
    uint32_t type = 0;
    int32_t swizzle[4] = {};       // GL_RED.. GL_ALPHA, GL_ZERO, GL_ONE
};

// The GL form of a format code; internalFormat 0 for codes the table does not cover.
GLTextureFormat GLTextureFormatFor(int32_t format);
