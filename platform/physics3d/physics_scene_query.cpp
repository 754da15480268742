// Scene queries: broadphase candidates, then each query shape tested alone through the
// query's filter, with blocking and touching hits sorted out as the callers' SDK did.

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletCollision/NarrowPhaseCollision/btContinuousConvexCollision.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/physics3d/physics_sdk_internal.h"

namespace PhysicsSdk {

namespace {

// The broadphase walks stop here: no world reaches this far in single precision, and the ray's
// end must stay finite.
constexpr float LongestWalk = 1e30f;
// The margin of a query box, inside its extents (GJK wants one to be robust).
constexpr float QueryBoxMargin = 0.01f;
// How much farther than its radius a swept sphere is still tested against a box, relative to
// its distance from the box (single-precision rounding of the frames).
constexpr float SphereBoxSlack = 1e-4f;

// A query geometry as a Bullet shape on the stack.
class QueryShape {
public:
    // Builds all three Bullet shapes and then points `shape` at the one the geometry's kind asks
    // for. Negative radii and half heights are raised to 0 first. Bullet's capsule takes the full
    // length between its cap centres, so a half height of 0.5 becomes 1.0.
    explicit QueryShape(const Geometry& geometry)
        : sphere(std::max(geometry.radius, 0.0f)),
          box(ToBullet(geometry.halfExtents)),
          capsule(std::max(geometry.radius, 0.0f), 2.0f * std::max(geometry.halfHeight, 0.0f))
    {
        const Vec3& h = geometry.halfExtents;
        // The margin may not exceed the smallest half extent, or the box's core would turn inside
        // out: half extents of 0.5, 0.004 and 0.5 get a margin of 0.004, not 0.01. Bullet's
        // setMargin keeps the outer size as it was.
        box.setMargin(std::max(0.0f, std::min({QueryBoxMargin, h.x, h.y, h.z})));
        switch (geometry.kind) {
        case GeometryKind::Sphere: shape = &sphere; break;
        case GeometryKind::Capsule: shape = &capsule; break;
        case GeometryKind::Box: shape = &box; break;
        // A query geometry is a primitive: a mesh or a height field asks as a sphere of its
        // radius.
        case GeometryKind::ConvexMesh:
        case GeometryKind::TriangleMesh:
        case GeometryKind::HeightField: break;
        }
    }
    const btConvexShape& Get() const { return *shape; }

private:
    btSphereShape sphere;
    btBoxShape box;
    btCapsuleShapeX capsule;
    // Points into this same object, so a copied QueryShape would still refer to the members of the
    // one it came from. Build it where it is used and pass on the reference from Get.
    const btConvexShape* shape = &sphere;
};

}  // namespace

// GJK measures the gap between the two shapes with their margins included, and the EPA solver
// takes over when they overlap too deeply for GJK alone. A gap of exactly 0 counts as overlap, so
// shapes that merely touch are reported.
bool ConvexOverlap(const btConvexShape& a, const btTransform& ta, const btConvexShape& b, const btTransform& tb)
{
    btVoronoiSimplexSolver simplex;
    btGjkEpaPenetrationDepthSolver penetration;
    btGjkPairDetector detector(&a, &b, &simplex, &penetration);
    btDiscreteCollisionDetectorInterface::ClosestPointInput input;
    input.m_transformA = ta;
    input.m_transformB = tb;
    btPointCollector output;
    detector.getClosestPoints(input, output, nullptr);
    return output.m_hasResult && output.m_distance <= 0.0f;
}

namespace {

// Shapes a convex query can test: the convex ones, height fields and triangle meshes.
bool Queryable(const Shape& shape)
{
    // The sweep and overlap code relies on this check: what is convex is cast to btConvexShape,
    // and what is not goes to either the triangle mesh or the height field routine. A new concave
    // kind needs a routine of its own before it is let through here.
    return shape.collision->isConvex() || shape.geometry.kind == GeometryKind::HeightField ||
           shape.geometry.kind == GeometryKind::TriangleMesh;
}

// One query's progress: the filter stages, the blocking hit and the touch batches.
class QueryRun {
public:
    // Clears what an earlier query left in the callback, so one callback can serve several queries
    // in turn. The filter data is held by reference and must outlive the run.
    QueryRun(HitCallback& callback, const QueryFilterData& filterData, QueryFilterCallback* queryFilter)
        : hits(callback), data(filterData), filter(queryFilter)
    {
        hits.hasBlock = false;
        hits.touchCount = 0;
    }

    bool Stopped() const { return stopped; }
    // How far a hit may still lie: nothing beyond the blocking hit counts.
    float Reach(float distance) const { return hits.hasBlock ? std::min(distance, hits.block.distance) : distance; }
    // Whether the shape is of a kind the flags ask for (the cheap half of Admit).
    bool Wanted(const Shape& shape) const
    {
        const uint16_t kind = shape.actor->dynamic ? QueryDynamic : QueryStatic;
        return (shape.flags & ShapeSceneQuery) != 0 && (data.flags & kind) != 0;
    }

    // The type the pre-filter gives the shape, or None when the query passes over it.
    QueryHitType Admit(const Shape& shape) const
    {
        // Repeats the tests of Wanted because sweeps and overlaps come straight here without
        // calling it.
        if ((shape.flags & ShapeSceneQuery) == 0)
            return QueryHitType::None;
        const uint16_t kind = shape.actor->dynamic ? QueryDynamic : QueryStatic;
        if ((data.flags & kind) == 0)
            return QueryHitType::None;
        // The pre-filter runs when the flag is set and a callback was given; with either one
        // lacking, the shape counts as blocking.
        if ((data.flags & QueryPreFilter) != 0 && filter != nullptr)
            return filter->PreFilter(data, &shape, shape.actor);
        return QueryHitType::Block;
    }

    // Sorts one exact hit into the results. The order of the stages matters: the post-filter may
    // change the type, any-hit then ends the query, no-block turns blocks into touches, and only
    // after that are distances compared.
    void Offer(QueryHit& hit, QueryHitType type)
    {
        // The post-filter's answer replaces the pre-filter's type altogether, so a touch can
        // become a block here and the other way round.
        if ((data.flags & QueryPostFilter) != 0 && filter != nullptr)
            type = filter->PostFilter(data, hit);
        if (type == QueryHitType::None)
            return;
        // The first hit that passes the filters is stored as the block, even if its type is Touch,
        // and it need not be the nearest. Standing before the no-block step, this mode wins when
        // both flags are set.
        if ((data.flags & QueryAnyHit) != 0) {
            hits.block = hit;
            hits.hasBlock = true;
            stopped = true;
            return;
        }
        if ((data.flags & QueryNoBlock) != 0)
            type = QueryHitType::Touch;
        if (type == QueryHitType::Block) {
            // The comparison is strict, so of two blocks at the same distance the one offered
            // first stays.
            if (!hits.hasBlock || hit.distance < hits.block.distance) {
                hits.block = hit;
                hits.hasBlock = true;
            }
            return;
        }
        // A touch at exactly the block's distance is kept. Candidates do not come sorted by
        // distance, so a touch stored now may still turn out to lie beyond a later block; Finish
        // drops those left in the buffer.
        if (hits.hasBlock && hit.distance > hits.block.distance)
            return;
        // Noted before the buffer is looked at, so that a query without room for touches still
        // returns true when it met one.
        anyTouch = true;
        if (hits.maxTouches <= 0 || hits.touches == nullptr)
            return;
        hits.touches[hits.touchCount++] = hit;
        // A full buffer is handed over at once and refilled from the start: with room for 16, the
        // 16th touch sends all 16. Emptying it right away means there is always a free slot for
        // the next touch. A batch handed over here is out of reach of the trimming in Finish.
        if (hits.touchCount == hits.maxTouches) {
            const int32_t count = hits.touchCount;
            hits.touchCount = 0;
            // A callback that returns false ends the query: the visitors ask Stopped before
            // testing each further shape.
            if (!hits.ProcessTouches(hits.touches, count))
                stopped = true;
        }
    }

    // Hands over the last batch, without the touches beyond the blocking hit.
    bool Finish()
    {
        // Compacts the buffer in place, keeping the order. With a block at 5 and touches at 3, 7
        // and 5, the ones at 3 and 5 stay and the count falls to 2.
        if (hits.hasBlock && hits.touchCount > 0) {
            int32_t kept = 0;
            for (int32_t i = 0; i < hits.touchCount; ++i)
                if (!(hits.touches[i].distance > hits.block.distance))
                    hits.touches[kept++] = hits.touches[i];
            hits.touchCount = kept;
        }
        if (hits.touchCount > 0 && !stopped)
            hits.ProcessTouches(hits.touches, hits.touchCount);
        // Called last, after the final batch. Queries that give up early on a null scene or a bad
        // distance also return through here, so the callback gets its closing call in those cases
        // too.
        hits.Finish();
        return hits.hasBlock || anyTouch;
    }

private:
    HitCallback& hits;
    const QueryFilterData& data;
    QueryFilterCallback* filter;
    bool stopped = false;
    bool anyTouch = false;
};

// Every shape of a broadphase object, with its world frame.
template <class Visit>
void ForEachShapeOf(const btCollisionObject& object, Visit&& visit)
{
    // The user index tells what the user pointer holds: a Shape for an object made for a single
    // shape, an Actor for a body with a compound. The casts below depend on the two being set
    // together; objects with another index are passed over.
    if (object.getUserIndex() == ObjectIsSeparateShape) {
        visit(*static_cast<Shape*>(object.getUserPointer()), object.getWorldTransform());
        return;
    }
    if (object.getUserIndex() != ObjectIsActorBody)
        return;
    const Actor& actor = *static_cast<const Actor*>(object.getUserPointer());
    const btCompoundShape& compound = *actor.compound;
    for (int i = 0; i < compound.getNumChildShapes(); ++i) {
        // A compound child without a user pointer has no Shape behind it and is skipped.
        Shape* shape = static_cast<Shape*>(compound.getChildShape(i)->getUserPointer());
        if (shape != nullptr)
            visit(*shape, object.getWorldTransform() * compound.getChildTransform(i));
    }
}

// Feeds Bullet's ray test by filling in the fields its base class expects, then passes each object
// whose bounds the ray meets to the visitor. The visitor is held by reference and must live until
// the walk ends.
template <class Visit>
class RayWalk final : public btBroadphaseRayCallback {
public:
    // The length is given: squaring a long ray's span overflows.
    RayWalk(const btVector3& direction, float length, Visit& visitor) : visit(visitor)
    {
        // A zero component, negative zero included, gets a huge inverse instead of a division by
        // zero. For the direction (0, 0, -1) the third inverse is -1 and the signs below become 0,
        // 0 and 1, which tell Bullet which side of a box the ray meets first on each axis.
        for (int axis = 0; axis < 3; ++axis)
            m_rayDirectionInverse[axis] = direction[axis] == 0.0f ? btScalar(BT_LARGE_FLOAT) : 1.0f / direction[axis];
        m_signs[0] = m_rayDirectionInverse[0] < 0.0f;
        m_signs[1] = m_rayDirectionInverse[1] < 0.0f;
        m_signs[2] = m_rayDirectionInverse[2] < 0.0f;
        m_lambda_max = length;
    }
    bool process(const btBroadphaseProxy* proxy) override
    {
        visit(*static_cast<const btCollisionObject*>(proxy->m_clientObject));
        // The walk is not cut short from here. Once a query has stopped, its visitor returns at
        // once for the objects that remain.
        return true;
    }

private:
    Visit& visit;
};

// Unpacks a tree leaf: its data is the broadphase proxy, and the proxy's client object is the
// collision object the visitor wants.
template <class Visit>
class BoxWalk final : public btDbvt::ICollide {
public:
    explicit BoxWalk(Visit& visitor) : visit(visitor) {}
    void Process(const btDbvtNode* leaf) override
    {
        const btDbvtProxy* proxy = static_cast<const btDbvtProxy*>(leaf->data);
        visit(*static_cast<const btCollisionObject*>(proxy->m_clientObject));
    }

private:
    Visit& visit;
};

// The objects whose broadphase bounds meet the box, from both of Bullet's trees.
template <class Visit>
void WalkBox(Scene& scene, const btVector3& low, const btVector3& high, Visit&& visit)
{
    // Has to come before the trees are read, since the walk sees the bounds stored in them and not
    // the objects themselves.
    FlushPendingChanges(scene);
    const btDbvtVolume volume = btDbvtVolume::FromMM(low, high);
    BoxWalk<Visit> walk(visit);
    // The walk's stack belongs to the scene and is reused, so two box walks of one scene must not
    // run at the same time. That includes a sweep or overlap started from a filter or touch
    // callback while a walk is under way.
    for (btDbvt& tree : scene.broadphase->m_sets)
        tree.collideTVNoStackAlloc(tree.m_root, volume, scene.queryStack, walk);
}

// Clamping comes before the multiplication because callers may pass an infinite distance, and
// infinity times a zero component of the direction would give NaN.
btVector3 ClampedEnd(const btVector3& origin, const btVector3& direction, float distance)
{
    return origin + direction * std::min(distance, LongestWalk);
}

// Whether a sphere swept over `walked` along the direction surely stays clear of the box: the
// ray of its centre misses the box grown by the radius (and a little more, so that rounding
// never turns a touch into a miss). Most particle sweeps end here, before GJK is asked.
bool SphereSweepMissesBox(const btSphereShape& sphere, const btTransform& from, const btVector3& direction,
                          float walked, const btBoxShape& box, const btTransform& frame)
{
    // Works in the box's own frame, where its faces lie square to the axes and each axis can be
    // tested as a pair of planes.
    const btTransform toLocal = frame.inverse();
    const btVector3 origin = toLocal * from.getOrigin();
    const btVector3 along = toLocal.getBasis() * direction;
    // The slack grows with the distance from the box's centre: a sphere starting 99 units away
    // gets 1e-4 * 100 = 0.01 extra.
    const float slack = SphereBoxSlack * (1.0f + origin.length());
    // The grown box keeps square corners where the true reach of the sphere would be rounded, so
    // it is slightly too large. A ray that meets it may still miss, and the exact tests that
    // follow settle that.
    const btVector3 half = box.getHalfExtentsWithMargin() + btVector3(1, 1, 1) * (sphere.getRadius() + slack);
    float enter = 0.0f;
    float leave = walked;
    for (int axis = 0; axis < 3; ++axis) {
        const float o = origin[axis];
        const float d = along[axis];
        // Moving parallel to this pair of planes, the centre never crosses them: either it starts
        // outside and stays there, or this axis sets no limit. Dividing by so small a number is
        // avoided as well.
        if (std::fabs(d) < 1e-12f) {
            if (std::fabs(o) > half[axis])
                return true;
            continue;
        }
        float t0 = (-half[axis] - o) / d;
        float t1 = (half[axis] - o) / d;
        if (t0 > t1)
            std::swap(t0, t1);
        // The sweep is inside the box from the latest entry to the earliest exit. With a half size
        // of 1, a start at -5 and a direction of 1, this axis gives 4 and 6; if the sweep is 3
        // long, leave is 3 and enter is 4, so it misses.
        enter = std::max(enter, t0);
        leave = std::min(leave, t1);
        if (enter > leave)
            return true;
    }
    return false;
}

// Whether the sphere touches or overlaps the box as GJK with Bullet's margins measures it: the
// box's core (its extents less its margin) lies within the radius and the box's margin of the
// sphere's centre. Exact, and without the penetration solver GJK needs once they overlap.
bool SphereTouchesBox(const btSphereShape& sphere, const btVector3& centre, const btBoxShape& box,
                      const btTransform& frame)
{
    const btVector3 local = frame.invXform(centre);
    const float margin = box.getMargin();
    const btVector3 core = box.getHalfExtentsWithMargin() - btVector3(margin, margin, margin);
    // Clamping the centre to the core gives the core's nearest point, or the centre itself when it
    // lies inside. With a half extent of 1, margin 0.01 and radius 0.5, a centre at x = 1.4 has
    // its nearest point at 0.99; the gap of 0.41 is within the reach of 0.51, so they touch.
    btVector3 nearest = local;
    nearest.setMax(-core);
    nearest.setMin(core);
    const float reach = sphere.getRadius() + margin;
    return (local - nearest).length2() <= reach * reach;
}

// One convex cast against one shape at its frame: a start inside it hits at distance 0.
bool SweepConvexAgainst(const btConvexShape& cast, const btTransform& from, const btVector3& direction, float distance,
                        const Shape& shape, const btTransform& frame, QueryHit& hit)
{
    // Concave shapes have their own sweep routines, and on a hit just the shape and actor are
    // added here. The convex cast below must not see them, as it casts the collision shape to
    // btConvexShape.
    if (!shape.collision->isConvex()) {
        const bool met = shape.geometry.kind == GeometryKind::TriangleMesh
                             ? SweepTriangleMesh(cast, from, direction, distance, *shape.collision, frame, hit)
                             : SweepHeightField(cast, from, direction, distance, *shape.collision, frame, hit);
        if (!met)
            return false;
        hit.shape = const_cast<Shape*>(&shape);
        hit.actor = shape.actor;
        return true;
    }
    const float walked = std::min(distance, LongestWalk);
    btTransform to = from;
    to.setOrigin(from.getOrigin() + direction * walked);
    const btConvexShape& target = *static_cast<const btConvexShape*>(shape.collision);
    const bool sphereOnBox =
        cast.getShapeType() == SPHERE_SHAPE_PROXYTYPE && target.getShapeType() == BOX_SHAPE_PROXYTYPE;
    // These two references are meaningful only when sphereOnBox is true, and each use below is
    // guarded by it.
    const auto& sphere = static_cast<const btSphereShape&>(cast);
    const auto& box = static_cast<const btBoxShape&>(target);
    if (sphereOnBox && SphereSweepMissesBox(sphere, from, direction, walked, box, frame))
        return false;
    hit.shape = const_cast<Shape*>(&shape);
    hit.actor = shape.actor;
    const bool startsTouching = sphereOnBox ? SphereTouchesBox(sphere, from.getOrigin(), box, frame)
                                            : ConvexOverlap(cast, from, target, frame);
    // A sweep that starts in contact has no surface to report, so it gives the cast's own origin
    // as the position and the reverse of the direction as the normal.
    if (startsTouching) {
        hit.distance = 0.0f;
        hit.position = FromBullet(from.getOrigin());
        hit.normal = FromBullet(-direction);
        return true;
    }
    // With no way to go, the start test above was the whole answer. Written as a negation so that
    // NaN also ends here.
    if (!(walked > 0.0f))
        return false;
    btVoronoiSimplexSolver simplex;
    btGjkEpaPenetrationDepthSolver penetration;
    btContinuousConvexCollision caster(&cast, &target, &simplex, &penetration);
    btConvexCast::CastResult result;
    result.m_fraction = 1.0f;
    // The target stands still, so its frame is passed as both start and end. A normal of almost no
    // length is refused before normalized() would divide by that length.
    if (!caster.calcTimeOfImpact(from, to, frame, frame, result) || result.m_normal.length2() < 1e-8f)
        return false;
    btVector3 normal = result.m_normal.normalized();
    // The reported normal faces against the sweep, whichever way the solver returned it.
    if (normal.dot(direction) > 0.0f)
        normal = -normal;
    // The fraction is of the clamped walk, not of the distance asked for: 0.25 of a walk of 8 is a
    // distance of 2. The negated comparison below also rejects NaN.
    hit.distance = result.m_fraction * walked;
    if (!(hit.distance <= distance))
        return false;
    hit.position = FromBullet(result.m_hitPoint);
    hit.normal = FromBullet(normal);
    return true;
}

// Casts one convex shape through the scene and leaves the results in the run; the return value is
// always true and says nothing about hits. The caller finishes the run. A null skippedActor leaves
// nobody out.
bool SweepConvex(Scene& scene, const btConvexShape& cast, const btTransform& from, const btVector3& direction,
                 float distance, QueryRun& run, const Actor* skippedActor)
{
    const float walked = std::min(distance, LongestWalk);
    btTransform to = from;
    to.setOrigin(from.getOrigin() + direction * walked);
    btVector3 low, high, endLow, endHigh;
    cast.getAabb(from, low, high);
    cast.getAabb(to, endLow, endHigh);
    // Joins the bounds at the start and at the end. As the cast moves in a straight line without
    // turning, the joined box also covers everything in between.
    low.setMin(endLow);
    high.setMax(endHigh);
    WalkBox(scene, low, high, [&](const btCollisionObject& object) {
        ForEachShapeOf(object, [&](Shape& shape, const btTransform& frame) {
            if (run.Stopped() || shape.actor == skippedActor || !Queryable(shape))
                return;
            // Unlike in Raycast, the filter is asked before the exact test, so it also hears of
            // shapes that the cast then misses.
            const QueryHitType type = run.Admit(shape);
            if (type == QueryHitType::None)
                return;
            QueryHit hit;
            // The cast goes the full distance even when a nearer block is known; Offer discards
            // what lies behind it.
            if (SweepConvexAgainst(cast, from, direction, distance, shape, frame, hit))
                run.Offer(hit, type);
        });
    });
    return true;
}

// The world frame of one of an actor's shapes.
btTransform ShapeFrame(const Actor& actor, const Shape& shape)
{
    // A shape lives in one of three places: on its own collision object, as a child of the actor's
    // compound, or in neither, when its frame has to be put together by hand.
    if (shape.separate != nullptr)
        return shape.separate->getWorldTransform();
    if (shape.compoundIndex >= 0)
        return actor.body->getWorldTransform() * actor.compound->getChildTransform(shape.compoundIndex);
    // The body's frame sits at the centre of mass, so that offset is undone before the local pose
    // is applied. Without rotation, a body at height 5 with its centre of mass at 1 and a shape at
    // 0 puts the shape at 4.
    return actor.body->getWorldTransform() * ToBullet(actor.centerOfMass).inverse() * ToBullet(shape.localPose);
}

// Actor sweeps use the shape itself as the cast, which is why it must be convex: both callers cast
// it to btConvexShape on the strength of this check.
bool SweepsWithBody(const Shape& shape)
{
    return (shape.flags & ShapeSceneQuery) != 0 && (shape.flags & ShapeTrigger) == 0 && shape.collision->isConvex();
}

// Keeps every touch (up to the caller's capacity) and the nearest block of an actor's sweeps.
class MultipleSweepHits final : public HitCallback {
public:
    MultipleSweepHits(QueryHit* out, int32_t outCapacity, QueryHit* scratch, int32_t scratchCapacity)
        : HitCallback(scratch, scratchCapacity), results(out), capacity(outCapacity)
    {
    }
    // Copies each batch out of the scratch buffer before it is refilled. It returns true even when
    // the results are full, because the sweep has to go on to find the nearest block.
    bool ProcessTouches(const QueryHit* hits, int32_t count) override
    {
        for (int32_t i = 0; i < count; ++i) {
            if (written < capacity)
                results[written++] = hits[i];
            else
                overflow = true;
        }
        return true;
    }

    QueryHit* results;
    int32_t capacity;
    int32_t written = 0;
    // Set when a touch found no room; filling the results exactly is not an overflow.
    bool overflow = false;
};

}  // namespace

bool Raycast(Scene* scene, const Vec3& origin, const Vec3& unitDirection, float distance, HitCallback& hits,
             uint32_t, const QueryFilterData& data, QueryFilterCallback* filter)
{
    QueryRun run(hits, data, filter);
    // The negated comparison turns away NaN as well as negative distances, while 0 and infinity
    // are let through.
    if (scene == nullptr || !(distance >= 0.0f))
        return run.Finish();
    FlushPendingChanges(*scene);
    const btVector3 from = ToBullet(origin);
    const btVector3 direction = ToBullet(unitDirection);
    auto visit = [&](const btCollisionObject& object) {
        ForEachShapeOf(object, [&](Shape& shape, const btTransform& frame) {
            if (run.Stopped() || !run.Wanted(shape))
                return;
            // The exact test first: most candidates miss, and the filter is pure, so asking it
            // only about hits gives the same answer for less.
            RaycastHit found;
            // The reach shrinks as blocks are found: after a block at 10 on a ray of 100, later
            // shapes are tested only up to 10.
            const bool met = shape.geometry.kind == GeometryKind::HeightField
                                 ? RaycastHeightField(*shape.collision, frame, from, direction, run.Reach(distance), found)
                                 : RaycastGeometryAt(shape.geometry, frame, from, direction, run.Reach(distance), found);
            if (!met)
                return;
            const QueryHitType type = run.Admit(shape);
            if (type == QueryHitType::None)
                return;
            QueryHit hit;
            hit.shape = &shape;
            hit.actor = shape.actor;
            hit.position = found.position;
            hit.normal = found.normal;
            hit.distance = found.distance;
            hit.u = found.u;
            hit.v = found.v;
            hit.faceIndex = found.faceIndex;
            run.Offer(hit, type);
        });
    };
    // Uses the same clamp as ClampedEnd, so that the length given to the walk and the end point
    // given to rayTest agree.
    RayWalk<decltype(visit)> walk(direction, std::min(distance, LongestWalk), visit);
    scene->broadphase->rayTest(from, ClampedEnd(from, direction, distance), walk);
    return run.Finish();
}

bool Sweep(Scene* scene, const Geometry& geometry, const Pose& pose, const Vec3& unitDirection, float distance,
           HitCallback& hits, uint32_t, const QueryFilterData& data, QueryFilterCallback* filter)
{
    QueryRun run(hits, data, filter);
    if (scene == nullptr || !(distance >= 0.0f))
        return run.Finish();
    const QueryShape cast(geometry);
    SweepConvex(*scene, cast.Get(), ToBullet(pose), ToBullet(unitDirection), distance, run, nullptr);
    return run.Finish();
}

// Tests one known shape directly, without broadphase, flags or filter, so a shape that scene
// queries would pass over can still be hit here. The shape must belong to an actor, since its
// frame is worked out from it.
bool SweepAgainstShape(const Geometry& geometry, const Pose& pose, const Vec3& unitDirection, float distance,
                       const Shape* shape, QueryHit& hit)
{
    if (shape == nullptr || !(distance >= 0.0f))
        return false;
    const QueryShape cast(geometry);
    return SweepConvexAgainst(cast.Get(), ToBullet(pose), ToBullet(unitDirection), distance, *shape,
                              ShapeFrame(*shape->actor, *shape), hit);
}

Pose GetShapeWorldPose(const Shape* shape)
{
    return FromBullet(ShapeFrame(*shape->actor, *shape));
}

namespace {

bool IsPrimitive(GeometryKind kind)
{
    return kind == GeometryKind::Sphere || kind == GeometryKind::Capsule || kind == GeometryKind::Box;
}

// The twelve numbers of a frame that its bounds depend on (the basis rows and the origin).
void FrameNumbers(const btTransform& frame, float (&out)[12])
{
    // Copies the numbers one by one because btVector3 carries a fourth component, which would
    // otherwise take part in the byte comparison of GetShapeBounds. Row 1, column 2 lands at index
    // 5, and the origin fills 9 to 11.
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            out[3 * row + column] = frame.getBasis()[row][column];
    for (int axis = 0; axis < 3; ++axis)
        out[9 + axis] = frame.getOrigin()[axis];
}

// Compares bits, not values: 0 and -0 differ, which at worst costs a new computation, and a NaN
// equals an identical NaN, so it does not force one each time.
bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Only the fields a primitive's Bullet shape is made from.
bool SamePrimitiveSize(const Geometry& a, const Geometry& b)
{
    return a.kind == b.kind && SameBits(a.radius, b.radius) && SameBits(a.halfHeight, b.halfHeight) &&
           SameBits(a.halfExtents.x, b.halfExtents.x) && SameBits(a.halfExtents.y, b.halfExtents.y) &&
           SameBits(a.halfExtents.z, b.halfExtents.z);
}

}  // namespace

// Remembers a primitive's last bounds in the shape and works them out again when its frame or size
// has changed. The shape must belong to an actor.
void GetShapeBounds(const Shape* shape, Vec3& minimum, Vec3& maximum)
{
    const btTransform frame = ShapeFrame(*shape->actor, *shape);
    // Other kinds are computed afresh each time, as SamePrimitiveSize does not look at the fields
    // that define them.
    if (!IsPrimitive(shape->geometry.kind)) {
        ComputeBounds(shape->geometry, FromBullet(frame), 1.0f, minimum, maximum);
        return;
    }
    // Writes to the shape although it is passed as const, so the bounds of one shape must not be
    // asked for from two threads at once.
    Shape::BoundsMemo& memo = const_cast<Shape*>(shape)->boundsMemo;
    float numbers[12];
    FrameNumbers(frame, numbers);
    // The valid flag is tested first, so a memo that was never filled is not compared.
    if (!memo.valid || std::memcmp(numbers, memo.frame, sizeof numbers) != 0 ||
        !SamePrimitiveSize(memo.geometry, shape->geometry)) {
        ComputeBounds(shape->geometry, FromBullet(frame), 1.0f, memo.minimum, memo.maximum);
        std::memcpy(memo.frame, numbers, sizeof numbers);
        memo.geometry = shape->geometry;
        memo.valid = true;
    }
    minimum = memo.minimum;
    maximum = memo.maximum;
}

namespace {

// Hands every leaf of a walk to the visitor with its bounds.
class LeafWalk final : public btDbvt::ICollide {
public:
    LeafWalk(uint16_t flags, QueryShapeVisitor& to) : queryFlags(flags), visitor(to) {}
    void Process(const btDbvtNode* leaf) override
    {
        const btDbvtProxy* proxy = static_cast<const btDbvtProxy*>(leaf->data);
        const Vec3 low = FromBullet(leaf->volume.Mins());
        const Vec3 high = FromBullet(leaf->volume.Maxs());
        // The bounds are those of the leaf, so all shapes of one compound body are reported with
        // the same box, that of the whole body, and not with their own.
        ForEachShapeOf(*static_cast<const btCollisionObject*>(proxy->m_clientObject),
                       [&](Shape& shape, const btTransform&) {
                           const uint16_t kind = shape.actor->dynamic ? QueryDynamic : QueryStatic;
                           // Applies the same kind and flag tests as sweeps and overlaps, but asks
                           // no filter: what is visited is a candidate, not a hit.
                           if (Queryable(shape) && (shape.flags & ShapeSceneQuery) != 0 && (queryFlags & kind) != 0)
                               visitor.Visit(&shape, low, high);
                       });
    }

private:
    uint16_t queryFlags;
    QueryShapeVisitor& visitor;
};

}  // namespace

void ForEachQueryShape(Scene* scene, uint16_t queryFlags, QueryShapeVisitor& visitor)
{
    if (scene == nullptr)
        return;
    FlushPendingChanges(*scene);
    const float infinity = std::numeric_limits<float>::infinity();
    // An infinite box meets the bounds of each leaf, which turns the box walk into a listing of
    // both trees.
    const btDbvtVolume everywhere =
        btDbvtVolume::FromMM(btVector3(-infinity, -infinity, -infinity), btVector3(infinity, infinity, infinity));
    LeafWalk walk(queryFlags, visitor);
    for (btDbvt& tree : scene->broadphase->m_sets)
        tree.collideTVNoStackAlloc(tree.m_root, everywhere, scene->queryStack, walk);
}

// Must build its box just as Overlap does, from a QueryShape and its getAabb, or the bounds
// returned would no longer be those that Overlap walks with.
void GetOverlapWalkBounds(const Geometry& geometry, const Pose& pose, Vec3& minimum, Vec3& maximum)
{
    const QueryShape query(geometry);
    btVector3 low, high;
    query.Get().getAabb(ToBullet(pose), low, high);
    minimum = FromBullet(low);
    maximum = FromBullet(high);
}

// Uses Bullet's own volume test, the one the tree walk applies, so the answer matches the walk's.
// Bounds that share just a face meet: one ending at x = 2 meets one starting at x = 2.
bool BroadphaseBoundsMeet(const Vec3& minimumA, const Vec3& maximumA, const Vec3& minimumB, const Vec3& maximumB)
{
    const btDbvtVolume a = btDbvtVolume::FromMM(ToBullet(minimumA), ToBullet(maximumA));
    const btDbvtVolume b = btDbvtVolume::FromMM(ToBullet(minimumB), ToBullet(maximumB));
    return Intersect(a, b);
}

bool Overlap(Scene* scene, const Geometry& geometry, const Pose& pose, HitCallback& hits, const QueryFilterData& data,
             QueryFilterCallback* filter)
{
    QueryRun run(hits, data, filter);
    if (scene == nullptr)
        return run.Finish();
    const QueryShape query(geometry);
    const btTransform frame = ToBullet(pose);
    btVector3 low, high;
    query.Get().getAabb(frame, low, high);
    WalkBox(*scene, low, high, [&](const btCollisionObject& object) {
        ForEachShapeOf(object, [&](Shape& shape, const btTransform& shapeFrame) {
            if (run.Stopped() || !Queryable(shape))
                return;
            const QueryHitType type = run.Admit(shape);
            if (type == QueryHitType::None)
                return;
            bool touching = false;
            // Queryable has already narrowed the kinds down, so what reaches the last branch is a
            // height field.
            if (shape.collision->isConvex())
                touching = ConvexOverlap(query.Get(), frame, *static_cast<const btConvexShape*>(shape.collision),
                                         shapeFrame);
            else if (shape.geometry.kind == GeometryKind::TriangleMesh)
                touching = OverlapTriangleMesh(query.Get(), frame, *shape.collision, shapeFrame);
            else
                touching = OverlapHeightField(query.Get(), frame, *shape.collision, shapeFrame);
            if (!touching)
                return;
            QueryHit hit;
            hit.shape = &shape;
            hit.actor = shape.actor;
            // All overlaps lie at distance 0, so the first block offered stays and no touch is
            // ever dropped for lying beyond it.
            hit.distance = 0.0f;
            run.Offer(hit, type);
        });
    });
    return run.Finish();
}

bool SweepActorClosest(Actor* actor, Scene* scene, const Vec3& unitDirection, float distance, uint32_t,
                       QueryHit& closest, int32_t& shapeIndex, const QueryFilterData& data,
                       QueryFilterCallback* filter)
{
    if (actor == nullptr || scene == nullptr || !(distance >= 0.0f))
        return false;
    // The shape frames are read below before SweepConvex makes its own flush, so pending changes
    // have to be applied here first.
    FlushPendingChanges(*scene);
    bool found = false;
    for (int i = 0; i < actor->shapes.size(); ++i) {
        const Shape& shape = *actor->shapes[i];
        if (!SweepsWithBody(shape))
            continue;
        // There is no buffer for touches, so this sweep can yield nothing but blocks. Each shape
        // gets a callback and a run of its own, which keeps one shape's block from hiding
        // another's.
        HitCallback single(nullptr, 0);
        QueryRun run(single, data, filter);
        SweepConvex(*scene, *static_cast<const btConvexShape*>(shape.collision), ShapeFrame(*actor, shape),
                    ToBullet(unitDirection), distance, run, actor);
        run.Finish();
        // On a tie the shape with the lower index wins. When nothing blocks, closest and
        // shapeIndex are left as the caller had them.
        if (single.hasBlock && (!found || single.block.distance < closest.distance)) {
            closest = single.block;
            shapeIndex = i;
            found = true;
        }
    }
    return found;
}

int32_t SweepActorMultiple(Actor* actor, Scene* scene, const Vec3& unitDirection, float distance, uint32_t,
                           QueryHit* touches, int32_t capacity, QueryHit& block, bool& blockingHit, bool& overflow,
                           const QueryFilterData& data, QueryFilterCallback* filter)
{
    blockingHit = false;
    overflow = false;
    if (actor == nullptr || scene == nullptr || !(distance >= 0.0f))
        return 0;
    FlushPendingChanges(*scene);
    int32_t written = 0;
    for (int i = 0; i < actor->shapes.size(); ++i) {
        const Shape& shape = *actor->shapes[i];
        if (!SweepsWithBody(shape))
            continue;
        QueryHit scratch[16];
        // Each shape writes on from where the last one stopped: with a capacity of 20 and 12
        // touches written, the next gets touches + 12 and room for 8. Touches pass through the
        // scratch buffer in batches of 16.
        MultipleSweepHits hits(touches + written, std::max(capacity - written, 0), scratch, 16);
        QueryRun run(hits, data, filter);
        SweepConvex(*scene, *static_cast<const btConvexShape*>(shape.collision), ShapeFrame(*actor, shape),
                    ToBullet(unitDirection), distance, run, actor);
        run.Finish();
        written += hits.written;
        overflow = overflow || hits.overflow;
        // The nearest block of all shapes is chosen here, but touches are trimmed only against the
        // block of their own shape's sweep. One may therefore lie beyond the block returned, and a
        // shape touched by two of the actor's shapes is listed twice.
        if (hits.hasBlock && (!blockingHit || hits.block.distance < block.distance)) {
            block = hits.block;
            blockingHit = true;
        }
    }
    return written;
}

}  // namespace PhysicsSdk
