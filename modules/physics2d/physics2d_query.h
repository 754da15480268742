#pragma once
// Physics2DQuery: the ray, segment, 3D-ray and overlap queries against the module's engine
// world. Every query filters what the engine reports by layer mask (bit layer & 31 of the
// collider's entity), by depth (the z of the entity's world position within [minDepth,
// maxDepth], infinite bounds taken as large finite ones and swapped bounds put in order), by
// the settings' trigger flag, and by an optional collider to ignore. A collider counts once
// per query, with its nearest hit. Capped forms copy the first min(found, capacity) sorted
// results and answer that number; capacity 0 answers 0 without querying. Main thread.

#include <cmath>
#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "math/vector2.h"
#include "math/vector3.h"
#include "modules/physics2d/query_hit2d.h"

class Collider2D;

struct QueryFilter2D {
    uint32_t layerMask = 0xFFFFFFFFu;
    float minDepth = -INFINITY;
    float maxDepth = INFINITY;
    const Collider2D* ignoreCollider = nullptr;
};

namespace Physics2DQuery {

// The length that stands for an infinite ray distance; reported fractions of such a ray are
// multiplied by it, so that they read as distances along the ray.
constexpr float InfiniteRayLength = 100000.0f;

// Hits along start → end, sorted by fraction. With startInColliders (or the settings'
// detect-start-inside flag), each collider holding the start gives a hit at fraction 0 whose
// normal points back along the segment.
uint32_t CastSegment(const Vector2f& start, const Vector2f& end, const QueryFilter2D& filter, bool startInColliders,
                     DynamicArray<QueryHit2D>& out);
uint32_t CastRay(const Vector2f& origin, const Vector2f& direction, float distance, const QueryFilter2D& filter,
                 bool startInColliders, DynamicArray<QueryHit2D>& out);
uint32_t CastRay(const Vector2f& origin, const Vector2f& direction, float distance, const QueryFilter2D& filter,
                 bool startInColliders, QueryHit2D* hits, uint32_t capacity);

// A 3D ray against the colliders at their depths, sorted along the ray: the single-hit form
// answers whether exactly one hit was copied.
uint32_t IntersectRay3D(const Vector3f& origin, const Vector3f& direction, float distance, uint32_t layerMask,
                        DynamicArray<QueryHit2D>& out);
bool IntersectRay3D(const Vector3f& origin, const Vector3f& direction, float distance, uint32_t layerMask,
                    QueryHit2D& hit);

// Colliders overlapping a point, circle, box or capsule, sorted by depth (lowest z first).
// Angles in degrees; capsule direction 0 vertical, otherwise horizontal.
uint32_t FindCollidersAtPoint(const Vector2f& point, const QueryFilter2D& filter, DynamicArray<Collider2D*>& out);
uint32_t FindCollidersInCircle(const Vector2f& centre, float radius, const QueryFilter2D& filter,
                               DynamicArray<Collider2D*>& out);
uint32_t FindCollidersInBox(const Vector2f& centre, const Vector2f& size, float angle, const QueryFilter2D& filter,
                            DynamicArray<Collider2D*>& out);
uint32_t FindCollidersInCapsule(const Vector2f& centre, const Vector2f& size, int32_t direction, float angle,
                                const QueryFilter2D& filter, DynamicArray<Collider2D*>& out);
// The first-only forms: the lowest collider or null.
Collider2D* FindColliderAtPoint(const Vector2f& point, const QueryFilter2D& filter);
Collider2D* FindColliderInCircle(const Vector2f& centre, float radius, const QueryFilter2D& filter);

}  // namespace Physics2DQuery

class Shape2D;
class Body2D;

namespace Physics2DQuery {

// A shape swept without turning from origin along the direction over the distance (angles in
// degrees), against the colliders' parts: one hit per collider, the earliest, sorted by
// fraction. A start inside a collider counts (at fraction 0) only when the settings detect
// starts inside. Radii and sizes at or below a small epsilon give no hits.
uint32_t CastCircle(const Vector2f& origin, float radius, const Vector2f& direction, float distance,
                    const QueryFilter2D& filter, DynamicArray<QueryHit2D>& out);
uint32_t CastBox(const Vector2f& origin, const Vector2f& size, float angle, const Vector2f& direction, float distance,
                 const QueryFilter2D& filter, DynamicArray<QueryHit2D>& out);
uint32_t CastCapsule(const Vector2f& origin, const Vector2f& size, int32_t capsuleDirection, float angle,
                     const Vector2f& direction, float distance, const QueryFilter2D& filter,
                     DynamicArray<QueryHit2D>& out);
// The collider's own shapes from its body's pose, against the layers in the mask, leaving the
// collider out (and, with ignoreOwnBody, every part on its body).
uint32_t CastCollider(Collider2D& collider, const Vector2f& direction, float distance, uint32_t layerMask,
                      bool ignoreOwnBody, DynamicArray<QueryHit2D>& out);

}  // namespace Physics2DQuery
