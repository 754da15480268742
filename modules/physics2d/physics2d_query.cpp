/*
 * Answers segment, ray and overlap queries against the engine world. Rays become segments, and
 * CastSegment walks the broad-phase tree, filters the parts it meets and sorts the hits by
 * fraction. The overlap functions describe their area as an OverlapShape with bounds, and
 * RunOverlap gathers the colliders that touch it and sorts them by z. Results are appended to the
 * caller's array: each function notes the size on entry, then searches, sorts and counts only from
 * there on. Without an engine world nothing is added and the count is 0.
 */
#include "modules/physics2d/physics2d_query.h"

#include <algorithm>
#include <cmath>

#include "modules/physics2d/collider2d.h"
#include "modules/physics2d/engine/body2d.h"
#include "modules/physics2d/engine/capsule_shape2d.h"
#include "modules/physics2d/engine/circle_shape2d.h"
#include "modules/physics2d/engine/distance2d.h"
#include "modules/physics2d/engine/polygon_shape2d.h"
#include "modules/physics2d/engine/world2d.h"
#include "modules/physics2d/physics2d_limits.h"
#include "modules/physics2d/physics2d_settings.h"
#include "modules/physics2d/physics2d_world.h"
#include "objects/entity.h"
#include "objects/transform/transform.h"

namespace {

// The finite stand-ins of infinite depth bounds.
constexpr float DepthLimit = 1.0e30f;
// Segments, radii and sizes at or below this are degenerate.
constexpr float QueryEpsilon = 0.00001f;
// A circle below this radius is a point.
constexpr float PointRadius = 0.00001f;

// The caller's filter made ready for many tests, built once per query. Accept runs the cheap tests
// on the part first and reads the entity's transform only when the depth range is limited. The
// layer is tested as a bit: a part on layer 3 needs bit value 8 in layerMask.
struct Filter {
    uint32_t layerMask;
    float minDepth;
    float maxDepth;
    const Collider2D* ignore;
    bool triggers;
    // Every finite depth passes, so the hit's transform need not be read.
    bool anyDepth;

    explicit Filter(const QueryFilter2D& given) : layerMask(given.layerMask), ignore(given.ignoreCollider)
    {
        // Infinite bounds become plus or minus 1e30, so that later comparisons work on finite
        // numbers.
        minDepth = std::isinf(given.minDepth) ? (given.minDepth < 0.0f ? -DepthLimit : DepthLimit) : given.minDepth;
        maxDepth = std::isinf(given.maxDepth) ? (given.maxDepth < 0.0f ? -DepthLimit : DepthLimit) : given.maxDepth;
        // Bounds given in the wrong order are accepted: 5 and -5 become the range -5 to 5. Without
        // the swap the range test would reject everything.
        if (minDepth > maxDepth)
            std::swap(minDepth, maxDepth);
        // This must follow the swap, since it expects the lower bound in minDepth.
        anyDepth = minDepth <= -DepthLimit && maxDepth >= DepthLimit;
        const Physics2DSettings* settings = Physics2DSettings::Get();
        // When there are no settings, triggers are included.
        triggers = settings == nullptr || settings->GetQueriesIncludeTriggers();
    }

    // The part's collider when it counts (the ignored collider answers null too).
    Collider2D* Accept(const BodyPart2D& part) const
    {
        if (part.sensor && !triggers)
            return nullptr;
        // The cast relies on each part's owner being a Collider2D. Parts without an owner are
        // rejected on the next line.
        auto* collider = static_cast<Collider2D*>(part.owner);
        if (collider == nullptr || collider == ignore)
            return nullptr;
        // The layer comes from the part: the collider and its entity are cold on a long cast.
        if ((layerMask & (1u << (part.ownerWord & Collider2D::PartLayerBits))) == 0)
            return nullptr;
        if (anyDepth)
            return collider;
        Entity* entity = collider->GetEntity();
        if (entity == nullptr)
            return nullptr;
        const float z = entity->GetTransform()->GetPosition().z;
        // Both ends belong to the range, so a collider lying exactly at minDepth is accepted.
        return z >= minDepth && z <= maxDepth ? collider : nullptr;
    }
};

float DepthOf(const Collider2D* collider) { return collider->GetEntity()->GetTransform()->GetPosition().z; }

// std::sort is not stable, so hits with equal fractions may come out in any order.
void SortByFraction(QueryHit2D* begin, QueryHit2D* end)
{
    std::sort(begin, end, [](const QueryHit2D& a, const QueryHit2D& b) { return a.fraction < b.fraction; });
}

// The input is already sorted, so a short buffer keeps the nearest hits: with 5 found and a
// capacity of 3 the first three are copied and 3 is returned. The caller is not told that others
// were dropped.
uint32_t CopyOut(const DynamicArray<QueryHit2D>& found, QueryHit2D* hits, uint32_t capacity)
{
    const uint32_t count = std::min(found.Size(), capacity);
    std::copy(found.begin(), found.begin() + count, hits);
    return count;
}

// Keeps one hit per collider, the nearer one.
void Merge(DynamicArray<QueryHit2D>& hits, uint32_t first, const QueryHit2D& hit)
{
    // The search begins at first, so hits that were in the array before this query are neither
    // compared nor replaced. On equal fractions the hit already there stays.
    for (uint32_t index = first; index < hits.Size(); ++index) {
        if (hits[index].collider == hit.collider) {
            if (hit.fraction < hits[index].fraction)
                hits[index] = hit;
            return;
        }
    }
    hits.PushBack(hit);
}

// A zero vector is returned as it is instead of being divided by 0. CastRay then gets an end equal
// to its origin, which CastSegment handles as a degenerate segment.
Vector2f Normalised(const Vector2f& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y);
    return length > 0.0f ? v * (1.0f / length) : v;
}

// The segment cast's walk of the broad-phase tree. When starts inside count, the same walk
// finds the colliders holding the start: every leaf whose box holds it meets the segment, so
// one walk does the point query and the ray cast. A part holding the start gives its collider
// a hit at fraction 0, which no ray hit of the collider replaces, as if the point query had
// run first.
class SegmentWalk {
public:
    // The filter, the output array and the broad phase are held by reference, so they must outlive
    // the walk. CastSegment keeps the walk on its stack beside them.
    SegmentWalk(const Filter& filterValue, const Vector2f& startValue, const Vector2f& endValue, bool detectStartValue,
                DynamicArray<QueryHit2D>& outValue, uint32_t firstValue, const BroadPhase2D& broadPhaseValue)
        : filter(filterValue), start(startValue), end(endValue), detectStart(detectStartValue), out(outValue),
          first(firstValue), broadPhase(broadPhaseValue)
    {
        startBox.lower = start;
        startBox.upper = start;
        // The normal of a start hit points back against the cast: from (0, 0) to (10, 0) it is
        // (-1, 0).
        startNormal = Normalised(start - end);
    }

    void Run()
    {
        // The maximum fraction is 1, so fractions run from 0 at the start to 1 at the end of the
        // segment.
        broadPhase.Tree().CastRay([this](const RayQuery2D& query, int32_t id) { return VisitLeaf(query, id); },
                                  RayQuery2D{start, end, 1.0f});
    }

private:
    // Answers the tree's clip value: the walk never clips, so every part along the segment is
    // visited and the sorted list holds every collider's nearest hit.
    float VisitLeaf(const RayQuery2D& query, int32_t id)
    {
        const auto* proxy = static_cast<const PartProxy2D*>(broadPhase.UserData(id));
        BodyPart2D& part = *proxy->part;
        // The box test is a cheap way to rule out most parts before the exact ContainsPoint. Once
        // a part holds the start, its ray is not cast, even if the filter then rejects the
        // collider.
        if (detectStart && Overlaps(broadPhase.Tree().FatBox(id), startBox) &&
            part.shape->ContainsPoint(part.body->transform, start)) {
            if (Collider2D* collider = filter.Accept(part))
                AddStartHit(part, collider);
            return query.maxFraction;
        }
        RayHit2D rayHit;
        // A leaf stands for one child of a shape, so a shape with several children can be tested
        // several times in a walk, each time with another child number.
        if (!part.shape->CastRay(rayHit, query, part.body->transform, proxy->childNumber))
            return query.maxFraction;
        // The filter comes after the ray test, so the collider behind a part that the segment
        // misses is not read here.
        Collider2D* collider = filter.Accept(part);
        if (collider == nullptr)
            return query.maxFraction;
        const float fraction = rayHit.fraction;
        QueryHit2D hit;
        // The point is interpolated between the ends: from (0, 0) to (10, 0), fraction 0.25 gives
        // (2.5, 0) and a distance of 2.5. A ray has no width, so centroid and point are the same.
        hit.centroid = (1.0f - fraction) * start + fraction * end;
        hit.point = hit.centroid;
        hit.normal = rayHit.normal;
        hit.fraction = fraction;
        const Vector2f d = hit.point - start;
        hit.distance = fraction <= 0.0f ? 0.0f : std::sqrt(d.x * d.x + d.y * d.y);
        hit.collider = collider;
        // A collider of one single-child part is met once by the walk: nothing to merge with.
        if ((part.ownerWord & Collider2D::PartIsLoneChild) != 0)
            out.PushBack(hit);
        else
            Merge(out, first, hit);
        return query.maxFraction;
    }

    // The new hit replaces an earlier one of the same collider without comparing fractions. The
    // tree gives no order, so a ray hit on another child, say at 0.3, may already be in the list,
    // and the start hit has to win over it.
    void AddStartHit(const BodyPart2D& part, Collider2D* collider)
    {
        QueryHit2D hit;
        hit.centroid = start;
        hit.point = start;
        hit.normal = startNormal;
        hit.collider = collider;
        // A lone child cannot have been met before in this walk, so the search is skipped for it.
        if ((part.ownerWord & Collider2D::PartIsLoneChild) == 0) {
            for (uint32_t index = first; index < out.Size(); ++index) {
                if (out[index].collider == collider) {
                    out[index] = hit;
                    return;
                }
            }
        }
        out.PushBack(hit);
    }

    const Filter& filter;
    Vector2f start;
    Vector2f end;
    bool detectStart;
    DynamicArray<QueryHit2D>& out;
    uint32_t first;
    const BroadPhase2D& broadPhase;
    AABB2D startBox;
    Vector2f startNormal;
};

// The query's shape and the test of one part child against it.
struct OverlapShape {
    enum class Kind { Point, Circle, Polygon, Capsule } kind = Kind::Point;
    Vector2f point;
    CircleShape2D circle;
    PolygonShape2D polygon;
    CapsuleShape2D capsule;
    AABB2D bounds;

    // A point has no shape object and would fall to the capsule here, so Overlaps deals with
    // Kind::Point before it calls this.
    const Shape2D& Shape() const
    {
        switch (kind) {
        case Kind::Circle:
            return circle;
        case Kind::Polygon:
            return polygon;
        default:
            return capsule;
        }
    }
    bool Overlaps(const BodyPart2D& part) const
    {
        if (kind == Kind::Point)
            return part.shape->ContainsPoint(part.body->transform, point);
        // The query shape is already built in world coordinates, so it gets the identity transform
        // while the part uses its body's.
        const Transform2D identity;
        // One touching child is enough, and the loop ends there.
        for (int32_t child = 0; child < part.shape->ChildCount(); ++child) {
            if (ShapesOverlap2D(Shape(), 0, *part.shape, child, identity, part.body->transform))
                return true;
        }
        return false;
    }
};

// Collects each collider once, however many of its parts touch the shape. It holds references
// only, so it must not outlive the RunOverlap call that made it.
class OverlapVisitor final : public BoxQueryVisitor2D {
public:
    OverlapVisitor(const Filter& filterValue, const OverlapShape& shapeValue, DynamicArray<Collider2D*>& outValue, uint32_t firstValue)
        : filter(filterValue), shape(shapeValue), out(outValue), first(firstValue)
    {
    }
    bool VisitPart(BodyPart2D& part) override
    {
        Collider2D* collider = filter.Accept(part);
        // A collider already listed by this query is skipped before the exact test, which saves
        // the costlier shape comparison for its other parts. The answer true lets the box query go
        // on to the next part.
        if (collider == nullptr || std::find(out.begin() + first, out.end(), collider) != out.end())
            return true;
        if (shape.Overlaps(part))
            out.PushBack(collider);
        return true;
    }

private:
    const Filter& filter;
    const OverlapShape& shape;
    DynamicArray<Collider2D*>& out;
    uint32_t first;
};

// The shape's bounds must be set before this call, because the world offers only the parts its box
// query finds there, and the exact test comes after that.
uint32_t RunOverlap(const OverlapShape& shape, const QueryFilter2D& given, DynamicArray<Collider2D*>& out)
{
    const World2D* world = Physics2DWorld::GetEngineWorld();
    if (world == nullptr)
        return 0;
    const Filter filter(given);
    const uint32_t first = out.Size();
    OverlapVisitor visitor(filter, shape, out, first);
    world->QueryBox(visitor, shape.bounds);
    // Lowest z first. The functions that answer a single collider depend on this order, since they
    // take the first element.
    std::sort(out.begin() + first, out.end(), [](const Collider2D* a, const Collider2D* b) { return DepthOf(a) < DepthOf(b); });
    return out.Size() - first;
}

// Replaces degenerate sizes so that shapes can be built: 0, -2 and NaN all give 0.0001. A small
// size above the epsilon, such as 0.00005, is kept as it is.
float AtLeast(float value) { return value > QueryEpsilon ? value : MinimumSize2D; }

}  // namespace

namespace Physics2DQuery {

// Each collider gives at most one hit. A segment with length goes through SegmentWalk; one without
// length is answered as a point query, and only if starts inside colliders count.
uint32_t CastSegment(const Vector2f& start, const Vector2f& end, const QueryFilter2D& given, bool startInColliders,
                     DynamicArray<QueryHit2D>& out)
{
    const World2D* world = Physics2DWorld::GetEngineWorld();
    if (world == nullptr)
        return 0;
    const uint32_t first = out.Size();
    const Vector2f along = end - start;
    // Squared lengths are compared, which avoids a square root: the limit is a length of 0.00001.
    const bool nonDegenerate = along.x * along.x + along.y * along.y > QueryEpsilon * QueryEpsilon;
    const Physics2DSettings* settings = Physics2DSettings::Get();
    // A true argument overrides the setting, while false leaves the choice to it.
    const bool detectStart = startInColliders || (settings != nullptr && settings->GetQueriesDetectStartInside());
    if (nonDegenerate) {
        const Filter filter(given);
        SegmentWalk walk(filter, start, end, detectStart, out, first, world->collisionManager.broadPhase);
        walk.Run();
    } else if (detectStart) {
        // No direction: the colliders holding the start, with a zero normal.
        DynamicArray<Collider2D*> inside(LabelTempThread);
        // The same filter is handed on, so layers, depth and triggers count as they do in the
        // walk. The point query lists each collider once, so no merging is needed.
        FindCollidersAtPoint(start, given, inside);
        for (Collider2D* collider : inside) {
            QueryHit2D hit;
            hit.centroid = start;
            hit.point = start;
            hit.collider = collider;
            out.PushBack(hit);
        }
    }
    SortByFraction(out.begin() + first, out.end());
    return out.Size() - first;
}

// The direction's length does not matter, only distance sets the reach. For a finite distance of
// 10, a hit 4 units away has fraction 0.4; for an infinite one the fraction is scaled so that it
// reads as about 4. A zero direction can find only colliders that hold the origin.
uint32_t CastRay(const Vector2f& origin, const Vector2f& direction, float distance, const QueryFilter2D& filter,
                 bool startInColliders, DynamicArray<QueryHit2D>& out)
{
    const Vector2f unit = Normalised(direction);
    const bool infinite = std::isinf(distance);
    Vector2f end = origin + unit * (infinite ? InfiniteRayLength : distance);
    // A finite but huge distance can overflow the end point, and the ray then falls back to the
    // length used for infinite rays.
    if (!std::isfinite(end.x) || !std::isfinite(end.y))
        end = origin + unit * InfiniteRayLength;
    const uint32_t first = out.Size();
    const uint32_t count = CastSegment(origin, end, filter, startInColliders, out);
    if (infinite) {
        // The same length stands for the cast and for the reported fractions, so that
        // fractions read as distances and distances stay right.
        for (uint32_t index = first; index < out.Size(); ++index)
            out[index].fraction *= InfiniteRayLength;
    }
    return count;
}

// The cast gathers every hit before copying, so a small capacity shortens the answer but not the
// work.
uint32_t CastRay(const Vector2f& origin, const Vector2f& direction, float distance, const QueryFilter2D& filter,
                 bool startInColliders, QueryHit2D* hits, uint32_t capacity)
{
    if (capacity == 0 || hits == nullptr)
        return 0;
    DynamicArray<QueryHit2D> found(LabelTempThread);
    CastRay(origin, direction, distance, filter, startInColliders, found);
    return CopyOut(found, hits, capacity);
}

// Treats each collider as a flat figure at its own z. The ray is projected onto the plane to find
// candidates, and each one is then tested at the point where the ray crosses its depth.
uint32_t IntersectRay3D(const Vector3f& origin, const Vector3f& direction, float distance, uint32_t layerMask,
                        DynamicArray<QueryHit2D>& out)
{
    const float length = Magnitude(direction);
    // Written as a negation so that a NaN length is turned away together with zero.
    if (!(length > 0.0f))
        return 0;
    const Vector3f unit = direction / length;
    const bool infinite = std::isinf(distance);
    const float reach = infinite ? InfiniteRayLength : distance;
    const float inverseDistance = infinite ? 1.0f : 1.0f / distance;
    const Vector3f end = origin + unit * reach;
    // A ray that stays at one depth crosses no collider plane. This also keeps unit.z from being 0
    // in the division below.
    if (std::fabs(origin.z - end.z) <= QueryEpsilon)
        return 0;
    QueryFilter2D filter;
    filter.layerMask = layerMask;
    filter.minDepth = std::min(origin.z, end.z);
    filter.maxDepth = std::max(origin.z, end.z);
    DynamicArray<QueryHit2D> hits(LabelTempThread);
    // Starts inside must count, because the projected start can lie within a figure that the ray
    // reaches only further along. A ray straight along z projects to a single point, and the point
    // query then supplies all the candidates.
    CastSegment(Vector2f(origin.x, origin.y), Vector2f(end.x, end.y), filter, true, hits);
    const bool towardPositiveZ = end.z > origin.z;
    // Planes are ordered as the ray meets them, by rising z or falling z. The planar fractions
    // would give the wrong order here.
    std::sort(hits.begin(), hits.end(), [towardPositiveZ](const QueryHit2D& a, const QueryHit2D& b) {
        return towardPositiveZ ? DepthOf(a.collider) < DepthOf(b.collider) : DepthOf(a.collider) > DepthOf(b.collider);
    });
    const uint32_t first = out.Size();
    for (const QueryHit2D& hit : hits) {
        // Where the ray meets the collider's plane.
        const float parameter = (DepthOf(hit.collider) - origin.z) / unit.z;
        if (!(parameter > 0.0f))
            continue;
        const Vector3f meeting = origin + unit * parameter;
        // The projection crossing an outline somewhere does not mean the ray is inside it at that
        // depth, so the meeting point is tested exactly.
        if (!hit.collider->OverlapPoint(Vector2f(meeting.x, meeting.y)))
            continue;
        QueryHit2D kept = hit;
        kept.point = Vector2f(meeting.x, meeting.y);
        kept.centroid = kept.point;
        kept.distance = parameter * inverseDistance;
        kept.fraction = kept.distance;
        out.PushBack(kept);
    }
    return out.Size() - first;
}

// Answers the collider whose plane the ray meets first. When nothing is met, hit is left
// untouched.
bool IntersectRay3D(const Vector3f& origin, const Vector3f& direction, float distance, uint32_t layerMask,
                    QueryHit2D& hit)
{
    DynamicArray<QueryHit2D> hits(LabelTempThread);
    if (IntersectRay3D(origin, direction, distance, layerMask, hits) == 0)
        return false;
    hit = hits[0];
    return true;
}

uint32_t FindCollidersAtPoint(const Vector2f& point, const QueryFilter2D& filter, DynamicArray<Collider2D*>& out)
{
    OverlapShape shape;
    shape.kind = OverlapShape::Kind::Point;
    shape.point = point;
    // A box of no size is enough to find the parts whose boxes hold the point.
    shape.bounds = AABB2D{point, point};
    return RunOverlap(shape, filter, out);
}

uint32_t FindCollidersInCircle(const Vector2f& centre, float radius, const QueryFilter2D& filter,
                               DynamicArray<Collider2D*>& out)
{
    // Zero, negative and NaN radii all fail this comparison and are answered as a point query.
    if (!(radius >= PointRadius))
        return FindCollidersAtPoint(centre, filter, out);
    OverlapShape shape;
    shape.kind = OverlapShape::Kind::Circle;
    shape.circle.radius = radius;
    shape.circle.position = centre;
    shape.circle.ComputeBounds(shape.bounds, Transform2D(), 0);
    return RunOverlap(shape, filter, out);
}

// The angle is in degrees. SetBox takes half extents, so a size of (2, 1) is passed as 1 and 0.5.
uint32_t FindCollidersInBox(const Vector2f& centre, const Vector2f& size, float angle, const QueryFilter2D& filter,
                            DynamicArray<Collider2D*>& out)
{
    OverlapShape shape;
    shape.kind = OverlapShape::Kind::Polygon;
    shape.polygon.SetBox(0.5f * AtLeast(size.x), 0.5f * AtLeast(size.y), centre, angle * DegreesToRadians2D);
    shape.polygon.ComputeBounds(shape.bounds, Transform2D(), 0);
    return RunOverlap(shape, filter, out);
}

// Direction 0 stands for vertical, and any other value is taken as horizontal. The width across
// the axis gives the round ends: a vertical size of (1, 3) has radius 0.5 and a straight part of
// 2.
uint32_t FindCollidersInCapsule(const Vector2f& centre, const Vector2f& size, int32_t direction, float angle,
                                const QueryFilter2D& filter, DynamicArray<Collider2D*>& out)
{
    const float width = AtLeast(size.x);
    const float height = AtLeast(size.y);
    const bool vertical = direction == 0;
    const float radius = 0.5f * (vertical ? width : height);
    float straight = vertical ? height - width : width - height;
    // When the size is wider across the axis than along it, the straight part would be negative.
    // It is set to 0.0001 instead, which leaves nearly a circle: a vertical (3, 1) has radius 1.5.
    straight = straight > QueryEpsilon ? straight : MinimumSize2D;
    OverlapShape shape;
    shape.kind = OverlapShape::Kind::Capsule;
    // The capsule is built upright, so a horizontal one is turned by a further quarter turn.
    const float radians = angle * DegreesToRadians2D + (vertical ? 0.0f : 0.5f * Physics2DPi);
    shape.capsule.SetOriented(radius, straight, centre, radians);
    shape.capsule.ComputeBounds(shape.bounds, Transform2D(), 0);
    return RunOverlap(shape, filter, out);
}

// When several colliders hold the point, the one with the lowest z is answered; null means none.
Collider2D* FindColliderAtPoint(const Vector2f& point, const QueryFilter2D& filter)
{
    DynamicArray<Collider2D*> found(LabelTempThread);
    return FindCollidersAtPoint(point, filter, found) != 0 ? found[0] : nullptr;
}

// Shares the z order of the point form, so the nearest to the centre is not preferred.
Collider2D* FindColliderInCircle(const Vector2f& centre, float radius, const QueryFilter2D& filter)
{
    DynamicArray<Collider2D*> found(LabelTempThread);
    return FindCollidersInCircle(centre, radius, filter, found) != 0 ? found[0] : nullptr;
}

}  // namespace Physics2DQuery
