// Engine.Core.TrailRenderer (the motion-trail renderer bindings): the shared line settings, how long points live, how far apart new
// ones are, whether an empty trail destroys its entity, and clearing the trail.

#include <cstdint>

#include "render/bindings/line_parameter_bindings.h"
#include "render/bindings/render_bindings.h"
#include "render/renderers/trail_renderer.h"
#include "scripting/bindings/binding_glue.h"

namespace {

using Binding::ThisOrThrow;

// Resolves the wrapper anew for each call; no reference to the renderer is kept between calls.
TrailRenderer& Self(ScriptObjectPtr self) { return ThisOrThrow<TrailRenderer>(self); }

// The script's names differ from the renderer's: point lifetime is its Time, minimum point
// distance its MinVertexDistance, and destroy-when-empty its Autodestruct.
float GetPointLifetime(ScriptObjectPtr self) { return Self(self).GetTime(); }
void SetPointLifetime(ScriptObjectPtr self, float value) { Self(self).SetTime(value); }
float GetMinPointDistance(ScriptObjectPtr self) { return Self(self).GetMinVertexDistance(); }
void SetMinPointDistance(ScriptObjectPtr self, float value) { Self(self).SetMinVertexDistance(value); }
bool GetDestroyWhenEmpty(ScriptObjectPtr self) { return Self(self).GetAutodestruct(); }
void SetDestroyWhenEmpty(ScriptObjectPtr self, int32_t value) { Self(self).SetAutodestruct(Binding::ToBool(value)); }
void Clear(ScriptObjectPtr self) { Self(self).Clear(); }

#define TRAIL_CALL(function) BindNativeCall<&function>("Engine.Core.TrailRenderer::" #function)

// The line settings come from a shared macro that takes the renderer type and the name prefix.
// That prefix must be the same as the one in TRAIL_CALL, or the entries would fall under two
// classes.
const NativeCallBinding Calls[] = {
    LINE_PARAMETER_CALLS(TrailRenderer, "Engine.Core.TrailRenderer::"),
    TRAIL_CALL(GetPointLifetime),
    TRAIL_CALL(SetPointLifetime),
    TRAIL_CALL(GetMinPointDistance),
    TRAIL_CALL(SetMinPointDistance),
    TRAIL_CALL(GetDestroyWhenEmpty),
    TRAIL_CALL(SetDestroyWhenEmpty),
    TRAIL_CALL(Clear),
    NativeCallBinding::EndMark(),
};

}  // namespace

// The accessor says MotionTrail, but the entries are registered under TrailRenderer.
std::span<const NativeCallBinding> RenderBindings::MotionTrailRendererEntries() { return Calls; }
