// Engine.Core.AnchoredTransform's layout (the layout rectangle): its rectangle and the five
// values it is laid out from, the driving object this platform does not offer, and the
// reflection probes' fixed resolution bounds, which scripts read from the same group.

#include <cstdint>

#include "math/vector2.h"
#include "objects/transform/anchored_transform.h"
#include "render/bindings/render_bindings.h"
#include "scripting/bindings/binding_glue.h"

namespace {

// The resolution bounds every reflection probe capture stays within.
constexpr int32_t MinimumProbeResolution = 16;
constexpr int32_t MaximumProbeResolution = 2048;

AnchoredTransform& Self(ScriptObjectPtr self) { return Binding::ThisOrThrow<AnchoredTransform>(self); }

void GetRect(ScriptObjectPtr self, AnchoredRect* out) { *out = Self(self).GetRect(); }
void GetAnchorMin(ScriptObjectPtr self, Vector2f* out) { *out = Self(self).lowerAnchor; }
void SetAnchorMin(ScriptObjectPtr self, const Vector2f* value) { Self(self).SetLowerAnchor(*value); }
void GetAnchorMax(ScriptObjectPtr self, Vector2f* out) { *out = Self(self).upperAnchor; }
void SetAnchorMax(ScriptObjectPtr self, const Vector2f* value) { Self(self).SetUpperAnchor(*value); }
void GetAnchoredPosition(ScriptObjectPtr self, Vector2f* out) { *out = Self(self).anchorOffset; }
void SetAnchoredPosition(ScriptObjectPtr self, const Vector2f* value) { Self(self).SetAnchorOffset(*value); }
void GetSizeDelta(ScriptObjectPtr self, Vector2f* out) { *out = Self(self).extraSize; }
void SetSizeDelta(ScriptObjectPtr self, const Vector2f* value) { Self(self).SetExtraSize(*value); }
void GetPivot(ScriptObjectPtr self, Vector2f* out) { *out = Self(self).pivotPoint; }
void SetPivot(ScriptObjectPtr self, const Vector2f* value) { Self(self).SetPivotPoint(*value); }

// Nothing drives a layout rectangle here: the receiver is still checked.
ScriptObjectPtr GetDrivingObject(ScriptObjectPtr self)
{
    Self(self);
    return nullptr;
}
void SetDrivingObject(ScriptObjectPtr self, ScriptObjectPtr) { Self(self); }
int32_t GetDrivenProperties(ScriptObjectPtr self)
{
    Self(self);
    return 0;
}
void SetDrivenProperties(ScriptObjectPtr self, int32_t) { Self(self); }

int32_t GetMinResolution() { return MinimumProbeResolution; }
int32_t GetMaxResolution() { return MaximumProbeResolution; }

#define LAYOUT_CALL(function) BindNativeCall<&function>("Engine.Core.AnchoredTransform::" #function)

const NativeCallBinding Calls[] = {
    LAYOUT_CALL(GetRect),
    LAYOUT_CALL(GetAnchorMin),
    LAYOUT_CALL(SetAnchorMin),
    LAYOUT_CALL(GetAnchorMax),
    LAYOUT_CALL(SetAnchorMax),
    LAYOUT_CALL(GetAnchoredPosition),
    LAYOUT_CALL(SetAnchoredPosition),
    LAYOUT_CALL(GetSizeDelta),
    LAYOUT_CALL(SetSizeDelta),
    LAYOUT_CALL(GetPivot),
    LAYOUT_CALL(SetPivot),
    LAYOUT_CALL(GetDrivingObject),
    LAYOUT_CALL(SetDrivingObject),
    LAYOUT_CALL(GetDrivenProperties),
    LAYOUT_CALL(SetDrivenProperties),
    BindNativeCall<&GetMinResolution>("Engine.Core.ReflectionProbe::GetMinResolution"),
    BindNativeCall<&GetMaxResolution>("Engine.Core.ReflectionProbe::GetMaxResolution"),
    NativeCallBinding::EndMark(),
};

}  // namespace

std::span<const NativeCallBinding> RenderBindings::LayoutRectEntries() { return Calls; }
