// Engine.Core.PolylineRenderer (the point-line renderer bindings): the shared line settings, the
// positions and the point flag, which says the positions are in world space.

#include <cstdint>

#include "math/vector3.h"
#include "render/bindings/line_parameter_bindings.h"
#include "render/bindings/render_bindings.h"
#include "render/polyline_renderer.h"
#include "scripting/bindings/binding_glue.h"

namespace {

using Binding::ThisOrThrow;

PolylineRenderer& Self(ScriptObjectPtr self) { return ThisOrThrow<PolylineRenderer>(self); }

int32_t GetPositionCount(ScriptObjectPtr self) { return Self(self).GetPositionCount(); }
void SetPositionCount(ScriptObjectPtr self, int32_t count) { Self(self).SetPositionCount(count); }
void SetPosition(ScriptObjectPtr self, int32_t index, const Vector3f* position)
{
    Self(self).SetPosition(index, *position);
}
void GetPosition(ScriptObjectPtr self, int32_t index, Vector3f* out) { *out = Self(self).GetPosition(index); }

// Gives the address of the first element, or null for an empty array, which has no element 0 to
// address. Callers therefore pass the length along with the pointer. The cast relies on the script
// elements being laid out exactly as Vector3f.
const Vector3f* PositionsOrThrow(ScriptArrayPtr positions)
{
    if (positions == nullptr)
        ScriptException::ThrowC("The positions array is null");
    return ScriptArray::Length(positions) != 0
               ? reinterpret_cast<const Vector3f*>(ScriptArray::ElementAddress(positions, 0, sizeof(Vector3f)))
               : nullptr;
}
void SetPositions(ScriptObjectPtr self, ScriptArrayPtr positions)
{
    // Runs before the length is read and before Self, so a null array raises first, even when the
    // receiver is invalid too.
    const Vector3f* values = PositionsOrThrow(positions);
    Self(self).SetPositions(values, int32_t(ScriptArray::Length(positions)));
}
int32_t GetPositions(ScriptObjectPtr self, ScriptArrayPtr positions)
{
    // The helper is shared with SetPositions and returns const; here the renderer writes straight
    // into the script array's memory, with the array's length as the limit it is given.
    auto* values = const_cast<Vector3f*>(PositionsOrThrow(positions));
    return Self(self).GetPositions(values, int32_t(ScriptArray::Length(positions)));
}

bool GetPointFlag(ScriptObjectPtr self) { return Self(self).GetUseWorldSpace(); }
void SetPointFlag(ScriptObjectPtr self, int32_t value) { Self(self).SetUseWorldSpace(Binding::ToBool(value)); }

// The function's name is also the tail of the name it is bound under, so renaming one of these
// functions changes the name scripts must call.
#define LINE_CALL(function) BindNativeCall<&function>("Engine.Core.PolylineRenderer::" #function)

// The shared settings come from Family instantiated for PolylineRenderer; the end mark stays last.
const NativeCallBinding Calls[] = {
    LINE_PARAMETER_CALLS(PolylineRenderer, "Engine.Core.PolylineRenderer::"),
    LINE_CALL(GetPositionCount),
    LINE_CALL(SetPositionCount),
    LINE_CALL(SetPosition),
    LINE_CALL(GetPosition),
    LINE_CALL(SetPositions),
    LINE_CALL(GetPositions),
    LINE_CALL(GetPointFlag),
    LINE_CALL(SetPointFlag),
    NativeCallBinding::EndMark(),
};

}  // namespace

std::span<const NativeCallBinding> RenderBindings::PointLineRendererEntries() { return Calls; }
