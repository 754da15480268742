// Engine.Core.LensFlare (the flare source component): its flare asset, colour, brightness and fade
// speed. Each setter stores the value and refreshes the component's flare list entry when it has
// one; a source without an entry hands the stored values to the entry it gets when enabled.

#include <cstdint>

#include "math/color.h"
#include "render/bindings/render_bindings.h"
#include "render/effects/flare_asset.h"
#include "render/effects/flare_source.h"
#include "scripting/bindings/binding_glue.h"

namespace {

FlareSource& Self(ScriptObjectPtr self) { return Binding::ThisOrThrow<FlareSource>(self); }

ScriptObjectPtr GetFlare(ScriptObjectPtr self) { return Binding::WrapperOf(Self(self).GetFlareRef().Dereference()); }
void SetFlare(ScriptObjectPtr self, ScriptObjectPtr flare) { Self(self).SetFlare(Binding::ObjectOrNull<FlareAsset>(flare)); }
void GetColor(ScriptObjectPtr self, ColorRGBAf* out) { *out = Self(self).GetColor(); }
void SetColor(ScriptObjectPtr self, const ColorRGBAf* value) { Self(self).SetColor(*value); }
void SetBrightness(ScriptObjectPtr self, float value) { Self(self).SetBrightness(value); }
void SetFadeSpeed(ScriptObjectPtr self, float value) { Self(self).SetFadeSpeed(value); }

#define FLARE_CALL(function) BindNativeCall<&function>("Engine.Core.LensFlare::" #function)

const NativeCallBinding Calls[] = {
    FLARE_CALL(GetFlare),
    FLARE_CALL(SetFlare),
    FLARE_CALL(GetColor),
    FLARE_CALL(SetColor),
    FLARE_CALL(SetBrightness),
    FLARE_CALL(SetFadeSpeed),
    NativeCallBinding::EndMark(),
};

}  // namespace

std::span<const NativeCallBinding> RenderBindings::FlareSourceEntries() { return Calls; }
