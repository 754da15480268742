// Engine.Core.Physics: the scene queries. Rays, box casts and capsule casts in their test or
// closest, all and into-array forms; sphere, box and capsule checks and overlaps.
//
// A direction too short to normalise gives the neutral answer at once (false, 0, an empty
// array); any other is made a unit direction, except that the box and capsule casts into an
// array pass it on as given. The closest forms clear the out hit's collider first and write the
// rest of it only on a hit; every form hands out colliders as their wrappers, and the into-array
// forms leave the elements past their count as they were.

#include "core/containers/dynamic_array.h"
#include "math/quaternion.h"
#include "modules/physics3d/bindings/physics3d_binding_support.h"
#include "modules/physics3d/bindings/physics3d_bindings.h"
#include "modules/physics3d/bindings/physics_script_classes.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/core_binding_registration.h"
#include "scripting/script_array.h"

namespace {

using namespace Physics3DBindingSupport;

// A script's layer mask arrives as a signed integer, and the cast keeps its bits: -1 becomes
// 0xFFFFFFFF, every bit set, and a mask with only bit 31 set, negative as an int32_t, becomes
// 0x80000000.
uint32_t Mask(int32_t layerMask) { return static_cast<uint32_t>(layerMask); }

// A closest form's ending: the found hit into the script's record.
bool WriteClosest(bool found, const RayHitRecord& hit, ScriptRayHit* out)
{
    // The found record is read on a hit only, so a miss may leave it in whatever state the query
    // left it. The flag itself goes back unchanged, and true therefore means that the script's
    // whole record was written.
    if (found)
        PhysicsScript::WriteHit(hit, *out);
    return found;
}

ScriptArrayPtr AllHits(const PhysicsQuery::HitList& hits)
{
    // The hits are copied into the new script array before this returns, so the list need only
    // live as long as the call. That holds for a temporary and for a list the query keeps. No hits
    // give a count of 0.
    return PhysicsScript::MakeRayHitRecordArray(hits.data(), static_cast<uint32_t>(hits.size()));
}

// ---- Rays ------------------------------------------------------------------------------------

bool RaycastTest(const Vector3f* origin, const Vector3f* direction, float distance, int32_t layerMask,
                 int32_t triggerMode)
{
    Ray ray;
    PhysicsQuery* query = Query();
    // The order of the chain matters. The query is tested before anything calls it, and MakeRay
    // has to succeed before the cast, because it fills the ray that the cast reads.
    return query != nullptr && MakeRay(*origin, *direction, ray) &&
           query->RaycastAny(ray, distance, Mask(layerMask), triggerMode);
}

bool Raycast(const Vector3f* origin, const Vector3f* direction, ScriptRayHit* hit, float distance,
             int32_t layerMask, int32_t triggerMode)
{
    // Cleared ahead of both early answers, so a script that reuses one record and overlooks the
    // false result finds no collider from an earlier query in it.
    hit->collider = nullptr;
    Ray ray;
    PhysicsQuery* query = Query();
    if (query == nullptr || !MakeRay(*origin, *direction, ray))
        return false;
    RayHitRecord found;
    // The cast and the record it fills are arguments of the same call. WriteClosest takes found by
    // reference and reads it in its body, after all its arguments have been evaluated, so the cast
    // has finished by then. Passing found by value would break this, as the copy could be made
    // before the cast.
    return WriteClosest(query->RaycastClosest(ray, distance, found, Mask(layerMask), triggerMode), found, hit);
}

ScriptArrayPtr RaycastAll(const Vector3f* origin, const Vector3f* direction, float distance, int32_t layerMask,
                          int32_t triggerMode)
{
    Ray ray;
    PhysicsQuery* query = Query();
    // A missing query and an unusable direction share one answer, so a script can't tell either
    // from a cast that met nothing.
    if (query == nullptr || !MakeRay(*origin, *direction, ray))
        return EmptyHits();
    return AllHits(query->RaycastEveryHit(ray, distance, Mask(layerMask), triggerMode));
}

int32_t RaycastNonAlloc(const Vector3f* origin, const Vector3f* direction, ScriptArrayPtr results, float distance,
                        int32_t layerMask, int32_t triggerMode)
{
    Ray ray;
    PhysicsQuery* query = Query();
    if (query == nullptr || !MakeRay(*origin, *direction, ray))
        return 0;
    // The query fills a buffer of native records, and HitsIntoArray carries them over to the
    // script's array. The two can't be the same memory: a native record holds a collider address
    // where the script's holds a wrapper. The lambda captures locals by reference, so it must run
    // before this function returns.
    return HitsIntoArray(results, [&](RayHitRecord* hits, int32_t capacity) {
        return query->RaycastIntoBuffer(ray, hits, capacity, distance, Mask(layerMask), triggerMode);
    });
}

// ---- Box casts -------------------------------------------------------------------------------

bool BoxCast(const Vector3f* center, const Vector3f* halfExtents, const Quaternionf* orientation,
             const Vector3f* direction, ScriptRayHit* hit, float distance, int32_t layerMask, int32_t triggerMode)
{
    hit->collider = nullptr;
    Vector3f unit;
    PhysicsQuery* query = Query();
    // With a unit direction, distance is a plain length. A direction of (0, 0, 5) becomes (0, 0,
    // 1), so a distance of 10 sweeps the box 10 units and not 50.
    if (query == nullptr || !UnitDirection(*direction, unit))
        return false;
    RayHitRecord found;
    return WriteClosest(query->BoxCastClosest(*center, *halfExtents, unit, *orientation, distance, found,
                                              Mask(layerMask), triggerMode),
                        found, hit);
}

// Direction comes before orientation here, the reverse of BoxCast. The parameter order is part of
// the script call's signature, so the two forms can't be brought into line on this side alone.
ScriptArrayPtr BoxCastAll(const Vector3f* center, const Vector3f* halfExtents, const Vector3f* direction,
                          const Quaternionf* orientation, float distance, int32_t layerMask, int32_t triggerMode)
{
    Vector3f unit;
    PhysicsQuery* query = Query();
    if (query == nullptr || !UnitDirection(*direction, unit))
        return EmptyHits();
    return AllHits(
        query->BoxCastEveryHit(*center, *halfExtents, unit, *orientation, distance, Mask(layerMask), triggerMode));
}

int32_t BoxCastNonAlloc(const Vector3f* center, const Vector3f* halfExtents, const Vector3f* direction,
                        ScriptArrayPtr results, const Quaternionf* orientation, float distance, int32_t layerMask,
                        int32_t triggerMode)
{
    PhysicsQuery* query = Query();
    // LongEnough only tests the direction and yields no unit vector. A direction of (0, 0, 5)
    // therefore reaches the query as (0, 0, 5), where BoxCastAll would pass (0, 0, 1).
    if (query == nullptr || !LongEnough(*direction))
        return 0;
    return HitsIntoArray(results, [&](RayHitRecord* hits, int32_t capacity) {
        return query->BoxCastIntoBuffer(*center, *halfExtents, *direction, hits, capacity, *orientation, distance,
                                        Mask(layerMask), triggerMode);
    });
}

// ---- Capsule casts ---------------------------------------------------------------------------

bool CapsuleCast(const Vector3f* point1, const Vector3f* point2, float radius, const Vector3f* direction,
                 ScriptRayHit* hit, float distance, int32_t layerMask, int32_t triggerMode)
{
    // Same order as in Raycast and BoxCast: clear the collider, settle the early answers, cast,
    // then write the record.
    hit->collider = nullptr;
    Vector3f unit;
    PhysicsQuery* query = Query();
    if (query == nullptr || !UnitDirection(*direction, unit))
        return false;
    RayHitRecord found;
    return WriteClosest(
        query->CapsuleCastClosest(*point1, *point2, radius, unit, distance, found, Mask(layerMask), triggerMode),
        found, hit);
}

ScriptArrayPtr CapsuleCastAll(const Vector3f* point1, const Vector3f* point2, float radius, const Vector3f* direction,
                              float distance, int32_t layerMask, int32_t triggerMode)
{
    Vector3f unit;
    PhysicsQuery* query = Query();
    // Only the direction is examined here. The two points and the radius go to the query as given,
    // even when the points coincide or the radius is 0.
    if (query == nullptr || !UnitDirection(*direction, unit))
        return EmptyHits();
    return AllHits(query->CapsuleCastEveryHit(*point1, *point2, radius, unit, distance, Mask(layerMask), triggerMode));
}

int32_t CapsuleCastNonAlloc(const Vector3f* point1, const Vector3f* point2, float radius, const Vector3f* direction,
                            ScriptArrayPtr results, float distance, int32_t layerMask, int32_t triggerMode)
{
    PhysicsQuery* query = Query();
    if (query == nullptr || !LongEnough(*direction))
        return 0;
    // The capacity comes from HitsIntoArray and not from the script, so it has to be passed on
    // together with the buffer it belongs to.
    return HitsIntoArray(results, [&](RayHitRecord* hits, int32_t capacity) {
        return query->CapsuleCastIntoBuffer(*point1, *point2, radius, *direction, hits, capacity, distance,
                                            Mask(layerMask), triggerMode);
    });
}

// ---- Checks and overlaps ---------------------------------------------------------------------

bool CheckSphere(const Vector3f* center, float radius, int32_t layerMask, int32_t triggerMode)
{
    PhysicsQuery* query = Query();
    // There is no direction to reject, so a missing query is the only early answer, and it reads
    // as nothing touched.
    return query != nullptr && query->AnyInSphere(*center, radius, Mask(layerMask), triggerMode);
}

bool CheckCapsule(const Vector3f* point1, const Vector3f* point2, float radius, int32_t layerMask,
                  int32_t triggerMode)
{
    PhysicsQuery* query = Query();
    return query != nullptr && query->AnyInCapsule(*point1, *point2, radius, Mask(layerMask), triggerMode);
}

bool CheckBox(const Vector3f* center, const Vector3f* halfExtents, const Quaternionf* orientation, int32_t layerMask,
              int32_t triggerMode)
{
    PhysicsQuery* query = Query();
    // The orientation is passed on as given; nothing here normalises it.
    return query != nullptr && query->AnyInBox(*center, *halfExtents, *orientation, Mask(layerMask), triggerMode);
}

// The overlap forms' answer without a query, built by the same helper as a filled result. The null
// pointer goes with a count of 0.
ScriptArrayPtr NoColliders() { return MakeColliderArray(nullptr, 0); }

ScriptArrayPtr OverlapSphere(const Vector3f* center, float radius, int32_t layerMask, int32_t triggerMode)
{
    PhysicsQuery* query = Query();
    // Only the chosen arm of the conditional is evaluated, so the query is never called through a
    // null pointer.
    return query != nullptr ? MakeColliderArray(query->OverlapSphereList(*center, radius, Mask(layerMask), triggerMode))
                            : NoColliders();
}

ScriptArrayPtr OverlapBox(const Vector3f* center, const Vector3f* halfExtents, const Quaternionf* orientation,
                          int32_t layerMask, int32_t triggerMode)
{
    PhysicsQuery* query = Query();
    return query != nullptr ? MakeColliderArray(query->OverlapBoxList(*center, *halfExtents, *orientation,
                                                                      Mask(layerMask), triggerMode))
                            : NoColliders();
}

ScriptArrayPtr OverlapCapsule(const Vector3f* point1, const Vector3f* point2, float radius, int32_t layerMask,
                              int32_t triggerMode)
{
    PhysicsQuery* query = Query();
    return query != nullptr ? MakeColliderArray(
                                  query->OverlapCapsuleList(*point1, *point2, radius, Mask(layerMask), triggerMode))
                            : NoColliders();
}

int32_t OverlapSphereNonAlloc(const Vector3f* center, float radius, ScriptArrayPtr results, int32_t layerMask,
                              int32_t triggerMode)
{
    PhysicsQuery* query = Query();
    if (query == nullptr)
        return 0;
    // As with the hits, the query writes native collider pointers into a buffer supplied by the
    // helper, which puts the wrappers into the script's array.
    return CollidersIntoArray(results, [&](Collider** colliders, int32_t capacity) {
        return query->OverlapSphereIntoBuffer(*center, radius, colliders, capacity, Mask(layerMask), triggerMode);
    });
}

int32_t OverlapBoxNonAlloc(const Vector3f* center, const Vector3f* halfExtents, ScriptArrayPtr results,
                           const Quaternionf* orientation, int32_t layerMask, int32_t triggerMode)
{
    PhysicsQuery* query = Query();
    if (query == nullptr)
        return 0;
    // The script passes its array before the orientation, while the query wants the orientation
    // before the buffer, so the order changes on the way through.
    return CollidersIntoArray(results, [&](Collider** colliders, int32_t capacity) {
        return query->OverlapBoxIntoBuffer(*center, *halfExtents, *orientation, colliders, capacity, Mask(layerMask),
                                           triggerMode);
    });
}

int32_t OverlapCapsuleNonAlloc(const Vector3f* point1, const Vector3f* point2, float radius, ScriptArrayPtr results,
                               int32_t layerMask, int32_t triggerMode)
{
    PhysicsQuery* query = Query();
    if (query == nullptr)
        return 0;
    return CollidersIntoArray(results, [&](Collider** colliders, int32_t capacity) {
        return query->OverlapCapsuleIntoBuffer(*point1, *point2, radius, colliders, capacity, Mask(layerMask),
                                               triggerMode);
    });
}

// The function's own name becomes the end of the script name: PHYSICS_CALL(RaycastAll) binds
// "Engine.Core.Physics::RaycastAll". Renaming a function here therefore renames the call that
// scripts must declare.
#define PHYSICS_CALL(function) BindNativeCall<&function>("Engine.Core.Physics::" #function)

// A new query needs its line here as well as its function, placed before the end mark, which has
// to stay last.
const NativeCallBinding Calls[] = {
    PHYSICS_CALL(RaycastTest),
    PHYSICS_CALL(Raycast),
    PHYSICS_CALL(RaycastAll),
    PHYSICS_CALL(RaycastNonAlloc),
    PHYSICS_CALL(BoxCast),
    PHYSICS_CALL(BoxCastAll),
    PHYSICS_CALL(BoxCastNonAlloc),
    PHYSICS_CALL(CapsuleCast),
    PHYSICS_CALL(CapsuleCastAll),
    PHYSICS_CALL(CapsuleCastNonAlloc),
    PHYSICS_CALL(CheckSphere),
    PHYSICS_CALL(CheckCapsule),
    PHYSICS_CALL(CheckBox),
    PHYSICS_CALL(OverlapSphere),
    PHYSICS_CALL(OverlapBox),
    PHYSICS_CALL(OverlapCapsule),
    PHYSICS_CALL(OverlapSphereNonAlloc),
    PHYSICS_CALL(OverlapBoxNonAlloc),
    PHYSICS_CALL(OverlapCapsuleNonAlloc),
    NativeCallBinding::EndMark(),
};

#undef PHYSICS_CALL

}  // namespace

// The span takes in the end mark. It refers to an array with static storage, so it stays valid
// after the call and the caller has nothing to free.
std::span<const NativeCallBinding> Physics3DBindings::QueryEntries() { return Calls; }
