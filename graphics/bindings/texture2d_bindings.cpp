// Engine.Core.Texture2D: construction, its pixels as colours and 8-bit colours, loading PNG and
// JPEG bytes, resizing, compression, packing into an atlas and encoding to PNG and JPEG.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/containers/dynamic_array.h"
#include "core/log/report.h"
#include "core/memory/memory_label.h"
#include "core/text/format_string.h"
#include "graphics/bindings/graphics_bindings.h"
#include "graphics/bindings/graphics_script_classes.h"
#include "graphics/bindings/script_texture_access.h"
#include "graphics/image/texture_format.h"
#include "graphics/texture/texture2d.h"
#include "math/color.h"
#include "math/rect.h"
#include "scripting/bindings/binding_glue.h"

namespace {

using Binding::ThisOrThrow;
using ScriptTexture::ReadableOrThrow;

// The formats whose loads compress to DXT with the high-quality compressor.
bool LoadsCompressed(TextureFormatCode format) { return format >= 10 && format <= 12; }

// Builds the native texture first and ties it to self last, so a failure on the way reaches
// BindOrThrow with made still false.
void Create(ScriptObjectPtr self, int32_t width, int32_t height, int32_t format, int32_t mipmap, int32_t linear,
            intptr_t nativeTexture)
{
    Texture2D* texture = ScriptTexture::NewTexture<Texture2D>();
    const uint32_t flags = Binding::ToBool(mipmap) ? Texture2D::CreateMipmapped : 0;
    // The null test guards InitTexture; the sampling step below in turn relies on made, which is
    // true only for a texture that exists.
    const bool made = texture != nullptr &&
                      texture->InitTexture(width, height, format, flags, 1, -1, static_cast<uintptr_t>(nativeTexture));
    // The sense is inverted: a linear texture gets sRGB sampling 0, any other gets 1.
    if (made)
        texture->SetSRGBSampling(Binding::ToBool(linear) ? 0 : 1);
    ScriptTexture::BindOrThrow(self, texture, made, "Creating the 2D texture failed");
}

void GetPixel(ScriptObjectPtr self, int32_t x, int32_t y, ColorRGBAf* out)
{
    *out = ReadableOrThrow<Texture2D>(self).GetPixel(0, x, y);
}
void GetPixelBilinear(ScriptObjectPtr self, float u, float v, ColorRGBAf* out)
{
    *out = ReadableOrThrow<Texture2D>(self).GetPixelBilinear(0, u, v);
}

void SetAllPixels32(ScriptObjectPtr self, ScriptArrayPtr colors, int32_t mip)
{
    Texture2D& texture = ReadableOrThrow<Texture2D>(self);
    // A refused mip level ends the call before anything is written, and the script sees a plain
    // return.
    if (!ScriptTexture::CheckMipLevel(texture, mip))
        return;
    // The array's own length goes along as the colour count, so this path needs no comparison with
    // the level's size here; the block version below has to make its own.
    texture.SetPixels32(mip, ScriptTexture::Elements<ColorRGBA32>(colors), int32_t(ScriptArray::Length(colors)));
}

void SetPixels32(ScriptObjectPtr self, int32_t x, int32_t y, int32_t width, int32_t height, ScriptArrayPtr colors,
                 int32_t mip)
{
    Texture2D& texture = ReadableOrThrow<Texture2D>(self);
    if (!ScriptTexture::CheckMipLevel(texture, mip))
        return;
    // Widened before multiplying: 65536 x 65536 is 4294967296, which 32 bits would wrap to 0 and
    // let through as an empty block.
    const int64_t count = int64_t(width) * int64_t(height);
    // The signs are tested apart from the product because two negatives multiply to a positive: -2
    // x -3 gives 6, which would pass the count test alone.
    if (width < 0 || height < 0 || count > int64_t(INT32_MAX)) {
        ReportAt(FormatString("A block of %d x %d pixels cannot be written from %u colours", width, height,
                              ScriptArray::Length(colors))
                     .c_str(),
                 ReportMode::Error, texture.GetInstanceId());
        return;
    }
    // The block write below is given no array length, so this is where a short array is stopped: a
    // 16 x 16 block needs at least 256 colours. It must follow the sign test, as a negative count
    // would turn into a huge unsigned one.
    ScriptTexture::ThrowIfShorter(ScriptArray::Length(colors), uint64_t(count), "colour");
    texture.SetPixels32Block(x, y, width, height, mip, ScriptTexture::Elements<ColorRGBA32>(colors));
}

// Asks for the texture without the readable check that the pixel calls make, so loading can also
// be tried on a texture whose pixels scripts cannot read.
bool LoadImage(ScriptObjectPtr self, ScriptArrayPtr data, int32_t markNonReadable)
{
    Texture2D& texture = ThisOrThrow<Texture2D>(self);
    // Chosen from the format the texture has before the load: 10, 11 and 12 give 2, any other
    // gives 0.
    const int32_t compressionMode = LoadsCompressed(texture.GetFormat()) ? 2 : 0;
    return texture.LoadImageOrKeep(ScriptTexture::Elements<uint8_t>(data), ScriptArray::Length(data),
                                   compressionMode, Binding::ToBool(markNonReadable));
}

ScriptArrayPtr GetPixels32(ScriptObjectPtr self, int32_t mip)
{
    Texture2D& texture = ReadableOrThrow<Texture2D>(self);
    if (!ScriptTexture::CheckMipLevel(texture, mip))
        return nullptr;
    // Compressed levels decode whole blocks: a row never holds fewer pixels than a block's edge.
    const int32_t edge = TextureFormat::MinimumLevelDimension(texture.GetEffectiveFormat());
    // The shift halves the width once per mip level, and the edge sets a floor. With a width of 16
    // and an edge of 4, mip 1 gives 8, while mip 3 gives 2 and is raised to 4.
    const int32_t width = std::max(texture.GetDataWidth() >> mip, edge);
    const int32_t height = std::max(texture.GetDataHeight() >> mip, edge);
    // Sizes both the array and the read, so the two have to stay in step. The product is taken in
    // 64 bits so that large sides do not wrap before the array is made.
    const uint64_t count = uint64_t(width) * uint64_t(height);
    ScriptArrayPtr pixels = ScriptTexture::NewColor32Array(count);
    texture.ReadPixelsRGBA32(mip, ScriptTexture::Elements<ColorRGBA32>(pixels), uint32_t(count));
    return pixels;
}

bool Resize(ScriptObjectPtr self, int32_t width, int32_t height, int32_t format, int32_t mipmap)
{
    return ThisOrThrow<Texture2D>(self).Resize(width, height, format, Binding::ToBool(mipmap));
}

// Hands the quality choice on as a flag; the texture itself does the work and nothing comes back
// to the script.
void Compress(ScriptObjectPtr self, int32_t highQuality) { ThisOrThrow<Texture2D>(self).Compress(Binding::ToBool(highQuality)); }

// On success the result holds one rectangle per input texture at the same index, including inputs
// that were null or left out.
ScriptArrayPtr PackTextures(ScriptObjectPtr self, ScriptArrayPtr textures, int32_t padding, int32_t maximumSize,
                            int32_t makeNonReadable)
{
    Texture2D& atlas = ThisOrThrow<Texture2D>(self);
    const uint32_t count = ScriptArray::Length(textures);
    std::vector<Texture2D*> natives(count, nullptr);
    for (uint32_t index = 0; index < count; ++index) {
        Texture2D* texture = Binding::ObjectOrNull<Texture2D>(ScriptArray::GetRef(textures, index));
        if (texture != nullptr && !texture->IsReadable()) {
            ReportAt(FormatString("Texture '%s' is not readable and is left out of the atlas", texture->GetName())
                         .c_str(),
                     ReportMode::Error, texture->GetInstanceId());
            // An unreadable texture becomes a null entry instead of being dropped from the list,
            // so the textures after it keep their indices and still match their rectangles.
            texture = nullptr;
        }
        natives[index] = texture;
    }
    const GraphicsScriptClassCache& classes = GraphicsScriptClassCache::Get();
    // The rectangle class and array are obtained before packing, so a failure in either raises
    // while the atlas is still unchanged.
    const ScriptClassPtr rectClass =
        GraphicsScript::ClassOrRaise(classes.rectClass, GraphicsScriptClassCache::RectClassName);
    // The element size is that of the native Rectf, because packing writes native rectangles
    // straight into this array; the script's rectangle must keep the same layout.
    ScriptArrayPtr rectangles = ScriptArray::New(rectClass, sizeof(Rectf), count);
    if (rectangles == nullptr)
        ScriptException::ThrowD("No array of %u rectangles could be made", count);
    const bool packed = Texture2D::PackTextures(atlas, maximumSize, int32_t(count), natives.data(),
                                                ScriptTexture::Elements<Rectf>(rectangles), padding, true,
                                                Binding::ToBool(makeNonReadable));
    // When packing fails the script gets null, never the array with rectangles that mean nothing.
    return packed ? rectangles : nullptr;
}

// Encodes into a local native buffer, then turns it into a script array before the buffer goes out
// of scope. A failed encoding answers null without raising.
ScriptArrayPtr EncodeToPNG(ScriptObjectPtr self)
{
    Texture2D& texture = ReadableOrThrow<Texture2D>(self);
    DynamicArray<uint8_t> encoded(Label68);
    if (!texture.EncodeToPNG(encoded))
        return nullptr;
    return ScriptTexture::BytesToManagedArray(encoded);
}

ScriptArrayPtr EncodeToJPG(ScriptObjectPtr self, int32_t quality)
{
    Texture2D& texture = ReadableOrThrow<Texture2D>(self);
    DynamicArray<uint8_t> encoded(Label68);
    // Quality outside 0 to 100 is pulled to the nearer end, not refused: 150 encodes as 100 and -5
    // as 0.
    if (!texture.EncodeToJPG(encoded, std::clamp(quality, 0, 100)))
        return nullptr;
    return ScriptTexture::BytesToManagedArray(encoded);
}

// Binds under the C++ function's own name, so these names have to match the script class's
// declarations exactly.
#define TEXTURE2D_CALL(function) BindNativeCall<&function>("Engine.Core.Texture2D::" #function)

const NativeCallBinding Calls[] = {
    TEXTURE2D_CALL(Create),
    TEXTURE2D_CALL(GetPixel),
    TEXTURE2D_CALL(GetPixelBilinear),
    TEXTURE2D_CALL(SetAllPixels32),
    TEXTURE2D_CALL(SetPixels32),
    TEXTURE2D_CALL(LoadImage),
    TEXTURE2D_CALL(GetPixels32),
    TEXTURE2D_CALL(Resize),
    TEXTURE2D_CALL(Compress),
    TEXTURE2D_CALL(PackTextures),
    TEXTURE2D_CALL(EncodeToPNG),
    TEXTURE2D_CALL(EncodeToJPG),
    NativeCallBinding::EndMark(),
};

}  // namespace

std::span<const NativeCallBinding> GraphicsBindings::Texture2DEntries() { return Calls; }
