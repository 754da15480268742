// The scene queries over a small static scene: start-inside rules, distances, layer masks,
// trigger modes, buffers, body sweeps, capsules, re-entrance and allocation.

#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <string>

#include "math/ray.h"
#include "modules/physics3d/box_shape_collider.h"
#include "modules/physics3d/physics_query.h"
#include "modules/physics3d/rigid_body_3d.h"
#include "tests/modules/physics3d/physics3d_fixture.h"
#include "tests/support/report_capture.h"

namespace {

// Every layer bit is set, so tests that pass it leave the layer filter open.
constexpr uint32_t All = 0xFFFFFFFFu;
constexpr float Infinity = std::numeric_limits<float>::infinity();
const Quaternionf Identity = Quaternionf::Identity();

// Every test starts from the fixed scene that SetUp builds, and the tests tell boxes apart by
// entity name. The boxes lie on separate axes, so a ray from the origin along one axis meets one
// group. Moving or adding a box here can change the counts and distances expected further down.
class PhysicsQueryTest : public Physics3DFixture {
protected:
    void SetUp() override
    {
        // The base fixture goes first, because the boxes and the queries below rely on what it
        // sets up.
        Physics3DFixture::SetUp();
        // Along +z: Near (unit box at z 5). Along +y: Far, a long way off. Along -z: a trigger.
        // Along +x: Blocker on layer 0 at x 3, then Layer2 at x 6.
        Box("Near", {0.0f, 0.0f, 5.0f});
        // Its near face is at y 49999.5, out of reach for a 100 unit cast but not for an infinite
        // one.
        Box("Far", {0.0f, 50000.0f, 0.0f});
        Get<Collider>(Box("Trigger", {0.0f, 0.0f, -5.0f}))->SetTrigger(true);
        Box("Blocker", {3.0f, 0.0f, 0.0f});
        // It stands behind Blocker on the same ray, so a cast along +x returns it as the closest
        // hit only when the mask leaves layer 0 out.
        Box("Layer2", {6.0f, 0.0f, 0.0f}, 2);
        // Five small boxes in a row at x 20 to 24.
        for (int i = 0; i < 5; ++i)
            Box("Row", {20.0f + float(i), 0.0f, 0.0f});
    }

    // Layer and position are set before the BoxCollider is added, so the collider is created on an
    // entity already in its final place. The collider keeps its default size, a unit cube reaching
    // 0.5 from the centre.
    Entity* Box(const char* name, const Vector3f& position, int32_t layer = 0)
    {
        Entity* entity = Entity::CreateWithComponents(name, {"Transform"});
        entity->SetLayer(layer);
        entity->GetTransform()->SetPosition(position);
        Entity::AddComponentsByName(entity, {"BoxCollider"});
        return entity;
    }

    PhysicsQuery& Query() { return manager->GetQuery(); }
    // A null collider gives the empty string, so a comparison with "" reads as "nothing was hit".
    static std::string NameOf(const Collider* collider)
    {
        return collider != nullptr ? collider->GetEntity()->GetName() : "";
    }
    // Folds the bool result and the hit record into one name: the name of the closest collider, or
    // "" on a miss. The record is read only after the cast reports a hit.
    std::string ClosestAlong(const Vector3f& origin, const Vector3f& direction, float distance, uint32_t mask,
                             int32_t mode)
    {
        RayHitRecord hit;
        return Query().RaycastClosest(Ray(origin, direction), distance, hit, mask, mode) ? NameOf(hit.collider) : "";
    }
};

}  // namespace

// The same start point inside Near is put to each family of queries. Rays and closest casts skip a
// shape they start in, while overlaps, every-hit casts and buffer casts report it.
TEST_F(PhysicsQueryTest, RaysAndClosestCastsLeaveOutWhatTheyStartInWhileOverlapsAndAllFormsReportIt)
{
    const Vector3f inside{0.0f, 0.0f, 5.0f};
    const Vector3f forward{0.0f, 0.0f, 1.0f};
    // Nothing else lies on +z beyond Near, so skipping the box the ray starts in leaves an empty
    // answer.
    EXPECT_EQ(ClosestAlong(inside, forward, 100.0f, All, 0), "");
    EXPECT_FALSE(Query().RaycastAny(Ray(inside, forward), 100.0f, All, 0));
    EXPECT_TRUE(Query().AnyInSphere(inside, 0.1f, All, 0));
    ASSERT_EQ(Query().OverlapSphereList(inside, 0.1f, All, 0).size(), 1u);
    EXPECT_EQ(NameOf(Query().OverlapSphereList(inside, 0.1f, All, 0)[0]), "Near");

    RayHitRecord hit;
    const Vector3f quarter{0.25f, 0.25f, 0.25f};
    EXPECT_FALSE(Query().BoxCastClosest(inside, quarter, forward, Identity, 100.0f, hit, All, 0));
    // Both segment points are the same, so this sweeps a sphere of radius 0.25.
    EXPECT_FALSE(Query().CapsuleCastClosest(inside, inside, 0.25f, forward, 100.0f, hit, All, 0));
    for (const PhysicsQuery::HitList* hits :
         {&Query().BoxCastEveryHit(inside, quarter, forward, Identity, 100.0f, All, 0),
          &Query().CapsuleCastEveryHit(inside, inside + forward * 0.1f, 0.25f, forward, 100.0f, All, 0)}) {
        ASSERT_EQ(hits->size(), 1u);
        EXPECT_EQ(NameOf((*hits)[0].collider), "Near");
        // A shape already touched at the start comes back with distance 0 and a zero point. The
        // point is no contact position: Near is centred at z 5, so callers must check for distance
        // 0 before using it.
        EXPECT_EQ((*hits)[0].distance, 0.0f);
        EXPECT_EQ((*hits)[0].point, (Vector3f{0.0f, 0.0f, 0.0f}));
    }
    RayHitRecord buffer[2];
    // The return value counts the entries written, so only buffer[0] may be read although there is
    // room for two.
    ASSERT_EQ(Query().BoxCastIntoBuffer(inside, quarter, forward, buffer, 2, Identity, 100.0f, All, 0), 1);
    EXPECT_EQ(buffer[0].distance, 0.0f);

    // From outside, the closest forms do hit it, at its face.
    ASSERT_TRUE(Query().BoxCastClosest(Vector3f{0.0f, 0.0f, 0.0f}, quarter, forward, Identity, 100.0f, hit, All, 0));
    EXPECT_EQ(NameOf(hit.collider), "Near");
    // Near's face is at z 4.5 and the cast box reaches 0.25 ahead of its centre, so the centre
    // travels 4.5 - 0.25 = 4.25. The tolerance is wider than for the ray below.
    EXPECT_NEAR(hit.distance, 4.25f, 0.02f);
    // The normal points back against the cast, out of the face that was hit.
    EXPECT_NEAR(hit.normal.z, -1.0f, 1e-3f);
    ASSERT_TRUE(Query().RaycastClosest(Ray(Vector3f{0.0f, 0.0f, 0.0f}, forward), 100.0f, hit, All, 0));
    // A ray has no thickness, so it runs the full 5 - 0.5 = 4.5 to the face.
    EXPECT_NEAR(hit.distance, 4.5f, 1e-4f);
    EXPECT_NEAR(hit.point.z, 4.5f, 1e-4f);
    EXPECT_EQ(hit.triangleIndex, -1) << "a box is no triangle mesh";
}

TEST_F(PhysicsQueryTest, DistancesMasksAndTriggerModes)
{
    const Vector3f origin{0.0f, 0.0f, 0.0f};
    const Vector3f up{0.0f, 1.0f, 0.0f};
    const Vector3f right{1.0f, 0.0f, 0.0f};
    const Vector3f back{0.0f, 0.0f, -1.0f};
    // One row holds the arguments of a cast from the origin, the manager's global trigger setting
    // and the expected name. An empty expected name stands for a miss.
    struct Case {
        const char* what;
        Vector3f direction;
        float distance;
        uint32_t mask;
        int32_t mode;
        bool queriesHitTriggers;
        const char* expected;
    };
    // Mode 0 follows the global setting, 1 leaves triggers out and 2 includes them whatever the
    // setting says. Values outside 0 to 2, negative ones too, fall back to the global setting,
    // which is why 7 and -3 are each run against a different setting.
    const Case cases[] = {
        {"infinity reaches any distance", up, Infinity, All, 0, true, "Far"},
        {"a long finite distance reaches it too", up, 1e20f, All, 0, true, "Far"},
        {"a finite distance stops short", up, 100.0f, All, 0, true, ""},
        {"mask 0 hits nothing", right, 100.0f, 0u, 0, true, ""},
        {"every layer: the nearer box", right, 100.0f, All, 0, true, "Blocker"},
        {"only bit 2: only layer 2", right, 100.0f, 1u << 2, 0, true, "Layer2"},
        {"Ignore: never a trigger", back, 100.0f, All, 1, true, ""},
        {"Collide: always a trigger", back, 100.0f, All, 2, false, "Trigger"},
        {"UseGlobal with the setting on", back, 100.0f, All, 0, true, "Trigger"},
        {"UseGlobal with the setting off", back, 100.0f, All, 0, false, ""},
        {"a mode beyond 2 acts as UseGlobal", back, 100.0f, All, 7, false, ""},
        {"a mode beyond 2 acts as UseGlobal, on", back, 100.0f, All, -3, true, "Trigger"},
    };
    for (const Case& c : cases) {
        // The setting lives on the manager and outlasts a query, so each row writes it before
        // casting.
        manager->SetQueriesHitTriggers(c.queriesHitTriggers);
        EXPECT_EQ(ClosestAlong(origin, c.direction, c.distance, c.mask, c.mode), c.expected) << c.what;
        // The any form must agree with the closest form on whether there is a hit, so its expected
        // value comes from the same name.
        EXPECT_EQ(Query().RaycastAny(Ray(origin, c.direction), c.distance, c.mask, c.mode),
                  std::string(c.expected) != "")
            << c.what;
    }
    // Set again so that the checks below do not depend on which row happens to be last.
    manager->SetQueriesHitTriggers(true);
    // All seven boxes are within reach: the last Row box, centred at x 24, begins at 23.5.
    const PhysicsQuery::HitList& both = Query().RaycastEveryHit(Ray(origin, right), 100.0f, All, 0);
    EXPECT_EQ(both.size(), 7u) << "Blocker, Layer2 and the five Row boxes";
    // The two calls differ only in the mode, 2 then 1, so the trigger at z -5 is what changes the
    // answer.
    EXPECT_TRUE(Query().AnyInBox(Vector3f{0.0f, 0.0f, -5.0f}, Vector3f{0.1f, 0.1f, 0.1f}, Identity, All, 2));
    EXPECT_FALSE(Query().AnyInBox(Vector3f{0.0f, 0.0f, -5.0f}, Vector3f{0.1f, 0.1f, 0.1f}, Identity, All, 1));
}

TEST_F(PhysicsQueryTest, BufferFormsFillWhatFitsAndZeroOrNegativeCapacityAnswersNothing)
{
    const Vector3f row{22.0f, 0.0f, 0.0f};
    // Around x 22 this covers 19 to 25, while the row spans 19.5 to 24.5, so all five boxes are
    // inside and Layer2, ending at 6.5, is not.
    const Vector3f halfRow{3.0f, 0.25f, 0.25f};
    EXPECT_EQ(Query().OverlapBoxList(row, halfRow, Identity, All, 0).size(), 5u);
    Collider* colliders[3] = {nullptr, nullptr, nullptr};
    // Five boxes match but three fit, so the call returns 3, the number stored, and not the number
    // found.
    ASSERT_EQ(Query().OverlapBoxIntoBuffer(row, halfRow, Identity, colliders, 3, All, 0), 3);
    // The set drops repeats, so a size of 3 shows that three different colliders were stored.
    // Which three of the five is left open.
    EXPECT_EQ((std::set<Collider*>{colliders[0], colliders[1], colliders[2]}).size(), 3u);
    for (Collider* collider : colliders)
        EXPECT_EQ(NameOf(collider), "Row");
    // The sphere does overlap the row, so the 0 comes from the capacity alone. The negative
    // capacity below is treated the same way.
    EXPECT_EQ(Query().OverlapSphereIntoBuffer(row, 3.0f, colliders, 0, All, 0), 0);
    EXPECT_EQ(Query().OverlapCapsuleIntoBuffer(row, row, 3.0f, colliders, -4, All, 0), 0);

    RayHitRecord hits[3];
    // Starting at x 10 puts Blocker and Layer2 behind the ray and leaves the five Row boxes ahead.
    const Ray along(Vector3f{10.0f, 0.0f, 0.0f}, Vector3f{1.0f, 0.0f, 0.0f});
    EXPECT_EQ(Query().RaycastIntoBuffer(along, hits, 3, 100.0f, All, 0), 3);
    EXPECT_EQ(Query().RaycastIntoBuffer(along, hits, 0, 100.0f, All, 0), 0);
    EXPECT_EQ(Query().CapsuleCastIntoBuffer(along.origin, along.origin, 0.1f, along.direction, hits, 3, 100.0f, All, 0),
              3);
    EXPECT_EQ(Query().BoxCastIntoBuffer(along.origin, Vector3f{0.1f, 0.1f, 0.1f}, along.direction, hits, -1, Identity,
                                        100.0f, All, 0),
              0);
}

TEST_F(PhysicsQueryTest, CapsulesWithCoincidentPointsOrAlongNegativeXQueryCorrectly)
{
    // The order of p1 and p2 sets the direction of the axis but must not change the answer, so the
    // table holds one segment both ways round.
    struct Case {
        Vector3f p1, p2;
        bool overlaps;
    };
    // Near spans x -0.5 to 0.5 around z 5; radius 0.2.
    const Case cases[] = {
        {{2.0f, 0.0f, 5.0f}, {0.6f, 0.0f, 5.0f}, true},   // pointing along -x, its end inside
        {{2.0f, 0.0f, 5.0f}, {0.8f, 0.0f, 5.0f}, false},  // the end stops short
        {{0.6f, 0.0f, 5.0f}, {2.0f, 0.0f, 5.0f}, true},   // along +x
        {{0.6f, 0.0f, 5.0f}, {0.6f, 0.0f, 5.0f}, true},   // no length: a sphere
        {{0.8f, 0.0f, 5.0f}, {0.8f, 0.0f, 5.0f}, false},
        {{0.0f, 2.0f, 5.0f}, {0.0f, 0.6f, 5.0f}, true},   // along -y
    };
    // Near's face is at x 0.5. An end at 0.6 with radius 0.2 reaches in to 0.4 and overlaps, while
    // one at 0.8 stops at 0.6 and does not.
    for (const Case& c : cases)
        EXPECT_EQ(Query().AnyInCapsule(c.p1, c.p2, 0.2f, All, 0), c.overlaps)
            << c.p1.x << "," << c.p1.y << " to " << c.p2.x << "," << c.p2.y;

    PhysicsSdk::Geometry geometry;
    PhysicsSdk::Pose pose;
    // The segment runs from x 1 to x -1, exactly against +x. Turning +x onto -x is a half turn,
    // and the two directions alone do not fix its axis, so this is the case a conversion from
    // segment to rotation can get wrong.
    PhysicsQuery::CapsulePoseFromSegment(Vector3f{1.0f, 0.0f, 0.0f}, Vector3f{-1.0f, 0.0f, 0.0f}, 0.5f, geometry, pose);
    // Half of the segment's length of 2; the radius of 0.5 is not part of it.
    EXPECT_EQ(geometry.halfHeight, 1.0f);
    // A capsule lies along its own x axis, so turning +x by the pose must give the direction from
    // the first point to the second.
    const Vector3f axis = Quaternionf::RotateVector(Quaternionf(pose.q.x, pose.q.y, pose.q.z, pose.q.w),
                                                    Vector3f{1.0f, 0.0f, 0.0f});
    EXPECT_NEAR(axis.x, -1.0f, 1e-5f);
}

TEST_F(PhysicsQueryTest, BodySweepsNeverHitTheBodyAndKeepAtMost128Hits)
{
    Entity* body = MakeEntity("Body", {0.0f, 10.0f, 0.0f}, {"Rigidbody", "BoxCollider"});
    Get<RigidBody3D>(body)->SetUseGravity(false);
    Entity* child = Entity::CreateWithComponents("BodyChild", {"Transform"});
    // The child joins the body's hierarchy before it gets its collider, so the new sphere finds
    // the parent's body and belongs to the swept shapes.
    Transform::SetParent(child->GetTransform(), body->GetTransform(), 0);
    child->GetTransform()->SetPosition(Vector3f{1.0f, 10.0f, 0.0f});
    Entity::AddComponentsByName(child, {"SphereCollider"});
    // 150 thin plates ahead along +z.
    for (int i = 0; i < 150; ++i) {
        Entity* plate = Box("Plate", {0.5f, 10.0f, 3.0f + 0.5f * float(i)});
        // SetSize takes full lengths: a plate is 0.1 thick, so its faces are 0.05 from its centre.
        // At 4 by 4 it covers the paths of both the box and the child sphere.
        Get<BoxShapeCollider>(plate)->SetSize(Vector3f{4.0f, 4.0f, 0.1f});
    }
    RigidBody3D* rigid = Get<RigidBody3D>(body);
    const Vector3f forward{0.0f, 0.0f, 1.0f};
    RayHitRecord hit;
    ASSERT_TRUE(rigid->SweepTest(forward, 1000.0f, 0, hit));
    EXPECT_EQ(NameOf(hit.collider), "Plate");
    // The first plate's face is at z 2.95 and the body's box reaches 0.5 ahead, so the sweep
    // travels 2.45.
    EXPECT_NEAR(hit.distance, 3.0f - 0.05f - 0.5f, 0.02f) << "the box's face reaches the first plate first";

    const PhysicsQuery::HitList& hits = rigid->SweepTestEveryHit(forward, 1000.0f, 0);
    // All 150 plates are in range, the last at z 77.5, so the list is cut at 128 hits and callers
    // cannot take its size as the full number.
    EXPECT_EQ(hits.size(), 128u);
    // Neither Body nor BodyChild may turn up, though both have shapes where the sweep starts.
    for (const RayHitRecord& each : hits)
        EXPECT_EQ(NameOf(each.collider), "Plate");
    // Backwards there is nothing but the body itself.
    EXPECT_FALSE(rigid->SweepTest(-forward, 1000.0f, 0, hit));
    EXPECT_TRUE(rigid->SweepTestEveryHit(-forward, 1000.0f, 0).empty());
}

namespace {

// Runs while a box overlap is still in progress and issues two more queries from inside the
// callback: a list query, expected to be refused, and a closest cast, expected to work. The totals
// stay in public fields for the test to read afterwards. It keeps a reference to the query object,
// which must outlive it.
class CountingVisitor final : public ColliderVisitor {
public:
    explicit CountingVisitor(PhysicsQuery& owner) : query(owner) {}
    void Visit(Collider& collider) override
    {
        names.insert(collider.GetEntity()->GetName());
        ++visits;
        // The sphere covers Near, so outside a visit this list would hold one collider. A total of
        // 0 therefore means a refusal, not an empty spot.
        nested += query.OverlapSphereList(Vector3f{0.0f, 0.0f, 5.0f}, 1.0f, All, 0).size();
        RayHitRecord hit;
        // Once a cast has hit, the short circuit skips it on later visits.
        closestInside = closestInside ||
                        query.RaycastClosest(Ray(Vector3f{0.0f, 0.0f, 0.0f}, Vector3f{0.0f, 0.0f, 1.0f}), 100.0f, hit,
                                             All, 0);
    }
    PhysicsQuery& query;
    std::set<std::string> names;
    int visits = 0;
    size_t nested = 0;
    bool closestInside = false;
};

}  // namespace

TEST_F(PhysicsQueryTest, TheBoxVisitorFiltersAndRefusesNestedListQueries)
{
    // Capturing starts before the visit, so the report raised inside the callback is counted.
    ReportCapture reports;
    CountingVisitor visitor(Query());
    // Around Blocker and Layer2, with only layer 2 asked for.
    Query().VisitBoxOverlaps(Vector3f{4.5f, 0.0f, 0.0f}, Vector3f{2.0f, 1.0f, 1.0f}, Identity, visitor, 1u << 2, 0);
    EXPECT_EQ(visitor.names, (std::set<std::string>{"Layer2"}));
    EXPECT_EQ(visitor.visits, 1);
    EXPECT_EQ(visitor.nested, 0u) << "the list query inside the visitor was refused";
    // One report per refused query: one visit makes one nested list call.
    EXPECT_EQ(reports.CountContaining({"inside a collider visitor"}), 1u);
    EXPECT_TRUE(visitor.closestInside) << "a closest query shares nothing and may run";
    // The same sphere as in the visitor now finds Near, so the refusal ends with the visit.
    EXPECT_EQ(Query().OverlapSphereList(Vector3f{0.0f, 0.0f, 5.0f}, 1.0f, All, 0).size(), 1u) << "free again";
}

TEST_F(PhysicsQueryTest, NoQueryAllocatesOnceWarm)
{
    // Runs the query forms with fixed arguments, so a second pass needs no more room than the
    // first. A new query form needs a call here to be covered by this check.
    auto runAll = [&] {
        const Ray ray(Vector3f{10.0f, 0.0f, 0.0f}, Vector3f{1.0f, 0.0f, 0.0f});
        RayHitRecord hit;
        RayHitRecord hits[4];
        Collider* colliders[4];
        const Vector3f c{22.0f, 0.0f, 0.0f};
        const Vector3f h{3.0f, 0.5f, 0.5f};
        Query().RaycastAny(ray, Infinity, All, 0);
        Query().RaycastClosest(ray, Infinity, hit, All, 0);
        Query().RaycastEveryHit(ray, Infinity, All, 0);
        Query().RaycastIntoBuffer(ray, hits, 4, Infinity, All, 0);
        Query().AnyInSphere(c, 2.0f, All, 0);
        Query().AnyInBox(c, h, Identity, All, 0);
        Query().AnyInCapsule(c, c + h, 1.0f, All, 0);
        Query().OverlapSphereList(c, 2.0f, All, 0);
        Query().OverlapBoxList(c, h, Identity, All, 0);
        Query().OverlapCapsuleList(c, c + h, 1.0f, All, 0);
        Query().OverlapSphereIntoBuffer(c, 2.0f, colliders, 4, All, 0);
        Query().OverlapBoxIntoBuffer(c, h, Identity, colliders, 4, All, 0);
        Query().OverlapCapsuleIntoBuffer(c, c + h, 1.0f, colliders, 4, All, 0);
        Query().BoxCastClosest(ray.origin, h, ray.direction, Identity, 100.0f, hit, All, 0);
        Query().BoxCastEveryHit(ray.origin, h, ray.direction, Identity, 100.0f, All, 0);
        Query().BoxCastIntoBuffer(ray.origin, h, ray.direction, hits, 4, Identity, 100.0f, All, 0);
        Query().CapsuleCastClosest(ray.origin, ray.origin, 0.5f, ray.direction, 100.0f, hit, All, 0);
        Query().CapsuleCastEveryHit(ray.origin, ray.origin, 0.5f, ray.direction, 100.0f, All, 0);
        Query().CapsuleCastIntoBuffer(ray.origin, ray.origin, 0.5f, ray.direction, hits, 4, 100.0f, All, 0);
    };
    // The warm-up pass may allocate and grow the result lists; the counters are read only after
    // it.
    runAll();
    const uint64_t before = PhysicsSdk::GetAllocationCount();
    const size_t hitCapacity = Query().HitListCapacity();
    const size_t colliderCapacity = Query().ColliderListCapacity();
    runAll();
    // The count covers the SDK's allocations, and the two capacities below show that the query
    // object's own result lists did not grow either.
    EXPECT_EQ(PhysicsSdk::GetAllocationCount(), before);
    EXPECT_EQ(Query().HitListCapacity(), hitCapacity);
    EXPECT_EQ(Query().ColliderListCapacity(), colliderCapacity);
}
