// Engine.Core.Texture3D, Engine.Core.Texture2DArray and Engine.Core.CubemapArray: construction
// and their pixels read as colours and 8-bit colours, one level (and slice or face) at a time.

#include <algorithm>
#include <cstdint>

#include "graphics/bindings/graphics_bindings.h"
#include "graphics/bindings/script_texture_access.h"
#include "graphics/texture/cubemap_array.h"
#include "graphics/texture/texture2d_array.h"
#include "graphics/texture/texture3d.h"
#include "math/color.h"
#include "scripting/bindings/binding_glue.h"

namespace {

using Binding::ToBool;
using ScriptTexture::ReadableOrThrow;

// A side at the mip level; past the chain's end it stays one pixel.
uint64_t Side(int32_t size, int32_t mip) { return uint64_t(mip >= 31 ? 1 : std::max(size >> std::max(mip, 0), 1)); }

// ---- Volume textures ----------------------------------------------------------------------------

void Create3D(ScriptObjectPtr self, int32_t width, int32_t height, int32_t depth, int32_t format, int32_t mipmap)
{
    Texture3D* texture = ScriptTexture::NewTexture<Texture3D>();
    // A null texture skips Create and leaves made false. Both values then go to BindOrThrow, which
    // is the one place where a failure is handled.
    const bool made = texture != nullptr && texture->Create(width, height, depth, format, ToBool(mipmap));
    ScriptTexture::BindOrThrow(self, texture, made, "Creating the volume texture failed");
}

// Pixels in a whole mip level, with depth halving along with width and height. A 64 x 32 x 16
// texture has 16 * 8 * 4 = 512 pixels at mip 2 and 2 * 1 * 1 = 2 at mip 5, where the two shorter
// sides have reached their floor of one. The product is formed in 64 bits.
uint64_t VolumeCount(const Texture3D& texture, int32_t mip)
{
    return Side(texture.GetDataWidth(), mip) * Side(texture.GetDataHeight(), mip) * Side(texture.GetDepth(), mip);
}

// The array is made with exactly the pixel count of the level, because GetPixels writes straight
// into its elements. The readable check comes first, before the size is worked out or an array is
// made.
ScriptArrayPtr GetPixels3D(ScriptObjectPtr self, int32_t mip)
{
    const Texture3D& texture = ReadableOrThrow<Texture3D>(self);
    const uint64_t count = VolumeCount(texture, mip);
    ScriptArrayPtr colors = ScriptTexture::NewColorArray(count);
    texture.GetPixels(int32_t(count), ScriptTexture::Elements<ColorRGBAf>(colors), mip);
    return colors;
}

ScriptArrayPtr GetPixels32_3D(ScriptObjectPtr self, int32_t mip)
{
    const Texture3D& texture = ReadableOrThrow<Texture3D>(self);
    const uint64_t count = VolumeCount(texture, mip);
    // The array kind and the element type have to agree: NewColor32Array goes with ColorRGBA32,
    // NewColorArray with ColorRGBAf. Changing one without the other would view the memory with the
    // wrong element size.
    ScriptArrayPtr colors = ScriptTexture::NewColor32Array(count);
    texture.GetPixels32(int32_t(count), ScriptTexture::Elements<ColorRGBA32>(colors), mip);
    return colors;
}

// Goes through ThisOrThrow and not ReadableOrThrow, since the depth is a property of the texture
// and needs no pixel data.
int32_t GetDepth(ScriptObjectPtr self) { return Binding::ThisOrThrow<Texture3D>(self).GetDepth(); }

// ---- 2D array textures --------------------------------------------------------------------------

void Create2DArray(ScriptObjectPtr self, int32_t width, int32_t height, int32_t depth, int32_t format, int32_t mipmap,
                   int32_t linear)
{
    Texture2DArray* texture = ScriptTexture::NewTexture<Texture2DArray>();
    const bool made = texture != nullptr && texture->Create(width, height, depth, format, ToBool(mipmap));
    // The script's flag is the inverse of the native one: linear 0 turns sRGB sampling on, any
    // other value turns it off. It is set before the texture is bound to the script object, and
    // just on one that was created.
    if (made)
        texture->SetSRGBSampling(ToBool(linear) ? 0 : 1);
    ScriptTexture::BindOrThrow(self, texture, made, "Creating the 2D array texture failed");
}

// Pixels in one slice or one cube face at a mip level. The number of slices plays no part, as one
// call reads one slice: 256 x 128 at mip 3 gives 32 * 16 = 512. Taking the base Texture lets array
// textures and cube-map arrays share it.
uint64_t SliceCount(const Texture& texture, int32_t mip)
{
    return Side(texture.GetDataWidth(), mip) * Side(texture.GetDataHeight(), mip);
}

ScriptArrayPtr GetPixels2DArray(ScriptObjectPtr self, int32_t element, int32_t mip)
{
    const Texture2DArray& texture = ReadableOrThrow<Texture2DArray>(self);
    const uint64_t count = SliceCount(texture, mip);
    ScriptArrayPtr colors = ScriptTexture::NewColorArray(count);
    // element and mip are both plain integers, so swapping them would still compile; the slice
    // comes before the level.
    texture.GetPixels(int32_t(count), ScriptTexture::Elements<ColorRGBAf>(colors), element, mip);
    return colors;
}

ScriptArrayPtr GetPixels32_2DArray(ScriptObjectPtr self, int32_t element, int32_t mip)
{
    const Texture2DArray& texture = ReadableOrThrow<Texture2DArray>(self);
    const uint64_t count = SliceCount(texture, mip);
    ScriptArrayPtr colors = ScriptTexture::NewColor32Array(count);
    texture.GetPixels32(int32_t(count), ScriptTexture::Elements<ColorRGBA32>(colors), element, mip);
    return colors;
}

// ---- Cube-map arrays ----------------------------------------------------------------------------

void CreateCubemapArray(ScriptObjectPtr self, int32_t size, int32_t count, int32_t format, int32_t mipmap,
                        int32_t linear)
{
    CubemapArray* texture = ScriptTexture::NewTexture<CubemapArray>();
    // Cube faces are square, so the one size from the script serves as both width and height.
    const bool made = texture != nullptr && texture->Init(size, size, count, format, ToBool(mipmap));
    if (made)
        texture->SetSRGBSampling(ToBool(linear) ? 0 : 1);
    ScriptTexture::BindOrThrow(self, texture, made, "Creating the cube-map array failed");
}

// Reads a single face of a single cube; a size of 128 at mip 1 returns 64 * 64 = 4096 colours. The
// native call takes face, then element, then mip.
ScriptArrayPtr GetPixelsCubemapArray(ScriptObjectPtr self, int32_t face, int32_t element, int32_t mip)
{
    const CubemapArray& texture = ReadableOrThrow<CubemapArray>(self);
    const uint64_t count = SliceCount(texture, mip);
    ScriptArrayPtr colors = ScriptTexture::NewColorArray(count);
    texture.GetPixels(int32_t(count), ScriptTexture::Elements<ColorRGBAf>(colors), face, element, mip);
    return colors;
}

ScriptArrayPtr GetPixels32_CubemapArray(ScriptObjectPtr self, int32_t face, int32_t element, int32_t mip)
{
    const CubemapArray& texture = ReadableOrThrow<CubemapArray>(self);
    const uint64_t count = SliceCount(texture, mip);
    ScriptArrayPtr colors = ScriptTexture::NewColor32Array(count);
    texture.GetPixels32(int32_t(count), ScriptTexture::Elements<ColorRGBA32>(colors), face, element, mip);
    return colors;
}

// The suffixes in the C++ names keep the functions apart within this namespace, while the strings
// carry the plain script names. EndMark closes the table and has to stay last.
const NativeCallBinding Calls[] = {
    BindNativeCall<&Create3D>("Engine.Core.Texture3D::Create"),
    BindNativeCall<&GetPixels3D>("Engine.Core.Texture3D::GetPixels"),
    BindNativeCall<&GetPixels32_3D>("Engine.Core.Texture3D::GetPixels32"),
    BindNativeCall<&GetDepth>("Engine.Core.Texture3D::GetDepth"),
    BindNativeCall<&Create2DArray>("Engine.Core.Texture2DArray::Create"),
    BindNativeCall<&GetPixels2DArray>("Engine.Core.Texture2DArray::GetPixels"),
    BindNativeCall<&GetPixels32_2DArray>("Engine.Core.Texture2DArray::GetPixels32"),
    BindNativeCall<&CreateCubemapArray>("Engine.Core.CubemapArray::Create"),
    BindNativeCall<&GetPixelsCubemapArray>("Engine.Core.CubemapArray::GetPixels"),
    BindNativeCall<&GetPixels32_CubemapArray>("Engine.Core.CubemapArray::GetPixels32"),
    NativeCallBinding::EndMark(),
};

}  // namespace

std::span<const NativeCallBinding> GraphicsBindings::TextureVolumeEntries() { return Calls; }
