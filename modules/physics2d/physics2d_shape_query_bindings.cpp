// Engine.Core.Physics2D: the capsule casts, the 3D ray through the colliders at their depths,
// and the box and capsule overlaps, each in its three forms.

#include "math/ray.h"
#include "modules/physics2d/physics2d_binding_forms.h"
#include "modules/physics2d/physics2d_bindings.h"
#include "scripting/core_binding_registration.h"

namespace {

using namespace Physics2DBindingForms;

// The closure captures by copy, which here means copying the pointers and not the vectors behind
// them. They are read when the closure runs, so it must not outlive the call that supplied origin,
// size and direction. The three capsule casts keep to this by handing it straight to a helper.
auto CapsuleQuery(const Vector2f* origin, const Vector2f* size, int32_t capsuleDirection, float angle,
                  const Vector2f* direction, float distance, int32_t layerMask, float minDepth, float maxDepth)
{
    return [=](DynamicArray<QueryHit2D>& hits) {
        // The hits go into the list that the helper supplies, and the query's own return value
        // passes through unchanged, so this one closure serves the single, allocating and
        // caller-array forms.
        return Physics2DQuery::CastCapsule(*origin, *size, capsuleDirection, angle, *direction, distance,
                                           Filter(layerMask, minDepth, maxDepth), hits);
    };
}

int32_t CapsuleCast(const Vector2f* origin, const Vector2f* size, int32_t capsuleDirection, float angle,
                    const Vector2f* direction, float distance, int32_t layerMask, float minDepth, float maxDepth,
                    QueryHit2D* result)
{
    return SingleHit(CapsuleQuery(origin, size, capsuleDirection, angle, direction, distance, layerMask, minDepth, maxDepth),
                     result);
}
ScriptArrayPtr CapsuleCastAll(const Vector2f* origin, const Vector2f* size, int32_t capsuleDirection, float angle,
                              const Vector2f* direction, float distance, int32_t layerMask, float minDepth, float maxDepth)
{
    return AllHits(CapsuleQuery(origin, size, capsuleDirection, angle, direction, distance, layerMask, minDepth, maxDepth));
}
// The results array sits between direction and distance in this signature, while CapsuleQuery
// takes those two side by side. Keep the two orders apart when adding a parameter.
int32_t CapsuleCastNonAlloc(const Vector2f* origin, const Vector2f* size, int32_t capsuleDirection, float angle,
                            const Vector2f* direction, ScriptArrayPtr results, float distance, int32_t layerMask,
                            float minDepth, float maxDepth)
{
    return HitsInto(CapsuleQuery(origin, size, capsuleDirection, angle, direction, distance, layerMask, minDepth, maxDepth),
                    results);
}

// ---- The 3D ray ------------------------------------------------------------------------------------

auto RayQuery(const Ray* ray, float distance, int32_t layerMask)
{
    // As with the capsule closure, only the address of the ray is copied, so the ray has to stay
    // valid until the helper has run the query.
    return [=](DynamicArray<QueryHit2D>& hits) {
        // The cast keeps the mask's bits: a script value of -1 becomes 0xFFFFFFFF, which has the
        // bit of all 32 layers set. Unlike the capsule cast, this query takes a bare mask and no
        // depth range, so no Filter is built.
        return Physics2DQuery::IntersectRay3D(ray->origin, ray->direction, distance, static_cast<uint32_t>(layerMask), hits);
    };
}

int32_t GetRayIntersection(const Ray* ray, float distance, int32_t layerMask, QueryHit2D* result)
{
    return SingleHit(RayQuery(ray, distance, layerMask), result);
}
ScriptArrayPtr GetRayIntersectionAll(const Ray* ray, float distance, int32_t layerMask)
{
    return AllHits(RayQuery(ray, distance, layerMask));
}
int32_t GetRayIntersectionNonAlloc(const Ray* ray, ScriptArrayPtr results, float distance, int32_t layerMask)
{
    return HitsInto(RayQuery(ray, distance, layerMask), results);
}

// ---- Box and capsule overlaps ----------------------------------------------------------------------------

DynamicArray<Collider2D*> BoxColliders(const Vector2f* centre, const Vector2f* size, float angle, int32_t layerMask,
                                       float minDepth, float maxDepth)
{
    // The list uses the per-thread temporary label and leaves by value. The overlap forms pass it
    // directly to a conversion helper and keep no reference to it.
    DynamicArray<Collider2D*> colliders(LabelTempThread);
    Physics2DQuery::FindCollidersInBox(*centre, *size, angle, Filter(layerMask, minDepth, maxDepth), colliders);
    return colliders;
}
DynamicArray<Collider2D*> CapsuleColliders(const Vector2f* centre, const Vector2f* size, int32_t direction, float angle,
                                           int32_t layerMask, float minDepth, float maxDepth)
{
    DynamicArray<Collider2D*> colliders(LabelTempThread);
    // The direction travels as a plain integer from the script call to the query; nothing on this
    // path converts or range-checks it.
    Physics2DQuery::FindCollidersInCapsule(*centre, *size, direction, angle, Filter(layerMask, minDepth, maxDepth),
                                           colliders);
    return colliders;
}

ScriptObjectPtr OverlapBox(const Vector2f* centre, const Vector2f* size, float angle, int32_t layerMask, float minDepth,
                           float maxDepth)
{
    // The box query gathers its full list of colliders before FirstOf picks from it, so this form
    // runs the same search as OverlapBoxAll.
    return FirstOf(BoxColliders(centre, size, angle, layerMask, minDepth, maxDepth));
}
ScriptArrayPtr OverlapBoxAll(const Vector2f* centre, const Vector2f* size, float angle, int32_t layerMask, float minDepth,
                             float maxDepth)
{
    return AllOf(BoxColliders(centre, size, angle, layerMask, minDepth, maxDepth));
}
// Here results follows angle and precedes the layer mask, so the order differs from that of
// BoxColliders.
int32_t OverlapBoxNonAlloc(const Vector2f* centre, const Vector2f* size, float angle, ScriptArrayPtr results,
                           int32_t layerMask, float minDepth, float maxDepth)
{
    return IntoArray(BoxColliders(centre, size, angle, layerMask, minDepth, maxDepth), results);
}

ScriptObjectPtr OverlapCapsule(const Vector2f* centre, const Vector2f* size, int32_t direction, float angle,
                               int32_t layerMask, float minDepth, float maxDepth)
{
    return FirstOf(CapsuleColliders(centre, size, direction, angle, layerMask, minDepth, maxDepth));
}
ScriptArrayPtr OverlapCapsuleAll(const Vector2f* centre, const Vector2f* size, int32_t direction, float angle,
                                 int32_t layerMask, float minDepth, float maxDepth)
{
    return AllOf(CapsuleColliders(centre, size, direction, angle, layerMask, minDepth, maxDepth));
}
int32_t OverlapCapsuleNonAlloc(const Vector2f* centre, const Vector2f* size, int32_t direction, float angle,
                               ScriptArrayPtr results, int32_t layerMask, float minDepth, float maxDepth)
{
    return IntoArray(CapsuleColliders(centre, size, direction, angle, layerMask, minDepth, maxDepth), results);
}

// The function's name is used twice, as the address and as text. OverlapBox, for example, gives
// BindNativeCall<&OverlapBox>("Engine.Core.Physics2D::OverlapBox"), so renaming a function here
// also changes the name it is bound under.
#define PHYSICS2D_CALL(function) BindNativeCall<&function>("Engine.Core.Physics2D::" #function)

// The table is handed over without a separate count and is closed by the end mark, so new entries
// belong before that last line.
const NativeCallBinding Calls[] = {
    PHYSICS2D_CALL(CapsuleCast),
    PHYSICS2D_CALL(CapsuleCastAll),
    PHYSICS2D_CALL(CapsuleCastNonAlloc),
    PHYSICS2D_CALL(GetRayIntersection),
    PHYSICS2D_CALL(GetRayIntersectionAll),
    PHYSICS2D_CALL(GetRayIntersectionNonAlloc),
    PHYSICS2D_CALL(OverlapBox),
    PHYSICS2D_CALL(OverlapBoxAll),
    PHYSICS2D_CALL(OverlapBoxNonAlloc),
    PHYSICS2D_CALL(OverlapCapsule),
    PHYSICS2D_CALL(OverlapCapsuleAll),
    PHYSICS2D_CALL(OverlapCapsuleNonAlloc),
    NativeCallBinding::EndMark(),
};

#undef PHYSICS2D_CALL

}  // namespace

// The functions and the table have internal linkage, so this member is the way in from other
// source files.
void Physics2DBindings::RegisterShapeQueries() { RegisterNativeCallTable(Calls); }
