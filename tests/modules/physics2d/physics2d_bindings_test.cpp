// The 2D physics native calls on the fake script runtime: receivers that are gone, hits that
// reach scripts only as managed records, the query forms' capacities, the overlap area's box,
// polygon path indices and the collision record seen from one side.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "modules/physics2d/contact_tracker2d.h"
#include "modules/physics2d/distance_joint_components2d.h"
#include "modules/physics2d/area_effectors2d.h"
#include "tests/modules/physics2d/physics2d_bindings_fixture.h"

namespace {

using namespace Physics2DBindingsFixture;

// Covers three receivers without a live native object: a dead wrapper, a null reference and a
// wrapper whose entity is destroyed during the test. The other arguments are valid addresses, so
// the exception can come only from the receiver.
TEST_F(Physics2DBindingsTest, InstanceCallsOnAGoneComponentRaiseTheNullReference)
{
    const Vector2f value(1.0f, 2.0f);
    Vector2f result;
    Call<void>("Engine.Core.RigidBody2D::SetVelocity", DeadWrapper(bodyClass), &value);
    EXPECT_EQ(RaisedKind(), "NullReferenceException");
    Call<void>("Engine.Core.Collider2D::GetOffset", ScriptObjectPtr{}, &result);
    EXPECT_EQ(RaisedKind(), "NullReferenceException");

    // The wrapper is taken while the collider still lives; destroying the entity then takes the
    // collider with it and leaves the managed side behind.
    Entity* entity = Box("gone", {0, 0});
    ScriptObjectPtr wrapper = WrapperOf(ColliderOf(entity));
    // A null wrapper would raise the same exception and turn this case into a repeat of the null
    // one above, so it is ruled out first.
    ASSERT_NE(wrapper, nullptr);
    DestroyObjectChecked(entity, false);
    Call<int32_t>("Engine.Core.Collider2D::OverlapPoint", wrapper, &value);
    EXPECT_EQ(RaisedKind(), "NullReferenceException");
}

TEST_F(Physics2DBindingsTest, ASingleRayHitReachesTheScriptAsItsManagedColliderAndAMissLeavesTheRecord)
{
    Entity* target = Box("target", {5, 0});
    Step();
    const Vector2f origin(0.0f, 0.0f);
    const Vector2f right(1.0f, 0.0f);
    const Vector2f up(0.0f, 1.0f);
    // The record starts with values no real hit would give. The collider is a made-up address that
    // is only compared and never followed, so any write on a miss shows up below.
    QueryHit2D record;
    record.distance = 123.0f;
    record.normal = Vector2f(7.0f, 8.0f);
    record.collider = reinterpret_cast<Collider2D*>(uintptr_t{0x1234});
    const QueryHit2D before = record;
    // The box lies on the x axis, so a ray straight up from the origin misses it. A miss returns 0
    // and must leave the caller's record alone.
    EXPECT_EQ(Call<int32_t>("Engine.Core.Physics2D::Raycast", &origin, &up, 10.0f, -1, -Inf, Inf, &record), 0);
    EXPECT_EQ(record.distance, before.distance);
    EXPECT_EQ(record.normal, before.normal);
    EXPECT_EQ(record.collider, before.collider);

    EXPECT_EQ(Call<int32_t>("Engine.Core.Physics2D::Raycast", &origin, &right, 10.0f, -1, -Inf, Inf, &record), 1);
    // The box is one unit wide and centred at x = 5, so its near side is at 4.5, which is the
    // distance from the origin.
    EXPECT_NEAR(record.distance, 4.5f, 1e-4f);
    ScriptObjectPtr managed = nullptr;
    // After a hit the field is still typed as a native collider pointer but holds a managed
    // reference. Its bytes are copied out, because following it as a Collider2D would read a
    // managed object as a native one.
    std::memcpy(&managed, &record.collider, sizeof(managed));
    EXPECT_EQ(managed, WrapperOf(ColliderOf(target)));

    ScriptArrayPtr all = Call<ScriptArrayPtr>("Engine.Core.Physics2D::RaycastAll", &origin, &right, 10.0f, -1, -Inf, Inf);
    ASSERT_EQ(ScriptArray::Length(all), 1u);
    // Hits are value types, so the array stores them inline. The element size passed here has to
    // equal the size the fixture declared for the class, or the address would be wrong.
    const auto* element = reinterpret_cast<const QueryHit2D*>(ScriptArray::ElementAddress(all, 0, sizeof(QueryHit2D)));
    std::memcpy(&managed, &element->collider, sizeof(managed));
    EXPECT_EQ(managed, WrapperOf(ColliderOf(target)));
}

TEST_F(Physics2DBindingsTest, IntoArrayFormsCountOnlyWhatTheArrayHolds)
{
    // Boxes at x = 0, 0.1 and 0.2 cover -0.5 to 0.5, -0.4 to 0.6 and -0.3 to 0.7. The point at 0.1
    // lies in all three and the ray crosses all three, so a count of 2 below can come only from
    // the array's length.
    for (int i = 0; i < 3; ++i)
        Box("stack", {0.1f * float(i), 0});
    Step();
    const Vector2f origin(-5.0f, 0.0f);
    const Vector2f right(1.0f, 0.0f);
    const Vector2f point(0.1f, 0.0f);
    // No capacity: no query.
    EXPECT_EQ(Call<int32_t>("Engine.Core.Physics2D::RaycastNonAlloc", &origin, &right, ScriptArrayPtr{}, 10.0f, -1, -Inf, Inf), 0);
    // An array of length zero is answered like a null one: the count is 0 and nothing is raised,
    // although the ray would hit.
    EXPECT_EQ(Call<int32_t>("Engine.Core.Physics2D::RaycastNonAlloc", &origin, &right, Array("QueryHit2D", 0), 10.0f, -1,
                            -Inf, Inf),
              0);
    EXPECT_EQ(Call<int32_t>("Engine.Core.Physics2D::OverlapPointNonAlloc", &point, ScriptArrayPtr{}, -1, -Inf, Inf), 0);
    ScriptArrayPtr two = Array("Collider2D", 2);
    EXPECT_EQ(Call<int32_t>("Engine.Core.Physics2D::OverlapPointNonAlloc", &point, two, -1, -Inf, Inf), 2);
    // The last slot is checked because a count of 2 alone would not show that both references were
    // written.
    EXPECT_NE(ScriptArray::GetRef(two, 1), nullptr);
    ScriptArrayPtr hits = Array("QueryHit2D", 2);
    EXPECT_EQ(Call<int32_t>("Engine.Core.Physics2D::RaycastNonAlloc", &origin, &right, hits, 10.0f, -1, -Inf, Inf), 2);
}

TEST_F(Physics2DBindingsTest, TheOverlapAreaIsTheUnturnedBoxBetweenItsCorners)
{
    // Corners (2, 3) and (0, -1): the box centred at (1, 1), 2 wide and 4 high.
    Entity* inside = Box("inside", {1.0f, 2.6f});
    // Each box outside misses the area by 0.2: this one begins at x = 2.2 while the area ends at
    // 2, and the one below ends at y = -1.2 while the area begins at -1. Swapping width and height
    // would give x from -1 to 3 and y from 0 to 2, which would take in this box and lose the one
    // that starts at y = 2.1.
    Box("right", {2.7f, 1.0f});
    Box("below", {1.0f, -1.7f});
    Step();
    // The first corner is the upper right one, so the call has to cope with corners that do not
    // come lowest first.
    const Vector2f a(2.0f, 3.0f);
    const Vector2f b(0.0f, -1.0f);
    ScriptArrayPtr all = Call<ScriptArrayPtr>("Engine.Core.Physics2D::OverlapAreaAll", &a, &b, -1, -Inf, Inf);
    ASSERT_EQ(ScriptArray::Length(all), 1u);
    EXPECT_EQ(ScriptArray::GetRef(all, 0), WrapperOf(ColliderOf(inside)));
}

TEST_F(Physics2DBindingsTest, PolygonPathsOutOfRangeRaiseArgumentExceptionsWithTheirOwnMessages)
{
    Entity* entity = Entity::CreateWithComponents("shape", {"Transform", "PolygonCollider2D"});
    auto* polygon = static_cast<PolygonCollider2D*>(entity->QueryComponentByTypeRange(PolygonCollider2D::typeRecord));
    // With two paths the valid indices are 0 and 1, so 5 is too large and -1 is negative.
    polygon->EditPaths().SetPathCount(2);
    ScriptObjectPtr self = WrapperOf(polygon);
    Call<ScriptArrayPtr>("Engine.Core.PolygonCollider2D::GetPath", self, 5);
    // The text is kept before the next call so that the two messages can be compared at the end.
    const std::string tooLarge = Raised();
    Call<ScriptArrayPtr>("Engine.Core.PolygonCollider2D::GetPath", self, -1);
    const std::string negative = Raised();
    EXPECT_NE(tooLarge.find("ArgumentException"), std::string::npos) << tooLarge;
    EXPECT_NE(negative.find("ArgumentException"), std::string::npos) << negative;
    EXPECT_NE(negative.find("negative"), std::string::npos) << negative;
    EXPECT_NE(tooLarge, negative);
    ScriptArrayPtr first = Call<ScriptArrayPtr>("Engine.Core.PolygonCollider2D::GetPath", self, 0);
    EXPECT_EQ(Raised(), "");
    // The length is compared with the native path, so the test does not depend on how many points
    // a path holds after the count was set.
    EXPECT_EQ(ScriptArray::Length(first), polygon->GetPaths().GetPath(0).Size());
}

TEST_F(Physics2DBindingsTest, TheCollisionRecordSeenFromAShowsBsBodyAndColliderWithTheNormalFromBToA)
{
    Entity* a = Entity::CreateWithComponents("a", {"Transform", "RigidBody2D", "BoxCollider2D"});
    Entity* b = Entity::CreateWithComponents("b", {"Transform", "RigidBody2D", "BoxCollider2D"});
    // The record is filled by hand instead of by a simulated contact, which gives every value that
    // is checked below a known input.
    ContactPair2D record;
    record.rigidBodyA = static_cast<RigidBody2D*>(a->QueryComponentByTypeRange(RigidBody2D::typeRecord));
    record.rigidBodyB = static_cast<RigidBody2D*>(b->QueryComponentByTypeRange(RigidBody2D::typeRecord));
    record.colliderA = ColliderOf(a);
    record.colliderB = ColliderOf(b);
    record.pointCount = 1;
    record.points[0] = Vector2f(0.5f, 0.0f);
    record.normal = Vector2f(1.0f, 0.0f);
    record.relativeVelocity = Vector2f(-2.0f, 0.0f);
    // With this value the record is seen from A: the managed object names B's body and collider,
    // and the vectors come out negated, the normal (1, 0) as (-1, 0) and the velocity (-2, 0) as
    // (2, 0).
    record.perspective = 1;
    record.enabled = 1;
    auto object = static_cast<ScriptObjectPtr>(Physics2DWorld::Get()->CollisionScriptObject(&record));
    ASSERT_NE(object, nullptr);
    // Gives the address of a field inside the managed object, found by name through the class the
    // fixture declared. The caller must copy out the type that the record really stores there.
    const auto field = [&](const char* name) {
        return reinterpret_cast<char*>(object) + ScriptField::Offset(ScriptClass::FieldByName(collisionClass, name));
    };
    ScriptObjectPtr word = nullptr;
    std::memcpy(&word, field("rigidbody"), sizeof(word));
    EXPECT_EQ(word, WrapperOf(record.rigidBodyB));
    std::memcpy(&word, field("collider"), sizeof(word));
    EXPECT_EQ(word, WrapperOf(record.colliderB));
    Vector2f velocity;
    // The fixture declares this field as a reference, yet the record stores the vector's two
    // floats in it. Their eight bytes fit one pointer-sized slot on a 64-bit platform.
    std::memcpy(&velocity, field("relativeVelocity"), sizeof(velocity));
    EXPECT_EQ(velocity, Vector2f(2.0f, 0.0f));
    ScriptArrayPtr contacts = nullptr;
    std::memcpy(&contacts, field("contacts"), sizeof(contacts));
    ASSERT_EQ(ScriptArray::Length(contacts), 1u);
    Vector2f normal;
    // The element size repeats the fixture's declaration of ContactPoint2D, 16 bytes and two
    // pointers. The normal starts at byte 8, so both numbers must change together with the
    // contact's layout.
    std::memcpy(&normal, ScriptArray::ElementAddress(contacts, 0, 16 + 2 * sizeof(void*)) + 8, sizeof(normal));
    EXPECT_EQ(normal, Vector2f(-1.0f, 0.0f));
}

TEST_F(Physics2DBindingsTest, KindFieldsGoThroughTheKindsSettersWithTheirClampsAndUncheckedEnums)
{
    // The fixture does not declare these two classes. They are added and the index is rebuilt
    // before any wrapper is asked for.
    EngineClass("RadialEffector2D", behaviour);
    EngineClass("DistanceJointComponent2D", behaviour);
    core->RebuildNativeClassIndex();
    Entity* area = Entity::CreateWithComponents("area", {"Transform", "BoxCollider2D", "RadialEffector2D"});
    Entity* rope = Entity::CreateWithComponents("rope", {"Transform", "RigidBody2D", "DistanceJointComponent2D"});
    ScriptObjectPtr radial = WrapperOf(area->QueryComponentByTypeRange(RadialEffector2D::typeRecord));
    ScriptObjectPtr distance = WrapperOf(rope->QueryComponentByTypeRange(DistanceJointComponent2D::typeRecord));
    ASSERT_NE(radial, nullptr);
    ASSERT_NE(distance, nullptr);
    // The setter stores an enum value as it comes, so 7 reads back as 7, whereas the drag of -3
    // below is raised to 0 at once.
    Call<void>("Engine.Core.RadialEffector2D::SetForceMode", radial, 7);
    EXPECT_EQ(Call<int32_t>("Engine.Core.RadialEffector2D::GetForceMode", radial), 7) << "corrected only by the check";
    Call<void>("Engine.Core.RadialEffector2D::SetDrag", radial, -3.0f);
    EXPECT_EQ(Call<float>("Engine.Core.RadialEffector2D::GetDrag", radial), 0.0f);
    Call<void>("Engine.Core.DistanceJointComponent2D::SetDistance", distance, 0.0f);
    EXPECT_EQ(Call<float>("Engine.Core.DistanceJointComponent2D::GetDistance", distance), JointMinimumDistance2D);
    // 0x100 is not zero, but its low byte is. A plain test of the whole integer against zero would
    // switch the option on.
    Call<void>("Engine.Core.DistanceJointComponent2D::SetMaxDistanceOnly", distance, 0x100);
    EXPECT_EQ(Call<int32_t>("Engine.Core.DistanceJointComponent2D::GetMaxDistanceOnly", distance), 0)
        << "only the low byte of a script bool counts";
    Call<float>("Engine.Core.DistanceJointComponent2D::GetDistance", DeadWrapper(colliderClass));
    EXPECT_EQ(RaisedKind(), "NullReferenceException");
}

TEST_F(Physics2DBindingsTest, AScriptMadeMaterialIsBoundToANewNamedMaterialAndShapeCastsKeepTheirCapacities)
{
    const ScriptClassPtr materialClass = EngineClass("PhysicsMaterial2D", engineObject);
    core->RebuildNativeClassIndex();
    // The script object exists first and the native material second: Create makes the material and
    // binds it to this object, so the native pointer can be read only afterwards.
    ScriptObjectPtr self = fake.NewObject(materialClass);
    Call<void>("Engine.Core.PhysicsMaterial2D::Create", self, Text("ice"));
    auto* material = static_cast<PhysicsMaterial2D*>(ScriptWrapper::NativeObjectOf(self));
    ASSERT_NE(material, nullptr);
    EXPECT_STREQ(material->GetName(), "ice");
    Call<void>("Engine.Core.PhysicsMaterial2D::SetFriction", self, -1.0f);
    EXPECT_EQ(Call<float>("Engine.Core.PhysicsMaterial2D::GetFriction", self), 0.0f);

    Box("wall", {5, 0});
    Step();
    const Vector2f origin(0.0f, 0.0f);
    const Vector2f right(1.0f, 0.0f);
    const Vector2f size(1.0f, 1.0f);
    // The wall is within reach of the circle, so the 0 is due to the null array and not to a miss.
    EXPECT_EQ(Call<int32_t>("Engine.Core.Physics2D::CircleCastNonAlloc", &origin, 0.5f, &right, ScriptArrayPtr{}, 10.0f, -1,
                            -Inf, Inf),
              0);
    ScriptArrayPtr hits = Call<ScriptArrayPtr>("Engine.Core.Physics2D::BoxCastAll", &origin, &size, 0.0f, &right, 10.0f, -1,
                                               -Inf, Inf);
    ASSERT_EQ(ScriptArray::Length(hits), 1u);
    const auto* hit = reinterpret_cast<const QueryHit2D*>(ScriptArray::ElementAddress(hits, 0, sizeof(QueryHit2D)));
    // The box's front starts at x = 0.5 and the wall's near side is at 4.5, so it travels 4.0. The
    // distance is that of the movement, not the 4.5 between the origin and the wall.
    EXPECT_NEAR(hit->distance, 4.0f, 0.02f);
    // The material belongs to no entity, so the test destroys it itself.
    NativeObject::Destroy(material);
}

// The core assembly without its vector class.
class Physics2DBindingsWithoutVectorTest : public Physics2DBindingsTest {
protected:
    // The flag is set in the constructor because googletest constructs the fixture before it runs
    // SetUp, where the classes are declared. Setting it after the base SetUp would be too late.
    Physics2DBindingsWithoutVectorTest() { declareVectorClass = false; }
};

TEST_F(Physics2DBindingsWithoutVectorTest, AMissingManagedClassRaisesInsteadOfReachingTheRuntimeAsNull)
{
    Entity* entity = Entity::CreateWithComponents("shape", {"Transform", "PolygonCollider2D"});
    auto* polygon = static_cast<PolygonCollider2D*>(entity->QueryComponentByTypeRange(PolygonCollider2D::typeRecord));
    polygon->EditPaths().SetPathCount(1);
    reports.Clear();
    // Index 0 of one path is in range, so the call gets past the index check and fails on the
    // missing element class: it returns null and raises a message that names the class and its
    // assembly.
    EXPECT_EQ(Call<ScriptArrayPtr>("Engine.Core.PolygonCollider2D::GetPath", WrapperOf(polygon), 0), nullptr);
    EXPECT_EQ(Raised(), "InvalidOperationException: The script class Engine.Core.Vector2f is missing from EngineCore.dll");
}

}  // namespace
