/*
 * Answers ray, overlap, cast and body sweep questions against the 3D physics scene. Shape queries
 * turn their arguments into an SDK geometry and pose, and a QueryFilter built from the layer mask
 * and trigger mode decides which shapes count. Yes/no and closest queries have the filter answer
 * Block and read one blocking hit; the others answer Touch and gather hits through a collector, a
 * visitor or the sweep buffer. Queries that use the object's shared buffers first take a
 * QueryScope, which refuses a nested one. Returned lists are shared too, so a later list query of
 * the same kind overwrites them.
 */
#include "modules/physics3d/physics_query.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/log/report.h"
#include "math/ray.h"
#include "modules/physics3d/collider.h"
#include "modules/physics3d/physics3d_module.h"
#include "modules/physics3d/physics_manager.h"
#include "modules/physics3d/rigid_body_3d.h"

namespace {

using PhysicsSdk::QueryHitType;

constexpr uint16_t OverlapFlags = PhysicsSdk::QueryStatic | PhysicsSdk::QueryDynamic | PhysicsSdk::QueryPreFilter;
// Adds the post-filter, which drops hits at distance 0. Queries that must keep shapes touched at
// the very start use OverlapFlags instead.
constexpr uint16_t FilteredFlags = OverlapFlags | PhysicsSdk::QueryPostFilter;
// Below this the rotation from x to a capsule's segment is taken as a half turn.
constexpr float CapsuleHalfTurnThreshold = 1e-6f;

PhysicsSdk::Vec3 ToSdk(const Vector3f& v) { return PhysicsSdk::Vec3{v.x, v.y, v.z}; }
Vector3f FromSdk(const PhysicsSdk::Vec3& v) { return Vector3f{v.x, v.y, v.z}; }

uint32_t HitDataFlags()
{
    const PhysicsManager* manager = PhysicsManager::Get();
    const bool backFaces = manager != nullptr && manager->GetQueriesHitBackFaces();
    // Back faces count only when a manager exists and its setting asks for them.
    return PhysicsSdk::HitDataDefault | (backFaces ? PhysicsSdk::HitDataBothFaces : 0u);
}

float SdkDistance(float maxDistance)
{
    // Infinity means no limit to callers and becomes the SDK's largest distance; a finite value
    // such as 25 passes unchanged.
    return maxDistance == std::numeric_limits<float>::infinity() ? PhysicsSdk::LargestHitDistance : maxDistance;
}

PhysicsSdk::QueryFilterData FilterData(uint16_t flags)
{
    // Only the flags are set. The filter words keep their defaults, and PreFilter hands them to
    // the pair test as the query's side.
    PhysicsSdk::QueryFilterData data;
    data.flags = flags;
    return data;
}

Collider* ColliderOf(const PhysicsSdk::QueryHit& hit)
{
    // Null for a hit without a shape or a shape without user data. The cast relies on a shape's
    // user data being a Collider pointer and nothing else.
    return hit.shape != nullptr ? static_cast<Collider*>(PhysicsSdk::GetShapeUserData(hit.shape)) : nullptr;
}

// Decides what one query may hit. PreFilter judges the shape by actor, trigger flag, layer and
// ignored pairs; PostFilter judges the hit itself by its distance. An accepted shape answers
// hitType: Block where a single hit is wanted, Touch where hits are gathered.
class QueryFilter : public PhysicsSdk::QueryFilterCallback {
public:
    // The trigger mode is resolved here once, so the manager's setting is not looked up again for
    // each shape.
    QueryFilter(QueryHitType type, const PhysicsSdk::Actor* ignored, uint32_t mask, int32_t triggerMode)
        : hitType(type), ignoredActor(ignored), layerMask(mask), hitsTriggers(PhysicsQuery::HitsTriggers(triggerMode))
    {
    }

    QueryHitType PreFilter(const PhysicsSdk::QueryFilterData& data, const PhysicsSdk::Shape* shape,
                           const PhysicsSdk::Actor* actor) override
    {
        // Keeps a swept body from hitting its own shapes; queries without a body pass null.
        if (actor == ignoredActor)
            return QueryHitType::None;
        if ((PhysicsSdk::GetFlags(shape) & PhysicsSdk::ShapeTrigger) != 0 && !hitsTriggers)
            return QueryHitType::None;
        // An actor without user data has no rigid body to ask and passes this test.
        if (const RigidBody3D* body = static_cast<const RigidBody3D*>(PhysicsSdk::GetActorUserData(actor)))
            if (!body->GetDetectCollisions())
                return QueryHitType::None;
        const PhysicsSdk::FilterData shapeData = PhysicsSdk::GetQueryFilterData(shape);
        // The layer is the low byte of word0. The bound is tested before the shift because
        // shifting a 32-bit value by 32 or more is undefined. For word0 0x105 the layer is 5, so
        // the mask needs bit 0x20.
        const uint32_t layer = shapeData.word0 & 0xFFu;
        if (layer >= 32 || (layerMask & (1u << layer)) == 0)
            return QueryHitType::None;
        // The pair test takes filter data in the shape's form, so the query's first two words are
        // copied into it.
        PhysicsSdk::FilterData queryData;
        queryData.word0 = data.words[0];
        queryData.word1 = data.words[1];
        if (PhysicsManager::IsPairIgnored(queryData, shapeData))
            return QueryHitType::None;
        return hitType;
    }

    QueryHitType PostFilter(const PhysicsSdk::QueryFilterData&, const PhysicsSdk::QueryHit& hit) override
    {
        // A shape that the ray or sweep already overlaps at its start gives distance 0 and is
        // dropped here. NaN fails the test as well.
        return hit.distance > 0.0f ? hitType : QueryHitType::None;
    }

protected:
    QueryHitType hitType;
    const PhysicsSdk::Actor* ignoredActor;
    uint32_t layerMask;
    bool hitsTriggers;
};

// Hands each overlapping collider to the visitor and drops the hit, so the search goes on.
class VisitingQueryFilter final : public QueryFilter {
public:
    // Touch lets accepted shapes go on to the post-filter, where the visit takes place.
    VisitingQueryFilter(uint32_t mask, int32_t triggerMode, ColliderVisitor& target)
        : QueryFilter(QueryHitType::Touch, nullptr, mask, triggerMode), visitor(target)
    {
    }
    // Replaces the base class's distance test, so an overlap counts whatever its distance field
    // holds.
    QueryHitType PostFilter(const PhysicsSdk::QueryFilterData&, const PhysicsSdk::QueryHit& hit) override
    {
        // The visit runs while the SDK is still searching the scene, inside the scope that
        // VisitBoxOverlaps holds. A hit without a collider is skipped.
        if (Collider* collider = ColliderOf(hit))
            visitor.Visit(*collider);
        return QueryHitType::None;
    }

private:
    ColliderVisitor& visitor;
};

using SingleHitBuffer = PhysicsSdk::HitCallback;

// Appends each touching hit, converted, to a list that grows to fit.
template <class List, class Convert>
class ListCollector final : public PhysicsSdk::HitCallback {
public:
    // The buffer holds one batch of hits, not the whole answer. Both it and the list are borrowed
    // and must outlive the query.
    ListCollector(List& target, PhysicsSdk::QueryHit* buffer, int32_t capacity, Convert convert)
        : HitCallback(buffer, capacity), list(target), converter(convert)
    {
    }
    bool ProcessTouches(const PhysicsSdk::QueryHit* hits, int32_t count) override
    {
        for (int32_t i = 0; i < count; ++i)
            converter(hits[i], list.emplace_back());
        // True keeps the query running, so further batches can follow.
        return true;
    }

private:
    List& list;
    Convert converter;
};

// Writes touching hits into the caller's array while there is room; a hit that finds it full
// ends the query.
template <class Out, class Convert>
class BufferCollector final : public PhysicsSdk::HitCallback {
public:
    BufferCollector(Out* target, int32_t targetCapacity, PhysicsSdk::QueryHit* buffer, int32_t capacity,
                    Convert convert)
        : HitCallback(buffer, capacity), out(target), room(targetCapacity), converter(convert)
    {
    }
    // With room for 2 and a batch of 3, two hits are written, the third returns false and written
    // stays 2. An array that is exactly full does not end the query by itself; the next hit does.
    bool ProcessTouches(const PhysicsSdk::QueryHit* hits, int32_t count) override
    {
        for (int32_t i = 0; i < count; ++i) {
            if (written >= room)
                return false;
            converter(hits[i], out[written++]);
        }
        return true;
    }
    // The callers return this as their hit count; it never exceeds room.
    int32_t written = 0;

private:
    Out* out;
    int32_t room;
    Convert converter;
};

// Lets the overlap queries use the same collectors as the rays and sweeps; the entry is null when
// the hit leads to no collider.
void ToCollider(const PhysicsSdk::QueryHit& hit, Collider*& out) { out = ColliderOf(hit); }

}  // namespace

// Marks the query's shared buffers in use for its length; a query begun inside it is refused.
class QueryScope {
public:
    // Entering can fail, so test the scope before touching a shared buffer or list.
    explicit QueryScope(PhysicsQuery& owner) : query(owner), entered(owner.Enter()) {}
    ~QueryScope()
    {
        // Only the scope that entered clears the flag. A refused inner scope must leave the outer
        // query marked as running.
        if (entered)
            query.busy = false;
    }
    explicit operator bool() const { return entered; }

private:
    PhysicsQuery& query;
    bool entered;
};

PhysicsQuery::PhysicsQuery()
{
    // The SDK writes through the pointers of the touch buffers, so these need real elements. The
    // two result lists set their own size in each query and only get room in advance.
    sweepTouches.resize(TouchCapacity);
    rayTouches.resize(TouchCapacity);
    overlapTouches.resize(TouchCapacity);
    colliderList.reserve(TouchCapacity);
    hitList.reserve(TouchCapacity);
}

bool PhysicsQuery::Enter()
{
    // Queries that use no shared state, such as RaycastAny and SweepBodyClosest, do not come
    // through here and are not refused.
    if (busy) {
        Report("A 3D physics query was started inside a collider visitor; it answers nothing", 0, __FILE__, __LINE__,
               ReportMode::Error, 0, 0, 0);
        return false;
    }
    busy = true;
    return true;
}

bool PhysicsQuery::HitsTriggers(int32_t triggerMode)
{
    if (triggerMode == static_cast<int32_t>(QueryTriggerMode::Collide))
        return true;
    if (triggerMode == static_cast<int32_t>(QueryTriggerMode::Ignore))
        return false;
    // Any other mode, even an unknown number, defers to the manager's setting. Without a manager
    // triggers are left out.
    const PhysicsManager* manager = PhysicsManager::Get();
    return manager != nullptr && manager->GetQueriesHitTriggers();
}

void PhysicsQuery::ConvertHit(const PhysicsSdk::QueryHit& from, RayHitRecord& to)
{
    to.collider = ColliderOf(from);
    to.point = FromSdk(from.position);
    to.normal = FromSdk(from.normal);
    to.distance = from.distance;
    // The layer answers triangle meshes' hits with the source mesh's triangle, the rest with -1.
    to.triangleIndex = from.faceIndex;
    to.u = from.u;
    to.v = from.v;
}

void PhysicsQuery::ConvertSweepHit(const PhysicsSdk::QueryHit& from, RayHitRecord& to)
{
    // Takes all of the ray conversion and then overrides the parts that differ for a sweep.
    ConvertHit(from, to);
    to.u = 0.0f;
    to.v = 0.0f;
    // A sweep that starts in contact has no travelled distance and no single contact point, so the
    // point becomes the origin; callers can tell this case by the distance. The negated test
    // covers NaN too.
    if (!(to.distance > 0.0f))
        to.point = Vector3f{0.0f, 0.0f, 0.0f};
}

// The SDK's capsule lies along its local x axis, so the segment becomes a centre, a half length
// and the rotation that turns x onto it. Points (0, 0, 0) and (0, 2, 0) give centre (0, 1, 0),
// half height 1 and rotation (0, 0, 0.707, 0.707), a quarter turn about z.
void PhysicsQuery::CapsulePoseFromSegment(const Vector3f& point1, const Vector3f& point2, float radius,
                                          PhysicsSdk::Geometry& geometry, PhysicsSdk::Pose& pose)
{
    const Vector3f d = point2 - point1;
    const float length = Magnitude(d);
    geometry.kind = PhysicsSdk::GeometryKind::Capsule;
    geometry.radius = radius;
    geometry.halfHeight = 0.5f * length;
    pose.p = ToSdk((point1 + point2) * 0.5f);
    // The shortest rotation from x to d before normalising: the vector part is x cross d, the
    // scalar part |d| plus x dot d. For d = (0, 2, 0) this is (0, 0, 2, 2), of length 2.828.
    float q[4] = {0.0f, -d.z, d.y, length + d.x};
    // For d = (-3, 0, 0) the scalar part is 3 - 3 = 0 and the cross product vanishes, so all four
    // parts are 0 and no axis can be derived. The negated comparison also sends NaN here.
    if (!(q[3] >= CapsuleHalfTurnThreshold)) {
        // Along -x, or no length: a half turn about y maps x onto -x.
        q[0] = 0.0f;
        q[1] = 1.0f;
        q[2] = 0.0f;
        q[3] = 0.0f;
    }
    const float norm = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    if (norm != 0.0f)
        for (float& c : q)
            c /= norm;
    pose.q = PhysicsSdk::Quat{q[0], q[1], q[2], q[3]};
}

namespace {

PhysicsSdk::Geometry SphereGeometry(float radius)
{
    PhysicsSdk::Geometry geometry;
    geometry.kind = PhysicsSdk::GeometryKind::Sphere;
    // Caps the radius, so an infinite one becomes MaxQueryRadius.
    geometry.radius = std::min(radius, PhysicsQuery::MaxQueryRadius);
    return geometry;
}

PhysicsSdk::Geometry BoxGeometry(const Vector3f& halfExtents)
{
    PhysicsSdk::Geometry geometry;
    geometry.kind = PhysicsSdk::GeometryKind::Box;
    geometry.halfExtents = ToSdk(halfExtents);
    return geometry;
}

PhysicsSdk::Pose PoseAt(const Vector3f& center, const Quaternionf& rotation)
{
    // The SDK's pose takes the rotation first and the position second.
    return PhysicsSdk::Pose{PhysicsSdk::Quat{rotation.x, rotation.y, rotation.z, rotation.w}, ToSdk(center)};
}

PhysicsSdk::Pose PoseAt(const Vector3f& center)
{
    return PoseAt(center, Quaternionf::Identity());
}

bool OverlapAny(const PhysicsSdk::Geometry& geometry, const PhysicsSdk::Pose& pose, uint32_t layerMask,
                int32_t triggerMode)
{
    QueryFilter filter(QueryHitType::Block, nullptr, layerMask, triggerMode);
    // No touch buffer is given, since only a yes or no is wanted.
    SingleHitBuffer hits(nullptr, 0);
    PhysicsSdk::Overlap(Physics3D::GetScene(), geometry, pose, hits,
                        FilterData(OverlapFlags | PhysicsSdk::QueryAnyHit | PhysicsSdk::QueryNoBlock), &filter);
    return hits.hasBlock;
}

bool SweepSingle(const PhysicsSdk::Geometry& geometry, const PhysicsSdk::Pose& pose, const Vector3f& direction,
                 float maxDistance, RayHitRecord& hit, uint32_t layerMask, int32_t triggerMode)
{
    // Block leaves one hit, the nearest, in hits.block, so no touch buffer is needed.
    QueryFilter filter(QueryHitType::Block, nullptr, layerMask, triggerMode);
    SingleHitBuffer hits(nullptr, 0);
    // With the post-filter, shapes already overlapped at the start are passed over, and the
    // closest hit lies at a distance above 0. SweepIntoList and SweepIntoBuffer keep such shapes.
    PhysicsSdk::Sweep(Physics3D::GetScene(), geometry, pose, ToSdk(direction), maxDistance, hits, HitDataFlags(),
                      FilterData(FilteredFlags), &filter);
    // The caller's record is written only on success; after false it holds what it held before.
    if (!hits.hasBlock || hits.block.shape == nullptr)
        return false;
    PhysicsQuery::ConvertSweepHit(hits.block, hit);
    return true;
}

}  // namespace

// ---- Rays --------------------------------------------------------------------------------------

bool PhysicsQuery::RaycastAny(const Ray& ray, float maxDistance, uint32_t layerMask, int32_t triggerMode)
{
    QueryFilter filter(QueryHitType::Block, nullptr, layerMask, triggerMode);
    SingleHitBuffer hits(nullptr, 0);
    // QueryAnyHit lets the SDK stop at the first accepted hit instead of looking for the nearest,
    // and hit data 0 asks for no details, because only hasBlock is read.
    PhysicsSdk::Raycast(Physics3D::GetScene(), ToSdk(ray.origin), ToSdk(ray.direction), SdkDistance(maxDistance), hits,
                        0, FilterData(FilteredFlags | PhysicsSdk::QueryAnyHit), &filter);
    return hits.hasBlock;
}

bool PhysicsQuery::RaycastClosest(const Ray& ray, float maxDistance, RayHitRecord& hit, uint32_t layerMask,
                                  int32_t triggerMode)
{
    QueryFilter filter(QueryHitType::Block, nullptr, layerMask, triggerMode);
    SingleHitBuffer hits(nullptr, 0);
    // Without QueryAnyHit the search goes on to the nearest hit, and the hit data flags ask for
    // the details that ConvertHit copies.
    PhysicsSdk::Raycast(Physics3D::GetScene(), ToSdk(ray.origin), ToSdk(ray.direction), SdkDistance(maxDistance), hits,
                        HitDataFlags(), FilterData(FilteredFlags), &filter);
    if (!hits.hasBlock || hits.block.shape == nullptr)
        return false;
    ConvertHit(hits.block, hit);
    return true;
}

const PhysicsQuery::HitList& PhysicsQuery::RaycastEveryHit(const Ray& ray, float maxDistance, uint32_t layerMask,
                                                           int32_t triggerMode)
{
    QueryScope scope(*this);
    if (!scope)
        return hitList;
    // References returned by earlier ray, cast or body sweep lists show the new results from here
    // on.
    hitList.clear();
    QueryFilter filter(QueryHitType::Touch, nullptr, layerMask, triggerMode);
    // More than TouchCapacity hits arrive in several batches, and the list grows to hold them all.
    ListCollector collector(hitList, rayTouches.data(), TouchCapacity, &ConvertHit);
    PhysicsSdk::Raycast(Physics3D::GetScene(), ToSdk(ray.origin), ToSdk(ray.direction), SdkDistance(maxDistance),
                        collector, HitDataFlags(), FilterData(FilteredFlags), &filter);
    // The hits stand in the order the SDK delivered them; nothing here sorts them by distance.
    return hitList;
}

int32_t PhysicsQuery::RaycastIntoBuffer(const Ray& ray, RayHitRecord* hits, int32_t capacity, float maxDistance,
                                        uint32_t layerMask, int32_t triggerMode)
{
    // Tested before the scope, so an unusable array gives 0 without a report even while another
    // query runs.
    if (capacity <= 0 || hits == nullptr)
        return 0;
    QueryScope scope(*this);
    if (!scope)
        return 0;
    QueryFilter filter(QueryHitType::Touch, nullptr, layerMask, triggerMode);
    // Two limits apply: TouchCapacity bounds one batch, capacity bounds the whole answer.
    BufferCollector collector(hits, capacity, rayTouches.data(), TouchCapacity, &ConvertHit);
    PhysicsSdk::Raycast(Physics3D::GetScene(), ToSdk(ray.origin), ToSdk(ray.direction), SdkDistance(maxDistance),
                        collector, HitDataFlags(), FilterData(FilteredFlags), &filter);
    // When the array fills up, it holds the hits that came first, which need not be the nearest.
    return collector.written;
}

// ---- Overlaps ----------------------------------------------------------------------------------

bool PhysicsQuery::AnyInSphere(const Vector3f& center, float radius, uint32_t layerMask, int32_t triggerMode)
{
    // The yes/no overlaps work on stack objects alone, so they need no scope.
    return OverlapAny(SphereGeometry(radius), PoseAt(center), layerMask, triggerMode);
}

bool PhysicsQuery::AnyInBox(const Vector3f& center, const Vector3f& halfExtents, const Quaternionf& orientation,
                            uint32_t layerMask, int32_t triggerMode)
{
    return OverlapAny(BoxGeometry(halfExtents), PoseAt(center, orientation), layerMask, triggerMode);
}

bool PhysicsQuery::AnyInCapsule(const Vector3f& point1, const Vector3f& point2, float radius, uint32_t layerMask,
                                int32_t triggerMode)
{
    PhysicsSdk::Geometry geometry;
    PhysicsSdk::Pose pose;
    // The points are the centres of the round ends, so the capsule reaches one radius beyond each.
    // Points 2 apart with radius 0.5 give a capsule 3 long.
    CapsulePoseFromSegment(point1, point2, radius, geometry, pose);
    return OverlapAny(geometry, pose, layerMask, triggerMode);
}

namespace {

template <class List>
void OverlapIntoList(const PhysicsSdk::Geometry& geometry, const PhysicsSdk::Pose& pose, List& list,
                     PhysicsSdk::QueryHit* buffer, uint32_t layerMask, int32_t triggerMode)
{
    // The list and the buffer are the query object's shared ones, so the caller must hold a scope
    // before coming here.
    list.clear();
    QueryFilter filter(QueryHitType::Touch, nullptr, layerMask, triggerMode);
    ListCollector collector(list, buffer, PhysicsQuery::TouchCapacity, &ToCollider);
    // Runs without the post-filter, because the base class's test for a distance above 0 says
    // nothing useful about an overlap.
    PhysicsSdk::Overlap(Physics3D::GetScene(), geometry, pose, collector, FilterData(OverlapFlags), &filter);
}

int32_t OverlapIntoBuffer(const PhysicsSdk::Geometry& geometry, const PhysicsSdk::Pose& pose, Collider** colliders,
                          int32_t capacity, PhysicsSdk::QueryHit* buffer, uint32_t layerMask, int32_t triggerMode)
{
    QueryFilter filter(QueryHitType::Touch, nullptr, layerMask, triggerMode);
    // The colliders go straight into the caller's array; the shared buffer only carries each
    // batch.
    BufferCollector collector(colliders, capacity, buffer, PhysicsQuery::TouchCapacity, &ToCollider);
    PhysicsSdk::Overlap(Physics3D::GetScene(), geometry, pose, collector, FilterData(OverlapFlags), &filter);
    return collector.written;
}

}  // namespace

const PhysicsQuery::ColliderList& PhysicsQuery::OverlapSphereList(const Vector3f& center, float radius,
                                                                  uint32_t layerMask, int32_t triggerMode)
{
    // The scope lasts until the function returns. The list stays valid afterwards, until the next
    // sphere, box or capsule overlap list refills it.
    QueryScope scope(*this);
    if (scope)
        OverlapIntoList(SphereGeometry(radius), PoseAt(center), colliderList, overlapTouches.data(), layerMask,
                        triggerMode);
    return colliderList;
}

const PhysicsQuery::ColliderList& PhysicsQuery::OverlapBoxList(const Vector3f& center, const Vector3f& halfExtents,
                                                               const Quaternionf& orientation, uint32_t layerMask,
                                                               int32_t triggerMode)
{
    QueryScope scope(*this);
    // Shares its list and buffer with the sphere and capsule forms, so copy the result before
    // asking again.
    if (scope)
        OverlapIntoList(BoxGeometry(halfExtents), PoseAt(center, orientation), colliderList, overlapTouches.data(),
                        layerMask, triggerMode);
    return colliderList;
}

const PhysicsQuery::ColliderList& PhysicsQuery::OverlapCapsuleList(const Vector3f& point1, const Vector3f& point2,
                                                                   float radius, uint32_t layerMask,
                                                                   int32_t triggerMode)
{
    QueryScope scope(*this);
    if (scope) {
        PhysicsSdk::Geometry geometry;
        PhysicsSdk::Pose pose;
        // The pose is worked out only once the scope is held, as a refused query has no use for
        // it.
        CapsulePoseFromSegment(point1, point2, radius, geometry, pose);
        OverlapIntoList(geometry, pose, colliderList, overlapTouches.data(), layerMask, triggerMode);
    }
    return colliderList;
}

int32_t PhysicsQuery::OverlapSphereIntoBuffer(const Vector3f& center, float radius, Collider** colliders,
                                              int32_t capacity, uint32_t layerMask, int32_t triggerMode)
{
    if (capacity <= 0 || colliders == nullptr)
        return 0;
    QueryScope scope(*this);
    // A refused query returns 0, the same as one that found nothing; only the report tells them
    // apart.
    return scope ? OverlapIntoBuffer(SphereGeometry(radius), PoseAt(center), colliders, capacity, overlapTouches.data(),
                                     layerMask, triggerMode)
                 : 0;
}

int32_t PhysicsQuery::OverlapBoxIntoBuffer(const Vector3f& center, const Vector3f& halfExtents,
                                           const Quaternionf& orientation, Collider** colliders, int32_t capacity,
                                           uint32_t layerMask, int32_t triggerMode)
{
    if (capacity <= 0 || colliders == nullptr)
        return 0;
    QueryScope scope(*this);
    // The entries past the returned count are not written, so the caller must not read them.
    return scope ? OverlapIntoBuffer(BoxGeometry(halfExtents), PoseAt(center, orientation), colliders, capacity,
                                     overlapTouches.data(), layerMask, triggerMode)
                 : 0;
}

int32_t PhysicsQuery::OverlapCapsuleIntoBuffer(const Vector3f& point1, const Vector3f& point2, float radius,
                                               Collider** colliders, int32_t capacity, uint32_t layerMask,
                                               int32_t triggerMode)
{
    if (capacity <= 0 || colliders == nullptr)
        return 0;
    QueryScope scope(*this);
    // An early return rather than the conditional of the box form, since the capsule needs its
    // geometry and pose built first.
    if (!scope)
        return 0;
    PhysicsSdk::Geometry geometry;
    PhysicsSdk::Pose pose;
    CapsulePoseFromSegment(point1, point2, radius, geometry, pose);
    return OverlapIntoBuffer(geometry, pose, colliders, capacity, overlapTouches.data(), layerMask, triggerMode);
}

void PhysicsQuery::VisitBoxOverlaps(const Vector3f& center, const Vector3f& halfExtents, const Quaternionf& orientation,
                                    ColliderVisitor& visitor, uint32_t layerMask, int32_t triggerMode)
{
    // Held for the whole visit, so a visitor that starts another buffered query gets a report and
    // no second search.
    QueryScope scope(*this);
    if (!scope)
        return;
    // With the pre-filter, so that the mask and trigger mode the callers pass take effect.
    VisitingQueryFilter filter(layerMask, triggerMode, visitor);
    // One slot is enough: the filter answers None to each hit after visiting it, so none is kept
    // as a touch.
    PhysicsSdk::QueryHit one;
    SingleHitBuffer hits(&one, 1);
    PhysicsSdk::Overlap(Physics3D::GetScene(), BoxGeometry(halfExtents), PoseAt(center, orientation), hits,
                        FilterData(FilteredFlags), &filter);
}

// ---- Casts -------------------------------------------------------------------------------------

bool PhysicsQuery::BoxCastClosest(const Vector3f& center, const Vector3f& halfExtents, const Vector3f& direction,
                                  const Quaternionf& orientation, float maxDistance, RayHitRecord& hit,
                                  uint32_t layerMask, int32_t triggerMode)
{
    // The direction goes to the SDK as given; nothing here normalises it.
    return SweepSingle(BoxGeometry(halfExtents), PoseAt(center, orientation), direction, maxDistance, hit, layerMask,
                       triggerMode);
}

bool PhysicsQuery::CapsuleCastClosest(const Vector3f& point1, const Vector3f& point2, float radius,
                                      const Vector3f& direction, float maxDistance, RayHitRecord& hit,
                                      uint32_t layerMask, int32_t triggerMode)
{
    PhysicsSdk::Geometry geometry;
    PhysicsSdk::Pose pose;
    // The segment is the capsule's place at the start of the cast; direction and maxDistance then
    // move it without turning it.
    CapsulePoseFromSegment(point1, point2, radius, geometry, pose);
    return SweepSingle(geometry, pose, direction, maxDistance, hit, layerMask, triggerMode);
}

namespace {

template <class List>
void SweepIntoList(const PhysicsSdk::Geometry& geometry, const PhysicsSdk::Pose& pose, const Vector3f& direction,
                   float maxDistance, List& list, PhysicsSdk::QueryHit* buffer, uint32_t layerMask,
                   int32_t triggerMode)
{
    // The same list also serves RaycastEveryHit and SweepBodyEveryHit, so old hits of any of them
    // go here.
    list.clear();
    QueryFilter filter(QueryHitType::Touch, nullptr, layerMask, triggerMode);
    // Needs the sweep conversion and not ConvertHit, because hits at distance 0 do get through and
    // must have their point set to the origin.
    ListCollector collector(list, buffer, PhysicsQuery::TouchCapacity, &PhysicsQuery::ConvertSweepHit);
    // OverlapFlags leaves the post-filter out, so shapes touched at the start stay in the answer
    // at distance 0.
    PhysicsSdk::Sweep(Physics3D::GetScene(), geometry, pose, ToSdk(direction), maxDistance, collector, HitDataFlags(),
                      FilterData(OverlapFlags), &filter);
}

int32_t SweepIntoBuffer(const PhysicsSdk::Geometry& geometry, const PhysicsSdk::Pose& pose, const Vector3f& direction,
                        float maxDistance, RayHitRecord* hits, int32_t capacity, PhysicsSdk::QueryHit* buffer,
                        uint32_t layerMask, int32_t triggerMode)
{
    QueryFilter filter(QueryHitType::Touch, nullptr, layerMask, triggerMode);
    // Hits at distance 0 count towards capacity like the others.
    BufferCollector collector(hits, capacity, buffer, PhysicsQuery::TouchCapacity, &PhysicsQuery::ConvertSweepHit);
    PhysicsSdk::Sweep(Physics3D::GetScene(), geometry, pose, ToSdk(direction), maxDistance, collector, HitDataFlags(),
                      FilterData(OverlapFlags), &filter);
    return collector.written;
}

}  // namespace

const PhysicsQuery::HitList& PhysicsQuery::BoxCastEveryHit(const Vector3f& center, const Vector3f& halfExtents,
                                                           const Vector3f& direction, const Quaternionf& orientation,
                                                           float maxDistance, uint32_t layerMask, int32_t triggerMode)
{
    QueryScope scope(*this);
    // The sweep buffer is separate from the ray and overlap ones, but the result list is shared
    // with the rays.
    if (scope)
        SweepIntoList(BoxGeometry(halfExtents), PoseAt(center, orientation), direction, maxDistance, hitList,
                      sweepTouches.data(), layerMask, triggerMode);
    return hitList;
}

const PhysicsQuery::HitList& PhysicsQuery::CapsuleCastEveryHit(const Vector3f& point1, const Vector3f& point2,
                                                               float radius, const Vector3f& direction,
                                                               float maxDistance, uint32_t layerMask,
                                                               int32_t triggerMode)
{
    QueryScope scope(*this);
    if (scope) {
        PhysicsSdk::Geometry geometry;
        PhysicsSdk::Pose pose;
        CapsulePoseFromSegment(point1, point2, radius, geometry, pose);
        // After the pose is built, a capsule takes the same path as a box, so both lists follow
        // the same rules for filtering and starting contacts.
        SweepIntoList(geometry, pose, direction, maxDistance, hitList, sweepTouches.data(), layerMask, triggerMode);
    }
    return hitList;
}

int32_t PhysicsQuery::BoxCastIntoBuffer(const Vector3f& center, const Vector3f& halfExtents, const Vector3f& direction,
                                        RayHitRecord* hits, int32_t capacity, const Quaternionf& orientation,
                                        float maxDistance, uint32_t layerMask, int32_t triggerMode)
{
    if (capacity <= 0 || hits == nullptr)
        return 0;
    QueryScope scope(*this);
    // The return value is the number of records written, from 0 to capacity.
    return scope ? SweepIntoBuffer(BoxGeometry(halfExtents), PoseAt(center, orientation), direction, maxDistance, hits,
                                   capacity, sweepTouches.data(), layerMask, triggerMode)
                 : 0;
}

int32_t PhysicsQuery::CapsuleCastIntoBuffer(const Vector3f& point1, const Vector3f& point2, float radius,
                                            const Vector3f& direction, RayHitRecord* hits, int32_t capacity,
                                            float maxDistance, uint32_t layerMask, int32_t triggerMode)
{
    // No room or no array ends the call before the scope and the pose are set up.
    if (capacity <= 0 || hits == nullptr)
        return 0;
    QueryScope scope(*this);
    if (!scope)
        return 0;
    PhysicsSdk::Geometry geometry;
    PhysicsSdk::Pose pose;
    CapsulePoseFromSegment(point1, point2, radius, geometry, pose);
    // The scope is still held here, which the shared sweep buffer requires.
    return SweepIntoBuffer(geometry, pose, direction, maxDistance, hits, capacity, sweepTouches.data(), layerMask,
                           triggerMode);
}

// ---- Body sweeps -------------------------------------------------------------------------------

bool PhysicsQuery::SweepBodyClosest(PhysicsSdk::Actor* actor, const Vector3f& direction, float maxDistance,
                                    RayHitRecord& hit, uint32_t layerMask, int32_t triggerMode)
{
    // A null actor counts as a miss and leaves the caller's record as it was.
    if (actor == nullptr)
        return false;
    // The swept body is named as the ignored actor; otherwise its own shapes could be the nearest
    // hit.
    QueryFilter filter(QueryHitType::Block, actor, layerMask, triggerMode);
    PhysicsSdk::QueryHit closest;
    int32_t shapeIndex = -1;
    // Unlike the box and capsule casts, this takes its geometry and starting pose from the actor
    // itself. The post-filter again passes over shapes overlapped at the start. An infinite
    // distance is allowed.
    if (!PhysicsSdk::SweepActorClosest(actor, Physics3D::GetScene(), ToSdk(direction), SdkDistance(maxDistance),
                                       HitDataFlags(), closest, shapeIndex, FilterData(FilteredFlags), &filter))
        return false;
    ConvertSweepHit(closest, hit);
    return true;
}

const PhysicsQuery::HitList& PhysicsQuery::SweepBodyEveryHit(PhysicsSdk::Actor* actor, const Vector3f& direction,
                                                             float maxDistance, uint32_t layerMask,
                                                             int32_t triggerMode)
{
    QueryScope scope(*this);
    if (!scope)
        return hitList;
    // Cleared before the null test, so a null actor gives an empty list and not the hits of the
    // last query.
    hitList.clear();
    if (actor == nullptr)
        return hitList;
    // Touch, so that one shape does not hide those behind it.
    QueryFilter filter(QueryHitType::Touch, actor, layerMask, triggerMode);
    PhysicsSdk::QueryHit block;
    bool blocking = false;
    bool overflow = false;
    // The hits come back in one call and without a collector, so the answer holds at most
    // TouchCapacity of them.
    const int32_t count = PhysicsSdk::SweepActorMultiple(
        actor, Physics3D::GetScene(), ToSdk(direction), SdkDistance(maxDistance), HitDataFlags(), sweepTouches.data(),
        TouchCapacity, block, blocking, overflow, FilterData(FilteredFlags), &filter);
    // Sized first, so that each record can be written by index in the order of the buffer.
    hitList.resize(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        ConvertSweepHit(sweepTouches[static_cast<size_t>(i)], hitList[static_cast<size_t>(i)]);
    return hitList;
}
