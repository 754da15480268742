// Wheel colliders and the vehicle system: the vehicle table, the slots a body's wheels take,
// the settings pushed into the slots, the suspension rays' filter, the tire model, and a car
// that settles on its springs.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/services/module_interface_slots.h"
#include "modules/physics3d/box_shape_collider.h"
#include "modules/physics3d/rigid_body_3d.h"
#include "modules/physics3d/vehicle_system.h"
#include "modules/physics3d/wheel_collider.h"
#include "objects/object_destruction.h"
#include "tests/modules/physics3d/physics3d_fixture.h"
#include "tests/support/report_capture.h"

namespace {

// Bundles the vehicle module's class and transfer registration; ExtendStartup appends the result
// to the libraries that the test startup is given.
EngineTestLibrary VehiclesTestLibrary()
{
    EngineTestLibrary library;
    library.registerClasses = &Vehicles::RegisterClasses;
    library.registerTransfers = &Vehicles::RegisterTransfers;
    return library;
}

class WheelColliderTest : public Physics3DFixture {
protected:
    void ExtendStartup(EngineTestStartupOptions& options) override
    {
        options.libraries.push_back(VehiclesTestLibrary());
    }
    void SetUp() override
    {
        // The base fixture comes up before the vehicle module, and TearDown is no mirror image of
        // this: the base goes first there too, so whatever it tears down still runs with the
        // vehicle module initialised.
        Physics3DFixture::SetUp();
        Vehicles::Initialise();
    }
    void TearDown() override
    {
        Physics3DFixture::TearDown();
        Vehicles::Shutdown();
    }

    // A body with a box, and a wheel on a child entity at the offset.
    static Entity* MakeBody(const Vector3f& position)
    {
        return MakeEntity("Body", position, {"Rigidbody", "BoxCollider"});
    }
    static WheelCollider* AddWheel(Entity* body, const Vector3f& offset)
    {
        // The offset is added in world space, and KeepWorldPose holds that position through the
        // parenting. The collider comes last because a wheel looks for its body when it is added:
        // without one above it, it stays unattached and reports a warning, as the "Alone" entity
        // in SettingsReachTheSlot does.
        Entity* child = MakeEntity("Wheel", body->GetTransform()->GetPosition() + offset, {});
        Transform::SetParent(child->GetTransform(), body->GetTransform(), Transform::KeepWorldPose);
        Entity::AddComponentsByName(child, {"WheelCollider"});
        return Get<WheelCollider>(child);
    }
    // Null while the body has no wheel, since the first wheel brings the vehicle and the last one
    // takes it away. Fetch it again after adding wheels instead of relying on an older pointer.
    static PhysicsSdk::Vehicle* VehicleOf(Entity* body) { return Get<RigidBody3D>(body)->GetVehicle(); }
};

TEST_F(WheelColliderTest, TheVehicleTableCountsWheelsInFoursAndMovesTheLastIntoAGap)
{
    PhysicsSdk::Vehicle* one = PhysicsSdk::CreateVehicle(1);
    PhysicsSdk::Vehicle* four = PhysicsSdk::CreateVehicle(4);
    PhysicsSdk::Vehicle* five = PhysicsSdk::CreateVehicle(5);
    PhysicsSdk::WheelQueryResult results[5];
    EXPECT_EQ(Vehicles::RegisterVehicle(one, 1, results), 0);
    // Each vehicle's wheel count is rounded up to a multiple of four: 1 counts as 4, 4 as 4 and 5
    // as 8, which gives the running totals 4, 8 and 16.
    EXPECT_EQ(Vehicles::GetWheelTotal(), 4u);
    EXPECT_EQ(Vehicles::RegisterVehicle(four, 4, results), 1);
    EXPECT_EQ(Vehicles::GetWheelTotal(), 8u);
    EXPECT_EQ(Vehicles::RegisterVehicle(five, 5, results), 2);
    EXPECT_EQ(Vehicles::GetWheelTotal(), 16u);
    Vehicles::UnregisterVehicle(five, 2);
    EXPECT_EQ(Vehicles::GetWheelTotal(), 8u);
    EXPECT_EQ(Vehicles::GetVehicleCount(), 2);
    Vehicles::UnregisterVehicle(one, 0);
    // The index is 0 and not the 1 that registration returned: taking out the vehicle at 0 moved
    // the last one into its place. A caller that kept the old index would name the wrong entry.
    Vehicles::UnregisterVehicle(four, 0);
    EXPECT_EQ(Vehicles::GetVehicleCount(), 0);
    // The test created these vehicles itself, so it releases them, and only after the table has
    // let go of all three.
    for (PhysicsSdk::Vehicle* v : {one, four, five})
        PhysicsSdk::ReleaseVehicle(v);
}

TEST_F(WheelColliderTest, UnregisteringTheFirstOfThreeMovesTheThirdAndRetagsItAtTheNextUpdate)
{
    Entity* bodies[3];
    WheelCollider* wheels[3];
    for (int i = 0; i < 3; ++i) {
        bodies[i] = MakeBody(Vector3f{10.0f * i, 5.0f, 0.0f});
        wheels[i] = AddWheel(bodies[i], Vector3f{0.0f, -0.5f, 0.0f});
        ASSERT_EQ(Get<RigidBody3D>(bodies[i])->GetVehicleIndex(), i);
    }
    // Tags the vehicles once at their first places. A tag is the index plus one, so the third
    // vehicle starts with 3, and the 1 expected further down can only come from a second tagging.
    GetVehiclesInterface()->Update(0.02f);
    DestroyEntityHierarchy(wheels[0]->GetEntity());
    EXPECT_EQ(Get<RigidBody3D>(bodies[0])->GetVehicleIndex(), -1);
    // The moved body learns its new index at once, while the tags in the filter data wait for the
    // next Update. Between the two, index and tag disagree.
    EXPECT_EQ(Get<RigidBody3D>(bodies[2])->GetVehicleIndex(), 0);
    EXPECT_TRUE(GetVehiclesInterface()->HasVehicles());
    GetVehiclesInterface()->Update(0.02f);
    // The tag sits in the upper 16 bits of word2, and it has to be the same on the body's shapes
    // and on its wheels' queries, because the ray filter recognises the own vehicle by comparing
    // the two.
    const PhysicsSdk::FilterData shape = PhysicsSdk::GetQueryFilterData(Get<BoxShapeCollider>(bodies[2])->GetShape());
    EXPECT_EQ(shape.word2 >> 16, 1u);
    EXPECT_EQ(PhysicsSdk::GetWheelQueryFilter(VehicleOf(bodies[2]), 0).word2 >> 16, 1u);
    // The second vehicle did not move: it is still at index 1 and so keeps tag 2.
    EXPECT_EQ(PhysicsSdk::GetWheelQueryFilter(VehicleOf(bodies[1]), 0).word2 >> 16, 2u);
}

TEST_F(WheelColliderTest, WheelsGrowReuseAndReleaseTheirBodysVehicle)
{
    Entity* body = MakeBody(Vector3f{0.0f, 5.0f, 0.0f});
    WheelCollider* first = AddWheel(body, Vector3f{-1.0f, -0.5f, 1.0f});
    ASSERT_NE(VehicleOf(body), nullptr);
    EXPECT_EQ(PhysicsSdk::GetVehicleWheelCount(VehicleOf(body)), 1);
    // Writes a spin straight into slot 0, so that the growth to two slots below has something to
    // lose if the old wheel's state were not carried over.
    PhysicsSdk::SetWheelRotationSpeed(VehicleOf(body), 0, 3.0f);
    PhysicsSdk::SetWheelRotationAngle(VehicleOf(body), 0, 0.5f);

    WheelCollider* second = AddWheel(body, Vector3f{1.0f, -0.5f, 1.0f});
    EXPECT_EQ(PhysicsSdk::GetVehicleWheelCount(VehicleOf(body)), 2);
    EXPECT_EQ(second->GetWheelIndex(), 1);
    EXPECT_EQ(PhysicsSdk::GetWheelRotationSpeed(VehicleOf(body), 0), 3.0f) << "slot 0 keeps its spin";
    EXPECT_EQ(PhysicsSdk::GetWheelRotationAngle(VehicleOf(body), 0), 0.5f);
    EXPECT_EQ(PhysicsSdk::GetWheelUserData(VehicleOf(body), 0), first);

    second->SetEnabled(false);
    // Disabling a wheel does not shrink the vehicle. The slot stays, marked as disabled, and the
    // next wheel takes it, which is why the count is still 2 after the third wheel.
    EXPECT_TRUE(PhysicsSdk::IsWheelDisabled(VehicleOf(body), 1));
    WheelCollider* third = AddWheel(body, Vector3f{1.0f, -0.5f, -1.0f});
    EXPECT_EQ(third->GetWheelIndex(), 1) << "the removed slot is reused";
    EXPECT_EQ(PhysicsSdk::GetVehicleWheelCount(VehicleOf(body)), 2);

    // Adds 18 wheels (2 to 19) to the two slots in use, which fills the vehicle to its limit of
    // 20. The wheel after that gets index -1 and one error report, and the vehicle stays as it is.
    for (int i = 2; i < 20; ++i)
        AddWheel(body, Vector3f{0.1f * i, -0.5f, 0.0f});
    EXPECT_EQ(PhysicsSdk::GetVehicleWheelCount(VehicleOf(body)), 20);
    {
        ReportCapture reports;
        WheelCollider* extra = AddWheel(body, Vector3f{0.0f, -0.5f, -2.0f});
        EXPECT_EQ(extra->GetWheelIndex(), -1);
        ASSERT_EQ(reports.Count(), 1u);
        EXPECT_EQ(reports.Reports()[0].mode, ReportMode::Error);
        // Also covers destroying a wheel that never held a slot.
        DestroyEntityHierarchy(extra->GetEntity());
    }
    // Every wheel gone: the vehicle goes with the last.
    Transform* transform = body->GetTransform();
    // Takes child 0 each time because the list shrinks with every destroyed child. The disabled
    // second wheel is among them, so a wheel without a slot must not upset the count of those that
    // remain.
    while (transform->GetChildCount() > 0)
        DestroyEntityHierarchy(transform->GetChild(0)->GetEntity());
    EXPECT_EQ(VehicleOf(body), nullptr);
    EXPECT_EQ(Get<RigidBody3D>(body)->GetVehicleIndex(), -1);
    EXPECT_EQ(Vehicles::GetVehicleCount(), 0);
}

TEST_F(WheelColliderTest, SettingsReachTheSlot)
{
    Entity* body = MakeBody(Vector3f{0.0f, 5.0f, 0.0f});
    WheelCollider* wheel = AddWheel(body, Vector3f{0.0f, -0.5f, 0.0f});
    PhysicsSdk::Vehicle* vehicle = VehicleOf(body);
    const float d = wheel->GetScaledTravel();
    // The target position splits the travel around the rest point: at 0 all of it is left for
    // compression, at 1 all of it for droop. In both rows the two parts add up to the scaled
    // travel.
    struct { float target, compression, droop; } targets[] = {{0.0f, d, 0.0f}, {1.0f, 0.0f, d}};
    for (const auto& c : targets) {
        SpringDamper3D spring = wheel->GetSuspensionSpring();
        spring.targetPosition = c.target;
        wheel->SetSuspensionSpring(spring);
        EXPECT_FLOAT_EQ(PhysicsSdk::GetWheelSuspension(vehicle, 0).maxCompression, c.compression);
        EXPECT_FLOAT_EQ(PhysicsSdk::GetWheelSuspension(vehicle, 0).maxDroop, c.droop);
    }
    // Angles are limited to 90 either way, infinity included. NaN needs its own handling, since it
    // compares false with everything and can slip through a clamp made of comparisons; it has to
    // end as 0.
    struct { float in, out; } steers[] = {{std::numeric_limits<float>::quiet_NaN(), 0.0f},
                                           {1e-7f, 0.0f},
                                           {30.0f, 30.0f},
                                           {500.0f, 90.0f},
                                           {-std::numeric_limits<float>::infinity(), -90.0f}};
    for (const auto& c : steers) {
        wheel->SetSteerAngle(c.in);
        EXPECT_NEAR(wheel->GetSteerAngle(), c.out, 1e-4f) << c.in;
    }
    {
        ReportCapture reports;
        // Each call has one bad argument, first a threshold of 0, then a negative step count. Both
        // must be refused as a whole: the valid arguments beside the bad one are not stored
        // either, so the defaults are read back.
        wheel->ConfigureSubsteps(0.0f, 2, 2);
        wheel->ConfigureSubsteps(3.0f, -1, 2);
        EXPECT_EQ(reports.Count(), 2u);
        float threshold = 0.0f;
        int32_t below = 0, above = 0;
        PhysicsSdk::GetVehicleSubsteps(vehicle, threshold, below, above);
        EXPECT_EQ(threshold, WheelDefaults::SubstepThreshold);
        EXPECT_EQ(below, 5);
    }
    // A zero scale floors the radius and the travel instead of zeroing them.
    wheel->GetEntity()->GetTransform()->SetLocalScale(Vector3f{0.0f, 0.0f, 0.0f});
    // Read without a step in between, so the change of scale itself has to push the new radius
    // into the slot.
    EXPECT_EQ(PhysicsSdk::GetWheelData(vehicle, 0).radius, WheelDefaults::Floor);
    EXPECT_EQ(wheel->GetScaledTravel(), WheelDefaults::Floor);
    // Unattached, the per-step values are ignored and read 0.
    WheelCollider* loose = Get<WheelCollider>(MakeEntity("Loose", Vector3f{0.0f, 0.0f, 0.0f}, {}));
    // The entity was made without components, and Get answers null for a missing one.
    EXPECT_EQ(loose, nullptr);
    {
        ReportCapture reports;
        Entity* alone = MakeEntity("Alone", Vector3f{0.0f, 0.0f, 0.0f}, {"WheelCollider"});
        EXPECT_EQ(reports.Count(), 1u);
        EXPECT_EQ(reports.Reports()[0].mode, ReportMode::Warning);
        WheelCollider* unattached = Get<WheelCollider>(alone);
        unattached->SetMotorTorque(10.0f);
        EXPECT_EQ(unattached->GetMotorTorque(), 0.0f);
        EXPECT_FALSE(unattached->IsGrounded());
        WheelGroundHit hit;
        EXPECT_FALSE(unattached->GetGroundHit(hit));
    }
}

TEST_F(WheelColliderTest, TheSuspensionRaysPassOverTheirOwnVehicleOnly)
{
    // Packs filter data the way the ray filter reads it: the layer in word0, the collider's
    // address in word1, and in word2 the vehicle tag above bit 16 with flags below it.
    auto words = [](uint32_t layer, uintptr_t collider, uint32_t word2) {
        PhysicsSdk::FilterData data;
        data.word0 = layer;
        data.word1 = collider;
        data.word2 = word2;
        return data;
    };
    const uintptr_t c = 0x1000;  // never read: not a collider of a trigger class when null
    // Equal tags alone do not hide a shape: 1 against 1 gives None, but 0 against 0 gives Block.
    // Tags are index plus one, so 0 means no vehicle, and two untagged sides must not count as the
    // same car.
    struct Case {
        PhysicsSdk::FilterData wheel, shape;
        PhysicsSdk::QueryHitType expected;
    } cases[] = {
        {words(0, c, 1u << 16), words(0, 0, 1u << 16), PhysicsSdk::QueryHitType::None},   // own vehicle
        {words(0, c, 1u << 16), words(0, 0, 2u << 16), PhysicsSdk::QueryHitType::Block},  // another's
        {words(0, c, 0), words(0, 0, 0), PhysicsSdk::QueryHitType::Block},                 // tag 0 never matches
        {words(0, 0, 1u << 16), words(0, 0, 0), PhysicsSdk::QueryHitType::None},           // no collider
        {words(0, c, 1u << 16), words(0, 0, 0x10), PhysicsSdk::QueryHitType::None},        // collisions off
    };
    for (const Case& k : cases)
        EXPECT_EQ(Vehicles::WheelRaycastPreFilter(k.wheel, k.shape), k.expected);
    // Layer bytes beyond 31 are masked, never reported per ray.
    ReportCapture reports;
    // Masked into 0 to 31, layer 200 becomes 8 and 255 becomes 31. A report here would be repeated
    // for every ray of every step, hence the check that none comes.
    EXPECT_EQ(Vehicles::WheelRaycastPreFilter(words(200, c, 0), words(255, 0, 0)), PhysicsSdk::QueryHitType::Block);
    EXPECT_EQ(reports.Count(), 0u);
}

TEST_F(WheelColliderTest, TheTireModel)
{
    // The first curve is for longitudinal slip, the second for lateral. Each lists peak slip, peak
    // value, tail slip, tail value and a factor on the force, so the first peaks at 0.4 with 2.0 *
    // 1.0 * load.
    const TireFrictionCurve curves[2] = {{0.4f, 1.0f, 0.8f, 0.5f, 2.0f}, {0.2f, 1.0f, 0.5f, 0.75f, 1.0f}};
    auto force = [&](float longitudinal, float lateral) {
        // The last two inputs are the 0.5 that turns force into wheel torque and the load of 1000
        // that scales both forces.
        PhysicsSdk::TireForceInput input{curves, longitudinal, lateral, 0.5f, 1000.0f};
        PhysicsSdk::TireForceOutput output;
        Vehicles::WheelTireForce(input, output);
        return output;
    };
    // Exactly at the peak slip: the second branch at u = 0, the peak value.
    EXPECT_FLOAT_EQ(force(0.4f, 0.0f).longitudinalForce, 2.0f * 1.0f * 1000.0f);
    // At and beyond the tail slip: the tail value; k^2 = 0.25, unscaled.
    EXPECT_FLOAT_EQ(force(0.8f, 0.0f).longitudinalForce, 2.0f * 0.5f * 1000.0f);
    // Past the tail slip the curve stays flat, so 3.0 gives the same 1000 as 0.8.
    EXPECT_FLOAT_EQ(force(3.0f, 0.0f).longitudinalForce, 2.0f * 0.5f * 1000.0f);
    // Below the peak: the rising cubic, at half the peak slip 0.5 + 0.25 - 0.125.
    EXPECT_FLOAT_EQ(force(-0.2f, 0.0f).longitudinalForce, -2.0f * 0.625f * 1000.0f);
    // No slip: sign +1 and no force; a negative lateral slip gives a positive force.
    EXPECT_EQ(force(0.0f, 0.0f).longitudinalForce, 0.0f);
    // The lateral force points against its slip, while the longitudinal force has the sign of its
    // slip.
    EXPECT_GT(force(0.0f, -0.1f).lateralForce, 0.0f);
    // Both at their peaks: k^2 = 2, scaled by 1/sqrt(2).
    const PhysicsSdk::TireForceOutput both = force(0.4f, 0.2f);
    // Each direction alone would give its full 2000 or -1000. Together they are scaled to about
    // 1414.2 and -707.1, so that the squares of the two shares of the peak add up to 1 again.
    EXPECT_NEAR(both.longitudinalForce, 2.0f * 1000.0f / std::sqrt(2.0f), 0.01f);
    EXPECT_NEAR(both.lateralForce, -1000.0f / std::sqrt(2.0f), 0.01f);
    // The torque on the wheel opposes the tire force: -1414.2 * 0.5 is about -707.1.
    EXPECT_FLOAT_EQ(both.wheelTorque, -both.longitudinalForce * 0.5f);
    EXPECT_EQ(both.aligningMoment, 0.0f);
}

TEST_F(WheelColliderTest, TheWheelsFollowTheBodysMassAndNewCollidersRetagTheVehicle)
{
    Entity* car = MakeBody(Vector3f{0.0f, 1.0f, 0.0f});
    RigidBody3D* body = Get<RigidBody3D>(car);
    WheelCollider* wheels[2] = {AddWheel(car, Vector3f{0.0f, -0.2f, 1.0f}), AddWheel(car, Vector3f{0.0f, -0.2f, -1.0f})};
    // Reads both wheels anew at each call, so every check sees the shares after the latest change
    // to the body. No step runs in between: the setters themselves must redistribute the mass.
    auto sprung = [&] { return wheels[0]->GetSprungMass() + wheels[1]->GetSprungMass(); };
    EXPECT_NEAR(sprung(), 1.0f, 1e-3f);
    body->SetMass(800.0f);
    EXPECT_NEAR(sprung(), 800.0f, 0.1f);
    body->SetInertiaTensorRotation(Quaternionf::Identity());
    body->SetCenterOfMass(Vector3f{0.0f, 0.0f, 0.5f});
    EXPECT_NEAR(sprung(), 800.0f, 0.1f);
    // With the wheels at z = 1 and z = -1, a centre of mass at 0.5 lies nearer the front one. The
    // sum stays 800 and only the split changes.
    EXPECT_GT(wheels[0]->GetSprungMass(), wheels[1]->GetSprungMass()) << "the front carries more";

    // A collider that joins the body marks the vehicle for retagging.
    manager->Simulate();
    // The step has to clear the marks that the wheels and the body left, otherwise the 1 below
    // would not prove that the bumper set it.
    ASSERT_EQ(Vehicles::GetDirtyCount(), 0);
    Entity* bumper = MakeEntity("Bumper", Vector3f{0.0f, 1.0f, 2.0f}, {});
    Transform::SetParent(bumper->GetTransform(), car->GetTransform(), Transform::KeepWorldPose);
    // Added only after the parenting, so the collider joins the car's body right away instead of
    // starting out on its own.
    Entity::AddComponentsByName(bumper, {"SphereCollider"});
    EXPECT_EQ(Vehicles::GetDirtyCount(), 1);
}

TEST_F(WheelColliderTest, AReleasedShapeLeavesNoWheelResultNamingIt)
{
    Entity* ground = MakeEntity("Ground", Vector3f{0.0f, -0.5f, 0.0f}, {"BoxCollider"});
    Get<BoxShapeCollider>(ground)->SetSize(Vector3f{20.0f, 1.0f, 20.0f});
    Entity* car = MakeBody(Vector3f{0.0f, 0.5f, 0.0f});
    WheelCollider* wheel = AddWheel(car, Vector3f{0.0f, -0.2f, 0.0f});
    manager->Simulate();
    WheelGroundHit hit;
    ASSERT_TRUE(wheel->GetGroundHit(hit));
    DestroyObjectChecked(ground, true);
    // No step runs after the ground is destroyed, so the stored result must be cleared by the
    // release of the shape itself. Otherwise the hit would still name a collider that is gone.
    EXPECT_FALSE(wheel->GetGroundHit(hit));
    EXPECT_FALSE(wheel->IsGrounded());
}

TEST_F(WheelColliderTest, AFourWheelCarSettlesOnItsSprings)
{
    BoxShapeCollider* ground = Get<BoxShapeCollider>(MakeEntity("Ground", Vector3f{0.0f, -0.5f, 0.0f}, {"BoxCollider"}));
    // At height 1 and centred on y = -0.5, the ground has its top face at y = 0, which the height
    // check at the end relies on.
    ground->SetSize(Vector3f{100.0f, 1.0f, 100.0f});
    Entity* car = MakeBody(Vector3f{0.0f, 1.0f, 0.0f});
    Get<BoxShapeCollider>(car)->SetSize(Vector3f{2.0f, 0.5f, 4.0f});
    RigidBody3D* body = Get<RigidBody3D>(car);
    body->SetMass(1500.0f);
    WheelCollider* wheels[4] = {AddWheel(car, Vector3f{-1.0f, -0.2f, 1.5f}), AddWheel(car, Vector3f{1.0f, -0.2f, 1.5f}),
                                AddWheel(car, Vector3f{-1.0f, -0.2f, -1.5f}),
                                AddWheel(car, Vector3f{1.0f, -0.2f, -1.5f})};
    float sprung = 0.0f;
    for (WheelCollider* wheel : wheels)
        sprung += wheel->GetSprungMass();
    // The four shares must add up to the body's mass before any step, since they are worked out
    // when wheels are added and not during simulation.
    EXPECT_NEAR(sprung, 1500.0f, 0.5f);
    // The springs equal the weight only at rest; while the car still bounces, their sum swings
    // around it.
    for (int i = 0; i < 300; ++i)
        manager->Simulate();
    float springs = 0.0f;
    for (WheelCollider* wheel : wheels) {
        WheelGroundHit hit;
        ASSERT_TRUE(wheel->GetGroundHit(hit));
        EXPECT_EQ(hit.collider, ground) << "the rays pass over the car's own box";
        EXPECT_TRUE(wheel->IsGrounded());
        springs += hit.force;
    }
    // At rest the springs carry the whole weight, 1500 * 9.81 = 14715, with 1 percent allowed for
    // what motion remains. A box touching the ground would take part of the load and lower the
    // sum.
    EXPECT_NEAR(springs, 1500.0f * 9.81f, 1500.0f * 9.81f * 0.01f);
    // The box is 0.5 high, so its underside is 0.25 below the body's position and clears the
    // ground only above that height.
    EXPECT_GT(car->GetTransform()->GetPosition().y, 0.25f) << "the box stays off the ground";
}

}  // namespace
