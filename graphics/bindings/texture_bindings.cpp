// Engine.Core.Texture's instance members that every kind of texture shares: its size, mip
// count and format, its sampler settings, its texel size, its device texture's name and the
// adoption of a native texture made outside the engine.

#include <cstdint>

#include "core/log/report.h"
#include "graphics/bindings/graphics_bindings.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/texture/cubemap_array.h"
#include "graphics/texture/sparse_texture.h"
#include "graphics/texture/texture.h"
#include "graphics/texture/texture2d.h"
#include "graphics/texture/texture2d_array.h"
#include "graphics/texture/texture3d.h"
#include "graphics/texture/texture_image_data.h"
#include "scripting/bindings/binding_glue.h"

namespace {

using Binding::ThisOrThrow;

int32_t GetWidth(ScriptObjectPtr self) { return ThisOrThrow<Texture>(self).GetDataWidth(); }
int32_t GetHeight(ScriptObjectPtr self) { return ThisOrThrow<Texture>(self).GetDataHeight(); }
int32_t GetMipMapCount(ScriptObjectPtr self) { return ThisOrThrow<Texture>(self).GetMipmapCount(); }

// A texture whose format was never set reads as the 32-bit colour format.
constexpr TextureFormatCode UnsetFormatAnswer = 5;

TextureFormatCode StoredFormat(const Texture& texture)
{
    if (texture.IsDerivedFrom(Texture2D::typeRecord))
        return static_cast<const Texture2D&>(texture).GetFormat();
    if (texture.IsDerivedFrom(Texture3D::typeRecord))
        return static_cast<const Texture3D&>(texture).GetFormat();
    if (texture.IsDerivedFrom(Texture2DArray::typeRecord))
        return static_cast<const Texture2DArray&>(texture).GetFormat();
    if (texture.IsDerivedFrom(CubemapArray::typeRecord))
        return static_cast<const CubemapArray&>(texture).GetFormat();
    if (texture.IsDerivedFrom(SparseTexture::typeRecord))
        return static_cast<const SparseTexture&>(texture).GetFormat();
    return -1;
}

int32_t GetFormat(ScriptObjectPtr self)
{
    const Texture& texture = ThisOrThrow<Texture>(self);
    if (const TextureImageData* pixels = texture.GetPixelData())
        return pixels->GetFormat();
    const TextureFormatCode format = StoredFormat(texture);
    return format == -1 ? UnsetFormatAnswer : format;
}

int32_t GetFilterMode(ScriptObjectPtr self) { return ThisOrThrow<Texture>(self).GetSettings().filterMode; }
void SetFilterMode(ScriptObjectPtr self, int32_t mode) { ThisOrThrow<Texture>(self).SetFilterMode(mode); }
void SetAnisoLevel(ScriptObjectPtr self, int32_t level) { ThisOrThrow<Texture>(self).SetAnisoLevel(level); }
void SetWrapMode(ScriptObjectPtr self, int32_t mode) { ThisOrThrow<Texture>(self).SetWrapMode(mode); }
void SetMipMapBias(ScriptObjectPtr self, float bias) { ThisOrThrow<Texture>(self).SetMipMapBias(bias); }

void GetTexelSize(ScriptObjectPtr self, float* width, float* height)
{
    const Texture& texture = ThisOrThrow<Texture>(self);
    *width = texture.GetTexelWidth();
    *height = texture.GetTexelHeight();
}

// The device's name of the texture (an OpenGL texture name), never a memory address: a script
// can hand it to other code that speaks to the same device and can read nothing through it.
intptr_t GetNativeTexturePtr(ScriptObjectPtr self)
{
    return static_cast<intptr_t>(ThisOrThrow<Texture>(self).GetNativeTexturePtr());
}
intptr_t GetNativeTexturePtrInto(ScriptObjectPtr self, intptr_t* out)
{
    *out = GetNativeTexturePtr(self);
    return *out;
}

// The name comes from a script: only the device can tell whether it is a texture of its own
// that no other engine texture holds, and it answers 0 (with its report) when it is not.
intptr_t UpdateExternalTexture(ScriptObjectPtr self, intptr_t nativeTexture)
{
    const Texture& texture = ThisOrThrow<Texture>(self);
    GraphicsDevice* device = GetMainGraphicsDevice();
    if (device == nullptr) {
        ReportAt("No graphics device can adopt a native texture", ReportMode::Error);
        return 0;
    }
    return static_cast<intptr_t>(device->AdoptExternalTexture(texture.GetTextureId(), uintptr_t(nativeTexture)));
}

#define TEXTURE_CALL(function) BindNativeCall<&function>("Engine.Core.Texture::" #function)

const NativeCallBinding Calls[] = {
    TEXTURE_CALL(GetWidth),
    TEXTURE_CALL(GetHeight),
    TEXTURE_CALL(GetMipMapCount),
    TEXTURE_CALL(GetFormat),
    TEXTURE_CALL(GetFilterMode),
    TEXTURE_CALL(SetFilterMode),
    TEXTURE_CALL(SetAnisoLevel),
    TEXTURE_CALL(SetWrapMode),
    TEXTURE_CALL(SetMipMapBias),
    TEXTURE_CALL(GetTexelSize),
    TEXTURE_CALL(GetNativeTexturePtr),
    TEXTURE_CALL(GetNativeTexturePtrInto),
    TEXTURE_CALL(UpdateExternalTexture),
    NativeCallBinding::EndMark(),
};

}  // namespace

std::span<const NativeCallBinding> GraphicsBindings::TextureEntries() { return Calls; }
