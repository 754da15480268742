/*
 * Each call resolves its script receiver to a native video texture and then copies pixels into the
 * caller's result or a script array. The two array reads work out their element count in 64 bits
 * before they allocate, so an oversized picture is refused instead of wrapping to a small array.
 * The texture writes straight into the array's storage, so the element size given to the array
 * must match what the texture writes.
 */
#include "modules/audio/bindings/video_pixel_bindings.h"

#include "core/log/report.h"
#include "core/text/format_string.h"
#include "graphics/image_buffer.h"
#include "modules/audio/video/video_texture_base.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/script_core.h"

namespace {

constexpr const char* FloatColourClass = "ColorRGBAf";
constexpr const char* ByteColourClass = "ColorRGBA32";
constexpr uint32_t ByteColourSize = 4;

VideoTextureBase& TextureOf(ScriptObjectPtr self) { return Binding::ThisOrThrow<VideoTextureBase>(self); }

// Throws on a missing class, so the array calls pass the result on without a null check.
ScriptClassPtr EngineClassOrThrow(const char* name)
{
    ScriptClassPtr klass = ScriptCore::FindEngineClass(name);
    if (klass == nullptr)
        ScriptException::ThrowD("The script class %s is missing from %s", name, ScriptCore::CoreAssemblyName);
    return klass;
}

}  // namespace

void VideoPixelBindings::GetPixel(ScriptObjectPtr self, int32_t x, int32_t y, ColorRGBAf* result)
{
    *result = TextureOf(self).GetPixel(x, y);
}

ScriptArrayPtr VideoPixelBindings::GetPixels(ScriptObjectPtr self, int32_t x, int32_t y, int32_t blockWidth,
                                             int32_t blockHeight)
{
    VideoTextureBase& texture = TextureOf(self);
    Binding::ThrowIfNegative(blockWidth, "width");
    Binding::ThrowIfNegative(blockHeight, "height");
    // Both factors are non-negative here, so the casts keep their values. 65536 x 65536 gives
    // 4294967296, one more than UINT32_MAX, and returns null; a 32-bit product would wrap to 0.
    const uint64_t count = uint64_t(uint32_t(blockWidth)) * uint64_t(uint32_t(blockHeight));
    if (count > UINT32_MAX)
        return nullptr;
    ScriptArrayPtr array = ScriptArray::New(EngineClassOrThrow(FloatColourClass), sizeof(ColorRGBAf), uintptr_t(count));
    if (array == nullptr)
        return nullptr;
    auto* colours = reinterpret_cast<ColorRGBAf*>(ScriptArray::ElementAddress(array, 0, sizeof(ColorRGBAf)));
    texture.GetPixels(x, y, blockWidth, blockHeight, colours);
    return array;
}

ScriptArrayPtr VideoPixelBindings::GetPixels32(ScriptObjectPtr self, ScriptArrayPtr colours)
{
    VideoTextureBase& texture = TextureOf(self);
    const uint64_t count = uint64_t(uint32_t(texture.GetWidth())) * uint64_t(uint32_t(texture.GetHeight()));
    // Only the product has to match: a 4 x 2 texture takes an array of 8 elements, which is filled
    // and returned itself.
    if (colours != nullptr && ScriptArray::Length(colours) != count) {
        ReportAt(FormatString("The colour array has %u elements but the texture is %d x %d.", ScriptArray::Length(colours),
                              texture.GetWidth(), texture.GetHeight())
                     .c_str(),
                 ReportMode::Error, texture.GetInstanceId());
        return nullptr;
    }
    // CopyPixels takes a 32-bit byte count, so at most 1073741823 elements pass and the
    // multiplication by 4 below cannot overflow.
    if (count > UINT32_MAX / ByteColourSize)
        return nullptr;
    if (colours == nullptr) {
        colours = ScriptArray::New(EngineClassOrThrow(ByteColourClass), ByteColourSize, uintptr_t(count));
        if (colours == nullptr)
            return nullptr;
    }
    texture.CopyPixels(TextureFormatCode(ImageFormat::RGBA32), ScriptArray::ElementAddress(colours, 0, ByteColourSize),
                       uint32_t(count) * ByteColourSize);
    return colours;
}
