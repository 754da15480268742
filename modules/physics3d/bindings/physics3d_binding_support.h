#pragma once
// What the 3D module's binding files share: the scene query of the physics manager, the
// direction rule of the casts, the hit and collider arrays handed to scripts.
//
// Main thread, the script runtime's.

#include <cstdint>

#include "math/ray.h"
#include "math/vector3.h"
#include "modules/physics3d/physics_query.h"
#include "platform/script_runtime/script_runtime_handles.h"

class Collider;

namespace Physics3DBindingSupport {

// Directions no longer than this are not normalised: the query answers nothing.
constexpr float SmallestDirection = 1e-5f;

// The physics manager's query; null without a manager.
PhysicsQuery* Query();

// True when the direction is long enough to use.
bool LongEnough(const Vector3f& direction);
// The unit direction; false when the direction is too short.
bool UnitDirection(const Vector3f& direction, Vector3f& unit);
// The ray of the origin along the unit direction; false when the direction is too short.
bool MakeRay(const Vector3f& origin, const Vector3f& direction, Ray& ray);

// A new empty hit array (never null while the hit class exists).
ScriptArrayPtr EmptyHits();

// A new array of the colliders' wrappers, of the script class of the collider base.
ScriptArrayPtr MakeColliderArray(Collider* const* colliders, uint32_t count);
ScriptArrayPtr MakeColliderArray(const PhysicsQuery::ColliderList& colliders);

// Runs query with a temporary of the array's length and stores the wrappers of the colliders
// it found into the array's first elements; the others keep their contents.
template <class Query>
int32_t CollidersIntoArray(ScriptArrayPtr results, Query&& query);
int32_t StoreColliders(ScriptArrayPtr results, Collider* const* colliders, int32_t found);
Collider** AllocateColliderBuffer(uint32_t capacity);
void FreeColliderBuffer(Collider** buffer);

// Runs query with a temporary of the array's length and copies the hits it found into the
// array's first elements; the others keep their contents.
template <class Query>
int32_t HitsIntoArray(ScriptArrayPtr results, Query&& query);
int32_t StoreHits(ScriptArrayPtr results, const RayHitRecord* hits, int32_t found);
RayHitRecord* AllocateHitBuffer(uint32_t capacity);
void FreeHitBuffer(RayHitRecord* buffer);

uint32_t LengthOf(ScriptArrayPtr array);

template <class Query>
int32_t CollidersIntoArray(ScriptArrayPtr results, Query&& query)
{
    const uint32_t capacity = LengthOf(results);
    Collider** buffer = capacity > 0 ? AllocateColliderBuffer(capacity) : nullptr;
    const int32_t found = query(buffer, static_cast<int32_t>(capacity));
    const int32_t stored = StoreColliders(results, buffer, found);
    FreeColliderBuffer(buffer);
    return stored;
}

template <class Query>
int32_t HitsIntoArray(ScriptArrayPtr results, Query&& query)
{
    const uint32_t capacity = LengthOf(results);
    if (capacity == 0)
        return 0;
    RayHitRecord* buffer = AllocateHitBuffer(capacity);
    if (buffer == nullptr)
        return 0;
    const int32_t found = query(buffer, static_cast<int32_t>(capacity));
    const int32_t stored = StoreHits(results, buffer, found);
    FreeHitBuffer(buffer);
    return stored;
}

}  // namespace Physics3DBindingSupport
