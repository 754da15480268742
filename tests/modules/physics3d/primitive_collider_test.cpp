// Box, sphere and capsule geometry from sizes and scale, the collider base's placement and
// filter words, and the stored box of older data.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "modules/physics3d/box_shape_collider.h"
#include "modules/physics3d/capsule_shape_collider.h"
#include "modules/physics3d/physics_constants.h"
#include "modules/physics3d/physics_filter_shader.h"
#include "modules/physics3d/ray_hit_record.h"
#include "modules/physics3d/rigid_body_3d.h"
#include "modules/physics3d/sphere_shape_collider.h"
#include "math/ray.h"
#include "tests/modules/physics3d/physics3d_fixture.h"
#include "tests/serialize/by_name_test_support.h"
#include "tests/serialize/listed_record_store.h"
#include "tests/support/report_capture.h"

namespace {

// Builds one collider per entity so the tests can read back the geometry, pose and filter words
// its shape ended up with. They check the shape through PhysicsSdk and not only the collider's own
// fields, because the two can differ, as with an out-of-range capsule direction.
class PrimitiveColliderTest : public Physics3DFixture {
protected:
    // Creates the entity, scales it, optionally gives it a body, and adds the collider last. That
    // order matters: the shape is then built with the scale in place and can attach to the body at
    // once. T must be the class that className names, since the result is fetched as a T.
    template <class T>
    T* MakeCollider(const char* className, const Vector3f& scale, bool withBody = false)
    {
        Entity* entity = MakeEntity("Collider", {0.0f, 0.0f, 0.0f}, {});
        entity->GetTransform()->SetLocalScale(scale);
        if (withBody)
            Entity::AddComponentsByName(entity, {"Rigidbody"});
        Entity::AddComponentsByName(entity, {className});
        return Get<T>(entity);
    }
};

// The lower bound on sizes; the expected values below use it, so they follow a change of the
// constant.
constexpr float E = Physics3DConstants::MinExtent;

// Data of the box's first version: the half size under `extents`.
struct VersionOneBox {
    Vector3f extents{0.5f, 0.5f, 0.5f};
    bool storeExtents = true;

    // Names and order follow the stored layout: the one-byte flag, alignment, then the three
    // floats. With storeExtents off the `extents` field is left out altogether, not written as
    // zero, so a reader meets a record without it.
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Bool("m_Enabled", enabled);
        visitor.Align();
        if (storeExtents)
            visitor.Floats("extents", FieldList::Vector3Type, {&extents.x, &extents.y, &extents.z},
                           FieldList::Vector3Names);
    }
    uint8_t enabled = 1;
};

}  // namespace

TEST_F(PrimitiveColliderTest, BoxHalfExtentsFollowTheScaleAndNegativeScaleWarnsOnce)
{
    BoxShapeCollider* box = MakeCollider<BoxShapeCollider>("BoxCollider", {2.0f, 2.0f, 2.0f});
    // Half extents are size times absolute scale over 2. With a scale of 2 they equal the size
    // itself: 1, 2 and 3.
    box->SetSize(Vector3f{1.0f, 2.0f, 3.0f});
    PhysicsSdk::Geometry geometry = PhysicsSdk::GetGeometry(box->GetShape());
    EXPECT_EQ(geometry.kind, PhysicsSdk::GeometryKind::Box);
    EXPECT_FLOAT_EQ(geometry.halfExtents.x, 1.0f);
    EXPECT_FLOAT_EQ(geometry.halfExtents.y, 2.0f);
    EXPECT_FLOAT_EQ(geometry.halfExtents.z, 3.0f);
    // A positive scale queues no report, so the count of 1 further down comes from the mirrored
    // box.
    EXPECT_EQ(manager->CountDeferredReports(), 0);

    BoxShapeCollider* mirrored = MakeCollider<BoxShapeCollider>("BoxCollider", {-1.0f, 1.0f, 1.0f});
    mirrored->SetSize(Vector3f{1.0f, 2.0f, 3.0f});
    geometry = PhysicsSdk::GetGeometry(mirrored->GetShape());
    // The sign is dropped: 1 * |-1| / 2 = 0.5.
    EXPECT_FLOAT_EQ(geometry.halfExtents.x, 0.5f);
    EXPECT_FLOAT_EQ(geometry.halfExtents.y, 1.0f);
    EXPECT_FLOAT_EQ(geometry.halfExtents.z, 1.5f);
    // The warning is held back on the manager, not raised at once. It stays at one although the
    // box was created with the negative scale and then resized.
    EXPECT_EQ(manager->CountDeferredReports(), 1);

    // The capture has to be in place before Simulate, which is where the held reports are sent and
    // the queue is emptied.
    ReportCapture reports;
    manager->Simulate();
    EXPECT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].mode, 0x200u);
    EXPECT_EQ(manager->CountDeferredReports(), 0);
}

TEST_F(PrimitiveColliderTest, ZeroOrNaNScaleGivesTheMinimumSizesNeverAZeroShape)
{
    // One scale is zero on all axes; the other has NaN on x alone, so a bad value on a single axis
    // is covered too.
    for (const Vector3f scale : {Vector3f{0.0f, 0.0f, 0.0f}, Vector3f{NAN, 1.0f, 1.0f}}) {
        BoxShapeCollider* box = MakeCollider<BoxShapeCollider>("BoxCollider", scale);
        const PhysicsSdk::Geometry boxGeometry = PhysicsSdk::GetGeometry(box->GetShape());
        // Comparisons with NaN are false, so this also fails if a NaN reaches the geometry.
        EXPECT_GT(boxGeometry.halfExtents.x, 0.0f);
        EXPECT_GT(boxGeometry.halfExtents.z, 0.0f);
        SphereShapeCollider* sphere = MakeCollider<SphereShapeCollider>("SphereCollider", scale);
        EXPECT_GE(PhysicsSdk::GetGeometry(sphere->GetShape()).radius, E);
        CapsuleShapeCollider* capsule = MakeCollider<CapsuleShapeCollider>("CapsuleCollider", scale);
        const PhysicsSdk::Geometry capsuleGeometry = PhysicsSdk::GetGeometry(capsule->GetShape());
        EXPECT_GE(capsuleGeometry.radius, E);
        // Tested against 0 and not E, because a capsule's smallest half height is E * 0.5.
        EXPECT_GT(capsuleGeometry.halfHeight, 0.0f);
    }
}

TEST_F(PrimitiveColliderTest, SphereRadiusTakesTheLargestAbsoluteScale)
{
    // The radius is 0.5 times the largest absolute scale: 3 gives 1.5, and -2 counts as 2 and
    // gives 1. A sphere cannot be stretched along one axis, so the largest one decides.
    const std::pair<Vector3f, float> cases[] = {{{1.0f, 3.0f, 2.0f}, 1.5f}, {{-2.0f, 1.0f, 1.0f}, 1.0f},
                                                {{1.0f, 1.0f, 1.0f}, 0.5f}};
    for (const auto& [scale, radius] : cases) {
        SphereShapeCollider* sphere = MakeCollider<SphereShapeCollider>("SphereCollider", scale);
        EXPECT_FLOAT_EQ(PhysicsSdk::GetGeometry(sphere->GetShape()).radius, radius) << scale.x;
    }
}

TEST_F(PrimitiveColliderTest, CapsuleDimensionsAndDirection)
{
    // The last two fields are the expected geometry. halfHeight is half of the straight part
    // alone, without the caps.
    struct Case {
        const char* name;
        Vector3f scale;
        float height;
        int32_t direction;
        float radius;
        float halfHeight;
    };
    // The radius is 0.5 times the larger scale across the axis, and the half height is half the
    // scaled height less the radius. "unit" gives 1 - 0.5 = 0.5. "short" gives 0.4 - 0.5, below
    // zero, so it is raised to E * 0.5. In the last row x is the axis, so the y scale of 4 makes
    // the radius 2; with y as the axis it would be 0.5.
    const Case cases[] = {
        {"unit", {1.0f, 1.0f, 1.0f}, 2.0f, 1, 0.5f, 0.5f},
        {"short", {1.0f, 1.0f, 1.0f}, 0.8f, 1, 0.5f, E * 0.5f},
        {"wide", {3.0f, 1.0f, 1.0f}, 2.0f, 1, 1.5f, E * 0.5f},
        {"direction out of range acts as x", {1.0f, 4.0f, 1.0f}, 2.0f, 7, 2.0f, E * 0.5f},
    };
    for (const Case& c : cases) {
        CapsuleShapeCollider* capsule = MakeCollider<CapsuleShapeCollider>("CapsuleCollider", c.scale);
        capsule->SetDirection(c.direction);
        capsule->SetHeight(c.height);
        capsule->OnScaleChanged();
        const PhysicsSdk::Geometry geometry = PhysicsSdk::GetGeometry(capsule->GetShape());
        EXPECT_EQ(geometry.kind, PhysicsSdk::GeometryKind::Capsule) << c.name;
        EXPECT_FLOAT_EQ(geometry.radius, c.radius) << c.name;
        EXPECT_FLOAT_EQ(geometry.halfHeight, c.halfHeight) << c.name;
        // The getter returns the value as it was set, 7 included. The fallback to x applies to the
        // shape and does not rewrite the field.
        EXPECT_EQ(capsule->GetDirection(), c.direction) << c.name;
    }

    // This capsule gets a body, and its direction is left at the default, which the quarter turn
    // below shows to be 1.
    CapsuleShapeCollider* upright = MakeCollider<CapsuleShapeCollider>("CapsuleCollider", {1.0f, 1.0f, 1.0f}, true);
    const PhysicsSdk::Quat turn = PhysicsSdk::GetLocalPose(upright->GetShape()).q;
    // A quaternion holds the sine and cosine of half the angle, and for 90 degrees both are the
    // square root of 0.5.
    EXPECT_NEAR(turn.z, std::sqrt(0.5f), 1e-6f);  // a quarter turn about z for direction 1
    EXPECT_NEAR(turn.w, std::sqrt(0.5f), 1e-6f);
    upright->SetDirection(0);
    // A capsule shape already lies along x, so direction 0 needs no turn and w is 1.
    EXPECT_NEAR(PhysicsSdk::GetLocalPose(upright->GetShape()).q.w, 1.0f, 1e-6f);
}

TEST_F(PrimitiveColliderTest, CapsuleRadiusKeepsTheHalfHeightAndFitsToBounds)
{
    CapsuleShapeCollider* capsule = MakeCollider<CapsuleShapeCollider>("CapsuleCollider", {1.0f, 1.0f, 1.0f});
    capsule->SetHeight(4.0f);
    const float halfHeight = PhysicsSdk::GetGeometry(capsule->GetShape()).halfHeight;
    capsule->SetRadius(1.0f);
    // Height 4 and radius 0.5 give a half height of 2 - 0.5 = 1.5. Working it out again for radius
    // 1 would give 1, but SetRadius changes the radius alone, so the capsule grows longer by the
    // added radius at each end.
    EXPECT_EQ(PhysicsSdk::GetGeometry(capsule->GetShape()).halfHeight, halfHeight);
    EXPECT_EQ(PhysicsSdk::GetGeometry(capsule->GetShape()).radius, 1.0f);

    // The second vector holds half sizes. The radius becomes the larger one across the y axis, 1
    // of 1 and 0.5, and the height twice the one along it, 2 * 2 = 4. The centre is taken over
    // unchanged.
    capsule->FitToBounds(Vector3f{0.0f, 1.0f, 0.0f}, Vector3f{1.0f, 2.0f, 0.5f});
    EXPECT_EQ(capsule->GetRadius(), 1.0f);
    EXPECT_EQ(capsule->GetHeight(), 4.0f);
    EXPECT_EQ(capsule->GetCenter(), (Vector3f{0.0f, 1.0f, 0.0f}));
}

TEST_F(PrimitiveColliderTest, ColliderFindsTheNearestBodyAndWritesItsFilterWords)
{
    Entity* parent = MakeEntity("Parent", {0.0f, 0.0f, 0.0f}, {"Rigidbody"});
    RigidBody3D* parentBody = Get<RigidBody3D>(parent);
    // The mode is set before the child's collider exists, so the filter words must pick it up when
    // the collider attaches.
    parentBody->SetCollisionDetectionMode(2);
    Entity* child = MakeEntity("Child", {1.0f, 0.0f, 0.0f}, {});
    // Parenting comes before adding the collider, so the search up the hierarchy can find the
    // parent's body.
    Transform::SetParent(child->GetTransform(), parent->GetTransform(), 0);
    Entity::AddComponentsByName(child, {"BoxCollider"});
    BoxShapeCollider* childBox = Get<BoxShapeCollider>(child);
    ASSERT_EQ(childBox->GetAttachedRigidBody(), parentBody);
    const PhysicsSdk::FilterData words = PhysicsSdk::GetSimulationFilterData(childBox->GetShape());
    // The child has no body of its own, yet its word carries the bits that come with the parent's
    // body and its mode. The collider without a body at the end of this test has just the value 1.
    EXPECT_EQ(words.word2, 2u | 4u | 8u);
    // word1 is the address of the collider itself, so it stays meaningful only as long as the
    // collider lives.
    EXPECT_EQ(words.word1, reinterpret_cast<uintptr_t>(childBox));
    // The local pose is relative to the body's entity and not to the child, which is why the
    // child's offset of 1 shows up here.
    EXPECT_NEAR(PhysicsSdk::GetLocalPose(childBox->GetShape()).p.x, 1.0f, 1e-6f);

    Entity* own = MakeEntity("Own", {0.0f, 0.0f, 0.0f}, {"Rigidbody"});
    Transform::SetParent(own->GetTransform(), parent->GetTransform(), 0);
    Entity::AddComponentsByName(own, {"SphereCollider"});
    // There are two bodies up the chain, and the one on the collider's own entity wins over the
    // parent's.
    EXPECT_EQ(Get<SphereShapeCollider>(own)->GetAttachedRigidBody(), Get<RigidBody3D>(own));

    Entity* alone = MakeEntity("Alone", {0.0f, 0.0f, 0.0f}, {"BoxCollider"});
    const PhysicsSdk::FilterData staticWords = PhysicsSdk::GetSimulationFilterData(Get<BoxShapeCollider>(alone)->GetShape());
    EXPECT_EQ(staticWords.word2, 1u);
}

TEST_F(PrimitiveColliderTest, IgnoreListsStaySortedAndFreeOfDuplicatesAndFilterPairs)
{
    BoxShapeCollider* a = MakeCollider<BoxShapeCollider>("BoxCollider", {1.0f, 1.0f, 1.0f});
    BoxShapeCollider* b = MakeCollider<BoxShapeCollider>("BoxCollider", {1.0f, 1.0f, 1.0f});
    BoxShapeCollider* c = MakeCollider<BoxShapeCollider>("BoxCollider", {1.0f, 1.0f, 1.0f});
    // Asking a collider to ignore itself is dropped without an entry.
    a->IgnoreCollision(a, true);
    EXPECT_EQ(a->IgnoreListSize(), 0u);
    // c is passed twice to bring up a duplicate. b and c come in an order unrelated to their
    // addresses, by which the list is sorted.
    for (Collider* other : {static_cast<Collider*>(c), static_cast<Collider*>(b), static_cast<Collider*>(c)})
        manager->IgnoreCollision(a, other, true);
    ASSERT_EQ(a->IgnoreListSize(), 2u);
    EXPECT_LT(a->IgnoreListData()[0], a->IgnoreListData()[1]);
    // The manager call works on both colliders: c lists a although the call named a first.
    EXPECT_TRUE(c->IsIgnoring(a));
    manager->IgnoreCollision(a, b, false);
    // Removing a pair that is already gone changes nothing, so c remains as the single entry.
    manager->IgnoreCollision(a, b, false);
    EXPECT_EQ(a->IgnoreListSize(), 1u);
    EXPECT_FALSE(b->IsIgnoring(a));

    manager->IgnoreCollision(a, b, true);
    EXPECT_TRUE(b->IsIgnoring(a));
    uint32_t flags = 0;
    // The filter gets nothing but the filter words of the two shapes, and an ignored pair must
    // come out suppressed.
    EXPECT_EQ(PhysicsFilterShader(0, PhysicsSdk::GetSimulationFilterData(a->GetShape()), 0,
                                  PhysicsSdk::GetSimulationFilterData(b->GetShape()), flags),
              PhysicsSdk::FilterSuppress);
    // Kept for its address alone: after the entity is destroyed the pointer must not be followed,
    // only looked up in the list.
    const Collider* gone = b;
    DestroyEntityHierarchy(b->GetEntity());
    // Destroying b takes it out of a's list, so no dangling address stays behind, and the entry
    // for c survives.
    EXPECT_FALSE(a->IsIgnoring(gone));
    EXPECT_EQ(a->IgnoreListSize(), 1u);

    // The lists left behind still filter, and an emptied one no longer does.
    const auto filterAC = [&] {
        return PhysicsFilterShader(0, PhysicsSdk::GetSimulationFilterData(a->GetShape()), 0,
                                   PhysicsSdk::GetSimulationFilterData(c->GetShape()), flags);
    };
    EXPECT_EQ(filterAC(), PhysicsSdk::FilterSuppress);
    manager->IgnoreCollision(a, c, false);
    // c was the last entry, so this covers a list that has just become empty, and the pair
    // collides again.
    EXPECT_EQ(filterAC(), PhysicsSdk::FilterKeep);
    // The pair is given the other way round, and the filter result must be the same.
    manager->IgnoreCollision(c, a, true);
    EXPECT_EQ(filterAC(), PhysicsSdk::FilterSuppress);
}

// Version 1 kept half sizes, so a stored 0.5 has to become a size of 1. The doubling must hang on
// the field having been read: with `extents` missing, the size of 3, 4, 5 must stay as it is and
// not turn into 6, 8, 10.
TEST_F(PrimitiveColliderTest, AVersionOneBoxDoublesOnlyTheExtentsItFinds)
{
    for (const bool storeExtents : {true, false}) {
        VersionOneBox older;
        older.storeExtents = storeExtents;
        StoredForm stored;
        StoreListedRecord(stored, older, "BoxCollider", 1);
        BoxShapeCollider* box = MakeCollider<BoxShapeCollider>("BoxCollider", {1.0f, 1.0f, 1.0f});
        // A size that differs from the default and from the stored one shows whether the transfer
        // touched it.
        box->SetSize(Vector3f{3.0f, 4.0f, 5.0f});
        BoundByName reader(stored);
        box->TransferByName(reader.transfer);
        EXPECT_EQ(box->GetSize(), storeExtents ? (Vector3f{1.0f, 1.0f, 1.0f}) : (Vector3f{3.0f, 4.0f, 5.0f}));
    }
}

TEST_F(PrimitiveColliderTest, BoundsAndTheirNearestPointFollowTheShape)
{
    BoxShapeCollider* box = MakeCollider<BoxShapeCollider>("BoxCollider", {2.0f, 1.0f, 1.0f});
    // No simulation step follows the move; the bounds must reflect the new position straight away.
    box->GetEntity()->GetTransform()->SetPosition(Vector3f{1.0f, 0.0f, 0.0f});
    Vector3f center, extents;
    box->GetBounds(center, extents);
    EXPECT_NEAR(center.x, 1.0f, 1e-5f);
    // Bounds extents are half sizes: 1 * 2 / 2 = 1 on x and 0.5 on y.
    EXPECT_NEAR(extents.x, 1.0f, 1e-5f);
    EXPECT_NEAR(extents.y, 0.5f, 1e-5f);
    Vector3f closest;
    float squared = 0.0f;
    box->NearestPointOnBounds(Vector3f{5.0f, 0.0f, 0.0f}, closest, squared);
    // The box ends at x 1 + 1 = 2, so the nearest point to x 5 is 3 away and the squared distance
    // is 9.
    EXPECT_NEAR(closest.x, 2.0f, 1e-5f);
    EXPECT_NEAR(squared, 9.0f, 1e-4f);

    CapsuleShapeCollider* capsule = MakeCollider<CapsuleShapeCollider>("CapsuleCollider", {1.0f, 1.0f, 1.0f});
    capsule->SetHeight(3.0f);
    capsule->GetBounds(center, extents);
    EXPECT_NEAR(extents.y, 1.5f, 1e-5f);  // half the cylinder, 1, plus the radius
    EXPECT_NEAR(extents.x, 0.5f, 1e-5f);
}

// A shape's bounds where it stands are ComputeBounds of its geometry at its world pose, bit for
// bit, however often they are asked and after each move, turn or resize of a box, sphere or
// capsule.
TEST_F(PrimitiveColliderTest, AShapesBoundsAreThoseOfItsGeometryAtItsPoseAfterEachChange)
{
    // The list holds one of each primitive kind, all going through the same sequence of changes
    // below.
    const Collider* colliders[] = {MakeCollider<BoxShapeCollider>("BoxCollider", {2.0f, 1.0f, 1.0f}),
                                   MakeCollider<SphereShapeCollider>("SphereCollider", {1.0f, 1.0f, 1.0f}),
                                   MakeCollider<CapsuleShapeCollider>("CapsuleCollider", {1.0f, 1.0f, 1.0f})};
    using PhysicsSdk::Vec3;
    // Works out the bounds afresh from the geometry and world pose, then asks the shape for its
    // own. It returns the upper corner so that the caller can also check that a change really
    // moved the bounds.
    auto expectTheBoundsOf = [](const PhysicsSdk::Shape* shape, const char* what) {
        Vec3 expectedLow, expectedHigh, low, high;
        PhysicsSdk::ComputeBounds(PhysicsSdk::GetGeometry(shape), PhysicsSdk::GetShapeWorldPose(shape), 1.0f,
                                  expectedLow, expectedHigh);
        // The second ask covers an answer given again with no change in between; it must match
        // just as the first did.
        for (int ask = 0; ask < 2; ++ask) {
            PhysicsSdk::GetShapeBounds(shape, low, high);
            // Bytes are compared, not values, so even a zero of the other sign counts as a
            // difference.
            EXPECT_EQ(std::memcmp(&low, &expectedLow, sizeof low), 0) << what;
            EXPECT_EQ(std::memcmp(&high, &expectedHigh, sizeof high), 0) << what;
        }
        return high;
    };
    for (const Collider* collider : colliders) {
        PhysicsSdk::Shape* shape = collider->GetShape();
        ASSERT_NE(shape, nullptr);
        PhysicsSdk::Actor* actor = PhysicsSdk::GetActor(shape);
        const Vec3 first = expectTheBoundsOf(shape, "as made");
        PhysicsSdk::SetGlobalPose(actor, PhysicsSdk::Pose{{}, Vec3{3.0f, 0.0f, 0.0f}}, false);
        const Vec3 moved = expectTheBoundsOf(shape, "moved");
        // Without this, a pose change that had no effect would pass, since both sides would agree
        // on the old place.
        EXPECT_NE(moved.x, first.x);
        const float half = 0.38268343f;  // a turn of 45 degrees about z
        // Sine and cosine of half the angle, 22.5 degrees, as the z and w parts.
        PhysicsSdk::SetGlobalPose(actor, PhysicsSdk::Pose{{0.0f, 0.0f, half, 0.92387953f}, Vec3{3.0f, 0.0f, 0.0f}},
                                  false);
        expectTheBoundsOf(shape, "turned");
        PhysicsSdk::Geometry bigger = PhysicsSdk::GetGeometry(shape);
        // All size fields are doubled whatever the kind, so the same code serves box, sphere and
        // capsule.
        bigger.radius *= 2.0f;
        bigger.halfHeight *= 2.0f;
        bigger.halfExtents = Vec3{bigger.halfExtents.x * 2.0f, bigger.halfExtents.y * 2.0f, bigger.halfExtents.z * 2.0f};
        PhysicsSdk::SetGeometry(shape, bigger);
        const Vec3 grown = expectTheBoundsOf(shape, "resized");
        // The comparison is with the moved shape. A sphere, for one, goes from 0.5 to 1 in height
        // above its centre, since turning does not change it.
        EXPECT_GT(grown.y, moved.y);
    }
}

TEST_F(PrimitiveColliderTest, ARayMeetsOnlyThisCollidersShapeAtItsWorldPose)
{
    BoxShapeCollider* box = MakeCollider<BoxShapeCollider>("BoxCollider", {2.0f, 1.0f, 1.0f});
    box->GetEntity()->GetTransform()->SetPosition(Vector3f{0.0f, 0.0f, 10.0f});
    SphereShapeCollider* sphere = MakeCollider<SphereShapeCollider>("SphereCollider", {1.0f, 1.0f, 1.0f});
    sphere->GetEntity()->GetTransform()->SetPosition(Vector3f{5.0f, 0.0f, 0.0f});
    // Direction 1 turns the capsule upright: radius 0.5, 1 from its centre to either cap's tip.
    CapsuleShapeCollider* capsule = MakeCollider<CapsuleShapeCollider>("CapsuleCollider", {1.0f, 1.0f, 1.0f});
    capsule->SetHeight(2.0f);
    capsule->SetDirection(1);
    capsule->GetEntity()->GetTransform()->SetPosition(Vector3f{-5.0f, 0.0f, 0.0f});
    const float infinity = std::numeric_limits<float>::infinity();

    // distance and normal are read only where hits is true, so the missing rows leave them at
    // zero.
    struct Case {
        const char* what;
        const Collider* collider;
        Ray ray;
        float maxDistance;
        bool hits;
        float distance;
        Vector3f normal;
    };
    // The scaled box has half extents 1, 0.5, 0.5, so its faces are at z 9.5 and x 1. In the last
    // row the ray is 0.4 off the capsule's axis: the cap's centre is at y 0.5 and the surface
    // sqrt(0.25 - 0.16) = 0.3 above it, at 0.8. That makes the distance 9.2 and the normal (0.4,
    // 0.3) / 0.5 = (0.8, 0.6).
    const Case cases[] = {
        {"box face along +z", box, Ray({0, 0, 0}, {0, 0, 1}), infinity, true, 9.5f, {0, 0, -1}},
        {"box face along -x", box, Ray({5, 0, 10}, {-1, 0, 0}), 100.0f, true, 4.0f, {1, 0, 0}},
        {"box out of reach", box, Ray({0, 0, 0}, {0, 0, 1}), 9.0f, false, 0, {}},
        {"box beside the ray", box, Ray({0, 3, 0}, {0, 0, 1}), infinity, false, 0, {}},
        {"sphere", sphere, Ray({0, 0, 0}, {1, 0, 0}), infinity, true, 4.5f, {-1, 0, 0}},
        {"sphere behind the ray", sphere, Ray({0, 0, 0}, {-1, 0, 0}), infinity, false, 0, {}},
        {"from inside the sphere", sphere, Ray({5, 0, 0}, {1, 0, 0}), infinity, false, 0, {}},
        {"capsule side", capsule, Ray({-5, 0, 5}, {0, 0, -1}), infinity, true, 4.5f, {0, 0, 1}},
        {"capsule cap", capsule, Ray({-5, 10, 0}, {0, -1, 0}), infinity, true, 9.0f, {0, 1, 0}},
        {"capsule past the cap", capsule, Ray({-4.6f, 10, 0}, {0, -1, 0}), infinity, true, 9.2f, {0.8f, 0.6f, 0}},
    };
    for (const Case& c : cases) {
        RayHitRecord hit;
        // An assertion and not an expectation, because after a wrong result the record below would
        // hold nothing worth comparing.
        ASSERT_EQ(c.collider->Raycast(c.ray, hit, c.maxDistance), c.hits) << c.what;
        if (!c.hits)
            continue;
        EXPECT_NEAR(hit.distance, c.distance, 1e-4f) << c.what;
        // The hit point must lie on the ray at the expected distance, which works as written
        // because the directions have length 1.
        EXPECT_NEAR(Magnitude(hit.point - (c.ray.origin + c.ray.direction * c.distance)), 0.0f, 1e-4f) << c.what;
        EXPECT_NEAR(Magnitude(hit.normal - c.normal), 0.0f, 1e-4f) << c.what;
        EXPECT_EQ(hit.collider, c.collider) << c.what;
        EXPECT_EQ(hit.triangleIndex, -1) << c.what;
    }

    // The ray is the one from the first row, which hit at 9.5, so the miss comes from disabling
    // alone. A collider without a shape answers false.
    box->SetEnabled(false);
    RayHitRecord hit;
    EXPECT_FALSE(box->Raycast(Ray({0, 0, 0}, {0, 0, 1}), hit, infinity)) << "no shape";
}
