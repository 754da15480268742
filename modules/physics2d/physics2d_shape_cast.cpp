// The shape casts: a shape swept along a segment against the parts whose boxes the sweep
// overlaps, each candidate's earliest time of impact, and the contact point and normal from
// the distance between the two at that time.

#include <algorithm>
#include <cmath>
#include <vector>

#include "modules/physics2d/collider2d.h"
#include "modules/physics2d/engine/body2d.h"
#include "modules/physics2d/engine/capsule_shape2d.h"
#include "modules/physics2d/engine/circle_shape2d.h"
#include "modules/physics2d/engine/distance2d.h"
#include "modules/physics2d/engine/polygon_shape2d.h"
#include "modules/physics2d/engine/time_of_impact2d.h"
#include "modules/physics2d/engine/world2d.h"
#include "modules/physics2d/physics2d_limits.h"
#include "modules/physics2d/physics2d_query.h"
#include "modules/physics2d/physics2d_settings.h"
#include "modules/physics2d/physics2d_world.h"
#include "objects/entity.h"
#include "objects/transform/transform.h"

namespace {

// One tolerance for three quantities: the smallest usable shape size, the sweep fraction that
// still counts as the start, and the core separation below which no normal can be taken from it.
constexpr float CastEpsilon = 0.00001f;
constexpr float DepthLimit = 1.0e30f;

// One child of a part whose box the sweep overlaps. A collider with several parts or children can
// appear several times; fraction stays 0 until the time of impact is known, then runs from 0 at
// the origin to 1 at the end.
struct Candidate {
    BodyPart2D* part;
    int32_t child;
    Collider2D* collider;
    float fraction;
};

// ignore leaves out a single collider, whereas ignoredBody leaves out every part on that body.
// Accept returns the part's collider, or null for a part that must not be hit.
struct CastFilter {
    uint32_t layerMask;
    float minDepth;
    float maxDepth;
    const Collider2D* ignore;
    const Body2D* ignoredBody;
    bool triggers;

    Collider2D* Accept(const BodyPart2D& part) const
    {
        if ((part.sensor && !triggers) || part.body == ignoredBody)
            return nullptr;
        auto* collider = static_cast<Collider2D*>(part.owner);
        if (collider == nullptr || collider == ignore)
            return nullptr;
        Entity* entity = collider->GetEntity();
        // The mask on the layer keeps the shift below 32, where it is defined.
        if (entity == nullptr || (layerMask & (1u << (entity->GetLayer() & 31))) == 0)
            return nullptr;
        const float z = entity->GetTransform()->GetPosition().z;
        // Both depth bounds are inclusive.
        return z >= minDepth && z <= maxDepth ? collider : nullptr;
    }
};

CastFilter MakeFilter(const QueryFilter2D& given, const Body2D* ignoredBody)
{
    CastFilter filter{given.layerMask, given.minDepth, given.maxDepth, given.ignoreCollider, ignoredBody, true};
    // Infinite bounds become plus or minus DepthLimit, so an open range turns into a very wide
    // finite one.
    filter.minDepth = std::isinf(filter.minDepth) ? (filter.minDepth < 0.0f ? -DepthLimit : DepthLimit) : filter.minDepth;
    filter.maxDepth = std::isinf(filter.maxDepth) ? (filter.maxDepth < 0.0f ? -DepthLimit : DepthLimit) : filter.maxDepth;
    // Bounds given the wrong way round are accepted: 5 and -5 select depths from -5 to 5.
    if (filter.minDepth > filter.maxDepth)
        std::swap(filter.minDepth, filter.maxDepth);
    const Physics2DSettings* settings = Physics2DSettings::Get();
    filter.triggers = settings == nullptr || settings->GetQueriesIncludeTriggers();
    return filter;
}

class CandidateVisitor final : public ProxyQueryVisitor2D {
public:
    CandidateVisitor(const CastFilter& filterValue, std::vector<Candidate>& outValue) : filter(filterValue), out(outValue) {}
    bool VisitProxy(PartProxy2D& proxy) override
    {
        if (Collider2D* collider = filter.Accept(*proxy.part))
            out.push_back(Candidate{proxy.part, proxy.childNumber, collider, 0.0f});
        // True also after a rejected part, so that the query goes on: the boxes do not arrive in
        // order of impact, and the earliest hit is known only once all candidates are timed.
        return true;
    }

private:
    const CastFilter& filter;
    std::vector<Candidate>& out;
};

// A zero vector comes back unchanged, which avoids a division by zero. A cast without a direction
// therefore ends where it starts and tests the shape in place.
Vector2f Unit(const Vector2f& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y);
    return length > 0.0f ? v * (1.0f / length) : v;
}

// Start and end are equal, so the target stands still while the cast shape moves.
Sweep2D StillSweep(const Vector2f& position, float angle)
{
    Sweep2D sweep;
    sweep.c0 = position;
    sweep.c = position;
    sweep.a0 = angle;
    sweep.a = angle;
    return sweep;
}

// Hits of one child of a shape swept from origin to end, merged into out (one per collider,
// the earliest).
void SweepChild(const Shape2D& shape, int32_t shapeChild, const Vector2f& origin, const Vector2f& end, float angle,
                const CastFilter& filter, DynamicArray<QueryHit2D>& out, uint32_t first)
{
    const World2D* world = Physics2DWorld::GetEngineWorld();
    if (world == nullptr)
        return;
    const Transform2D startXf(origin, angle);
    const Transform2D endXf(end, angle);
    AABB2D startBox;
    AABB2D endBox;
    shape.ComputeBounds(startBox, startXf, shapeChild);
    shape.ComputeBounds(endBox, endXf, shapeChild);
    std::vector<Candidate> candidates;
    CandidateVisitor visitor(filter, candidates);
    // The angle is fixed, so the union of the start and end boxes encloses the whole path. A
    // diagonal sweep also collects boxes beside the path; the time of impact drops those.
    world->QueryProxies(visitor, AABB2D::Union(startBox, endBox));

    const Physics2DSettings* settings = Physics2DSettings::Get();
    const bool startInside = settings == nullptr || settings->GetQueriesDetectStartInside();
    ConvexProxy2D castProxy;
    castProxy.Set(shape, shapeChild);
    std::vector<Candidate> kept;
    for (Candidate& candidate : candidates) {
        TimeOfImpactQuery2D query;
        query.proxyA = castProxy;
        query.proxyB.Set(*candidate.part->shape, candidate.child);
        Sweep2D sweep;
        sweep.c0 = origin;
        sweep.c = end;
        sweep.a0 = angle;
        sweep.a = angle;
        query.sweepA = sweep;
        query.sweepB = StillSweep(candidate.part->body->transform.position, candidate.part->body->sweep.a);
        query.tMax = 1.0f;
        TimeOfImpactResult2D result;
        ComputeTimeOfImpact2D(result, query);
        // Overlapping at the start counts as a hit at fraction 0, unless the settings exclude such
        // hits.
        if (result.state == ImpactState2D::Overlapped) {
            if (!startInside)
                continue;
            result.t = 0.0f;
        } else if (result.state != ImpactState2D::Touching) {
            // An impact at almost no distance may be a mere touch or a real overlap. With
            // start-inside hits off, the overlap test at the start pose tells them apart, and the
            // touch is kept.
            continue;
        } else if (!startInside && result.t <= CastEpsilon &&
                   ShapesOverlap2D(shape, shapeChild, *candidate.part->shape, candidate.child, startXf,
                                   candidate.part->body->transform)) {
            continue;
        }
        candidate.fraction = result.t;
        kept.push_back(candidate);
    }
    // Sorted so that a collider's first entry is its earliest, which the merge below relies on.
    std::sort(kept.begin(), kept.end(), [](const Candidate& a, const Candidate& b) { return a.fraction < b.fraction; });
    for (const Candidate& candidate : kept) {
        bool known = false;
        // With 0.2 stored for a collider, a candidate at 0.5 is skipped, while one at 0.1 from a
        // later child goes on and replaces it. The search begins at first, so hits the caller
        // already had in out are left alone.
        for (uint32_t index = first; index < out.Size() && !known; ++index)
            known = out[index].collider == candidate.collider && out[index].fraction <= candidate.fraction;
        if (known)
            continue;
        // The shape's origin at the impact: from (0, 0) to (10, 0) at fraction 0.25 it is (2.5,
        // 0).
        const Vector2f centroid = origin + (end - origin) * candidate.fraction;
        DistanceQuery2D distance;
        distance.proxyA = castProxy;
        distance.proxyB.Set(*candidate.part->shape, candidate.child);
        distance.transformA = Transform2D(centroid, angle);
        distance.transformB = candidate.part->body->transform;
        // Between the cores, so that the witness points stay apart at a touch; the point then
        // moves out to the hit part's skin.
        distance.useRadii = false;
        WitnessCache2D cache;
        DistanceResult2D result;
        ComputeDistance2D(result, cache, distance);
        QueryHit2D hit;
        hit.centroid = centroid;
        const Vector2f away = result.pointA - result.pointB;
        // The normal points from the hit part towards the cast shape. When the cores meet, their
        // difference has no usable direction, and the reverse of the sweep is taken instead.
        hit.normal = away.x * away.x + away.y * away.y > CastEpsilon * CastEpsilon ? Unit(away) : Unit(origin - end);
        hit.point = result.pointB + hit.normal * distance.proxyB.radius;
        const Vector2f moved = centroid - origin;
        hit.distance = std::sqrt(moved.x * moved.x + moved.y * moved.y);
        hit.fraction = candidate.fraction;
        hit.collider = candidate.collider;
        bool replaced = false;
        for (uint32_t index = first; index < out.Size() && !replaced; ++index) {
            if (out[index].collider == hit.collider) {
                out[index] = hit;
                replaced = true;
            }
        }
        if (!replaced)
            out.PushBack(hit);
    }
}

uint32_t Sweep(const Shape2D& shape, const Vector2f& origin, float angle, const Vector2f& direction, float distance,
               const CastFilter& filter, DynamicArray<QueryHit2D>& out)
{
    const bool infinite = std::isinf(distance);
    // An infinite distance is replaced by a long finite one, since infinity would leave no usable
    // end point or fractions.
    const Vector2f end = origin + Unit(direction) * (infinite ? Physics2DQuery::InfiniteRayLength : distance);
    const uint32_t first = out.Size();
    for (int32_t child = 0; child < shape.ChildCount(); ++child)
        SweepChild(shape, child, origin, end, angle, filter, out, first);
    // Sorts just the hits added here; each child appended its own in turn, so they are not in
    // order yet.
    std::sort(out.begin() + first, out.end(), [](const QueryHit2D& a, const QueryHit2D& b) { return a.fraction < b.fraction; });
    // For an infinite cast the fraction becomes the travelled length. This must wait until all
    // children are swept, because SweepChild compares the stored fractions with unscaled ones.
    if (infinite) {
        for (uint32_t index = first; index < out.Size(); ++index)
            out[index].fraction *= Physics2DQuery::InfiniteRayLength;
    }
    return out.Size() - first;
}

float SizeOrMinimum(float value) { return value > CastEpsilon ? value : MinimumSize2D; }

}  // namespace

namespace Physics2DQuery {

uint32_t CastCircle(const Vector2f& origin, float radius, const Vector2f& direction, float distance,
                    const QueryFilter2D& filter, DynamicArray<QueryHit2D>& out)
{
    // Written as a negation so that a NaN radius is rejected too.
    if (!(radius > CastEpsilon))
        return 0;
    CircleShape2D circle;
    circle.radius = radius;
    return Sweep(circle, origin, 0.0f, direction, distance, MakeFilter(filter, nullptr), out);
}

uint32_t CastBox(const Vector2f& origin, const Vector2f& size, float angle, const Vector2f& direction, float distance,
                 const QueryFilter2D& filter, DynamicArray<QueryHit2D>& out)
{
    if (!(size.x > CastEpsilon) || !(size.y > CastEpsilon))
        return 0;
    PolygonShape2D box;
    // SetBox takes half extents: a size of (2, 1) gives 1 and 0.5.
    box.SetBox(0.5f * size.x, 0.5f * size.y);
    return Sweep(box, origin, angle * DegreesToRadians2D, direction, distance, MakeFilter(filter, nullptr), out);
}

uint32_t CastCapsule(const Vector2f& origin, const Vector2f& size, int32_t capsuleDirection, float angle,
                     const Vector2f& direction, float distance, const QueryFilter2D& filter,
                     DynamicArray<QueryHit2D>& out)
{
    if (!(size.x > CastEpsilon) || !(size.y > CastEpsilon))
        return 0;
    const bool vertical = capsuleDirection == 0;
    const float width = SizeOrMinimum(size.x);
    const float height = SizeOrMinimum(size.y);
    const float radius = 0.5f * (vertical ? width : height);
    // The straight part is what the two round ends leave over. Upright, a size of (1, 3) gives
    // radius 0.5 and length 2; a size of (2, 1) gives radius 1 and a negative length, raised to
    // MinimumSize2D, so the shape is almost a circle.
    const float straight = SizeOrMinimum(vertical ? height - width : width - height);
    CapsuleShape2D capsule;
    capsule.SetOriented(radius, straight, Vector2f(), vertical ? 0.0f : 0.5f * Physics2DPi);
    return Sweep(capsule, origin, angle * DegreesToRadians2D, direction, distance, MakeFilter(filter, nullptr), out);
}

// Sweeps every part of the collider from its body's current pose and appends one hit per collider,
// the earliest over all parts. The collider never hits itself; ignoreOwnBody also leaves out the
// others on its body.
uint32_t CastCollider(Collider2D& collider, const Vector2f& direction, float distance, uint32_t layerMask,
                      bool ignoreOwnBody, DynamicArray<QueryHit2D>& out)
{
    if (collider.GetParts().Empty())
        return 0;
    const Body2D* body = collider.GetAttachedBody();
    QueryFilter2D given;
    given.layerMask = layerMask;
    given.ignoreCollider = &collider;
    const CastFilter filter = MakeFilter(given, ignoreOwnBody ? body : nullptr);
    const uint32_t first = out.Size();
    DynamicArray<QueryHit2D> merged(LabelTempThread);
    for (const BodyPart2D* part : collider.GetParts()) {
        // The part's shape is in body space: swept from the body's pose.
        DynamicArray<QueryHit2D> hits(LabelTempThread);
        // Each part gets a fresh list, so the hits are merged by hand below. An infinite distance
        // scales the fractions of all parts alike, so they stay comparable.
        Sweep(*part->shape, body->transform.position, body->sweep.a, direction, distance, filter, hits);
        for (const QueryHit2D& hit : hits) {
            bool replaced = false;
            for (QueryHit2D& existing : merged) {
                if (existing.collider == hit.collider) {
                    if (hit.fraction < existing.fraction)
                        existing = hit;
                    replaced = true;
                }
            }
            if (!replaced)
                merged.PushBack(hit);
        }
    }
    // The merged list is in part order with replacements in place, so it is sorted again before it
    // is appended.
    std::sort(merged.begin(), merged.end(), [](const QueryHit2D& a, const QueryHit2D& b) { return a.fraction < b.fraction; });
    for (const QueryHit2D& hit : merged)
        out.PushBack(hit);
    return out.Size() - first;
}

}  // namespace Physics2DQuery
