#pragma once
// PhysicsQuery: the 3D scene queries (rays, box and capsule casts, overlaps and rigid-body
// sweeps) in their test, closest, all and buffer forms, against the scene Physics3D::GetScene
// names. The physics manager owns the one instance.
//
// Every query takes a layer mask and a trigger mode (0 the manager's setting, 1 never, 2 always;
// any other value acts as 0). The all forms return lists owned here, valid until the next all
// form of the same kind; the touch buffers are sized once, so no query allocates unless a
// result list outgrows its capacity. Rays, closest casts and body sweeps leave out shapes they
// start inside (distance 0); the all and buffer forms of the box and capsule casts report them
// at distance 0 with the point (0, 0, 0).
//
// Main thread only, and not re-entrant: a query started from inside a ColliderVisitor is
// refused with an error and answers nothing.

#include <cstdint>
#include <vector>

#include "core/memory/stl_allocator.h"
#include "math/quaternion.h"
#include "math/vector3.h"
#include "modules/physics3d/ray_hit_record.h"
#include "platform/physics3d/physics_sdk.h"

class Collider;
struct Ray;

enum class QueryTriggerMode : int32_t { UseGlobal = 0, Ignore = 1, Collide = 2 };

class ColliderVisitor {
public:
    virtual ~ColliderVisitor() = default;
    virtual void Visit(Collider& collider) = 0;
};

class PhysicsQuery {
public:
    static constexpr int32_t TouchCapacity = 128;
    // Spheres of the overlap queries are clamped to this radius.
    static constexpr float MaxQueryRadius = 1e12f;

    using HitList = std::vector<RayHitRecord, StlAllocator<RayHitRecord, LabelPhysics3D>>;
    using ColliderList = std::vector<Collider*, StlAllocator<Collider*, LabelPhysics3D>>;

    PhysicsQuery();

    bool RaycastAny(const Ray& ray, float maxDistance, uint32_t layerMask, int32_t triggerMode);
    bool RaycastClosest(const Ray& ray, float maxDistance, RayHitRecord& hit, uint32_t layerMask, int32_t triggerMode);
    const HitList& RaycastEveryHit(const Ray& ray, float maxDistance, uint32_t layerMask, int32_t triggerMode);
    int32_t RaycastIntoBuffer(const Ray& ray, RayHitRecord* hits, int32_t capacity, float maxDistance,
                              uint32_t layerMask, int32_t triggerMode);

    bool AnyInSphere(const Vector3f& center, float radius, uint32_t layerMask, int32_t triggerMode);
    bool AnyInBox(const Vector3f& center, const Vector3f& halfExtents, const Quaternionf& orientation,
                  uint32_t layerMask, int32_t triggerMode);
    bool AnyInCapsule(const Vector3f& point1, const Vector3f& point2, float radius, uint32_t layerMask,
                      int32_t triggerMode);

    const ColliderList& OverlapSphereList(const Vector3f& center, float radius, uint32_t layerMask, int32_t triggerMode);
    const ColliderList& OverlapBoxList(const Vector3f& center, const Vector3f& halfExtents,
                                       const Quaternionf& orientation, uint32_t layerMask, int32_t triggerMode);
    const ColliderList& OverlapCapsuleList(const Vector3f& point1, const Vector3f& point2, float radius,
                                           uint32_t layerMask, int32_t triggerMode);
    int32_t OverlapSphereIntoBuffer(const Vector3f& center, float radius, Collider** colliders, int32_t capacity,
                                    uint32_t layerMask, int32_t triggerMode);
    int32_t OverlapBoxIntoBuffer(const Vector3f& center, const Vector3f& halfExtents, const Quaternionf& orientation,
                                 Collider** colliders, int32_t capacity, uint32_t layerMask, int32_t triggerMode);
    int32_t OverlapCapsuleIntoBuffer(const Vector3f& point1, const Vector3f& point2, float radius, Collider** colliders,
                                     int32_t capacity, uint32_t layerMask, int32_t triggerMode);

    bool BoxCastClosest(const Vector3f& center, const Vector3f& halfExtents, const Vector3f& direction,
                        const Quaternionf& orientation, float maxDistance, RayHitRecord& hit, uint32_t layerMask,
                        int32_t triggerMode);
    bool CapsuleCastClosest(const Vector3f& point1, const Vector3f& point2, float radius, const Vector3f& direction,
                            float maxDistance, RayHitRecord& hit, uint32_t layerMask, int32_t triggerMode);
    const HitList& BoxCastEveryHit(const Vector3f& center, const Vector3f& halfExtents, const Vector3f& direction,
                                   const Quaternionf& orientation, float maxDistance, uint32_t layerMask,
                                   int32_t triggerMode);
    const HitList& CapsuleCastEveryHit(const Vector3f& point1, const Vector3f& point2, float radius,
                                       const Vector3f& direction, float maxDistance, uint32_t layerMask,
                                       int32_t triggerMode);
    int32_t BoxCastIntoBuffer(const Vector3f& center, const Vector3f& halfExtents, const Vector3f& direction,
                              RayHitRecord* hits, int32_t capacity, const Quaternionf& orientation, float maxDistance,
                              uint32_t layerMask, int32_t triggerMode);
    int32_t CapsuleCastIntoBuffer(const Vector3f& point1, const Vector3f& point2, float radius,
                                  const Vector3f& direction, RayHitRecord* hits, int32_t capacity, float maxDistance,
                                  uint32_t layerMask, int32_t triggerMode);

    bool SweepBodyClosest(PhysicsSdk::Actor* actor, const Vector3f& direction, float maxDistance, RayHitRecord& hit,
                          uint32_t layerMask, int32_t triggerMode);
    // At most TouchCapacity hits; never the body's own colliders.
    const HitList& SweepBodyEveryHit(PhysicsSdk::Actor* actor, const Vector3f& direction, float maxDistance,
                                     uint32_t layerMask, int32_t triggerMode);

    // Every collider overlapping the box, once per shape, filtered by the mask and trigger mode.
    void VisitBoxOverlaps(const Vector3f& center, const Vector3f& halfExtents, const Quaternionf& orientation,
                          ColliderVisitor& visitor, uint32_t layerMask, int32_t triggerMode);

    // The capsule between two points as the SDK's capsule along x and its pose.
    static void CapsulePoseFromSegment(const Vector3f& point1, const Vector3f& point2, float radius,
                                       PhysicsSdk::Geometry& geometry, PhysicsSdk::Pose& pose);
    static void ConvertHit(const PhysicsSdk::QueryHit& from, RayHitRecord& to);
    static void ConvertSweepHit(const PhysicsSdk::QueryHit& from, RayHitRecord& to);
    // Whether the trigger mode lets queries report triggers.
    static bool HitsTriggers(int32_t triggerMode);

    // The capacities of the touch buffers and result lists (tests of their reuse).
    size_t HitListCapacity() const { return hitList.capacity(); }
    size_t ColliderListCapacity() const { return colliderList.capacity(); }

private:
    using TouchBuffer = std::vector<PhysicsSdk::QueryHit, StlAllocator<PhysicsSdk::QueryHit, LabelPhysics3D>>;
    // Refuses a query begun inside another (a visitor's); true when this one may go on.
    bool Enter();

    TouchBuffer sweepTouches;
    TouchBuffer rayTouches;
    TouchBuffer overlapTouches;
    ColliderList colliderList;
    HitList hitList;
    bool busy = false;
    friend class QueryScope;
};
