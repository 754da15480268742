// Engine.Core.ReflectionProbe: the probe's capture settings, its mode, refresh and time
// slicing through the component (so that it updates its registration), its textures, renders
// asked for and awaited by id, and the blend of two cube textures into a target.

#include <cstdint>

#include "graphics/texture/render_texture.h"
#include "graphics/texture/texture.h"
#include "math/aabb.h"
#include "math/color.h"
#include "math/vector3.h"
#include "objects/object_ref.h"
#include "render/bindings/render_bindings.h"
#include "render/effects/cube_map_filtering.h"
#include "render/probes/reflection_probe.h"
#include "scripting/bindings/binding_glue.h"
#include "serialize/object_ref_transfer.h"

namespace {

using Binding::ToBool;

// The entries below reach their probe through this check, so a null or destroyed receiver raises
// before a field is touched.
ReflectionProbe& Self(ScriptObjectPtr self) { return Binding::ThisOrThrow<ReflectionProbe>(self); }

void SetKind(ScriptObjectPtr self, int32_t value) { Self(self).SetKind(ReflectionProbe::Kind(value)); }
bool GetHdr(ScriptObjectPtr self) { return Self(self).hdr != 0; }
// The probe keeps its switches as numbers: the setters store exactly 1 or 0 and the getters
// compare with 0. Box projection works the same way.
void SetHdr(ScriptObjectPtr self, int32_t value) { Self(self).hdr = ToBool(value) ? 1 : 0; }
// The box and the plain capture values are written straight into the probe's fields. The setters
// from SetResolution onwards call the probe's own methods instead, and should not be turned into
// field writes.
void SetSize(ScriptObjectPtr self, const Vector3f* value) { Self(self).boxSize = *value; }
void SetCenter(ScriptObjectPtr self, const Vector3f* value) { Self(self).boxOffset = *value; }
// The numbered names hide three different fields: 1 is the near clip, 2 the far clip and 3 the
// shadow distance. The same numbers are part of the registered script names.
void SetDistance1(ScriptObjectPtr self, float value) { Self(self).nearClip = value; }
void SetDistance2(ScriptObjectPtr self, float value) { Self(self).farClip = value; }
void SetDistance3(ScriptObjectPtr self, float value) { Self(self).shadowDistance = value; }
int32_t GetClearMode(ScriptObjectPtr self) { return int32_t(Self(self).clearFlags); }
// The flags are held unsigned, so the casts here and in GetClearMode carry the same 32 bits in and
// out.
void SetClearMode(ScriptObjectPtr self, int32_t value) { Self(self).clearFlags = uint32_t(value); }
void GetBackgroundColor(ScriptObjectPtr self, ColorRGBAf* out) { *out = Self(self).backgroundColor; }
void SetBackgroundColor(ScriptObjectPtr self, const ColorRGBAf* value) { Self(self).backgroundColor = *value; }
// Blend1 is the probe's intensity, while Blend2 below is its blend distance.
void SetBlend1(ScriptObjectPtr self, float value) { Self(self).intensity = value; }
float GetBlend2(ScriptObjectPtr self) { return Self(self).blendDistance; }
void SetBlend2(ScriptObjectPtr self, float value)
{
    ReflectionProbe& probe = Self(self);
    // An equal value is not written again.
    if (probe.blendDistance != value)
        probe.blendDistance = value;
}
bool GetBoxProjection(ScriptObjectPtr self) { return Self(self).boxProjection != 0; }
void SetBoxProjection(ScriptObjectPtr self, int32_t value) { Self(self).boxProjection = ToBool(value) ? 1 : 0; }
int32_t GetImportance(ScriptObjectPtr self) { return Self(self).GetImportance(); }
int32_t GetRefreshMode(ScriptObjectPtr self) { return Self(self).GetRefreshMode(); }
int32_t GetTimeSlicingMode(ScriptObjectPtr self) { return Self(self).GetTimeSlicingMode(); }

void SetResolution(ScriptObjectPtr self, int32_t value) { Self(self).SetResolution(value); }
void SetMode(ScriptObjectPtr self, int32_t value) { Self(self).SetMode(value); }
void SetRefreshMode(ScriptObjectPtr self, int32_t value) { Self(self).SetRefreshMode(value); }
void SetTimeSlicingMode(ScriptObjectPtr self, int32_t value) { Self(self).SetTimeSlicingMode(value); }
// Held to the 16 bits the probe stores: a value past them is the nearest bound, not its low bits.
void SetImportance(ScriptObjectPtr self, int32_t value)
{
    // The clamp has to come before the cast: 40000 is stored as 32767, where the cast alone would
    // wrap it to -25536, and -40000 is stored as -32768.
    Self(self).SetImportance(int16_t(value < INT16_MIN ? INT16_MIN : value > INT16_MAX ? INT16_MAX : value));
}
void GetBounds(ScriptObjectPtr self, AABB* out) { *out = Self(self).GetWorldBounds(); }

void SetBakedTexture(ScriptObjectPtr self, ScriptObjectPtr texture)
{
    // The probe is given an instance id rather than a pointer. Null becomes id 0, so a script
    // clears the baked texture by passing null; the custom texture below works the same way.
    Self(self).SetBakedTexture(NativeObject::InstanceIdOrZero(Binding::ObjectOrNull<Texture>(texture)));
}
void SetCustomTexture(ScriptObjectPtr self, ScriptObjectPtr texture)
{
    Self(self).SetCustomTexture(NativeObject::InstanceIdOrZero(Binding::ObjectOrNull<Texture>(texture)));
}
// The stored reference is resolved at each call, so the answer follows the object's present state.
ScriptObjectPtr GetBakedTexture(ScriptObjectPtr self) { return Binding::WrapperOf(Self(self).bakedTexture.Dereference()); }
ScriptObjectPtr GetCustomTexture(ScriptObjectPtr self)
{
    return Binding::WrapperOf(Self(self).customTexture.Dereference());
}
// Scripts that give a realtime probe a custom texture read that texture back, before what the
// probe renders into; the renderer keeps reading the render's target.
ScriptObjectPtr GetTexture(ScriptObjectPtr self)
{
    ReflectionProbe& probe = Self(self);
    // Only a realtime probe takes this path; in any other mode the probe's own choice below
    // decides. A custom reference that is empty, or whose object is gone or no texture, gives null
    // here and falls through to that choice as well.
    if (probe.GetMode() == int32_t(ReflectionProbe::Mode::Realtime))
        if (Texture* custom = ObjectRefTransfer::ReferencedAs<Texture>(probe.customTexture.Dereference()))
            return Binding::WrapperOf(custom);
    // The probe's GetTexture answers an instance id, not a pointer, so it still has to be looked
    // up.
    return Binding::WrapperOf(ObjectRef::Dereference(probe.GetTexture()));
}

int32_t RenderProbe(ScriptObjectPtr self, ScriptObjectPtr target)
{
    ReflectionProbe& probe = Self(self);
    // The target is optional: null, or an object that is no RenderTexture, is passed on as id 0.
    const int32_t targetId = NativeObject::InstanceIdOrZero(Binding::ObjectOrNull<RenderTexture>(target));
    // The request uses the time slicing mode the probe has at this moment. The number returned is
    // the render id a script later hands to IsFinishedRendering.
    return probe.RequestRender(probe.GetTimeSlicingMode(), targetId, false);
}
bool IsFinishedRendering(ScriptObjectPtr self, int32_t renderId) { return Self(self).IsFinishedRendering(renderId); }

// The factor is held to [0, 1]; false without a target or while the blend shader is missing.
bool BlendCubemap(ScriptObjectPtr a, ScriptObjectPtr b, float blend, ScriptObjectPtr target)
{
    // The target is checked first because BlendCubeMaps takes it by reference, which cannot be
    // null. The two sources are passed as pointers and may be null.
    RenderTexture* native = Binding::ObjectOrNull<RenderTexture>(target);
    return native != nullptr &&
           BlendCubeMaps(Binding::ObjectOrNull<Texture>(a), Binding::ObjectOrNull<Texture>(b), blend, *native);
}

// The C++ function name is also the script method name, so odd names such as SetDistance1 cannot
// be changed on this side alone.
#define PROBE_CALL(function) BindNativeCall<&function>("Engine.Core.ReflectionProbe::" #function)

// A function missing from this table still compiles but is not registered for scripts. The end
// mark stays last.
const NativeCallBinding Calls[] = {
    PROBE_CALL(SetKind),
    PROBE_CALL(GetHdr),
    PROBE_CALL(SetHdr),
    PROBE_CALL(SetSize),
    PROBE_CALL(SetCenter),
    PROBE_CALL(SetDistance1),
    PROBE_CALL(SetDistance2),
    PROBE_CALL(SetDistance3),
    PROBE_CALL(GetClearMode),
    PROBE_CALL(SetClearMode),
    PROBE_CALL(GetBackgroundColor),
    PROBE_CALL(SetBackgroundColor),
    PROBE_CALL(SetBlend1),
    PROBE_CALL(GetBlend2),
    PROBE_CALL(SetBlend2),
    PROBE_CALL(GetBoxProjection),
    PROBE_CALL(SetBoxProjection),
    PROBE_CALL(GetImportance),
    PROBE_CALL(GetRefreshMode),
    PROBE_CALL(GetTimeSlicingMode),
    PROBE_CALL(SetResolution),
    PROBE_CALL(SetMode),
    PROBE_CALL(SetRefreshMode),
    PROBE_CALL(SetTimeSlicingMode),
    PROBE_CALL(SetImportance),
    PROBE_CALL(GetBounds),
    PROBE_CALL(SetBakedTexture),
    PROBE_CALL(SetCustomTexture),
    PROBE_CALL(GetBakedTexture),
    PROBE_CALL(GetCustomTexture),
    PROBE_CALL(GetTexture),
    PROBE_CALL(RenderProbe),
    PROBE_CALL(IsFinishedRendering),
    PROBE_CALL(BlendCubemap),
    NativeCallBinding::EndMark(),
};

}  // namespace

// The span points at a constant array with static lifetime, so it stays valid after the return.
// The array is local to its source, so the projector table's identical name does not clash.
std::span<const NativeCallBinding> RenderBindings::ReflectionProbeEntries() { return Calls; }
