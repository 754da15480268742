// Engine.Core.Texture's static members: the global mip limit and anisotropic filtering, the
// built-in default textures, the pool of temporary render textures and the active target.

#include <cstdint>

#include "graphics/bindings/graphics_bindings.h"
#include "graphics/texture/builtin_textures.h"
#include "graphics/texture/render_texture.h"
#include "graphics/texture/render_texture_format.h"
#include "graphics/texture/render_texture_pool.h"
#include "graphics/texture/texture.h"
#include "graphics/texture/texture2d.h"
#include "scripting/bindings/binding_glue.h"

namespace {

// These four functions pass their value straight through. The limits and modes belong to Texture,
// and nothing is cached or checked on this side.
int32_t GetMasterTextureLimit() { return Texture::GetGlobalMipLimit(); }
void SetMasterTextureLimit(int32_t limit) { Texture::SetGlobalMipLimit(limit, true); }
int32_t GetAnisotropicFiltering() { return Texture::GetAnisotropicFilteringMode(); }
void SetAnisotropicFiltering(int32_t mode) { Texture::SetAnisotropicFilteringMode(mode); }
void SetGlobalAnisotropicFilteringLimits(int32_t minimum, int32_t maximum)
{
    Texture::SetAnisotropicLimits(minimum, maximum);
}

ScriptObjectPtr GetDefaultTexture() { return Binding::WrapperOf(BuiltinTextures::GetDefault2D()); }
ScriptObjectPtr GetSecondDefaultTexture() { return Binding::WrapperOf(BuiltinTextures::GetBlack2D()); }

// Packs the script's arguments into a descriptor and asks the pool for a matching texture. Two
// settings have no script parameter: the FromScript option and the stereo mode. Without a pool the
// script gets null.
ScriptObjectPtr GetTemporary(int32_t width, int32_t height, int32_t depthBits, int32_t colorFormat,
                             int32_t readWrite, int32_t antiAliasing)
{
    RenderTexturePool* pool = RenderTexturePool::Get();
    if (pool == nullptr)
        return nullptr;
    TemporaryTextureDescriptor descriptor;
    descriptor.width = width;
    descriptor.height = height;
    // Scripts give depth as a number of bits, while the descriptor holds a format, so the value is
    // translated first.
    descriptor.depthFormat = RenderTextureDepth::FormatOfBits(depthBits);
    descriptor.colorFormat = colorFormat;
    descriptor.options = TemporaryTextureOption::FromScript;
    descriptor.colorSpaceMode = readWrite;
    descriptor.antiAliasing = antiAliasing;
    // Read on each call, so a request follows the pool's stereo mode at that moment.
    descriptor.stereoEyeMode = pool->GetStereoMode();
    return Binding::WrapperOf(pool->GetTemporary(descriptor));
}

// Does nothing when there is no pool or when the script object yields no native texture.
void ReleaseTemporary(ScriptObjectPtr texture)
{
    RenderTexturePool* pool = RenderTexturePool::Get();
    RenderTexture* native = Binding::ObjectOrNull<RenderTexture>(texture);
    if (pool != nullptr && native != nullptr)
        pool->ReleaseTemporary(native);
}

ScriptObjectPtr GetActive() { return Binding::WrapperOf(RenderTexture::GetActive(0)); }

// The function's own name becomes the script name: GetDefaultTexture is bound as
// Engine.Core.Texture::GetDefaultTexture, so renaming a C++ function changes its binding. The
// RenderTexture calls are spelled out because this macro fixes the Texture prefix.
#define TEXTURE_STATIC_CALL(function) BindNativeCall<&function>("Engine.Core.Texture::" #function)

// EndMark has to stay last, and the span returned below counts it too: ten calls and the mark make
// eleven entries.
const NativeCallBinding Calls[] = {
    TEXTURE_STATIC_CALL(GetMasterTextureLimit),
    TEXTURE_STATIC_CALL(SetMasterTextureLimit),
    TEXTURE_STATIC_CALL(GetAnisotropicFiltering),
    TEXTURE_STATIC_CALL(SetAnisotropicFiltering),
    TEXTURE_STATIC_CALL(SetGlobalAnisotropicFilteringLimits),
    TEXTURE_STATIC_CALL(GetDefaultTexture),
    TEXTURE_STATIC_CALL(GetSecondDefaultTexture),
    BindNativeCall<&GetTemporary>("Engine.Core.RenderTexture::GetTemporary"),
    BindNativeCall<&ReleaseTemporary>("Engine.Core.RenderTexture::ReleaseTemporary"),
    BindNativeCall<&GetActive>("Engine.Core.RenderTexture::GetActive"),
    NativeCallBinding::EndMark(),
};

}  // namespace

std::span<const NativeCallBinding> GraphicsBindings::TextureStaticEntries() { return Calls; }
