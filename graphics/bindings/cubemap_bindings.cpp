// Engine.Core.Cubemap: construction, the faces' pixels and the smoothing of their edges.

#include <algorithm>
#include <cstdint>

#include "graphics/bindings/graphics_bindings.h"
#include "graphics/bindings/script_texture_access.h"
#include "graphics/texture/cubemap.h"
#include "math/color.h"
#include "scripting/bindings/binding_glue.h"

namespace {

using ScriptTexture::ReadableOrThrow;

constexpr int32_t FaceCount = 6;

void Create(ScriptObjectPtr self, int32_t size, int32_t format, int32_t mipmap)
{
    Cubemap* cubemap = ScriptTexture::NewTexture<Cubemap>();
    // The script's flag arrives as an int32_t and becomes a bool before it picks the creation
    // flag.
    const uint32_t flags = Binding::ToBool(mipmap) ? Texture2D::CreateMipmapped : 0;
    // A null texture skips InitTexture and leaves made false, so BindOrThrow handles both failures
    // in one place. The size is passed twice because faces are square.
    const bool made = cubemap != nullptr && cubemap->InitTexture(size, size, format, flags, FaceCount, -1);
    ScriptTexture::BindOrThrow(self, cubemap, made, "Creating the cube map failed");
}

// A face's side at the mip level; past the chain's end it stays one pixel.
int32_t FaceSide(const Cubemap& cubemap, int32_t mip)
{
    // Shifting a 32-bit value by 32 or more is undefined, so levels from 31 up answer 1 directly.
    // A side of 64 gives 16 at level 2, 1 at level 6, and at level 7 the 0 is raised to 1. A
    // negative level counts as level 0.
    return mip >= 31 ? 1 : std::max(cubemap.GetDataWidth() >> std::max(mip, 0), 1);
}

void GetPixel(ScriptObjectPtr self, int32_t face, int32_t x, int32_t y, ColorRGBAf* out)
{
    *out = ReadableOrThrow<Cubemap>(self).GetPixel(face, x, y);
}

ScriptArrayPtr GetPixels(ScriptObjectPtr self, int32_t face, int32_t mip)
{
    Cubemap& cubemap = ReadableOrThrow<Cubemap>(self);
    const int32_t side = FaceSide(cubemap, mip);
    // The product is taken in 64 bits, since a side of 65536 squared does not fit in 32.
    ScriptArrayPtr colors = ScriptTexture::NewColorArray(uint64_t(side) * uint64_t(side));
    // The whole face is read from its corner. Only the side was clamped: the mip level goes to the
    // texture as the script gave it.
    cubemap.GetPixels(0, 0, side, side, mip, ScriptTexture::Elements<ColorRGBAf>(colors), face);
    return colors;
}

void SetPixels(ScriptObjectPtr self, ScriptArrayPtr colors, int32_t face, int32_t mip)
{
    Cubemap& cubemap = ReadableOrThrow<Cubemap>(self);
    const int32_t side = FaceSide(cubemap, mip);
    const uint32_t count = ScriptArray::Length(colors);
    // SetPixels gets a raw pointer, so the length is checked first: a side of 16 needs 256
    // colours. A longer array is accepted.
    ScriptTexture::ThrowIfShorter(count, uint64_t(side) * uint64_t(side), "colour");
    cubemap.SetPixels(0, 0, side, side, int32_t(count), ScriptTexture::Elements<ColorRGBAf>(colors), mip, face);
}

void SmoothEdges(ScriptObjectPtr self, int32_t width) { Binding::ThisOrThrow<Cubemap>(self).SmoothEdges(width); }

#define CUBEMAP_CALL(function) BindNativeCall<&function>("Engine.Core.Cubemap::" #function)

const NativeCallBinding Calls[] = {
    CUBEMAP_CALL(Create),
    CUBEMAP_CALL(GetPixel),
    CUBEMAP_CALL(GetPixels),
    CUBEMAP_CALL(SetPixels),
    CUBEMAP_CALL(SmoothEdges),
    NativeCallBinding::EndMark(),
};

}  // namespace

std::span<const NativeCallBinding> GraphicsBindings::CubemapEntries() { return Calls; }
