// The static geometry helpers of Engine.Core.GeometryUtility: the six frustum planes of a
// matrix, a plane set against a box and the bounds of transformed points. Every array length is
// checked before an element is read or written.

#include <cstdint>

#include "math/aabb.h"
#include "math/matrix4x4.h"
#include "math/plane.h"
#include "math/plane_culling.h"
#include "render/bindings/render_bindings.h"
#include "render/camera/frustum_planes.h"
#include "scripting/script_api.h"
#include "scripting/script_exception.h"

namespace {

constexpr uint32_t FrustumPlaneCount = 6;

void CalculateFrustumPlanes(ScriptArrayPtr planes, const Matrix4x4f* matrix)
{
    ScriptException::ThrowIfNullArgument(planes);
    const uint32_t length = ScriptArray::Length(planes);
    // A longer array is accepted: with 8 planes given, the first six are written and the last two
    // keep their values.
    if (length < FrustumPlaneCount)
        ScriptException::ThrowC("The frustum planes need an array of %u planes, not %u", FrustumPlaneCount, length);
    // The planes are built here and copied over in one call, so the script's array is not touched
    // until the extraction is done.
    Plane out[FrustumPlaneCount];
    ExtractFrustumPlanes(*matrix, out);
    ScriptArray::CopyValues(planes, 0, out, FrustumPlaneCount);
}

bool TestPlanesAabb(ScriptArrayPtr planes, const AABB* box)
{
    ScriptException::ThrowIfNullArgument(planes);
    const uint32_t count = ScriptArray::Length(planes);
    // An empty array has no element 0 to address, so the test gets a null pointer with a count of
    // 0.
    const auto* first =
        count != 0 ? reinterpret_cast<const Plane*>(ScriptArray::ElementAddress(planes, 0, sizeof(Plane))) : nullptr;
    return IntersectAABBPlanesCount(first, int32_t(count), *box);
}

void CalculateBounds(ScriptArrayPtr positions, const Matrix4x4f* matrix, AABB* out)
{
    if (positions == nullptr)
        ScriptException::ThrowArgumentNull("positions");
    const uint32_t count = ScriptArray::Length(positions);
    // Raised before the result is written, so the script's box keeps its old contents.
    if (count == 0)
        ScriptException::ThrowC("The bounds of a zero-sized array of positions are undefined");
    // At least one point exists by now, so element 0 can be addressed. The points are read in
    // place, so the script's vector must have the layout of Vector3f.
    const auto* points = reinterpret_cast<const Vector3f*>(ScriptArray::ElementAddress(positions, 0, sizeof(Vector3f)));
    *out = AABB::FromPointsTransformed(*matrix, points, count);
}

#define GEOMETRY_ENTRY(name, function) BindNativeCall<&function>("Engine.Core.GeometryUtility::" name)

// The end mark closes the table, so new entries go above it.
const NativeCallBinding Entries[] = {
    GEOMETRY_ENTRY("CalculateFrustumPlanes", CalculateFrustumPlanes),
    GEOMETRY_ENTRY("TestPlanesAabb", TestPlanesAabb),
    GEOMETRY_ENTRY("CalculateBounds", CalculateBounds),
    NativeCallBinding::EndMark(),
};

#undef GEOMETRY_ENTRY

}  // namespace

std::span<const NativeCallBinding> RenderBindings::GeometryEntries() { return Entries; }
