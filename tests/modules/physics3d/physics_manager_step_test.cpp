// The step and its hooks: the frame's fixed loop, the write-back by depth, bodies the step
// leaves alone, interpolation, the transform-message switch, deferred reports and scene
// re-creation.

#include <gtest/gtest.h>

#include <vector>

#include "core/startup/global_callbacks.h"
#include "core/startup/global_run_flag.h"
#include "core/threads/job_queue.h"
#include "modules/physics3d/box_shape_collider.h"
#include "modules/physics3d/physics_material.h"
#include "modules/physics3d/rigid_body_3d.h"
#include "objects/message_catalogue.h"
#include "objects/message_table.h"
#include "runtime/frame_hook_table.h"
#include "runtime/frame_loop.h"
#include "tests/modules/physics3d/physics3d_fixture.h"
#include "tests/runtime/time_test_support.h"
#include "tests/support/report_capture.h"

namespace {

// Drives the physics manager in two ways: directly through Simulate, and through whole frames of
// the frame loop run on a fake clock. The fixture fixes the step at 1/64 s and resets the time, so
// a test decides by RunFrameAfter how many steps a frame makes. RecordHooks puts a wrapper in
// front of each physics hook; the wrappers share hookCalls, where they note their slot, and
// physicsHooks, where the hooks they forward to are kept. Results are read from the manager's
// counters, from transforms compared with the SDK's poses, and from captured reports.
std::vector<int32_t> hookCalls;
FrameHook physicsHooks[3] = {};

// A hook takes no arguments, so the index of the saved hook and the slot to record are template
// arguments: each instantiation is a separate function that knows its own place.
template <int Index, FrameHookSlot Slot>
void RecordingHook()
{
    // Noted before forwarding, so hookCalls holds the order in which the hooks start.
    hookCalls.push_back(static_cast<int32_t>(Slot));
    physicsHooks[Index]();
}

class PhysicsManagerStepTest : public Physics3DFixture {
protected:
    // The fake clock is installed before the base fixture is built, and the time is reset only
    // once the fixed delta is set. The global flag is saved here because tests switch it on to let
    // frames simulate.
    void SetUp() override
    {
        FakeTimePlatform::Install();
        Physics3DFixture::SetUp();
        wasActive = GetGlobalFlag();
        time->SetFixedDeltaTime(Delta);
        time->Reset(true);
    }
    // Undoes SetUp in reverse: the flag first, then the base fixture, and the time platform's
    // slots last, so the fake clock outlives everything the base fixture built on it.
    void TearDown() override
    {
        SetGlobalFlag(wasActive);
        Physics3DFixture::TearDown();
        ResetTimePlatformSlots();
    }

    // Wraps the three physics hooks so that the frame records when each runs.
    void RecordHooks()
    {
        // Call this once per test. A second call would save the wrappers themselves as the hooks
        // to forward to, and each would then call itself without end.
        FrameHookTable& table = FrameHookTable::Get();
        physicsHooks[0] = table.GetHook(FrameHookSlot::Physics3DPreStep);
        physicsHooks[1] = table.GetHook(FrameHookSlot::Physics3DStep);
        physicsHooks[2] = table.GetHook(FrameHookSlot::Physics3DPostStep);
        table.SetHook(FrameHookSlot::Physics3DPreStep, &RecordingHook<0, FrameHookSlot::Physics3DPreStep>);
        table.SetHook(FrameHookSlot::Physics3DStep, &RecordingHook<1, FrameHookSlot::Physics3DStep>);
        table.SetHook(FrameHookSlot::Physics3DPostStep, &RecordingHook<2, FrameHookSlot::Physics3DPostStep>);
        hookCalls.clear();
    }

    // Advances the fake clock and runs one frame.
    void RunFrameAfter(double seconds)
    {
        // The order matters: Update reads the moved clock, and RunFrame then works with the time
        // that Update computed.
        FakeTimePlatform::now += seconds;
        time->Update();
        FrameLoop::RunFrame();
    }

    // A power of two, so the float is exact and sums of steps do not round: 2 * Delta is exactly
    // 0.03125 and holds two whole steps, never one step and a remainder just short of another.
    static constexpr float Delta = 1.0f / 64.0f;
    bool wasActive = false;
};

}  // namespace

TEST_F(PhysicsManagerStepTest, AFrameOfTwoFixedStepsStepsTwiceBetweenThePreAndPostHooks)
{
    MakeEntity("Body", {0.0f, 10.0f, 0.0f}, {"Rigidbody", "BoxCollider"});
    // Frames make physics steps only while this flag is set, as the end of the test shows.
    SetGlobalFlag(true);
    RunFrameAfter(0.0);  // the forced first step after a reset
    RunFrameAfter(0.0);  // the nominal delta of the second frame
    // The hooks are wrapped and the step count is read after the two settling frames, so the steps
    // of those frames enter neither.
    RecordHooks();
    const uint32_t before = manager->GetStepCount();
    RunFrameAfter(2.0 * Delta);
    // The numbers are the slots' values: 32 is the pre-step, 40 the step, 44 the post-step. Two
    // fixed steps repeat only the 40; the hooks around it run once for the frame.
    EXPECT_EQ(hookCalls, (std::vector<int32_t>{32, 40, 40, 44}));
    EXPECT_EQ(manager->GetStepCount(), before + 2);

    // The same advance of two deltas with the flag off leaves the count at before + 2, so the flag
    // alone holds the steps back.
    SetGlobalFlag(false);
    RunFrameAfter(2.0 * Delta);
    EXPECT_EQ(manager->GetStepCount(), before + 2);
}

TEST_F(PhysicsManagerStepTest, AScenOfStaticCollidersOnlyMakesNoStep)
{
    // Both entities have a collider and no rigid body, so nothing can move. Simulate may be
    // called, but the step count stays at 0.
    MakeEntity("Ground", {0.0f, 0.0f, 0.0f}, {"BoxCollider"});
    MakeEntity("Wall", {5.0f, 0.0f, 0.0f}, {"SphereCollider"});
    manager->Simulate();
    manager->Simulate();
    EXPECT_EQ(manager->GetStepCount(), 0u);
}

TEST_F(PhysicsManagerStepTest, BodiesAreWrittenBackByDepthSoChildrenFollowTheirParents)
{
    Entity* parent = MakeEntity("Parent", {0.0f, 10.0f, 0.0f}, {"Rigidbody", "BoxCollider"});
    Entity* middle = MakeEntity("Middle", {0.0f, 10.0f, 0.0f}, {});
    // Middle has no body, yet it adds a level: the child ends at depth 2, not 1.
    Transform::SetParent(middle->GetTransform(), parent->GetTransform(), 0);
    Entity* child = MakeEntity("Child", {3.0f, 10.0f, 0.0f}, {});
    Transform::SetParent(child->GetTransform(), middle->GetTransform(), 0);
    // The body is added once the child is in its final place, so that it is filed under the depth
    // of the finished hierarchy.
    Entity::AddComponentsByName(child, {"Rigidbody", "SphereCollider"});
    Get<RigidBody3D>(child)->OnLoaded(LoadMode::MadeByCode);
    // Buckets go by depth in the transform hierarchy, not by the number of bodies above: the
    // parent is in 0 and the child in 2, with bucket 1 skipped.
    EXPECT_EQ(manager->CountBodiesInBucket(0), 1);
    EXPECT_EQ(manager->CountBodiesInBucket(2), 1);
    // The child rises while its parent falls. Were the child written first, the parent's later
    // write would carry it along, and its transform would part from its actor.
    Get<RigidBody3D>(child)->SetVelocity(Vector3f{0.0f, 5.0f, 0.0f});
    for (int step = 0; step < 3; ++step) {
        manager->Simulate();
        const Vector3f written = child->GetTransform()->GetPosition();
        const Vector3f actor = Get<RigidBody3D>(child)->GetPosition();
        EXPECT_NEAR(written.y, actor.y, 1e-4f) << step;
        EXPECT_NEAR(written.x, actor.x, 1e-4f) << step;
    }
}

TEST_F(PhysicsManagerStepTest, DeepBodiesGoToTheLastBucketWithAReport)
{
    struct Case {
        int32_t depth;
        int32_t bucket;
        size_t reports;
    };
    // There are 64 buckets, 0 to 63. Depth 62 is the last to have a bucket of its own without a
    // report; 63 and 70 both end in bucket 63, and 63 already reports.
    for (const Case& c : {Case{0, 0, 0}, Case{62, 62, 0}, Case{63, 63, 1}, Case{70, 63, 1}}) {
        PhysicsListLink<RigidBody3D> link;
        ReportCapture reports;
        manager->LinkBodyToDepthBucket(c.depth, link);
        EXPECT_EQ(reports.Count(), c.reports) << c.depth;
        EXPECT_EQ(manager->CountBodiesInBucket(c.bucket), 1) << c.depth;
        // Taken out again so that the next case starts with an empty bucket: cases 63 and 70 share
        // one, and each must count exactly 1.
        link.Unlink();
    }
}

TEST_F(PhysicsManagerStepTest, KinematicBodiesMovedByTheirTransformAndSleepingBodiesAreNotWrittenBack)
{
    Entity* kinematic = MakeEntity("Kinematic", {0.0f, 5.0f, 0.0f}, {"Rigidbody", "BoxCollider"});
    RigidBody3D* moved = Get<RigidBody3D>(kinematic);
    moved->SetKinematic(true);
    kinematic->GetTransform()->SetPosition(Vector3f{1.0f, 5.0f, 0.0f});
    // Guards the premise: the move above must have marked the body as taking its pose from the
    // transform, or the checks below would test an ordinary body.
    ASSERT_NE(moved->GetPoseFromTransformFlags() & RigidBody3D::PoseFromTransform, 0);

    Entity* sleeper = MakeEntity("Sleeper", {30.0f, 5.0f, 0.0f}, {"Rigidbody", "BoxCollider"});
    RigidBody3D* asleep = Get<RigidBody3D>(sleeper);
    // Interpolation is on so that InterpolatePoses, and not just the step's write-back, has a
    // reason to touch the sleeper.
    asleep->SetInterpolation(1);
    // The control: a plain falling body, whose lower y at the end proves that the steps did write
    // poses back.
    Entity* awake = MakeEntity("Awake", {20.0f, 5.0f, 0.0f}, {"Rigidbody", "BoxCollider"});
    manager->Simulate();
    asleep->Sleep();
    // Moved behind the transforms' backs: a write-back would show.
    PhysicsSdk::SetGlobalPose(moved->GetActor(), PhysicsSdk::Pose{{}, {7.0f, 7.0f, 7.0f}}, false);
    PhysicsSdk::SetGlobalPose(asleep->GetActor(), PhysicsSdk::Pose{{}, {30.0f, 8.0f, 8.0f}}, false);
    // Read after the first step, which ran while this body was still awake and may have moved it,
    // so the starting height of 5 would be the wrong value to compare with.
    const Vector3f sleeperBefore = sleeper->GetTransform()->GetPosition();
    manager->Simulate();
    // The two pose passes are called by hand because Simulate alone does not stand for a whole
    // frame; neither may bring the displaced actor poses into the transforms.
    manager->RestorePhysicsPoses();
    manager->InterpolatePoses();
    EXPECT_EQ(kinematic->GetTransform()->GetPosition(), (Vector3f{1.0f, 5.0f, 0.0f}));
    EXPECT_EQ(sleeper->GetTransform()->GetPosition(), sleeperBefore);
    EXPECT_LT(awake->GetTransform()->GetPosition().y, 5.0f);
}

TEST_F(PhysicsManagerStepTest, InterpolationBlendsTheLastTwoPosesBetweenSteps)
{
    Entity* entity = MakeEntity("Smooth", {0.0f, 10.0f, 0.0f}, {"Rigidbody", "BoxCollider"});
    RigidBody3D* body = Get<RigidBody3D>(entity);
    body->SetInterpolation(1);
    SetGlobalFlag(true);
    RunFrameAfter(0.0);
    RunFrameAfter(Delta);
    RunFrameAfter(1.5 * Delta);  // one step, then half a step to blend
    // The body gives the pose after the last step and the record the pose before it. The body
    // falls, so current must be the lower one; equal poses would make the blend check empty.
    const float current = body->GetPosition().y;
    const float last = body->GetInterpolationRecord()->previousPosition.y;
    ASSERT_LT(current, last);
    const float rendered = entity->GetTransform()->GetPosition().y;
    EXPECT_GT(rendered, current);
    EXPECT_LT(rendered, last);
    // The share of a step by which the frame's time is ahead of the last fixed step, here about
    // 0.5. At 0 the blend shows the previous pose, at 1 the current one.
    const double t = (time->GetFrameTime() - time->GetFixedTime()) / Delta;
    ASSERT_GT(t, 0.0);
    ASSERT_LT(t, 1.0);
    EXPECT_NEAR(rendered, current * t + last * (1.0 - t), 1e-4);

    // A teleport keeps its pose until the next step.
    body->SetPosition(Vector3f{0.0f, 50.0f, 0.0f});
    // Body and transform are both put at 50. A blend with the old pose near 10 would pull the
    // transform far below that, so an exact 50 shows that no blend took place.
    entity->GetTransform()->SetPosition(Vector3f{0.0f, 50.0f, 0.0f});
    manager->InterpolatePoses();
    EXPECT_EQ(entity->GetTransform()->GetPosition().y, 50.0f);

    // With interpolation disabled the post-step changes nothing.
    manager->Simulate();
    // The step just made ends the hold that follows a teleport, so from here only the switch can
    // keep InterpolatePoses from blending.
    manager->SetInterpolationEnabled(false);
    const Vector3f written = entity->GetTransform()->GetPosition();
    manager->InterpolatePoses();
    EXPECT_EQ(entity->GetTransform()->GetPosition(), written);
}

TEST_F(PhysicsManagerStepTest, TheTransformMessageSwitchClearsAndRestoresTheColliderHandlers)
{
    const MessageTable& table = MessageTable::Get();
    const uint32_t box = static_cast<uint32_t>(BoxShapeCollider::typeRecord.classIndex);
    // The handler must be there to begin with, or finding it gone after the switch would prove
    // nothing.
    ASSERT_TRUE(table.HasHandler(box, TransformChangedMessage.id));
    manager->SetTransformMessagesEnabled(false);
    EXPECT_FALSE(table.HasHandler(box, TransformChangedMessage.id));
    EXPECT_FALSE(manager->GetTransformMessagesEnabled());
    manager->SetTransformMessagesEnabled(true);
    EXPECT_TRUE(table.HasHandler(box, TransformChangedMessage.id));
}

TEST_F(PhysicsManagerStepTest, DeferredReportsAreIssuedOnceAtTheNextStep)
{
    Entity* entity = MakeEntity("Reporter", {0.0f, 0.0f, 0.0f}, {"BoxCollider"});
    DeferredReport warning;
    warning.message = "a deferred warning";
    warning.object = Get<BoxShapeCollider>(entity);
    DeferredReport error;
    error.message = "a deferred error";
    error.object = Get<BoxShapeCollider>(entity);
    error.warning = false;
    manager->QueueDeferredReport(warning);
    manager->QueueDeferredReport(error);
    // Queueing an equal report again moves it behind the error, which leaves two entries in the
    // order error, warning.
    manager->QueueDeferredReport(warning);  // moved to the end, not twice
    EXPECT_EQ(manager->CountDeferredReports(), 2);
    // Capturing starts after the queueing, so the count covers just what Simulate issues. The
    // scene holds one static collider, so the reports come out even when there is nothing to step.
    ReportCapture reports;
    manager->Simulate();
    ASSERT_EQ(reports.Count(), 2u);
    // The error comes first with mode 0x100 and the warning second with 0x200, which confirms the
    // order left by the repeated warning.
    EXPECT_EQ(reports.Reports()[0].mode, 0x100u);
    EXPECT_EQ(reports.Reports()[1].mode, 0x200u);
    EXPECT_EQ(manager->CountDeferredReports(), 0);
    manager->Simulate();
    EXPECT_EQ(reports.Count(), 2u);
}

TEST_F(PhysicsManagerStepTest, AnEmptySceneIsRecreatedWithTheStoredSwitchesOnTheSceneEvent)
{
    auto* material = static_cast<PhysicsMaterial*>(
        ProduceObject(&PhysicsMaterial::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    material->Reset();
    material->OnLoaded(LoadMode::InPlace);
    material->SetBounciness(0.5f);
    ASSERT_NE(material->GetSdkMaterial(), nullptr);
    const PhysicsSdk::Scene* first = Physics3D::GetScene();
    EXPECT_EQ(PhysicsSdk::GetSceneFlags(first), 0x04u | 0x200u);

    // The switch is only stored: the live scene keeps its flags until a scene is created from the
    // stored values, which then adds 0x10.
    manager->SetSceneSwitchA(true);
    manager->SetTriggerPairCountsForTests(2, 3);
    GlobalCallbacks::Get().Invoke<GlobalList::SceneObjectsDestroyed>();
    EXPECT_EQ(PhysicsSdk::GetSceneFlags(Physics3D::GetScene()), 0x04u | 0x10u | 0x200u);
    // The pairs belonged to the scene that is gone, so their counts, 2 and 3 before the event,
    // must not survive it.
    EXPECT_EQ(manager->CountTriggerPairs(), 0);
    ASSERT_NE(Physics3D::GetControllerManager(), nullptr);
    // A controller manager is bound to one scene, so it has to be made anew together with the
    // scene.
    EXPECT_EQ(PhysicsSdk::GetControllerScene(Physics3D::GetControllerManager()), Physics3D::GetScene());
    ASSERT_NE(material->GetSdkMaterial(), nullptr);
    EXPECT_EQ(PhysicsSdk::GetRestitution(material->GetSdkMaterial()), 0.5f);
    // The default material and the one made above: materials outlive the scene, and creating it
    // again adds no copies.
    EXPECT_EQ(PhysicsSdk::GetMaterialCount(Physics3D::GetSdk()), 2);

    // One collider is left, so the scene is no longer empty and the event must keep it. Switch A,
    // now stored as off, therefore does not reach its flags, while the trigger pairs are dropped
    // all the same.
    MakeEntity("Left", {0.0f, 0.0f, 0.0f}, {"BoxCollider"});
    const PhysicsSdk::Scene* kept = Physics3D::GetScene();
    manager->SetSceneSwitchA(false);
    manager->SetTriggerPairCountsForTests(1, 1);
    GlobalCallbacks::Get().Invoke<GlobalList::SceneObjectsDestroyed>();
    EXPECT_EQ(Physics3D::GetScene(), kept);
    EXPECT_EQ(PhysicsSdk::GetSceneFlags(kept), 0x04u | 0x10u | 0x200u);
    EXPECT_EQ(manager->CountTriggerPairs(), 0);
}

TEST_F(PhysicsManagerStepTest, WithAMainJobQueueTheStepRunsAsAJobAndMovesBodiesAsInline)
{
    MakeEntity("Ground", {0.0f, -0.5f, 0.0f}, {"BoxCollider"});
    // Drops a new box from the same height and destroys it before returning, so the second run
    // meets the same scene as the first and does not land on the first box.
    auto fallFor = [&](int steps) {
        Entity* box = MakeEntity("Box", {0.0f, 2.0f, 0.0f}, {"Rigidbody", "BoxCollider"});
        for (int step = 0; step < steps; ++step)
            manager->Simulate();
        const Vector3f position = box->GetTransform()->GetPosition();
        DestroyEntityHierarchy(box);
        return position;
    };
    // Taken before the main queue exists, so these steps run inline and give the reference for the
    // queued run.
    const Vector3f inlineStep = fallFor(60);

    JobQueue::CreateMain("Test.Physics3D", 2);
    // Without a worker the second run could go inline as well, and the comparison would hold for
    // nothing.
    ASSERT_GE(Physics3D::GetTaskDispatcher()->WorkerCount(), 1);
    const uint32_t before = manager->GetStepCount();
    const Vector3f queued = fallFor(60);
    EXPECT_EQ(manager->GetStepCount(), before + 60);
    DestroyMainJobQueue();

    // Exact equality is meant: running as a job may not change a single bit of the result. The
    // ground's top is at -0.5 + 0.5 = 0, so a box at rest has its centre at 0.5.
    EXPECT_EQ(queued, inlineStep);
    EXPECT_NEAR(queued.y, 0.5f, 0.05f) << "landed on the ground";
}
