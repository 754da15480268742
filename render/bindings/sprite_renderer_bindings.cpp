// Engine.Core.SpriteRenderer: the sprite it draws, its colour, its flips and its bounds.

#include <cstdint>

#include "math/aabb.h"
#include "math/color.h"
#include "render/bindings/render_bindings.h"
#include "render/renderers/sprite.h"
#include "render/renderers/sprite_renderer.h"
#include "scripting/bindings/binding_glue.h"

namespace {

using Binding::ThisOrThrow;

// The common way from wrapper to renderer; the bindings below call it before they read or change
// anything.
SpriteRenderer& Self(ScriptObjectPtr self) { return ThisOrThrow<SpriteRenderer>(self); }

// A wrapper that is not a live sprite sets none.
int32_t SetSprite(ScriptObjectPtr self, ScriptObjectPtr sprite)
{
    SpriteRenderer& renderer = Self(self);
    // The sprite is handed over by id. A null from ObjectOrNull becomes id 0, which clears the
    // sprite instead of raising.
    renderer.SetSprite(NativeObject::InstanceIdOrZero(Binding::ObjectOrNull<Sprite>(sprite)));
    // Reads the id back from the renderer instead of echoing the argument, so the caller learns
    // what is held after the set.
    return renderer.GetSprite().instanceId;
}
ScriptObjectPtr GetSprite(ScriptObjectPtr self) { return Binding::WrapperOf(Self(self).GetSprite().Dereference()); }
void GetColor(ScriptObjectPtr self, ColorRGBAf* out) { *out = Self(self).GetColor(); }
void SetColor(ScriptObjectPtr self, const ColorRGBAf* value) { Self(self).SetColor(*value); }
bool GetFlipX(ScriptObjectPtr self) { return Self(self).GetFlipX(); }
// The flag arrives as a 32-bit number and is made a bool here, while the getters return bool
// directly. FlipY works the same way.
void SetFlipX(ScriptObjectPtr self, int32_t value) { Self(self).SetFlipX(Binding::ToBool(value)); }
bool GetFlipY(ScriptObjectPtr self) { return Self(self).GetFlipY(); }
void SetFlipY(ScriptObjectPtr self, int32_t value) { Self(self).SetFlipY(Binding::ToBool(value)); }
// Hands out the local box, though the script's name for the call says only bounds.
void GetBounds(ScriptObjectPtr self, AABB* out) { *out = Self(self).ComputeLocalBounds(); }

#define SPRITE_RENDERER_CALL(function) BindNativeCall<&function>("Engine.Core.SpriteRenderer::" #function)

const NativeCallBinding Calls[] = {
    SPRITE_RENDERER_CALL(SetSprite),
    SPRITE_RENDERER_CALL(GetSprite),
    SPRITE_RENDERER_CALL(GetColor),
    SPRITE_RENDERER_CALL(SetColor),
    SPRITE_RENDERER_CALL(GetFlipX),
    SPRITE_RENDERER_CALL(SetFlipX),
    SPRITE_RENDERER_CALL(GetFlipY),
    SPRITE_RENDERER_CALL(SetFlipY),
    SPRITE_RENDERER_CALL(GetBounds),
    NativeCallBinding::EndMark(),
};

}  // namespace

// Calls is in an unnamed namespace, so it does not clash with the tables of the same name in the
// other bindings.
std::span<const NativeCallBinding> RenderBindings::SpriteRendererEntries() { return Calls; }
