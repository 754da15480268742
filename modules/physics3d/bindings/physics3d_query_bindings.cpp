// Engine.Core.Physics: the ray queries in their test, closest, all and into-array forms. A
// direction too short to normalise gives the neutral answer at once (false, 0, an empty array);
// any other is made a unit direction. The closest form clears the out hit's collider first and
// writes the rest of it only on a hit; the array forms hand out colliders as their wrappers.

#include <cmath>

#include "core/containers/dynamic_array.h"
#include "math/ray.h"
#include "modules/physics3d/bindings/physics3d_bindings.h"
#include "modules/physics3d/bindings/physics_script_classes.h"
#include "modules/physics3d/physics_manager.h"
#include "modules/physics3d/physics_query.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/core_binding_registration.h"
#include "scripting/script_array.h"

namespace {

// Directions no longer than this are not normalised.
constexpr float SmallestDirection = 1e-5f;

PhysicsQuery* Query()
{
    PhysicsManager* manager = PhysicsManager::Get();
    return manager != nullptr ? &manager->GetQuery() : nullptr;
}

// The ray of the origin along the unit direction; false when the direction is too short.
bool MakeRay(const Vector3f* origin, const Vector3f* direction, Ray& ray)
{
    const float length = Magnitude(*direction);
    if (!(length > SmallestDirection))
        return false;
    ray = Ray(*origin, *direction / length);
    return true;
}

ScriptArrayPtr EmptyHits() { return PhysicsScript::MakeRayHitRecordArray(nullptr, 0); }

int32_t RaycastTest(const Vector3f* origin, const Vector3f* direction, float distance, int32_t layerMask,
                    int32_t triggerMode)
{
    Ray ray;
    PhysicsQuery* query = Query();
    return query != nullptr && MakeRay(origin, direction, ray) &&
                   query->RaycastAny(ray, distance, uint32_t(layerMask), triggerMode)
               ? 1
               : 0;
}

int32_t Raycast(const Vector3f* origin, const Vector3f* direction, ScriptRayHit* hit, float distance,
                int32_t layerMask, int32_t triggerMode)
{
    hit->collider = nullptr;
    Ray ray;
    PhysicsQuery* query = Query();
    RayHitRecord found;
    if (query == nullptr || !MakeRay(origin, direction, ray) ||
        !query->RaycastClosest(ray, distance, found, uint32_t(layerMask), triggerMode))
        return 0;
    PhysicsScript::WriteHit(found, *hit);
    return 1;
}

ScriptArrayPtr RaycastAll(const Vector3f* origin, const Vector3f* direction, float distance, int32_t layerMask,
                          int32_t triggerMode)
{
    Ray ray;
    PhysicsQuery* query = Query();
    if (query == nullptr || !MakeRay(origin, direction, ray))
        return EmptyHits();
    const PhysicsQuery::HitList& hits = query->RaycastEveryHit(ray, distance, uint32_t(layerMask), triggerMode);
    return PhysicsScript::MakeRayHitRecordArray(hits.data(), uint32_t(hits.size()));
}

// The query writes a native temporary of the array's length; only the elements it filled are
// copied, so those past the count keep their contents.
int32_t RaycastNonAlloc(const Vector3f* origin, const Vector3f* direction, ScriptArrayPtr results, float distance,
                        int32_t layerMask, int32_t triggerMode)
{
    Ray ray;
    PhysicsQuery* query = Query();
    const uint32_t capacity = ScriptArray::Length(results);
    if (query == nullptr || capacity == 0 || !MakeRay(origin, direction, ray))
        return 0;
    DynamicArray<RayHitRecord> hits(LabelTempThread);
    if (!hits.Resize(capacity))
        return 0;
    const int32_t found = query->RaycastIntoBuffer(ray, hits.Data(), int32_t(capacity), distance,
                                                   uint32_t(layerMask), triggerMode);
    if (found > 0)
        PhysicsScript::WriteHits(results, hits.Data(), uint32_t(found));
    return found > 0 ? found : 0;
}

#define PHYSICS_CALL(function) BindNativeCall<&function>("Engine.Core.Physics::" #function)

const NativeCallBinding Calls[] = {
    PHYSICS_CALL(RaycastTest),
    PHYSICS_CALL(Raycast),
    PHYSICS_CALL(RaycastAll),
    PHYSICS_CALL(RaycastNonAlloc),
    NativeCallBinding::EndMark(),
};

#undef PHYSICS_CALL

}  // namespace

void Physics3DBindings::RegisterQueries() { RegisterNativeCallTable(Calls); }

void Physics3DBindings::RegisterAll() { RegisterQueries(); }
