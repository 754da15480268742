// Engine.Core.RenderTexture: construction, its description (refused by the texture once its
// surfaces exist), its surfaces made and released, the active target, its colour and depth
// buffers as script values and the device operations on its contents.

#include <cstdint>

#include "graphics/bindings/graphics_bindings.h"
#include "graphics/bindings/script_graphics_targets.h"
#include "graphics/bindings/script_texture_access.h"
#include "graphics/graphics_caps.h"
#include "graphics/graphics_utilities.h"
#include "graphics/shaders/shader_property_id_script.h"
#include "graphics/texture/render_texture.h"
#include "graphics/texture/render_texture_format.h"
#include "scripting/bindings/binding_glue.h"

namespace {

using Binding::ThisOrThrow;
using Binding::ToBool;

// Returns a reference, so the entries built on it have no null case of their own. Entries that
// accept a null texture use Binding::ObjectOrNull instead.
RenderTexture& Self(ScriptObjectPtr self) { return ThisOrThrow<RenderTexture>(self); }

// Marked as made by a script before it is told it was made: its surfaces then carry the
// script flag.
void CreateFromScript(ScriptObjectPtr self)
{
    // Creation can yield null, so the flag below is written only behind a test.
    RenderTexture* texture = ScriptTexture::NewTexture<RenderTexture>();
    if (texture != nullptr)
        texture->createdFromScript = 1;
    // Also reached when creation failed: the third argument carries the outcome, and the failure
    // is raised from here instead of by an early return.
    ScriptTexture::BindOrThrow(self, texture, texture != nullptr, "Creating the render texture failed");
}

int32_t GetWidth(ScriptObjectPtr self) { return Self(self).width; }
// Goes through the texture's setter and not the field, because the refusal of changes after the
// surfaces exist happens there. The other description setters below do the same.
void SetWidth(ScriptObjectPtr self, int32_t value) { Self(self).SetWidth(value); }
int32_t GetHeight(ScriptObjectPtr self) { return Self(self).height; }
void SetHeight(ScriptObjectPtr self, int32_t value) { Self(self).SetHeight(value); }
bool GetSRGB(ScriptObjectPtr self) { return Self(self).sRGBWanted != 0; }
void SetSRGB(ScriptObjectPtr self, int32_t value) { Self(self).SetSRGB(ToBool(value)); }
// The texture stores a depth format and the bit count is derived from it. The setter below takes a
// format value, so a number read here must not be passed back to it.
int32_t GetDepth(ScriptObjectPtr self) { return RenderTextureDepth::BitsOfFormat(Self(self).depthFormat); }
void SetDepthFormat(ScriptObjectPtr self, int32_t value) { Self(self).SetDepthFormat(value); }
int32_t GetColorFormat(ScriptObjectPtr self) { return Self(self).colorFormat; }
void SetColorFormat(ScriptObjectPtr self, int32_t value) { Self(self).SetColorFormat(value); }
// A side of 0 counts, as a description not sized yet.
bool IsPowerOfTwo(ScriptObjectPtr self)
{
    // A power of two has one bit set, and n & (n - 1) clears the lowest set bit, so the result is
    // 0 only for such a number or for 0. For 256, 256 & 255 is 0; for 384, 384 & 383 is 256, so
    // the answer is false. The sides are tested separately, so 256 by 512 counts.
    const RenderTexture& texture = Self(self);
    return (texture.width & (texture.width - 1)) == 0 && (texture.height & (texture.height - 1)) == 0;
}
bool GetUseMipMap(ScriptObjectPtr self) { return Self(self).mipMap != 0; }
void SetUseMipMap(ScriptObjectPtr self, int32_t value) { Self(self).SetMipMap(ToBool(value)); }
bool GetAutoGenerateMips(ScriptObjectPtr self) { return Self(self).autoGenerateMips != 0; }
void SetAutoGenerateMips(ScriptObjectPtr self, int32_t value) { Self(self).SetAutoGenerateMips(ToBool(value)); }
int32_t GetDimension(ScriptObjectPtr self) { return static_cast<int32_t>(Self(self).GetDimension()); }
void SetDimension(ScriptObjectPtr self, int32_t value) { Self(self).SetDimension(value); }

// Cast to plain integers once, because the dimension field and SetDimension both work with
// int32_t.
constexpr int32_t Tex2D = static_cast<int32_t>(TextureDimension::Tex2D);
constexpr int32_t Tex3D = static_cast<int32_t>(TextureDimension::Tex3D);
constexpr int32_t Cube = static_cast<int32_t>(TextureDimension::Cube);

bool GetIsCubemap(ScriptObjectPtr self) { return Self(self).dimension == Cube; }
// Switching off means plain 2D whatever the texture was before: passing false for a volume texture
// turns it into a 2D one as well. Cubemap and volume share the one dimension field, so the later
// call wins and the two can never both read true.
void SetIsCubemap(ScriptObjectPtr self, int32_t value) { Self(self).SetDimension(ToBool(value) ? Cube : Tex2D); }
bool GetIsVolume(ScriptObjectPtr self) { return Self(self).dimension == Tex3D; }
// Mirrors SetIsCubemap, so passing false here also ends a cubemap.
void SetIsVolume(ScriptObjectPtr self, int32_t value) { Self(self).SetDimension(ToBool(value) ? Tex3D : Tex2D); }
int32_t GetVolumeDepth(ScriptObjectPtr self) { return Self(self).volumeDepth; }
void SetVolumeDepth(ScriptObjectPtr self, int32_t value) { Self(self).SetVolumeDepth(value); }
int32_t GetAntiAliasing(ScriptObjectPtr self) { return Self(self).antiAliasing; }
void SetAntiAliasing(ScriptObjectPtr self, int32_t value) { Self(self).SetAntiAliasing(value); }
// Random-write access is the texture's extended usage.
bool GetEnableRandomWrite(ScriptObjectPtr self) { return Self(self).extendedUsage != 0; }
void SetEnableRandomWrite(ScriptObjectPtr self, int32_t value) { Self(self).SetExtendedUsage(ToBool(value)); }

// A failed creation comes back as false for the script to check, unlike CreateFromScript, which
// raises.
bool Create(ScriptObjectPtr self) { return Self(self).Create(); }
void Release(ScriptObjectPtr self) { Self(self).Release(); }
bool IsCreated(ScriptObjectPtr self) { return Self(self).IsCreated(); }
void DiscardContents(ScriptObjectPtr self, int32_t color, int32_t depth)
{
    // Colour and depth are chosen independently, so a script can drop one and keep the other.
    RenderTexture::DiscardContents(&Self(self), ToBool(color), ToBool(depth));
}
void DiscardAllContents(ScriptObjectPtr self) { Self(self).DiscardAll(); }
// Tells the device that the surfaces' contents are to be kept on purpose when they are next
// drawn into; a texture without surfaces has nothing to mark.
void MarkRestoreExpected(ScriptObjectPtr self) { Self(self).MarkSurfaces(); }
void GenerateMips(ScriptObjectPtr self) { Self(self).GenerateMips(); }

void SetGlobalShaderProperty(ScriptObjectPtr self, ScriptStringArg name)
{
    // Resolved before the name is turned into an id, so a script object without a texture raises
    // first and the global property is left as it was. The address passed on is therefore never
    // null.
    RenderTexture& texture = Self(self);
    Graphics::SetGlobalTexture(ShaderPropertyIdFromScriptString(name.string), &texture);
}

// The id is written before the surfaces are made, so a creation that fails still names the
// texture; the buffer then resolves to nothing when it is bound.
void BufferOf(ScriptObjectPtr texture, int32_t kind, ScriptGraphics::RenderBufferValue* out)
{
    // Runs before out is touched, so nothing has been written if it raises.
    ScriptGraphics::RaiseUnlessRenderBufferSound();
    // A null texture does not raise. The value then carries id 0 together with the requested kind.
    RenderTexture* native = Binding::ObjectOrNull<RenderTexture>(texture);
    out->renderTextureId = native != nullptr ? native->GetInstanceId() : 0;
    out->surfaceKind = kind;
    if (native != nullptr)
        native->Create();
}
// Asking for a buffer is not a pure read: it makes the surfaces if they are missing, and from then
// on the texture refuses changes to its description. Scripts therefore have to finish the
// description first.
void GetColorBuffer(ScriptObjectPtr texture, ScriptGraphics::RenderBufferValue* out)
{
    BufferOf(texture, RenderSurfaceKind::Color, out);
}
// For the same texture this differs from the colour buffer only in the surface kind; the id is the
// same.
void GetDepthBuffer(ScriptObjectPtr texture, ScriptGraphics::RenderBufferValue* out)
{
    BufferOf(texture, RenderSurfaceKind::Depth, out);
}

// A null texture is accepted and passed on as null instead of raising. The remaining arguments are
// fixed, so a script cannot choose them through this entry.
void SetActive(ScriptObjectPtr texture)
{
    RenderTexture::SetActive(Binding::ObjectOrNull<RenderTexture>(texture), 0, -1, 0, 0);
}

// Takes null like SetActive and leaves the answer for it to HasFullDepthFormat.
bool SupportsStencil(ScriptObjectPtr texture)
{
    return RenderTexture::HasFullDepthFormat(Binding::ObjectOrNull<RenderTexture>(texture));
}

// The function's own name becomes part of the registered script name, so renaming a function here
// also renames the call that scripts bind to.
#define RENDER_TEXTURE_CALL(function) BindNativeCall<&function>("Engine.Core.RenderTexture::" #function)

// The end mark must stay the last element. A function defined above is reachable from scripts only
// through its line here.
const NativeCallBinding Calls[] = {
    RENDER_TEXTURE_CALL(CreateFromScript),
    RENDER_TEXTURE_CALL(GetWidth),
    RENDER_TEXTURE_CALL(SetWidth),
    RENDER_TEXTURE_CALL(GetHeight),
    RENDER_TEXTURE_CALL(SetHeight),
    RENDER_TEXTURE_CALL(GetSRGB),
    RENDER_TEXTURE_CALL(SetSRGB),
    RENDER_TEXTURE_CALL(GetDepth),
    RENDER_TEXTURE_CALL(SetDepthFormat),
    RENDER_TEXTURE_CALL(GetColorFormat),
    RENDER_TEXTURE_CALL(SetColorFormat),
    RENDER_TEXTURE_CALL(IsPowerOfTwo),
    RENDER_TEXTURE_CALL(GetUseMipMap),
    RENDER_TEXTURE_CALL(SetUseMipMap),
    RENDER_TEXTURE_CALL(GetAutoGenerateMips),
    RENDER_TEXTURE_CALL(SetAutoGenerateMips),
    RENDER_TEXTURE_CALL(GetDimension),
    RENDER_TEXTURE_CALL(SetDimension),
    RENDER_TEXTURE_CALL(GetIsCubemap),
    RENDER_TEXTURE_CALL(SetIsCubemap),
    RENDER_TEXTURE_CALL(GetIsVolume),
    RENDER_TEXTURE_CALL(SetIsVolume),
    RENDER_TEXTURE_CALL(GetVolumeDepth),
    RENDER_TEXTURE_CALL(SetVolumeDepth),
    RENDER_TEXTURE_CALL(GetAntiAliasing),
    RENDER_TEXTURE_CALL(SetAntiAliasing),
    RENDER_TEXTURE_CALL(GetEnableRandomWrite),
    RENDER_TEXTURE_CALL(SetEnableRandomWrite),
    RENDER_TEXTURE_CALL(Create),
    RENDER_TEXTURE_CALL(Release),
    RENDER_TEXTURE_CALL(IsCreated),
    RENDER_TEXTURE_CALL(DiscardContents),
    RENDER_TEXTURE_CALL(MarkRestoreExpected),
    RENDER_TEXTURE_CALL(DiscardAllContents),
    RENDER_TEXTURE_CALL(GenerateMips),
    RENDER_TEXTURE_CALL(SetGlobalShaderProperty),
    RENDER_TEXTURE_CALL(GetColorBuffer),
    RENDER_TEXTURE_CALL(GetDepthBuffer),
    RENDER_TEXTURE_CALL(SetActive),
    RENDER_TEXTURE_CALL(SupportsStencil),
    NativeCallBinding::EndMark(),
};

}  // namespace

// The array has static storage, so the span stays valid after the call. Its length counts the end
// mark too.
std::span<const NativeCallBinding> GraphicsBindings::RenderTextureEntries() { return Calls; }
