// The collider's further script calls: the attached body, shapes, bounds, material, the
// collider's own casts, and the point lists of the capsule, edge and polygon kinds.

#include "core/containers/dynamic_array.h"
#include "core/log/report.h"
#include "modules/physics2d/collider2d.h"
#include "modules/physics2d/physics2d_bindings.h"
#include "modules/physics2d/physics2d_script_classes.h"
#include "modules/physics2d/polygon_collider2d.h"
#include "modules/physics2d/primitive_colliders2d.h"
#include "modules/physics2d/rigid_body2d.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/core_binding_registration.h"
#include "scripting/script_array.h"

namespace {

using Binding::ThisOrThrow;

// Serves the calls that work on any collider kind. The Capsule_, Edge_ and Polygon_ calls ask
// ThisOrThrow for their own kind instead, because they use that kind's members.
Collider2D& Collider(ScriptObjectPtr self) { return ThisOrThrow<Collider2D>(self); }

// The points of a script's vector array (null counts as empty), copied out of managed memory.
DynamicArray<Vector2f> PointsOf(ScriptArrayPtr points)
{
    const uint32_t count = ScriptArray::Length(points);
    DynamicArray<Vector2f> copy(Label68);
    // If the memory cannot be had the loop must not run, as it writes by index into elements that
    // Resize was to make.
    if (!copy.Resize(count))
        return copy;
    // The managed element is read in place as a Vector2f, so the script's vector must have the
    // same layout.
    for (uint32_t at = 0; at < count; ++at)
        copy[at] = *reinterpret_cast<const Vector2f*>(ScriptArray::ElementAddress(points, at, sizeof(Vector2f)));
    return copy;
}

// A query into the script's hit array through a native temporary of its capacity.
template <class Query>
int32_t HitsIntoArray(ScriptArrayPtr results, Query&& query)
{
    // The capacity comes first because it is both the size of the temporary and the limit given to
    // the query. Physics2DBindingForms::HitsInto works the other way: it collects all hits and
    // then cuts the list.
    const uint32_t capacity = Physics2DScript::HitCapacity(results);
    DynamicArray<QueryHit2D> hits(LabelTempThread);
    // With no room, or no memory for the temporary, the query does not run and the script's array
    // is not written.
    if (capacity == 0 || !hits.Resize(capacity))
        return 0;
    // The query must return how many hits it wrote, never more than capacity, because found is
    // used unclamped as the number to copy. With room for 4 and 2 hits, WriteHits is told 2.
    const uint32_t found = query(hits.Data(), capacity);
    Physics2DScript::WriteHits(results, hits.Data(), found);
    return static_cast<int32_t>(found);
}

// clang-format off
int32_t GetIsTrigger(ScriptObjectPtr self) { return Collider(self).GetIsTrigger() ? 1 : 0; }
float GetDensity(ScriptObjectPtr self) { return Collider(self).GetDensity(); }
ScriptObjectPtr GetAttachedRigidbody(ScriptObjectPtr self) { return Binding::WrapperOf(Collider(self).GetAttachedRigidbody(true)); }
// What scripts see as shapes are the collider's parts.
int32_t GetShapeCount(ScriptObjectPtr self) { return static_cast<int32_t>(Collider(self).GetParts().Size()); }
void GetBounds(ScriptObjectPtr self, AABB* result) { *result = Collider(self).GetBounds(); }
ScriptObjectPtr GetSharedMaterial(ScriptObjectPtr self) { return Binding::WrapperOf(Collider(self).GetSharedMaterial().Dereference()); }
void SetSharedMaterial(ScriptObjectPtr self, ScriptObjectPtr material) { Collider(self).SetSharedMaterial(ObjectRef{ScriptWrapper::InstanceId(material)}); }
float GetFriction(ScriptObjectPtr self) { return Collider(self).GetFriction(); }
float GetBounciness(ScriptObjectPtr self) { return Collider(self).GetBounciness(); }
// The prefix only keeps the C++ names apart; the table registers the plain member name, so
// Capsule_GetSize answers CapsuleCollider2D::GetSize.
void Capsule_GetSize(ScriptObjectPtr self, Vector2f* result) { *result = ThisOrThrow<CapsuleCollider2D>(self).GetSize(); }
void Capsule_SetSize(ScriptObjectPtr self, const Vector2f* value) { ThisOrThrow<CapsuleCollider2D>(self).SetSize(*value); }
int32_t Capsule_GetDirection(ScriptObjectPtr self) { return static_cast<int32_t>(ThisOrThrow<CapsuleCollider2D>(self).GetDirection()); }
// The number is cast without a range check, so the managed enum must match Direction.
void Capsule_SetDirection(ScriptObjectPtr self, int32_t direction) { ThisOrThrow<CapsuleCollider2D>(self).SetDirection(static_cast<CapsuleCollider2D::Direction>(direction)); }
// clang-format on

int32_t Raycast(ScriptObjectPtr self, const Vector2f* direction, ScriptArrayPtr results, float distance, int32_t layerMask,
                float minDepth, float maxDepth)
{
    // Resolved outside the lambda so that a bad receiver raises even when the results array has no
    // capacity and the query would be skipped.
    Collider2D& collider = Collider(self);
    return HitsIntoArray(results, [&](QueryHit2D* hits, uint32_t capacity) {
        // The signed mask keeps all its 32 bits in the cast: -1 becomes 0xFFFFFFFF, every layer
        // bit set.
        return collider.Raycast(*direction, distance, static_cast<uint32_t>(layerMask), minDepth, maxDepth, hits, capacity);
    });
}

// Unlike Raycast this takes no layer mask or depth range; the sibling flag is its only filter
// argument.
int32_t Cast(ScriptObjectPtr self, const Vector2f* direction, ScriptArrayPtr results, float distance, int32_t ignoreSiblings)
{
    Collider2D& collider = Collider(self);
    return HitsIntoArray(results, [&](QueryHit2D* hits, uint32_t capacity) {
        return collider.Cast(*direction, distance, Binding::ToBool(ignoreSiblings), hits, capacity);
    });
}

// ---- Edge ------------------------------------------------------------------------------------------

int32_t Edge_GetPointCount(ScriptObjectPtr self)
{
    return static_cast<int32_t>(ThisOrThrow<EdgeCollider2D>(self).GetPoints().Size());
}
int32_t Edge_GetEdgeCount(ScriptObjectPtr self)
{
    const uint32_t points = ThisOrThrow<EdgeCollider2D>(self).GetPoints().Size();
    // A chain of 5 points has 4 edges. The test guards the unsigned subtraction, which for no
    // points would wrap to 4294967295.
    return points > 0 ? static_cast<int32_t>(points - 1) : 0;
}
ScriptArrayPtr Edge_GetPoints(ScriptObjectPtr self)
{
    const DynamicArray<Vector2f>& points = ThisOrThrow<EdgeCollider2D>(self).GetPoints();
    return Physics2DScript::MakeVector2Array(points.Data(), points.Size(), sizeof(Vector2f));
}
void Edge_SetPoints(ScriptObjectPtr self, ScriptArrayPtr points)
{
    EdgeCollider2D& edge = ThisOrThrow<EdgeCollider2D>(self);
    // A null array arrives as zero points and so takes the same path as one that is too short.
    const DynamicArray<Vector2f> copy = PointsOf(points);
    // A refusal is reported against this collider's instance id, not raised as a script exception,
    // so the script carries on after the call.
    if (!edge.SetPoints(copy.Data(), copy.Size()))
        ReportAt("An edge collider needs at least two points; the points were not changed.", ReportMode::Error,
                 edge.GetInstanceId());
}

// ---- Polygon ---------------------------------------------------------------------------------------

ScriptArrayPtr Polygon_GetPoints(ScriptObjectPtr self)
{
    const Polygon2D& paths = ThisOrThrow<PolygonCollider2D>(self).GetPaths();
    // Without a path there is no path 0 to read, so an empty array is asked for instead.
    if (paths.GetPathCount() == 0)
        return Physics2DScript::MakeVector2Array(nullptr, 0, sizeof(Vector2f));
    // Only the first path is returned. For paths of 4 and 3 points the script gets 4 points here,
    // while GetTotalPointCount says 7.
    const DynamicArray<Vector2f>& points = paths.GetPath(0);
    return Physics2DScript::MakeVector2Array(points.Data(), points.Size(), sizeof(Vector2f));
}
void Polygon_SetPoints(ScriptObjectPtr self, ScriptArrayPtr points)
{
    PolygonCollider2D& polygon = ThisOrThrow<PolygonCollider2D>(self);
    const DynamicArray<Vector2f> copy = PointsOf(points);
    // The paths are edited in place, so OnPathsChanged must follow once the edit is complete;
    // Polygon_SetPathCount keeps the same order. No minimum number of points is tested here,
    // unlike the edge's setter.
    polygon.EditPaths().SetSinglePath(copy.Data(), copy.Size());
    polygon.OnPathsChanged();
}
// More paths than any outline holds would only exhaust memory: such a count is refused.
constexpr int32_t MaximumScriptPathCount = 1 << 16;

void Polygon_SetPathCount(ScriptObjectPtr self, int32_t count)
{
    if (count > MaximumScriptPathCount)
        ScriptException::ThrowC("Path count %d is above the limit of %d paths.", count, MaximumScriptPathCount);
    PolygonCollider2D& polygon = ThisOrThrow<PolygonCollider2D>(self);
    // Negative counts are taken as 0; cast directly, -1 would ask for 4294967295 paths. The limit
    // itself, 65536, is allowed.
    polygon.EditPaths().SetPathCount(count > 0 ? static_cast<uint32_t>(count) : 0u);
    polygon.OnPathsChanged();
}
int32_t Polygon_GetTotalPointCount(ScriptObjectPtr self)
{
    return static_cast<int32_t>(ThisOrThrow<PolygonCollider2D>(self).GetPaths().GetTotalPointCount());
}

// Both managedClass and member must be string literals, as they are joined with the namespace and
// "::" into one name.
#define COLLIDER_CALL(managedClass, member, function) BindNativeCall<&function>("Engine.Core." managedClass "::" member)

// The managed class in a row has to fit the native type its function asks for: the Collider2D rows
// go through Collider and serve all kinds, while a Polygon_ function listed under another class
// would find the wrong receiver. New rows go before EndMark.
const NativeCallBinding Calls[] = {
    COLLIDER_CALL("Collider2D", "GetIsTrigger", GetIsTrigger),
    COLLIDER_CALL("Collider2D", "GetDensity", GetDensity),
    COLLIDER_CALL("Collider2D", "GetAttachedRigidbody", GetAttachedRigidbody),
    COLLIDER_CALL("Collider2D", "GetShapeCount", GetShapeCount),
    COLLIDER_CALL("Collider2D", "GetBounds", GetBounds),
    COLLIDER_CALL("Collider2D", "GetSharedMaterial", GetSharedMaterial),
    COLLIDER_CALL("Collider2D", "SetSharedMaterial", SetSharedMaterial),
    COLLIDER_CALL("Collider2D", "GetFriction", GetFriction),
    COLLIDER_CALL("Collider2D", "GetBounciness", GetBounciness),
    COLLIDER_CALL("Collider2D", "Raycast", Raycast),
    COLLIDER_CALL("Collider2D", "Cast", Cast),
    COLLIDER_CALL("CapsuleCollider2D", "GetSize", Capsule_GetSize),
    COLLIDER_CALL("CapsuleCollider2D", "SetSize", Capsule_SetSize),
    COLLIDER_CALL("CapsuleCollider2D", "GetDirection", Capsule_GetDirection),
    COLLIDER_CALL("CapsuleCollider2D", "SetDirection", Capsule_SetDirection),
    COLLIDER_CALL("EdgeCollider2D", "GetPointCount", Edge_GetPointCount),
    COLLIDER_CALL("EdgeCollider2D", "GetEdgeCount", Edge_GetEdgeCount),
    COLLIDER_CALL("EdgeCollider2D", "GetPoints", Edge_GetPoints),
    COLLIDER_CALL("EdgeCollider2D", "SetPoints", Edge_SetPoints),
    COLLIDER_CALL("PolygonCollider2D", "GetPoints", Polygon_GetPoints),
    COLLIDER_CALL("PolygonCollider2D", "SetPoints", Polygon_SetPoints),
    COLLIDER_CALL("PolygonCollider2D", "SetPathCount", Polygon_SetPathCount),
    COLLIDER_CALL("PolygonCollider2D", "GetTotalPointCount", Polygon_GetTotalPointCount),
    NativeCallBinding::EndMark(),
};

#undef COLLIDER_CALL

}  // namespace

// RegisterAll calls this right after RegisterBodies; each registers only its own table.
void Physics2DBindings::RegisterColliders() { RegisterNativeCallTable(Calls); }
