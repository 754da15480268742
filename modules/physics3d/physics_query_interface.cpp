#include "modules/physics3d/physics_query_interface.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/memory/labelled_new.h"
#include "core/services/module_interface_slots.h"
#include "math/ray.h"
#include "modules/physics3d/collider.h"
#include "modules/physics3d/physics3d_module.h"
#include "modules/physics3d/physics_manager.h"
#include "modules/physics3d/physics_query.h"
#include "modules/physics3d/rigid_body_3d.h"
#include "objects/entity.h"

namespace {

constexpr float Infinity = std::numeric_limits<float>::infinity();

struct Box {
    Vector3f center{0.0f, 0.0f, 0.0f};
    Vector3f extents{0.0f, 0.0f, 0.0f};
};

struct Candidate {
    const PhysicsSdk::Shape* shape = nullptr;
    Box bounds;
};

bool Overlaps(const Box& a, const Box& b)
{
    return std::fabs(a.center.x - b.center.x) <= a.extents.x + b.extents.x &&
           std::fabs(a.center.y - b.center.y) <= a.extents.y + b.extents.y &&
           std::fabs(a.center.z - b.center.z) <= a.extents.z + b.extents.z;
}

Box BoundsOf(const PhysicsSdk::Shape* shape)
{
    PhysicsSdk::Vec3 low, high;
    PhysicsSdk::ComputeBounds(PhysicsSdk::GetGeometry(shape), PhysicsSdk::GetShapeWorldPose(shape), 1.0f, low, high);
    const float m = PhysicsQueryInterface::CollisionMargin;
    Box box;
    box.center = Vector3f{(low.x + high.x) * 0.5f, (low.y + high.y) * 0.5f, (low.z + high.z) * 0.5f};
    box.extents = Vector3f{(high.x - low.x) * 0.5f + m, (high.y - low.y) * 0.5f + m, (high.z - low.z) * 0.5f + m};
    return box;
}

// One lane of a block.
struct Lane {
    Vector3f start, end;
    float radius;
};

Lane LaneOf(const ParticleQueryBlock& b, int k)
{
    return {{b.startX[k], b.startY[k], b.startZ[k]}, {b.endX[k], b.endY[k], b.endZ[k]}, b.radius[k]};
}

Lane LaneOf(const TriggerQueryBlock& b, int k)
{
    return {{b.previousX[k], b.previousY[k], b.previousZ[k]}, {b.positionX[k], b.positionY[k], b.positionZ[k]},
            b.radius[k]};
}

// The box a lane's sphere sweeps through (its centre halfway along the step).
Box SweptBox(const Lane& lane)
{
    const Vector3f half = (lane.end - lane.start) * 0.5f;
    Box box;
    box.center = lane.start + half;
    const float r = std::fabs(lane.radius) + PhysicsQueryInterface::CollisionMargin;
    box.extents = Vector3f{std::fabs(half.x) + r, std::fabs(half.y) + r, std::fabs(half.z) + r};
    return box;
}

// The bounds of every lane's step, grown by the largest radius and the margin.
template <class Block>
Box BatchBounds(const Block* blocks, uint32_t blockCount)
{
    Vector3f low{Infinity, Infinity, Infinity};
    Vector3f high = -low;
    float radius = 0.0f;
    for (uint32_t b = 0; b < blockCount; ++b) {
        for (int k = 0; k < 4; ++k) {
            const auto lane = LaneOf(blocks[b], k);
            for (const Vector3f& p : {lane.start, lane.end}) {
                low = Vector3f{std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
                high = Vector3f{std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
            }
            radius = std::max(radius, std::fabs(lane.radius));
        }
    }
    const float grow = radius + PhysicsQueryInterface::CollisionMargin;
    Box box;
    box.center = (low + high) * 0.5f;
    box.extents = (high - low) * 0.5f + Vector3f{grow, grow, grow};
    return box;
}

bool AnyBoxOverlap4(const Box (&swept)[4], const Candidate* candidates, int32_t count)
{
    for (int32_t c = 0; c < count; ++c)
        for (int k = 0; k < 4; ++k)
            if (Overlaps(swept[k], candidates[c].bounds))
                return true;
    return false;
}

// Collects the shapes the pre-filter accepts and answers no hit, so the overlap records
// nothing. Height fields gather in a list of their own, each list up to the capacity, and
// Finish puts them at the end of the candidates, where a full list of other shapes cannot
// push them out: terrain under the particles is never dropped for lack of room.
class CollectingQueryFilter final : public PhysicsSdk::QueryFilterCallback {
public:
    CollectingQueryFilter(uint32_t mask, int32_t triggerMode, Candidate* out, int32_t capacity)
        : layerMask(mask), hitsTriggers(PhysicsQuery::HitsTriggers(triggerMode)), candidates(out), room(capacity)
    {
        heightFields.Reserve(static_cast<uint32_t>(capacity));
    }
    PhysicsSdk::QueryHitType PreFilter(const PhysicsSdk::QueryFilterData&, const PhysicsSdk::Shape* shape,
                                       const PhysicsSdk::Actor* actor) override
    {
        const bool heightField = PhysicsSdk::GetGeometryKind(shape) == PhysicsSdk::GeometryKind::HeightField;
        if ((heightField ? static_cast<int32_t>(heightFields.Size()) : others) >= room)
            return PhysicsSdk::QueryHitType::None;
        if ((PhysicsSdk::GetFlags(shape) & PhysicsSdk::ShapeTrigger) != 0 && !hitsTriggers)
            return PhysicsSdk::QueryHitType::None;
        if (const RigidBody3D* body = static_cast<const RigidBody3D*>(PhysicsSdk::GetActorUserData(actor)))
            if (!body->GetDetectCollisions())
                return PhysicsSdk::QueryHitType::None;
        const uint32_t layer = PhysicsSdk::GetQueryFilterData(shape).word0 & 0xFFu;
        if (layer >= 32 || (layerMask & (1u << layer)) == 0)
            return PhysicsSdk::QueryHitType::None;
        if (heightField)
            heightFields.PushBack(shape);
        else
            candidates[others++].shape = shape;
        return PhysicsSdk::QueryHitType::None;
    }
    PhysicsSdk::QueryHitType PostFilter(const PhysicsSdk::QueryFilterData&, const PhysicsSdk::QueryHit&) override
    {
        return PhysicsSdk::QueryHitType::None;
    }
    // How many candidates there are; the height fields fill the last slots backwards, in the
    // order found.
    int32_t Finish()
    {
        const int32_t fields = static_cast<int32_t>(heightFields.Size());
        const int32_t count = std::min(fields + others, room);
        for (int32_t i = 0; i < fields; ++i)
            candidates[count - 1 - i].shape = heightFields[static_cast<uint32_t>(i)];
        return count;
    }

private:
    uint32_t layerMask;
    bool hitsTriggers;
    Candidate* candidates;
    int32_t room;
    int32_t others = 0;
    DynamicArray<const PhysicsSdk::Shape*> heightFields{LabelTempThread};
};

// The candidates sorted along x, so that a block looks only at the slab of them its swept boxes
// can reach: a batch spread through the world would otherwise test every block against all.
class CandidateSlabs {
public:
    CandidateSlabs(Candidate* first, int32_t count) : candidates(first), total(count)
    {
        std::sort(first, first + count,
                  [](const Candidate& a, const Candidate& b) { return a.bounds.center.x < b.bounds.center.x; });
        for (int32_t c = 0; c < count; ++c)
            widest = std::max(widest, first[c].bounds.extents.x);
    }
    // The candidates whose bounds may meet the box along x.
    void Reaching(const Box& box, const Candidate*& first, int32_t& count) const
    {
        const float low = box.center.x - box.extents.x;
        const float high = box.center.x + box.extents.x;
        auto byCenter = [](const Candidate& c, float x) { return c.bounds.center.x < x; };
        const Candidate* all = candidates;
        const Candidate* begin = std::lower_bound(all, all + total, low - widest, byCenter);
        const Candidate* end = std::lower_bound(begin, all + total, std::nextafter(high + widest, Infinity), byCenter);
        first = begin;
        count = static_cast<int32_t>(end - begin);
    }

private:
    Candidate* candidates;
    int32_t total;
    float widest = 0.0f;
};

template <class Block>
void SweptBoxes(const Block& block, Box (&swept)[4])
{
    for (int k = 0; k < 4; ++k)
        swept[k] = SweptBox(LaneOf(block, k));
}

Collider* ColliderOf(const PhysicsSdk::Shape* shape)
{
    return static_cast<Collider*>(PhysicsSdk::GetShapeUserData(shape));
}

PhysicsSdk::Geometry Sphere(float radius)
{
    PhysicsSdk::Geometry geometry;
    geometry.kind = PhysicsSdk::GeometryKind::Sphere;
    geometry.radius = std::fabs(radius);
    return geometry;
}

PhysicsSdk::Pose At(const Vector3f& p)
{
    PhysicsSdk::Pose pose;
    pose.p = PhysicsSdk::Vec3{p.x, p.y, p.z};
    return pose;
}

Vector3f FromSdk(const PhysicsSdk::Vec3& v) { return Vector3f{v.x, v.y, v.z}; }
ParticleVector3 ToParticle(const Vector3f& v) { return ParticleVector3{v.x, v.y, v.z}; }

bool SweepParticleCandidates(const Vector3f& start, const Vector3f& direction, const Box& swept, float length,
                             float radius, const Candidate* candidates, int32_t count, bool distanceMode,
                             ParticleCollisionRecord& record)
{
    const float minimum = distanceMode ? PhysicsQueryInterface::DistanceModeMinHit : 0.0f;
    float best = Infinity;
    for (int32_t c = 0; c < count; ++c) {
        if (candidates[c].shape == nullptr || !Overlaps(swept, candidates[c].bounds))
            continue;
        PhysicsSdk::QueryHit hit;
        if (!PhysicsSdk::SweepAgainstShape(Sphere(radius), At(start),
                                           PhysicsSdk::Vec3{direction.x, direction.y, direction.z}, length,
                                           candidates[c].shape, hit))
            continue;
        if (distanceMode && !(hit.distance > minimum))
            continue;
        const Vector3f position = hit.distance > 0.0f ? FromSdk(hit.position) : start;
        const float d2 = SqrMagnitude(position - start);
        if (!(d2 < best))
            continue;
        const Collider* collider = ColliderOf(candidates[c].shape);
        if (collider == nullptr || (collider->SupportsTrigger() && collider->GetTrigger()))
            continue;
        const RigidBody3D* body = collider->GetAttachedRigidBody();
        record.colliderId = collider->GetInstanceId();
        record.bodyId = body != nullptr ? body->GetInstanceId() : collider->GetInstanceId();
        record.start = ToParticle(start);
        record.motion = ToParticle(direction);
        Vector3f normal = FromSdk(hit.normal);
        if (!(hit.distance > 0.0f)) {
            // Started inside: away from the shape's centre, or up when they coincide.
            const PhysicsSdk::Pose pose = PhysicsSdk::GetShapeWorldPose(candidates[c].shape);
            const Vector3f away = start - FromSdk(pose.p);
            const float m = Magnitude(away);
            normal = m > PhysicsQueryInterface::MinStepLength ? away / m : Vector3f{0.0f, 1.0f, 0.0f};
        }
        record.normal = ToParticle(normal);
        record.contact = ToParticle(position + normal * (std::fabs(radius) + PhysicsQueryInterface::ResolveOffset));
        best = d2;
    }
    return best != Infinity;
}

Physics3DRayHit ToInterface(const RayHitRecord& from)
{
    Physics3DRayHit hit;
    hit.point[0] = from.point.x;
    hit.point[1] = from.point.y;
    hit.point[2] = from.point.z;
    hit.normal[0] = from.normal.x;
    hit.normal[1] = from.normal.y;
    hit.normal[2] = from.normal.z;
    hit.triangleIndex = from.triangleIndex;
    hit.distance = from.distance;
    hit.u = from.u;
    hit.v = from.v;
    hit.collider = from.collider;
    return hit;
}

Ray RayOf(const float (&origin)[3], const float (&direction)[3])
{
    return Ray(Vector3f{origin[0], origin[1], origin[2]}, Vector3f{direction[0], direction[1], direction[2]});
}

}  // namespace

void PhysicsQueryInterface::CollideParticlesWithWorld(const ParticleQueryBlock* blocks, uint32_t blockCount,
                                                      uint32_t particleCount,
                                                      DynamicArray<ParticleCollisionRecord>& hits, uint32_t layerMask,
                                                      bool includeDynamic, int32_t maxCandidates, int32_t triggerMode,
                                                      bool distanceMode)
{
    if (maxCandidates < 1 || blocks == nullptr || blockCount == 0)
        return;
    const Box bounds = BatchBounds(blocks, blockCount);
    DynamicArray<Candidate> candidates(LabelTempThread);
    candidates.Resize(static_cast<uint32_t>(maxCandidates));
    CollectingQueryFilter filter(layerMask, triggerMode, candidates.Data(), maxCandidates);
    PhysicsSdk::QueryFilterData data;
    data.flags = static_cast<uint16_t>(PhysicsSdk::QueryStatic | (includeDynamic ? PhysicsSdk::QueryDynamic : 0) |
                                       PhysicsSdk::QueryPreFilter);
    PhysicsSdk::Geometry box;
    box.kind = PhysicsSdk::GeometryKind::Box;
    box.halfExtents = PhysicsSdk::Vec3{bounds.extents.x, bounds.extents.y, bounds.extents.z};
    PhysicsSdk::HitCallback single(nullptr, 0);
    PhysicsSdk::Overlap(Physics3D::GetScene(), box, At(bounds.center), single, data, &filter);
    const int32_t count = filter.Finish();
    if (count == 0)
        return;
    for (int32_t c = 0; c < count; ++c)
        candidates[static_cast<uint32_t>(c)].bounds = BoundsOf(candidates[static_cast<uint32_t>(c)].shape);
    const CandidateSlabs slabs(candidates.Data(), count);

    for (uint32_t b = 0; b < blockCount; ++b) {
        Box swept[4];
        SweptBoxes(blocks[b], swept);
        const Candidate* near[4] = {};
        int32_t nearCount[4] = {};
        bool any = false;
        for (int k = 0; k < 4; ++k) {
            slabs.Reaching(swept[k], near[k], nearCount[k]);
            for (int32_t c = 0; c < nearCount[k] && !any; ++c)
                any = Overlaps(swept[k], near[k][c].bounds);
        }
        if (!any)
            continue;
        for (int k = 0; k < 4; ++k) {
            if (blocks[b].indices[k] < 0 || static_cast<uint32_t>(blocks[b].indices[k]) >= particleCount)
                continue;
            const auto lane = LaneOf(blocks[b], k);
            const Vector3f step = lane.end - lane.start;
            const float length = Magnitude(step);
            const Vector3f direction = length > MinStepLength ? step / length : Vector3f{0.0f, 0.0f, 0.0f};
            ParticleCollisionRecord record{};
            if (SweepParticleCandidates(lane.start, direction, swept[k], length > MinStepLength ? length : 0.0f,
                                        lane.radius, near[k], nearCount[k], distanceMode, record)) {
                record.particleIndex = static_cast<uint32_t>(blocks[b].indices[k]);
                hits.PushBack(record);
            }
        }
    }
}

void PhysicsQueryInterface::CollideParticlesWithColliders(TriggerQueryBlock* blocks, uint32_t blockCount,
                                                          Component* const* colliders, int32_t colliderCount)
{
    if (blocks == nullptr || blockCount == 0 || colliders == nullptr || colliderCount <= 0)
        return;
    const Box bounds = BatchBounds(blocks, blockCount);
    DynamicArray<Candidate> candidates(LabelTempThread);
    candidates.Reserve(static_cast<uint32_t>(colliderCount));
    for (int32_t i = 0; i < colliderCount; ++i) {
        if (colliders[i] == nullptr || !colliders[i]->IsDerivedFrom(Collider::typeRecord))
            continue;
        const Collider* collider = static_cast<const Collider*>(colliders[i]);
        Entity* entity = collider->GetEntity();
        if (entity == nullptr || !entity->IsActive() || collider->GetShape() == nullptr)
            continue;
        Candidate candidate;
        candidate.shape = collider->GetShape();
        candidate.bounds = BoundsOf(candidate.shape);
        if (Overlaps(candidate.bounds, bounds))
            candidates.PushBack(candidate);
    }
    if (candidates.Empty())
        return;
    const int32_t count = static_cast<int32_t>(candidates.Size());
    for (uint32_t b = 0; b < blockCount; ++b) {
        Box swept[4];
        SweptBoxes(blocks[b], swept);
        if (!AnyBoxOverlap4(swept, candidates.Data(), count))
            continue;
        for (int k = 0; k < 4; ++k) {
            const auto lane = LaneOf(blocks[b], k);
            const Vector3f step = lane.end - lane.start;
            const float length = Magnitude(step);
            const PhysicsSdk::Vec3 direction =
                length > MinStepLength ? PhysicsSdk::Vec3{step.x / length, step.y / length, step.z / length}
                                       : PhysicsSdk::Vec3{};
            int32_t touched = 0;
            for (int32_t c = 0; c < count && touched == 0; ++c) {
                PhysicsSdk::QueryHit hit;
                if (Overlaps(swept[k], candidates[static_cast<uint32_t>(c)].bounds) &&
                    PhysicsSdk::SweepAgainstShape(Sphere(lane.radius), At(lane.start), direction,
                                                  length > MinStepLength ? length : 0.0f,
                                                  candidates[static_cast<uint32_t>(c)].shape, hit))
                    touched = 1;
            }
            blocks[b].result[k] = touched;
        }
    }
}

bool PhysicsQueryInterface::RaycastClosest(const float (&origin)[3], const float (&direction)[3], float maxDistance,
                                           uint32_t layerMask, int32_t triggerMode, Physics3DRayHit& hit)
{
    PhysicsManager* manager = PhysicsManager::Get();
    RayHitRecord record;
    if (manager == nullptr ||
        !manager->GetQuery().RaycastClosest(RayOf(origin, direction), maxDistance, record, layerMask, triggerMode))
        return false;
    hit = ToInterface(record);
    return true;
}

void PhysicsQueryInterface::RaycastEveryHit(const float (&origin)[3], const float (&direction)[3], float maxDistance,
                                            uint32_t layerMask, int32_t triggerMode,
                                            DynamicArray<Physics3DRayHit>& hits)
{
    PhysicsManager* manager = PhysicsManager::Get();
    if (manager == nullptr)
        return;
    const PhysicsQuery::HitList& found =
        manager->GetQuery().RaycastEveryHit(RayOf(origin, direction), maxDistance, layerMask, triggerMode);
    hits.Reserve(hits.Size() + static_cast<uint32_t>(found.size()));
    for (const RayHitRecord& record : found)
        hits.PushBack(ToInterface(record));
}

Entity* PhysicsQueryInterface::GetHitEntity(const Physics3DRayHit& hit)
{
    if (hit.collider == nullptr || !hit.collider->IsDerivedFrom(Collider::typeRecord))
        return nullptr;
    const Collider* collider = static_cast<const Collider*>(hit.collider);
    if (const RigidBody3D* body = collider->GetAttachedRigidBody())
        return body->GetEntity();
    return collider->GetEntity();
}

void CreatePhysicsQueryInterface()
{
    Set3DPhysicsQueryInterface(NewLabelled<PhysicsQueryInterface>(LabelNewDelete));
}

void DestroyPhysicsQueryInterface()
{
    Physics3DQueryInterface* published = Get3DPhysicsQueryInterface();
    Set3DPhysicsQueryInterface(nullptr);
    if (published != nullptr)
        DeleteLabelled(static_cast<PhysicsQueryInterface*>(published), LabelNewDelete);
}
