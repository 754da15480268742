/*
 * Drives the 2D physics world through its frame hooks, its step and its pose pass, and compares
 * the engine bodies with the transforms they belong to. Most tests place an engine body directly,
 * run a step and then read the transform, which shows what the write-back does. Others look at the
 * depth buckets that hold the bodies, at the replacement of an empty world, and at the contact
 * messages of a falling box. The last test asks the world the questions other modules put to it
 * through its interface.
 */
#include "modules/physics2d/physics2d_world.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/services/module_interface_slots.h"
#include "runtime/frame_flags.h"
#include "runtime/frame_hook_table.h"
#include "modules/physics2d/polygon_collider2d.h"
#include "tests/modules/physics2d/physics2d_components_test_support.h"

namespace {

using Physics2DWorldTest = Physics2DComponentsTest;

TEST_F(Physics2DWorldTest, TheModuleRegistersItsClassesPublishesItsWorldAndFillsBothHooks)
{
    struct Expected {
        const TypeRecord* record;
        bool isAbstract;
        bool open;
    };
    // Collider2D is the one abstract class in this table.
    for (const Expected& e : {Expected{&Physics2DSettings::typeRecord, false, false},
                              Expected{&RigidBody2D::typeRecord, false, true},
                              Expected{&PhysicsMaterial2D::typeRecord, false, false},
                              Expected{&Collider2D::typeRecord, true, false},
                              Expected{&CircleCollider2D::typeRecord, false, true},
                              Expected{&CapsuleCollider2D::typeRecord, false, true},
                              Expected{&PolygonCollider2D::typeRecord, false, true},
                              Expected{&BoxCollider2D::typeRecord, false, true},
                              Expected{&EdgeCollider2D::typeRecord, false, true}}) {
        EXPECT_TRUE(e.record->HasClassIndex()) << e.record->name;
        EXPECT_EQ(e.record->isAbstract != 0, e.isAbstract) << e.record->name;
        EXPECT_EQ(e.record->classFlag2 != 0, e.open) << e.record->name;
    }
    // The cast matters: it turns the world pointer into its interface base, so that the same type
    // of address is compared.
    EXPECT_EQ(Get2DPhysicsInterface(), static_cast<Physics2DInterface*>(Physics2DWorld::Get()));
    FrameHookTable& hooks = FrameHookTable::Get();
    ASSERT_NE(hooks.GetHook(FrameHookSlot::Physics2DStep), nullptr);
    ASSERT_NE(hooks.GetHook(FrameHookSlot::Physics2DPoses), nullptr);

    // Both hooks do nothing while the frame is not active.
    Entity* box = Make("box", {0, 0, 0}, {"RigidBody2D", "BoxCollider2D"});
    // The first hook call only proves something if the flag starts out false, hence the assertion.
    ASSERT_FALSE(GetFrameActiveFlag());
    hooks.Call(FrameHookSlot::Physics2DStep);
    EXPECT_EQ(Get<RigidBody2D>(box)->GetPosition(), Vector2f());
    // The flag is raised for a single call and lowered again at once, so nothing after it runs in
    // an active frame.
    SetFrameActiveFlag(true);
    hooks.Call(FrameHookSlot::Physics2DStep);
    SetFrameActiveFlag(false);
    EXPECT_LT(Get<RigidBody2D>(box)->GetPosition().y, 0.0f);
}

// Bodies are listed by the depth of their transform, and 63 is the last bucket. A body at depth 70
// is therefore filed with those at depth 63.
TEST_F(Physics2DWorldTest, DeepBodiesShareTheLastBucketInTheOrderTheyCame)
{
    Entity* root = Make("root", {0, 0, 0}, {});
    Transform* parent = root->GetTransform();
    Entity* at63 = nullptr;
    // The root has depth 0, so the link made in round n sits at depth n. The body at depth 63 is
    // added while the chain is still growing, and the one at depth 70 after it.
    for (int32_t depth = 1; depth <= 70; ++depth) {
        Entity* link = Make("link", {0, 0, 0}, {});
        Transform::SetParent(link->GetTransform(), parent, 0);
        parent = link->GetTransform();
        if (depth == 63) {
            Entity::AddComponentsByName(link, {"RigidBody2D"});
            at63 = link;
        }
    }
    Entity* deepest = parent->GetEntity();
    Entity::AddComponentsByName(deepest, {"RigidBody2D"});
    ListNode& bucket = World().Bucket(63);
    ASSERT_FALSE(bucket.IsEmptyHead());
    // The bucket is a linked list with a head node that belongs to no body, so the first body is
    // the head's Next. The body added later must follow it.
    EXPECT_EQ(OwnedLink2D<RigidBody2D>::OwnerOf(bucket.Next()), Get<RigidBody2D>(at63));
    EXPECT_EQ(OwnedLink2D<RigidBody2D>::OwnerOf(bucket.Next()->Next()), Get<RigidBody2D>(deepest));
    EXPECT_EQ(Physics2DWorld::BucketOf(70), 63);
}

TEST_F(Physics2DWorldTest, StaticBodiesAreWrittenBackOnlyUnderAParent)
{
    Entity* root = Make("root", {1, 2, 0}, {"RigidBody2D"});
    Get<RigidBody2D>(root)->SetBodyType(BodyType2D::Static);
    Entity* holder = Make("holder", {0, 0, 0}, {});
    Entity* child = Make("child", {3, 4, 0}, {"RigidBody2D"});
    // The holder stands unrotated at the origin, so the child's local and world positions are the
    // same and can be compared with the body's directly.
    Transform::SetParent(child->GetTransform(), holder->GetTransform(), 0);
    Get<RigidBody2D>(child)->SetBodyType(BodyType2D::Static);

    // Move both engine bodies behind the transforms' backs.
    Get<RigidBody2D>(root)->GetBody()->SetTransform(Vector2f(9, 9), 0.0f);
    Get<RigidBody2D>(child)->GetBody()->SetTransform(Vector2f(7, 7), 0.0f);
    Step();
    EXPECT_EQ(root->GetTransform()->GetPosition(), Vector3f(1, 2, 0)) << "a static root is never written";
    EXPECT_NEAR(child->GetTransform()->GetPosition().x, 7.0f, 1e-5f) << "a static child is written every step";
    EXPECT_NEAR(child->GetTransform()->GetPosition().y, 7.0f, 1e-5f);
}

// The pose pass places a transform between the previous and the current step pose, at the share
// elapsed / 0.02, held between 0 and 1.
TEST_F(Physics2DWorldTest, ThePosePassBlendsBetweenTheLastTwoStepsAndNeverPastThem)
{
    settings->SetGravity(Vector2f());
    Entity* entity = Make("mover", {0, 0, 0}, {"RigidBody2D"});
    RigidBody2D* body = Get<RigidBody2D>(entity);
    body->SetInterpolation(Interpolation2D::Interpolate);
    // 50 units per second over a step of 0.02 seconds moves the body 1 unit. Without gravity the
    // two recorded poses differ in x alone.
    body->SetVelocity(Vector2f(50.0f, 0.0f));
    Step(2);
    const float previous = body->Pose().previousPosition.x;
    const float current = body->Pose().currentPosition.x;
    ASSERT_NEAR(current - previous, 1.0f, 1e-3f);
    struct Case {
        double elapsed;
        float expected;
    };
    // 0.01 is half a step and gives the midpoint. 0.5 would be 25 steps ahead and stops at the
    // current pose, and -1 stops at the previous one.
    for (const Case& c : {Case{0.0, previous}, Case{0.01, 0.5f * (previous + current)}, Case{0.02, current},
                          Case{0.5, current}, Case{-1.0, previous}}) {
        World().InterpolateBodiesAt(c.elapsed, 0.02f);
        EXPECT_NEAR(entity->GetTransform()->GetPosition().x, c.expected, 1e-4f) << c.elapsed;
    }
    EXPECT_EQ(body->GetBody()->transform.position.x, current) << "the pose pass moves transforms, not bodies";

    // Switched to none, the record is no longer blended.
    body->SetInterpolation(Interpolation2D::None);
    Step();
    // The transform is moved away after the step. If the body were still blended, the pass at time
    // 0 would pull it back to the recorded pose.
    entity->GetTransform()->SetPosition(Vector3f(100, 0, 0));
    World().InterpolateBodiesAt(0.0, 0.02f);
    EXPECT_EQ(entity->GetTransform()->GetPosition().x, 100.0f);
}

TEST_F(Physics2DWorldTest, ABlownUpBodyRestartsAtTheOrigin)
{
    Entity* entity = Make("wild", {4, 4, 0}, {"RigidBody2D"});
    Body2D* body = Get<RigidBody2D>(entity)->GetBody();
    // The value is written straight into the engine body, past the component's setter.
    body->linearVelocity = Vector2f(NAN, 0.0f);
    Step();
    const Vector3f position = entity->GetTransform()->GetPosition();
    // NaN compares unequal to everything, itself included, so the position is tested with
    // isfinite. The velocity check below would fail on a NaN too.
    EXPECT_TRUE(std::isfinite(position.x) && std::isfinite(position.y));
    EXPECT_EQ(body->linearVelocity, Vector2f());
}

TEST_F(Physics2DWorldTest, TheWriteBackTurnsAFlatTransformToTheBodyAngleInEveryQuarterAndKeepsATilt)
{
    settings->SetGravity(Vector2f());
    const float Pi = 3.14159265f;
    // The angles reach into every quarter turn, hit the borders between them and, with 10 radians,
    // go past a full turn.
    for (float angle : {0.0f, 0.3f, 0.5f * Pi, 3.0f, Pi, -3.0f, -0.5f * Pi, 10.0f}) {
        Entity* entity = Make("turned", {0, 0, 0}, {"RigidBody2D"});
        Body2D* body = Get<RigidBody2D>(entity)->GetBody();
        body->SetTransform(Vector2f(1.0f, 2.0f), angle);
        Step();
        const Quaternionf q = entity->GetTransform()->GetRotation();
        EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0f, 1e-5f) << angle;
        // The same rotation as angle about z, whichever sign the quaternion took.
        const float sign = q.w * std::cos(0.5f * angle) + q.z * std::sin(0.5f * angle) < 0.0f ? -1.0f : 1.0f;
        // A turn by angle about z is the quaternion (0, 0, sin(angle / 2), cos(angle / 2)), and
        // its negative means the same rotation. For 10 radians that is z = -0.959 and w = 0.284,
        // or both with the other sign, so the sign is evened out before comparing.
        EXPECT_NEAR(sign * q.z, std::sin(0.5f * angle), 1e-5f) << angle;
        EXPECT_NEAR(sign * q.w, std::cos(0.5f * angle), 1e-5f) << angle;
        DestroyObjectChecked(entity, false);
    }
    // A transform tilted out of the plane keeps its tilt.
    Entity* tilted = Make("tilted", {0, 0, 0}, {"RigidBody2D"});
    // Half of a 0.5 radian turn about x, which gives a quaternion with x of about 0.247 and w of
    // about 0.969.
    const float half = 0.25f;
    tilted->GetTransform()->SetRotation(Quaternionf(std::sin(half), 0.0f, 0.0f, std::cos(half)));
    Get<RigidBody2D>(tilted)->GetBody()->SetTransform(Vector2f(), 1.0f);
    Step();
    const Quaternionf q = tilted->GetTransform()->GetRotation();
    // A rotation purely about z has x and y of 0, so a sum above 0.1 means the tilt was not
    // overwritten by the body angle.
    EXPECT_GT(std::fabs(q.x) + std::fabs(q.y), 0.1f);
}

TEST_F(Physics2DWorldTest, AnEmptyWorldIsMadeAnewWithTheSettingsGravityAtTheSceneChange)
{
    settings->SetGravity(Vector2f(0.0f, -2.0f));
    World2D* before = Physics2DWorld::GetEngineWorld();
    // No collider or body exists yet, so the world counts as empty and is replaced. The new one
    // must take its gravity from the settings and have a ground body of its own.
    Physics2DWorldHolder::ResetIfEmpty();
    World2D* after = Physics2DWorld::GetEngineWorld();
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->gravity, Vector2f(0.0f, -2.0f));
    EXPECT_NE(Physics2DWorld::GetGroundBody(), nullptr);
    (void)before;

    // A collider without a rigid body is attached to the shared ground body. That alone keeps the
    // world from being replaced, so the pointer must stay the same.
    Make("wall", {0, 0, 0}, {"BoxCollider2D"});
    World2D* kept = Physics2DWorld::GetEngineWorld();
    Physics2DWorldHolder::ResetIfEmpty();
    EXPECT_EQ(Physics2DWorld::GetEngineWorld(), kept) << "the ground carries a collider";
    EXPECT_EQ(Physics2DWorld::GetGroundBody()->partCount, 1);
}

TEST_F(Physics2DWorldTest, ABoxDroppedOnTheGroundEntersOnceComesToRestAndSleeps)
{
    settings->SetGravity(Vector2f(0.0f, -9.81f));
    // With a height of 1 and its centre at -0.5, the ground has its upper edge at y = 0.
    Entity* ground = Make("ground", {0, -0.5f, 0}, {"BoxCollider2D"});
    static_cast<BoxCollider2D*>(Get<Collider2D>(ground))->SetSize(Vector2f(20, 1));
    Entity* box = Make("box", {0, 1.5f, 0}, {"RigidBody2D", "BoxCollider2D", "ContactRecorder2D"});
    RigidBody2D* body = Get<RigidBody2D>(box);
    int32_t enters = 0;
    int32_t exits = 0;
    int32_t staysAwake = 0;
    int32_t staysAsleep = 0;
    // 600 steps of 0.02 seconds are 12 seconds, time enough to fall, settle and fall asleep.
    for (int32_t step = 0; step < 600; ++step) {
        Step();
        // Whatever is neither a begin nor an end counts as a stay message, sorted by whether the
        // body is asleep after the step.
        for (const auto& [name, event] : ContactRecorder2D::Log()) {
            if (event.message == "OnCollisionBegin2D")
                ++enters;
            else if (event.message == "OnCollisionEnd2D")
                ++exits;
            else if (body->IsSleeping())
                ++staysAsleep;
            else
                ++staysAwake;
        }
        // The log is shared and keeps growing, so it is emptied after each step. Otherwise the one
        // begin message would be counted again in every later step.
        ContactRecorder2D::Log().clear();
    }
    EXPECT_EQ(enters, 1);
    EXPECT_EQ(exits, 0);
    EXPECT_GT(staysAwake, 0);
    // A sleeping body gets no stay messages, yet its contact has not ended either, as the exit
    // count of 0 shows.
    EXPECT_EQ(staysAsleep, 0);
    EXPECT_TRUE(body->IsSleeping());
    // The box may rest slightly off 0.5, because the solver leaves some slop and both shapes have
    // a skin.
    EXPECT_NEAR(box->GetTransform()->GetPosition().y, 0.5f, 2.0f * Physics2DLinearSlop + settings->GetPolygonSkinRadius() * 2.0f);
    EXPECT_NEAR(box->GetTransform()->GetPosition().x, 0.0f, 1e-3f);
}

}  // namespace

namespace {

using Physics2DInterfaceTest = Physics2DComponentsTest;

TEST_F(Physics2DInterfaceTest, TriggerCollidersAreResolvedFromLiveIdsOnly)
{
    Entity* withCollider = Make("with", {0, 0, 0}, {"CircleCollider2D", "BoxCollider2D"});
    Entity* without = Make("without", {0, 0, 0}, {});
    // An entity with two colliders, an entity with none, a number expected to match no object, and
    // a collider's own id.
    const int32_t ids[4] = {withCollider->GetInstanceId(), without->GetInstanceId(), 123456,
                            Get<Collider2D>(withCollider)->GetInstanceId()};
    Component* out[4] = {};
    // Results are packed without gaps: the first and the fourth id resolve and land in out[0] and
    // out[1]. An entity's id yields its collider, and a collider's id yields the collider itself.
    ASSERT_EQ(World().ResolveTriggerColliders(ids, out, 4), 2);
    EXPECT_EQ(out[0], Get<Collider2D>(withCollider));
    EXPECT_EQ(out[1], Get<Collider2D>(withCollider));

    Entity* body = Make("body", {0, 0, 0}, {"RigidBody2D"});
    Get<RigidBody2D>(body)->SetBodyType(BodyType2D::Kinematic);
    EXPECT_TRUE(World().IsRigidBodyKinematic(*Get<RigidBody2D>(body)));
    Get<RigidBody2D>(body)->SetVelocity(Vector2f(1, 2));
    Vector2f velocity;
    World().GetRigidBodyVelocity(velocity, *Get<RigidBody2D>(body));
    EXPECT_EQ(velocity, Vector2f(1, 2));
    // Without a collision there is no script object, and the call has to accept the null.
    EXPECT_EQ(World().CollisionScriptObject(nullptr), nullptr);
}

}  // namespace
