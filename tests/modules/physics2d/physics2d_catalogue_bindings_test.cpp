// The 2D native calls beyond the query basics, on the fake script runtime: shape queries and
// the 3D ray, the settings' tuning and display values, rigid-body modes, collider records and
// point lists, the joints' records and the generic reset.

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

#include "math/aabb.h"
#include "math/color.h"
#include "math/ray.h"
#include "modules/physics2d/engine/body2d.h"
#include "modules/physics2d/slider_joint_component2d.h"
#include "modules/physics2d/steady_force2d.h"
#include "modules/physics2d/wheel_joint_component2d.h"
#include "tests/modules/physics2d/physics2d_bindings_fixture.h"

namespace {

using namespace Physics2DBindingsFixture;

// Helpers for comparing managed objects by identity: one starts from a component of an entity, the
// other from the collider field of a hit.
class Physics2DCatalogueBindingsTest : public Physics2DBindingsTest {
protected:
    // T must be a component class with a type record, and the entity must carry it, since the
    // result of the query goes to WrapperOf without a check.
    template <class T>
    ScriptObjectPtr Wrapped(Entity* entity)
    {
        return WrapperOf(entity->QueryComponentByTypeRange(T::typeRecord));
    }
    // Use this only on a hit that a native call has filled for a script, because only then does
    // the collider field hold a managed reference. In a hit from the engine's own queries the same
    // bytes are a native pointer.
    static ScriptObjectPtr ManagedColliderOf(const QueryHit2D& hit)
    {
        ScriptObjectPtr managed = nullptr;
        std::memcpy(&managed, &hit.collider, sizeof(managed));
        return managed;
    }
};

// Dead wrappers and null references are tried across bodies, colliders, joints and forces, since
// each call has to check its own receiver. The result variables only supply valid addresses; their
// contents are not looked at.
TEST_F(Physics2DCatalogueBindingsTest, TheNewInstanceCallsRaiseTheNullReferenceOnAGoneReceiver)
{
    const Vector2f point(1.0f, 2.0f);
    Vector2f result;
    AABB bounds;
    MotorSettings2D motor;
    Call<void>("Engine.Core.RigidBody2D::GetPoint", DeadWrapper(bodyClass), &point, &result);
    EXPECT_EQ(RaisedKind(), "NullReferenceException");
    Call<void>("Engine.Core.Collider2D::GetBounds", ScriptObjectPtr{}, &bounds);
    EXPECT_EQ(RaisedKind(), "NullReferenceException");
    Call<int32_t>("Engine.Core.EdgeCollider2D::GetEdgeCount", DeadWrapper(colliderClass));
    EXPECT_EQ(RaisedKind(), "NullReferenceException");
    Call<void>("Engine.Core.SliderJointComponent2D::GetMotor", ScriptObjectPtr{}, &motor);
    EXPECT_EQ(RaisedKind(), "NullReferenceException");
    Call<void>("Engine.Core.SteadyForce2D::Reset", ScriptObjectPtr{});
    EXPECT_EQ(RaisedKind(), "NullReferenceException");
    // A receiver of another class is no receiver either.
    Entity* box = Box("box", {0, 0});
    // The wrapper is alive but belongs to a box. The call must check the type of the native object
    // as well, or it would read a box collider as if it had a polygon's paths.
    Call<int32_t>("Engine.Core.PolygonCollider2D::GetTotalPointCount", WrapperOf(ColliderOf(box)));
    EXPECT_EQ(RaisedKind(), "NullReferenceException");
}

TEST_F(Physics2DCatalogueBindingsTest, BoxAndCapsuleOverlapsFillTheArrayAndTheThreeDRayLeavesAMissUntouched)
{
    // The boxes sit at x = 0, 0.2 and 0.4. A shape one unit wide centred at 0.2 reaches from -0.3
    // to 0.7 and overlaps all three, while the box at x = 10 stays out of reach.
    for (int i = 0; i < 3; ++i)
        Box("stack", {0.2f * float(i), 0});
    Entity* far = Box("far", {10, 0});
    Step();
    const Vector2f centre(0.2f, 0.0f);
    const Vector2f size(1.0f, 1.0f);
    ScriptArrayPtr two = Array("Collider2D", 2);
    // Three boxes overlap, so the 2 is the array's length and not the number of overlaps.
    EXPECT_EQ(Call<int32_t>("Engine.Core.Physics2D::OverlapBoxNonAlloc", &centre, &size, 0.0f, two, -1, -Inf, Inf), 2);
    EXPECT_NE(ScriptArray::GetRef(two, 1), nullptr);
    ScriptArrayPtr all =
        Call<ScriptArrayPtr>("Engine.Core.Physics2D::OverlapCapsuleAll", &centre, &size, 0, 0.0f, -1, -Inf, Inf);
    // The form that makes its own array has no such limit: all three boxes are in it, and the far
    // one is not.
    EXPECT_EQ(ScriptArray::Length(all), 3u);
    EXPECT_EQ(Call<int32_t>("Engine.Core.Physics2D::OverlapCapsuleNonAlloc", &centre, &size, 1, 0.0f, ScriptArrayPtr{}, -1,
                            -Inf, Inf),
              0);
    const Vector2f at(10.0f, 0.0f);
    // The single form returns the managed collider itself. Only the far box is near x = 10, so the
    // answer does not depend on an order among several overlaps.
    EXPECT_EQ(Call<ScriptObjectPtr>("Engine.Core.Physics2D::OverlapBox", &at, &size, 45.0f, -1, -Inf, Inf),
              WrapperOf(ColliderOf(far)));

    // Looking down the z axis at x = 10 hits the far box; at x = 5 nothing.
    const Ray down(Vector3f(10.0f, 0.0f, -5.0f), Vector3f(0.0f, 0.0f, 1.0f));
    // x = 5 lies in the gap between the stack, which ends at 0.9, and the far box, which begins at
    // 9.5.
    const Ray empty(Vector3f(5.0f, 0.0f, -5.0f), Vector3f(0.0f, 0.0f, 1.0f));
    QueryHit2D record;
    // A marker value: the missed ray must return 0 and leave it as it is, like the miss of a 2D
    // ray.
    record.distance = 77.0f;
    EXPECT_EQ(Call<int32_t>("Engine.Core.Physics2D::GetRayIntersection", &empty, Inf, -1, &record), 0);
    EXPECT_EQ(record.distance, 77.0f);
    EXPECT_EQ(Call<int32_t>("Engine.Core.Physics2D::GetRayIntersection", &down, Inf, -1, &record), 1);
    EXPECT_EQ(ManagedColliderOf(record), WrapperOf(ColliderOf(far)));
    // This ray does hit the far box, so the 0 comes from the empty array.
    EXPECT_EQ(Call<int32_t>("Engine.Core.Physics2D::GetRayIntersectionNonAlloc", &down, Array("QueryHit2D", 0), Inf, -1), 0);

    // A capsule swept from the left meets the first box of the stack.
    const Vector2f origin(-5.0f, 0.0f);
    const Vector2f right(1.0f, 0.0f);
    const Vector2f capsule(0.5f, 1.0f);
    ScriptArrayPtr hits = Call<ScriptArrayPtr>("Engine.Core.Physics2D::CapsuleCastAll", &origin, &capsule, 0, 0.0f, &right,
                                               20.0f, -1, -Inf, Inf);
    // The sweep runs from x = -5 to 15 and so passes the three stacked boxes and also the far one,
    // whose near side is at 9.5.
    ASSERT_EQ(ScriptArray::Length(hits), 4u);
    const auto* first = reinterpret_cast<const QueryHit2D*>(ScriptArray::ElementAddress(hits, 0, sizeof(QueryHit2D)));
    // The capsule is 0.5 wide, so its front starts at -4.75. The first box begins at -0.5, which
    // leaves 4.25 to travel, and the nearest hit comes first in the array.
    EXPECT_NEAR(first->distance, 4.25f, 0.02f);
}

TEST_F(Physics2DCatalogueBindingsTest, SettingsValuesGoThroughTheSettingsClampsAndTheDisplayOptionsRoundTrip)
{
    // The current radius is kept and put back after the clamp check, so the rest of the test runs
    // with the normal value.
    const float skin = Call<float>("Engine.Core.Physics2D::GetPolygonSkinRadius");
    Call<void>("Engine.Core.Physics2D::SetPolygonSkinRadius", 5.0f);
    // 5 is above the setting's upper bound and is stored as 1.
    EXPECT_EQ(Call<float>("Engine.Core.Physics2D::GetPolygonSkinRadius"), 1.0f);
    Call<void>("Engine.Core.Physics2D::SetPolygonSkinRadius", skin);
    EXPECT_EQ(settings->GetPolygonSkinRadius(), skin);
    const float sleep = Call<float>("Engine.Core.Physics2D::GetSleepDelay");
    Call<void>("Engine.Core.Physics2D::SetSleepDelay", 2.5f);
    // The value is read from the settings object directly, which shows that the call changed the
    // registered settings and not a copy that only the matching getter sees.
    EXPECT_EQ(settings->GetTuningValue(Physics2DSettings::Tuning::SleepDelay), 2.5f);
    Call<void>("Engine.Core.Physics2D::SetSleepDelay", sleep);

    Call<void>("Engine.Core.Physics2D::SetStopCallbacksOnPairChange", 1);
    EXPECT_TRUE(settings->GetStopCallbacksOnPairChange());
    Call<void>("Engine.Core.Physics2D::SetDisplayFlag", 2, 1);
    EXPECT_EQ(Call<int32_t>("Engine.Core.Physics2D::GetDisplayFlag", 2), 1);
    // The colour is compared byte by byte, so it must come back without any conversion or
    // rounding. The variable it is read into starts at zero in all four channels, alpha included,
    // so a getter that wrote nothing would fail.
    const ColorRGBAf colour(0.25f, 0.5f, 0.75f, 1.0f);
    Call<void>("Engine.Core.Physics2D::SetDisplayColor", 3, &colour);
    ColorRGBAf read(0.0f, 0.0f, 0.0f, 0.0f);
    Call<void>("Engine.Core.Physics2D::GetDisplayColor", 3, &read);
    EXPECT_EQ(std::memcmp(&read, &colour, sizeof(colour)), 0);
    Call<void>("Engine.Core.Physics2D::SetDisplayScalar", 4.0f);
    EXPECT_EQ(Call<float>("Engine.Core.Physics2D::GetDisplayScalar"), 1.0f) << "kept in [0, 1]";

    Entity* a = Box("a", {0, 0});
    Entity* b = Box("b", {5, 0});
    ScriptObjectPtr ca = WrapperOf(ColliderOf(a));
    ScriptObjectPtr cb = WrapperOf(ColliderOf(b));
    Call<void>("Engine.Core.Physics2D::IgnoreCollision", ca, cb, 1);
    // The pair is set as (a, b) and asked for as (b, a): ignoring holds for both orders.
    EXPECT_EQ(Call<int32_t>("Engine.Core.Physics2D::GetIgnoreCollision", cb, ca), 1);
    // A null collider in the query is answered with 0 and does not match the pair set above.
    EXPECT_EQ(Call<int32_t>("Engine.Core.Physics2D::GetIgnoreCollision", ca, ScriptObjectPtr{}), 0);
}

TEST_F(Physics2DCatalogueBindingsTest, TheKinematicSwitchTurnsOnlyADynamicBodysEngineBody)
{
    Entity* entity = Entity::CreateWithComponents("body", {"Transform", "RigidBody2D", "BoxCollider2D"});
    auto* body = static_cast<RigidBody2D*>(entity->QueryComponentByTypeRange(RigidBody2D::typeRecord));
    ScriptObjectPtr self = WrapperOf(body);
    // The engine body must exist already, since the checks below read its type directly. No step
    // is run in this test.
    ASSERT_NE(body->GetBody(), nullptr);
    Call<void>("Engine.Core.RigidBody2D::SetKinematicEngineType", self, 1);
    // Two states are kept apart here. The switch turns the engine body kinematic, while the body
    // type that scripts read from the component stays dynamic.
    EXPECT_EQ(body->GetBody()->type, BodyKind2D::Kinematic);
    EXPECT_EQ(Call<int32_t>("Engine.Core.RigidBody2D::GetBodyType", self), int32_t(BodyType2D::Dynamic));
    Call<void>("Engine.Core.RigidBody2D::SetKinematicEngineType", self, 0);
    EXPECT_EQ(body->GetBody()->type, BodyKind2D::Dynamic);

    Call<void>("Engine.Core.RigidBody2D::SetBodyType", self, int32_t(BodyType2D::Static));
    Call<void>("Engine.Core.RigidBody2D::SetKinematicEngineType", self, 1);
    EXPECT_EQ(body->GetBody()->type, BodyKind2D::Static) << "a static body keeps its kind";

    // The freeze-rotation view reads the constraints' rotation bit.
    Call<void>("Engine.Core.RigidBody2D::SetBodyType", self, int32_t(BodyType2D::Dynamic));
    // Sets the rotation bit together with one other bit, so that clearing the rotation below can
    // be seen to leave the other alone.
    Call<void>("Engine.Core.RigidBody2D::SetConstraints", self, 1 | FreezeRotation2D);
    EXPECT_EQ(Call<int32_t>("Engine.Core.RigidBody2D::GetFreezeRotation", self), 1);
    Call<void>("Engine.Core.RigidBody2D::SetFreezeRotation", self, 0);
    // Only the rotation bit is gone. A setter that wrote the whole mask would return 0 here.
    EXPECT_EQ(Call<int32_t>("Engine.Core.RigidBody2D::GetConstraints", self), 1);
    // The expected value is taken from the native body, so the check holds whether or not the body
    // is asleep at this point.
    EXPECT_EQ(Call<int32_t>("Engine.Core.RigidBody2D::IsAwake", self), body->IsSleeping() ? 0 : 1);
}

TEST_F(Physics2DCatalogueBindingsTest, MaterialsByReferenceResolveToTheirManagedObjectsAndBoundsArriveWhole)
{
    // The fixture does not declare the material class, so it is added here before a script object
    // of it is made.
    const ScriptClassPtr materialClass = EngineClass("PhysicsMaterial2D", engineObject);
    core->RebuildNativeClassIndex();
    ScriptObjectPtr material = fake.NewObject(materialClass);
    Call<void>("Engine.Core.PhysicsMaterial2D::Create", material, Text("rubber"));
    Call<void>("Engine.Core.PhysicsMaterial2D::SetBounciness", material, 0.75f);

    Entity* entity = Entity::CreateWithComponents("body", {"Transform", "RigidBody2D", "BoxCollider2D"});
    entity->GetTransform()->SetPosition(Vector3f(3.0f, 4.0f, 0.0f));
    ScriptObjectPtr collider = WrapperOf(ColliderOf(entity));
    ScriptObjectPtr body = Wrapped<RigidBody2D>(entity);
    Call<void>("Engine.Core.Collider2D::SetSharedMaterial", collider, material);
    // The getter must find the very object the script created. A second wrapper for the same
    // native material would fail this comparison of references.
    EXPECT_EQ(Call<ScriptObjectPtr>("Engine.Core.Collider2D::GetSharedMaterial", collider), material);
    // Nothing was set on the collider itself, so the 0.75 comes from the material assigned to it.
    EXPECT_EQ(Call<float>("Engine.Core.Collider2D::GetBounciness", collider), 0.75f);
    Call<void>("Engine.Core.RigidBody2D::SetMaterial", body, material);
    EXPECT_EQ(Call<ScriptObjectPtr>("Engine.Core.RigidBody2D::GetMaterial", body), material);
    // Null is a valid argument for this setter: it removes the material, and the getter then
    // returns null without raising anything.
    Call<void>("Engine.Core.Collider2D::SetSharedMaterial", collider, ScriptObjectPtr{});
    EXPECT_EQ(Call<ScriptObjectPtr>("Engine.Core.Collider2D::GetSharedMaterial", collider), nullptr);

    // The collider shares its entity with a rigid body and reports that body's own managed object.
    EXPECT_EQ(Call<ScriptObjectPtr>("Engine.Core.Collider2D::GetAttachedRigidbody", collider), body);
    EXPECT_EQ(Call<int32_t>("Engine.Core.Collider2D::GetShapeCount", collider), 1);
    AABB bounds;
    Call<void>("Engine.Core.Collider2D::GetBounds", collider, &bounds);
    // The entity was moved after its creation and no step has run since, so the bounds have to
    // follow the transform without one.
    EXPECT_NEAR(bounds.center.x, 3.0f, 1e-4f);
    EXPECT_NEAR(bounds.center.y, 4.0f, 1e-4f);
    // Extents are half sizes, so a box one unit wide gives 0.5. They are allowed a wider tolerance
    // than the centre.
    EXPECT_NEAR(bounds.extents.x, 0.5f, 0.02f);
    NativeObject::Destroy(ScriptWrapper::NativeObjectOf(material));
}

TEST_F(Physics2DCatalogueBindingsTest, ACollidersOwnCastsCountOnlyWhatTheArrayHoldsAndSkipTheCollider)
{
    Entity* self = Box("self", {0, 0});
    Entity* wall = Box("wall", {5, 0});
    Step();
    ScriptObjectPtr collider = WrapperOf(ColliderOf(self));
    const Vector2f right(1.0f, 0.0f);
    EXPECT_EQ(Call<int32_t>("Engine.Core.Collider2D::Raycast", collider, &right, ScriptArrayPtr{}, 10.0f, -1, -Inf, Inf), 0);
    // Four slots leave room to spare, so the count of 1 is the true number of hits. If the
    // collider could hit itself, the count would be 2.
    ScriptArrayPtr hits = Array("QueryHit2D", 4);
    ASSERT_EQ(Call<int32_t>("Engine.Core.Collider2D::Raycast", collider, &right, hits, 10.0f, -1, -Inf, Inf), 1);
    const auto* hit = reinterpret_cast<const QueryHit2D*>(ScriptArray::ElementAddress(hits, 0, sizeof(QueryHit2D)));
    EXPECT_EQ(ManagedColliderOf(*hit), WrapperOf(ColliderOf(wall)));
    // Both static colliders are parts of the ground body: leaving out the own body's parts would
    // leave out the wall too.
    ASSERT_EQ(Call<int32_t>("Engine.Core.Collider2D::Cast", collider, &right, hits, 10.0f, 0), 1);
    // The pointer still refers to the first element of the same array, which Cast has filled
    // again. The box moves from its right side at 0.5 to the wall's left side at 4.5, which is
    // 4.0.
    EXPECT_NEAR(hit->distance, 4.0f, 0.02f);
}

TEST_F(Physics2DCatalogueBindingsTest, PointListsOfEdgesAndPolygonsAndTheirRefusals)
{
    EngineClass("EdgeCollider2D", colliderClass);
    core->RebuildNativeClassIndex();
    Entity* entity = Entity::CreateWithComponents("shapes", {"Transform", "EdgeCollider2D"});
    auto* edge = static_cast<EdgeCollider2D*>(entity->QueryComponentByTypeRange(EdgeCollider2D::typeRecord));
    ScriptObjectPtr edgeSelf = WrapperOf(edge);
    // The collider has points of its own from its creation, and this count shows that refused
    // lists do not replace them.
    const uint32_t before = edge->GetPoints().Size();
    ScriptArrayPtr one = Array("Vector2f", 1);
    // Earlier reports are dropped so that the exact counts below belong to the two refusals.
    reports.Clear();
    // One point makes no edge. The refusal is an error report that carries the collider's instance
    // id, not an exception, so the script goes on running.
    Call<void>("Engine.Core.EdgeCollider2D::SetPoints", edgeSelf, one);
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].mode, ReportMode::Error);
    EXPECT_EQ(reports.Reports()[0].context, edge->GetInstanceId());
    // A null list is refused the same way and adds a second report.
    Call<void>("Engine.Core.EdgeCollider2D::SetPoints", edgeSelf, ScriptArrayPtr{});
    EXPECT_EQ(reports.Count(), 2u);
    EXPECT_EQ(edge->GetPoints().Size(), before) << "refused lists change nothing";

    ScriptArrayPtr three = Array("Vector2f", 3);
    const Vector2f triangle[] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}};
    for (uint32_t i = 0; i < 3; ++i)
        *reinterpret_cast<Vector2f*>(ScriptArray::ElementAddress(three, i, sizeof(Vector2f))) = triangle[i];
    Call<void>("Engine.Core.EdgeCollider2D::SetPoints", edgeSelf, three);
    EXPECT_EQ(Call<int32_t>("Engine.Core.EdgeCollider2D::GetPointCount", edgeSelf), 3);
    // The points form an open chain: three points give two edges, with none from the last back to
    // the first.
    EXPECT_EQ(Call<int32_t>("Engine.Core.EdgeCollider2D::GetEdgeCount", edgeSelf), 2);
    ScriptArrayPtr read = Call<ScriptArrayPtr>("Engine.Core.EdgeCollider2D::GetPoints", edgeSelf);
    ASSERT_EQ(ScriptArray::Length(read), 3u);
    // The last element is checked, so a copy that stopped early would be noticed.
    EXPECT_EQ(*reinterpret_cast<const Vector2f*>(ScriptArray::ElementAddress(read, 2, sizeof(Vector2f))), triangle[2]);

    Entity* shape = Entity::CreateWithComponents("shape", {"Transform", "PolygonCollider2D"});
    auto* polygon = static_cast<PolygonCollider2D*>(shape->QueryComponentByTypeRange(PolygonCollider2D::typeRecord));
    ScriptObjectPtr polygonSelf = WrapperOf(polygon);
    // Unlike the index of GetPath, a negative count is not an error: it is taken as zero and
    // removes every path.
    Call<void>("Engine.Core.PolygonCollider2D::SetPathCount", polygonSelf, -4);
    EXPECT_EQ(polygon->GetPaths().GetPathCount(), 0u) << "a negative count is none";
    // A count far too large has to be refused before any path is made. The exception leaves the
    // collider with the zero paths it had.
    Call<void>("Engine.Core.PolygonCollider2D::SetPathCount", polygonSelf, std::numeric_limits<int32_t>::max());
    EXPECT_EQ(RaisedKind(), "ArgumentException");
    EXPECT_EQ(polygon->GetPaths().GetPathCount(), 0u);
    // Without paths the result is an array of length zero.
    EXPECT_EQ(ScriptArray::Length(Call<ScriptArrayPtr>("Engine.Core.PolygonCollider2D::GetPoints", polygonSelf)), 0u);
    // The collider has no path at this point, so SetPoints has to create the first one as well as
    // fill it.
    Call<void>("Engine.Core.PolygonCollider2D::SetPoints", polygonSelf, three);
    EXPECT_EQ(polygon->GetPaths().GetPathCount(), 1u);
    EXPECT_EQ(polygon->GetShapeStatus(), ShapeStatus2D::Built) << "the changed paths were rebuilt";
    // A triangle is convex, so it needs no splitting and gives one part.
    EXPECT_EQ(polygon->GetParts().Size(), 1u);
    // SetPath needs an existing index, so the count is raised to 2 before path 1 is filled. Path 0
    // keeps its triangle, which makes the total below 3 + 3 = 6.
    Call<void>("Engine.Core.PolygonCollider2D::SetPathCount", polygonSelf, 2);
    Call<void>("Engine.Core.PolygonCollider2D::SetPath", polygonSelf, 1, three);
    EXPECT_EQ(Call<int32_t>("Engine.Core.PolygonCollider2D::GetTotalPointCount", polygonSelf), 6);
}

TEST_F(Physics2DCatalogueBindingsTest, JointRecordsGoThroughTheKindsSettersAndTheResetRestoresDefaults)
{
    EngineClass("SliderJointComponent2D", behaviour);
    EngineClass("WheelJointComponent2D", behaviour);
    EngineClass("SteadyForce2D", behaviour);
    core->RebuildNativeClassIndex();
    Entity* entity = Entity::CreateWithComponents(
        "joints", {"Transform", "RigidBody2D", "SliderJointComponent2D", "WheelJointComponent2D", "SteadyForce2D"});
    ScriptObjectPtr slider = Wrapped<SliderJointComponent2D>(entity);
    ScriptObjectPtr wheel = Wrapped<WheelJointComponent2D>(entity);
    // The limits are the wrong way round on purpose. The setter keeps the minimum and raises the
    // maximum to it, so 5 and 2 become 5 and 5; they are not swapped.
    const TranslationLimits2D reversed{.min = 5.0f, .max = 2.0f};
    Call<void>("Engine.Core.SliderJointComponent2D::SetLimits", slider, &reversed);
    TranslationLimits2D limits;
    Call<void>("Engine.Core.SliderJointComponent2D::GetLimits", slider, &limits);
    EXPECT_EQ(limits.min, 5.0f);
    EXPECT_EQ(limits.max, 5.0f);
    // Nothing switched the limits on separately: setting them does so too.
    EXPECT_EQ(Call<int32_t>("Engine.Core.SliderJointComponent2D::GetUseLimits", slider), 1);

    // Each field is treated by its own rule: the damping ratio of 3 comes down to 1, the frequency
    // of -1 goes up to 0, and the angle of 45 passes unchanged.
    const SuspensionSettings2D wild{.dampingRatio = 3.0f, .frequency = -1.0f, .angle = 45.0f};
    Call<void>("Engine.Core.WheelJointComponent2D::SetSuspension", wheel, &wild);
    SuspensionSettings2D suspension;
    Call<void>("Engine.Core.WheelJointComponent2D::GetSuspension", wheel, &suspension);
    EXPECT_EQ(suspension.dampingRatio, 1.0f);
    EXPECT_EQ(suspension.frequency, 0.0f);
    EXPECT_EQ(suspension.angle, 45.0f);
    // Both values are in range, so the record must come back exactly as it went in.
    const MotorSettings2D motor{.motorSpeed = 30.0f, .maxMotorTorque = 50.0f};
    Call<void>("Engine.Core.WheelJointComponent2D::SetMotor", wheel, &motor);
    MotorSettings2D read;
    Call<void>("Engine.Core.WheelJointComponent2D::GetMotor", wheel, &read);
    EXPECT_EQ(read.motorSpeed, 30.0f);
    EXPECT_EQ(read.maxMotorTorque, 50.0f);

    auto* force = static_cast<SteadyForce2D*>(entity->QueryComponentByTypeRange(SteadyForce2D::typeRecord));
    // The torque is set on the native object to have something other than the default, so the 0
    // below can come only from the reset.
    force->SetTorque(12.0f);
    Call<void>("Engine.Core.SteadyForce2D::Reset", WrapperOf(force));
    EXPECT_EQ(force->GetTorque(), 0.0f);
}

}  // namespace
