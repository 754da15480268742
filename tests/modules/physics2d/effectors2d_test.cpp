// The 2D effectors on the engine: the random stream, the contact records and the once-per-body
// push of the area kinds, the fluid's submerged areas and buoyancy, one-way platforms,
// conveyors, the collider mask and the repaired stored values.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "modules/physics2d/area_effectors2d.h"
#include "modules/physics2d/engine/body2d.h"
#include "modules/physics2d/engine/contact2d.h"
#include "modules/physics2d/fluid_effector2d.h"
#include "modules/physics2d/surface_effectors2d.h"
#include "objects/component_adding.h"
#include "tests/modules/physics2d/physics2d_components_test_support.h"
#include "tests/serialize/transfers/transfer_test_support.h"

namespace {

constexpr float Pi = 3.14159265f;

// Area builds the effector's side of a scene and Box the body that meets it. The tests rely on the
// default box being one unit wide and high, for example when they work out resting heights.
class Effectors2DTest : public Physics2DComponentsTest {
protected:
    // A static area of the effector kind: a box (or circle) collider used by the effector, a
    // trigger unless solid.
    template <class Kind>
    Kind* Area(const char* kind, const Vector3f& position, const Vector2f& size, bool trigger = true)
    {
        Entity* entity = Make("area", position, {"BoxCollider2D", kind});
        auto* box = Get<BoxCollider2D>(entity);
        // The collider has to be marked for use by the effector, otherwise its contacts would not
        // be handed to the effector on the same entity.
        box->SetUsedByEffector(true);
        box->SetSize(size);
        box->SetIsTrigger(trigger);
        return Get<Kind>(entity);
    }
    static RigidBody2D* Box(const char* name, const Vector3f& position, BodyType2D type = BodyType2D::Dynamic)
    {
        Entity* entity = Make(name, position, {"RigidBody2D", "BoxCollider2D"});
        RigidBody2D* body = Get<RigidBody2D>(entity);
        body->SetBodyType(type);
        return body;
    }
};

TEST_F(Effectors2DTest, TheRandomStreamStartsFromSeedZeroAndInstancesAgree)
{
    XorShift128State first;
    XorShift128State second;
    EXPECT_EQ(first.NextBits(), 1900725526u);
    // 8388607 is 2^23 - 1, so this keeps the low 23 bits of the number just drawn: 1900725526 -
    // 226 * 8388608 is 4900118.
    EXPECT_EQ(first.w & 8388607u, 4900118u);
    // One draw is used up here to match the NextBits call on the first stream. Without it the two
    // would be one number apart in the loop.
    second.NextUnit();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(first.NextUnit(), second.NextUnit());
    const float unit = first.NextUnit();
    EXPECT_GE(unit, 0.0f);
    // The upper end is included, so a unit draw may be exactly 1.
    EXPECT_LE(unit, 1.0f);
}

TEST_F(Effectors2DTest, ADirectionalEffectorPushesEachDynamicBodyOncePerStep)
{
    // Without gravity, what is left in the body's force comes from the effector alone.
    settings->SetGravity(Vector2f());
    struct Case {
        float magnitude;
        float angle;
        bool globalAngle;
        float turnDegrees;  // of the effector's entity
        BodyType2D type;
        Vector2f force;
    };
    // The third case turns the entity by 90 degrees and uses a local angle of 0, so the push of 3
    // points up. The fourth has the same turn but a global angle of 90, and must also point up:
    // adding the turn would make it point to -x.
    const Case cases[] = {
        {5.0f, 0.0f, true, 0.0f, BodyType2D::Dynamic, {5.0f, 0.0f}},
        {-5.0f, 0.0f, true, 0.0f, BodyType2D::Dynamic, {-5.0f, 0.0f}},
        {3.0f, 0.0f, false, 90.0f, BodyType2D::Dynamic, {0.0f, 3.0f}},
        {3.0f, 90.0f, true, 90.0f, BodyType2D::Dynamic, {0.0f, 3.0f}},
        {5.0f, 0.0f, true, 0.0f, BodyType2D::Kinematic, {0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.magnitude << " " << c.angle << " " << c.turnDegrees);
        auto* effector = Area<DirectionalEffector2D>("DirectionalEffector2D", {0, 0, 0}, {10, 10});
        // A rotation about z is the quaternion (0, 0, sin(a/2), cos(a/2)), so a turn of 90 degrees
        // needs the sine and cosine of 45 degrees, in radians.
        const float half = 0.5f * c.turnDegrees * Pi / 180.0f;
        effector->GetEntity()->GetTransform()->SetRotation(Quaternionf(0, 0, std::sin(half), std::cos(half)));
        effector->SetForceMagnitude(c.magnitude);
        effector->SetForceAngle(c.angle);
        effector->SetUseGlobalAngle(c.globalAngle);
        effector->SetDrag(1.0f);
        RigidBody2D* body = Box("pushed", {1, 1, 0}, c.type);
        // Two more parts on the same body.
        Entity::AddComponentsByName(body->GetEntity(), {"CircleCollider2D", "CircleCollider2D"});
        body->SetVelocity(Vector2f(1.0f, 0.0f));
        Step();
        // Three parts make at least three contact records, yet the force below must be 5 and not
        // 15, because the push is applied once per body.
        ASSERT_GE(effector->ContactRecordCount(), 3u);
        EXPECT_NEAR(body->GetBody()->force.x, c.force.x, 1e-4f);
        EXPECT_NEAR(body->GetBody()->force.y, c.force.y, 1e-4f);
        // In the dynamic cases the speed drops below 1 even where the push of 5 points to +x: the
        // drag has already acted on the velocity, while the push is still waiting in the force.
        if (c.type == BodyType2D::Kinematic)
            EXPECT_EQ(body->GetVelocity(), Vector2f(1.0f, 0.0f)) << "no drag either";
        else
            EXPECT_LT(body->GetVelocity().x, 1.0f);
        // Body and area both go before the next case, whose own pair is built in the same place
        // and would otherwise feel this effector too.
        DestroyObjectChecked(body->GetEntity(), false);
        DestroyObjectChecked(effector->GetEntity(), false);
    }
}

TEST_F(Effectors2DTest, TheColliderTargetPushesAtTheCentreOfTheTouchingPartsBounds)
{
    settings->SetGravity(Vector2f());
    auto* effector = Area<DirectionalEffector2D>("DirectionalEffector2D", {0, 0, 0}, {10, 10});
    effector->SetForceMagnitude(2.0f);
    effector->SetForceAngle(90.0f);
    effector->SetUseGlobalAngle(true);
    effector->SetForceTarget(static_cast<int32_t>(EffectorTarget2D::Collider));
    RigidBody2D* body = Box("pushed", {0, 0, 0});
    auto* second = static_cast<BoxCollider2D*>(AddComponent(body->GetEntity(), BoxCollider2D::PersistentId, nullptr, nullptr));
    ASSERT_NE(second, nullptr);
    // The first box covers x from -0.5 to 0.5 and this one from 1.5 to 2.5. The middle of the
    // bounds around both is (-0.5 + 2.5) / 2 = 1.
    second->SetOffset(Vector2f(2.0f, 0.0f));
    Step();
    const Body2D* engine = body->GetBody();
    // The parts span x from -0.5 to 2.5: the push acts at x = 1, right of the centre of mass.
    const float lever = 1.0f - engine->WorldCenter().x;
    EXPECT_NEAR(engine->force.y, 2.0f, 1e-5f);
    // The push is straight up, so its torque is the horizontal lever times the force. The lever is
    // measured from the engine's own centre of mass and not from an assumed one.
    EXPECT_NEAR(engine->torque, lever * 2.0f, 1e-4f);
}

TEST_F(Effectors2DTest, ARadialEffectorWeakensWithTheSquaredScaledDistanceButNeverBelowOne)
{
    settings->SetGravity(Vector2f());
    struct Case {
        float x;
        float expected;
    };
    // The negative magnitude pulls towards the centre. At x = 4 the force is 10 / 16 = 0.625. At x
    // = 0.5 the square is 0.25, which would give 40, but the divisor is kept at 1 or more, so it
    // stays at 10.
    for (const Case& c : {Case{4.0f, -10.0f / 16.0f}, Case{0.5f, -10.0f}}) {
        SCOPED_TRACE(c.x);
        auto* effector = Area<RadialEffector2D>("RadialEffector2D", {0, 0, 0}, {20, 20});
        effector->SetForceMagnitude(-10.0f);
        effector->SetForceMode(static_cast<int32_t>(RadialForceMode2D::InverseSquared));
        RigidBody2D* body = Box("pulled", {c.x, 0, 0});
        Step();
        EXPECT_NEAR(body->GetBody()->force.x, c.expected, 1e-4f);
        EXPECT_NEAR(body->GetBody()->force.y, 0.0f, 1e-5f);
        DestroyObjectChecked(body->GetEntity(), false);
        DestroyObjectChecked(effector->GetEntity(), false);
    }
}

TEST_F(Effectors2DTest, TheColliderMaskStopsContactsAtTheNextRefilterAndDisablingKeepsRecords)
{
    settings->SetGravity(Vector2f());
    auto* effector = Area<DirectionalEffector2D>("DirectionalEffector2D", {0, 0, 0}, {10, 10});
    RigidBody2D* body = Box("inside", {0, 0, 0});
    Step();
    ASSERT_EQ(effector->ContactRecordCount(), 1u);
    // Disabling the effector does not end the contact, so the record must outlive the step and
    // still be there when the effector is enabled again.
    effector->SetEnabled(false);
    Step();
    EXPECT_EQ(effector->ContactRecordCount(), 1u);
    effector->SetEnabled(true);
    // An empty mask lets no layer through. The contact goes in the next Step, and with it both the
    // record and the touching state of the two colliders.
    effector->SetColliderMask(0);
    Step();
    EXPECT_EQ(effector->ContactRecordCount(), 0u);
    EXPECT_FALSE(World().IsTouching(Get<BoxCollider2D>(effector->GetEntity()), Get<BoxCollider2D>(body->GetEntity())));
}

TEST_F(Effectors2DTest, ConsistencyChecksCorrectScriptSetEnumsAndOldDirectionalDataMeantAGlobalAngle)
{
    auto* directional = Area<DirectionalEffector2D>("DirectionalEffector2D", {0, 0, 0}, {1, 1});
    // The setter keeps an out of range value as it is; CheckConsistency is what replaces it, here
    // 5 by 0 and below, for the radial force mode, 7 by 2.
    directional->SetForceTarget(5);
    EXPECT_EQ(directional->GetForceTarget(), 5) << "stored as set";
    directional->CheckConsistency();
    EXPECT_EQ(directional->GetForceTarget(), 0);
    auto* radial = Area<RadialEffector2D>("RadialEffector2D", {0, 0, 0}, {1, 1});
    radial->SetForceMode(7);
    radial->CheckConsistency();
    EXPECT_EQ(radial->GetForceMode(), 2);

    // The form is written as version 1 and holds only the magnitude. Reading it must switch the
    // global angle on although no such field is present.
    StoredFormWriter first("DirectionalEffector2D", 1, LabelTempThread);
    first.Float("forceMagnitude", 3.0f);
    first.Finish();
    ASSERT_TRUE(TransferTestSupport::ReadWrittenForm(*directional, first, FieldList::CopyingBetweenObjects));
    EXPECT_TRUE(directional->GetUseGlobalAngle());
    EXPECT_EQ(directional->GetForceMagnitude(), 3.0f);
}

// ---- Fluid --------------------------------------------------------------------------------------

TEST_F(Effectors2DTest, SubmergedAreasOfCirclesAndPolygons)
{
    const Transform2D origin(Vector2f(), 0.0f);
    Vector2f centroid;
    // A surface through the centre covers half of the unit circle, so the area is Pi / 2 and the
    // centroid lies 4 / (3 Pi), about 0.424, below the centre.
    EXPECT_NEAR(SubmergedAreaCircle(origin, Vector2f(), 1.0f, 0.0f, centroid), Pi / 2.0f, 1e-5f);
    EXPECT_NEAR(centroid.y, -4.0f / (3.0f * Pi), 1e-4f);
    // Just below the circle's bottom but within the dryness margin: no NaN.
    centroid = Vector2f();
    // The surface lies a hair below the bottom at -0.5, so its distance from the centre is larger
    // than the radius. A square root of r * r - h * h would then be taken of a negative number.
    const float grazing = SubmergedAreaCircle(origin, Vector2f(), 0.5f, -0.50000006f, centroid);
    EXPECT_FALSE(std::isnan(grazing));
    EXPECT_FALSE(std::isnan(centroid.y));

    // A unit box (counter-clockwise) half under the surface y = 0.
    const Vector2f box[4] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
    EXPECT_NEAR(SubmergedAreaPolygon(origin, box, 4, 1.0f, Vector2f(), 0.0f, centroid), 0.5f, 1e-5f);
    EXPECT_NEAR(centroid.y, -0.25f, 1e-5f);
    EXPECT_NEAR(centroid.x, 0.0f, 1e-5f);
    // A surface below the whole box returns exactly 0, with no rounding left over.
    EXPECT_EQ(SubmergedAreaPolygon(origin, box, 4, 1.0f, Vector2f(), -1.0f, centroid), 0.0f);
    // The centroid passed in is deliberately not the box's real one at (0, 0). Getting 0.25 back
    // shows that the given area and centroid are handed through and not worked out again from the
    // points.
    EXPECT_EQ(SubmergedAreaPolygon(origin, box, 4, 1.0f, Vector2f(0.25f, 0.0f), 5.0f, centroid), 1.0f);
    EXPECT_EQ(centroid, Vector2f(0.25f, 0.0f)) << "fully under: the part's own area and centroid";
}

TEST_F(Effectors2DTest, ACapsulePartlyUnderCountsAsItsSquaredOffRectangle)
{
    const Transform2D origin(Vector2f(), 0.0f);
    const Transform2D raised(Vector2f(0.0f, 1.0f), 0.0f);
    const Vector2f fullCentroid(0.0f, 0.0f);
    // The straight part is 2 long and 1 wide, and the two round ends of radius 0.5 add one circle
    // of Pi * 0.25.
    const float fullArea = 2.0f + Pi * 0.25f;
    struct Case {
        const char* what;
        const Transform2D& xf;
        Vector2f p1, p2;
        float height;
        float area;
        Vector2f centroid;
    };
    // Partly under, the round ends count as square. The horizontal capsule is then 3 by 1, and
    // half of it is 1.5. The vertical one runs from y = -1.5 to 1.5, so a surface at 0.75 covers
    // 2.25 of its height, with the centroid midway at (-1.5 + 0.75) / 2 = -0.375.
    const Case cases[] = {
        {"horizontal, half under", origin, {-1.0f, 0.0f}, {1.0f, 0.0f}, 0.0f, 1.5f, {0.0f, -0.25f}},
        {"vertical, three quarters under", origin, {0.0f, -1.0f}, {0.0f, 1.0f}, 0.75f, 2.25f, {0.0f, -0.375f}},
        {"moved up with its body", raised, {-1.0f, 0.0f}, {1.0f, 0.0f}, 1.0f, 1.5f, {0.0f, 0.75f}},
        {"points that meet: a circle's square", origin, {0.0f, 0.0f}, {0.0f, 0.0f}, 0.0f, 0.5f, {0.0f, -0.25f}},
        {"dry", origin, {-1.0f, 0.0f}, {1.0f, 0.0f}, -1.0f, 0.0f, {0.0f, 0.0f}},
        {"fully under: the exact area", origin, {-1.0f, 0.0f}, {1.0f, 0.0f}, 5.0f, fullArea, fullCentroid},
    };
    for (const Case& c : cases) {
        Vector2f centroid;
        EXPECT_NEAR(SubmergedAreaCapsule(c.xf, c.p1, c.p2, 0.5f, fullArea, fullCentroid, c.height, centroid), c.area, 1e-5f)
            << c.what;
        // A dry capsule has no centroid to compare, so only its zero area is checked.
        if (c.area > 0.0f) {
            EXPECT_NEAR(centroid.x, c.centroid.x, 1e-5f) << c.what;
            EXPECT_NEAR(centroid.y, c.centroid.y, 1e-5f) << c.what;
        }
    }
}

TEST_F(Effectors2DTest, TheSurfaceFollowsTheYScaleAndOnlyTheDensityWakesBodies)
{
    auto* fluid = Area<FluidEffector2D>("FluidEffector2D", {0, 1, 0}, {10, 10});
    fluid->SetSurfaceLevel(2.0f);
    fluid->GetEntity()->GetTransform()->SetLocalScale(Vector3f(1.0f, 3.0f, 1.0f));
    // The level is a local height: the entity's y of 1 plus the level 2 times the scale 3 gives 7.
    EXPECT_NEAR(fluid->SurfaceHeight(), 7.0f, 1e-5f);

    RigidBody2D* body = Box("floating", {0, 0, 0});
    Step();
    ASSERT_EQ(fluid->ContactRecordCount(), 1u);
    // The body is asleep before each setter runs, so its awake state shows which of them wakes it.
    // Drag and flow must not; density must.
    body->SetSleeping(true);
    fluid->SetLinearDrag(3.0f);
    fluid->SetFlowMagnitude(1.0f);
    EXPECT_FALSE(body->GetBody()->IsAwake());
    fluid->SetDensity(1.0f);
    EXPECT_TRUE(body->GetBody()->IsAwake());
}

TEST_F(Effectors2DTest, ABoxOfHalfTheFluidsDensityFloatsHalfSubmerged)
{
    // The area is 10 high and centred at y = -5, so its top edge meets the surface at y = 0.
    auto* fluid = Area<FluidEffector2D>("FluidEffector2D", {0, -5, 0}, {20, 10});
    fluid->SetSurfaceLevel(5.0f);  // the surface at y = 0
    fluid->SetDensity(2.0f);
    fluid->SetLinearDrag(10.0f);
    RigidBody2D* body = Box("cork", {0, -2, 0});
    body->SetAutoMass(true);
    // At density 1 the unit box weighs as much as half its area of a fluid of density 2: 2 * 0.5 =
    // 1. It therefore balances with its centre at the surface.
    Get<BoxCollider2D>(body->GetEntity())->SetDensity(1.0f);
    // The body starts fully under and bobs on its way up; the long run with strong drag lets it
    // come to rest before the checks.
    Step(400);
    EXPECT_NEAR(body->GetPosition().y, 0.0f, 0.05f) << "half of the unit box under the surface";
    EXPECT_NEAR(body->GetVelocity().y, 0.0f, 0.05f);

    // A sensor part gets nothing.
    RigidBody2D* ghost = Box("ghost", {3, -2, 0});
    // With gravity off for this body, any force found on it could only have come from the fluid.
    ghost->SetGravityScale(0.0f);
    Get<BoxCollider2D>(ghost->GetEntity())->SetIsTrigger(true);
    Step();
    EXPECT_EQ(ghost->GetBody()->force, Vector2f());
}

// ---- One-way platforms and conveyors --------------------------------------------------------------

TEST_F(Effectors2DTest, AOneWayPlatformCatchesBodiesFromAboveAndLetsThemThroughFromBelow)
{
    struct Case {
        const char* what;
        float startY;
        float velocityY;
        float surfaceArc;
        float scaleY;
        bool caught;  // the body ends resting on the platform
    };
    const Case cases[] = {
        {"falling from above", 2.0f, 0.0f, 180.0f, 1.0f, true},
        {"rising from below", -2.0f, 12.0f, 180.0f, 1.0f, false},
        {"arc 0", 2.0f, 0.0f, 0.0f, 1.0f, false},
        {"turned over, from above", 2.0f, 0.0f, 180.0f, -1.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* platform = Area<OneWayEffector2D>("OneWayEffector2D", {0, 0, 0}, {6, 0.5f}, false);
        platform->GetEntity()->GetTransform()->SetLocalScale(Vector3f(1.0f, c.scaleY, 1.0f));
        platform->SetSurfaceArc(c.surfaceArc);
        RigidBody2D* body = Box("mover", {0, c.startY, 0});
        body->SetVelocity(Vector2f(0.0f, c.velocityY));
        Step(150);
        // A caught box rests at 0.25 for half the platform plus 0.5 for half the box, so at 0.75.
        // The other branch also accepts heights above 0.6, because the rising body is not stopped
        // from below but comes down on top afterwards.
        if (c.caught)
            EXPECT_NEAR(body->GetPosition().y, 0.75f, 0.05f);
        else
            EXPECT_TRUE(body->GetPosition().y < -1.0f || body->GetPosition().y > 0.6f) << body->GetPosition().y;
        if (c.velocityY > 0.0f) {
            EXPECT_NEAR(body->GetPosition().y, 0.75f, 0.05f) << "it rose through and landed on top";
        }
        DestroyObjectChecked(body->GetEntity(), false);
        DestroyObjectChecked(platform->GetEntity(), false);
        Step();
    }
}

TEST_F(Effectors2DTest, ASideContactAtTheArcsEdgeCollidesAndLosesItsFriction)
{
    // Gravity presses the body against the platform's left side.
    settings->SetGravity(Vector2f(5.0f, 0.0f));
    // The platform's left side is at x = -0.5, so a box pressed against it stops with its centre
    // near -1. Passing through would carry it beyond the limit of -0.9.
    auto* platform = Area<OneWayEffector2D>("OneWayEffector2D", {0, 0, 0}, {1, 4}, false);
    RigidBody2D* body = Box("pressed", {-1.2f, 0, 0});
    Step(30);
    EXPECT_LT(body->GetPosition().x, -0.9f) << "the side is at the edge of the 180 degree arc: it collides";
    ASSERT_EQ(platform->ContactRecordCount(), 1u);
    EXPECT_EQ(platform->GetContactRecords()[0].contact->friction, 0.0f);
    // The setting ends the contact; the engine finds the pair again and it touches anew.
    platform->SetUseSideFriction(true);
    // The record is gone before any Step runs, so the contact has to be fetched again from the new
    // record afterwards.
    EXPECT_EQ(platform->ContactRecordCount(), 0u);
    Step(2);
    ASSERT_EQ(platform->ContactRecordCount(), 1u);
    EXPECT_GT(platform->GetContactRecords()[0].contact->friction, 0.0f);
}

TEST_F(Effectors2DTest, AConveyorCarriesARestingBodyAtItsSpeedAndSwitchesFriction)
{
    auto* conveyor = Area<ConveyorEffector2D>("ConveyorEffector2D", {0, 0, 0}, {20, 1}, false);
    conveyor->SetSpeed(2.0f);
    conveyor->SetForceScale(1.0f);
    // With friction off the contact cannot drag the parcel along, so the speed of 2 it reaches
    // comes from the conveyor's own force.
    conveyor->SetUseFriction(false);
    RigidBody2D* body = Box("parcel", {0, 1.0f, 0});
    Step(40);
    ASSERT_EQ(conveyor->ContactRecordCount(), 1u);
    EXPECT_NEAR(body->GetVelocity().x, 2.0f, 1e-3f);
    // The pointer is used again after SetUseFriction with no Step in between: this setting changes
    // the friction of the live contact in place, unlike the side friction setting of the one-way
    // platform, which ends the contact.
    Contact2D* contact = conveyor->GetContactRecords()[0].contact;
    EXPECT_EQ(contact->friction, 0.0f);
    conveyor->SetUseFriction(true);
    // The restored value is the geometric mean of the two parts' frictions, so it would be 0 if
    // either part had none.
    EXPECT_NEAR(contact->friction, std::sqrt(contact->partA->friction * contact->partB->friction), 1e-6f);
    EXPECT_GT(contact->friction, 0.0f);
}

TEST_F(Effectors2DTest, AnEffectorOrItsEntityGoesWhileBodiesTouchWithoutLeavingRecordsBehind)
{
    settings->SetGravity(Vector2f());
    for (const bool wholeEntity : {false, true}) {
        SCOPED_TRACE(wholeEntity ? "entity" : "effector");
        auto* effector = Area<DirectionalEffector2D>("DirectionalEffector2D", {0, 0, 0}, {10, 10});
        Entity* area = effector->GetEntity();
        RigidBody2D* body = Box("inside", {0, 0, 0});
        Step();
        ASSERT_EQ(effector->ContactRecordCount(), 1u);
        if (wholeEntity) {
            DestroyObjectChecked(area, false);
        } else {
            DestroyObjectChecked(effector, false);
            // The collider must let go of its effector at once, since the next Step runs while the
            // body still touches that collider.
            EXPECT_EQ(Get<BoxCollider2D>(area)->GetEffector(), nullptr);
            Step();
            DestroyObjectChecked(area, false);
        }
        // The body is still alive in this Step although the area it touched is gone. It is
        // destroyed only afterwards, so the contact is ended from the area's side first.
        Step();
        DestroyObjectChecked(body->GetEntity(), false);
        Step();
    }
}

}  // namespace
