// What a rigid body sends and receives besides its transform: the velocity message after
// each step, and the animation controller's root motion.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "modules/physics3d/rigid_body_3d.h"
#include "objects/message_catalogue.h"
#include "objects/message_table.h"
#include "objects/native_class_registration.h"
#include "objects/non_object_types.h"
#include "objects/root_motion_message_data.h"
#include "tests/modules/physics3d/physics3d_fixture.h"

namespace {

// Asks its entity for velocity messages and records each velocity it gets.
class VelocityRecorder : public Component {
public:
    static constexpr int32_t PersistentId = 323;
    static inline TypeRecord typeRecord{};
    static void RegisterClass() { RegisterNativeClass<VelocityRecorder, Component>("VelocityRecorder"); }
    static void RegisterHandlers()
    {
        // Handlers are registered per class, which is why Handle may cast its receiver to
        // VelocityRecorder without a check.
        MessageTable::Get().RegisterHandler(typeRecord, BodyVelocityMessage, &Handle, nullptr);
    }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    VelocityRecorder(MemoryLabel label, CreateMode mode) : Component(label, mode) {}
    // This bit is how a component asks for velocity messages. The entity gathers it into its
    // component flags, where the first test looks for it.
    uint32_t GetEntityFlags() const override { return 0x20; }

    static void Handle(NativeObject* receiver, int32_t, MessageData* data)
    {
        // Stores a copy of the vector, so the record stays valid after the sender's data is gone.
        static_cast<VelocityRecorder*>(receiver)->received.push_back(*data->AsPointer<const Vector3f>());
    }
    std::vector<Vector3f> received;
};

class BodyMessagesTest : public Physics3DFixture {
protected:
    // Makes the recorder known at engine startup, so that MakeEntity can create it by name and its
    // handler is in the message table before any body steps.
    void ExtendStartup(EngineTestStartupOptions& options) override
    {
        options.registerClasses = &VelocityRecorder::RegisterClass;
        options.registerHandlers = &VelocityRecorder::RegisterHandlers;
    }

    // The record is passed by pointer and not copied, so the body's change to handled reaches the
    // test, and sending the same record twice shows that a handled one is skipped.
    static void SendRootMotion(Entity* entity, RootMotionMessageData& record)
    {
        MessageData data =
            MessageData::Pointer(GetNonObjectTypeRecord(NonObjectTypeId::AnimatorRecord), &record);
        entity->SendMessage(AnimatorBodyMoveMessage, &data);
    }

    static Quaternionf QuarterTurnAboutY()
    {
        // Half of 90 degrees is 45, whose sine and cosine are both the root of 0.5, so y and w
        // share one value.
        const float s = std::sqrt(0.5f);
        return Quaternionf(0.0f, s, 0.0f, s);
    }
};

}  // namespace

TEST_F(BodyMessagesTest, AfterEachStepTheVelocityGoesToEntitiesThatAskForIt)
{
    Entity* listening = MakeEntity("Listening", {0.0f, 5.0f, 0.0f}, {"Rigidbody", "BoxCollider", "VelocityRecorder"});
    Entity* kinematic = MakeEntity("Kinematic", {10.0f, 5.0f, 0.0f}, {"Rigidbody", "BoxCollider", "VelocityRecorder"});
    Get<RigidBody3D>(kinematic)->SetKinematic(true);
    Entity* sleeping = MakeEntity("Sleeping", {20.0f, 5.0f, 0.0f}, {"Rigidbody", "BoxCollider", "VelocityRecorder"});
    ASSERT_NE(listening->GetComponentFlags() & 0x20u, 0u);

    manager->Simulate();
    // All three bodies have had one message by now. Putting this one to sleep after the first step
    // leaves the second step as the one that must add nothing.
    Get<RigidBody3D>(sleeping)->Sleep();
    // The kinematic body's target comes from its transform this step: no write-back, no message.
    kinematic->GetTransform()->SetPosition(Vector3f{11.0f, 5.0f, 0.0f});
    manager->Simulate();

    const std::vector<Vector3f>& received = Get<VelocityRecorder>(listening)->received;
    ASSERT_EQ(received.size(), 2u);
    EXPECT_LT(received[0].y, 0.0f);
    // The message carries the velocity the body has once the step is done, so the last one equals
    // what the body reports now.
    EXPECT_EQ(received[1], Get<RigidBody3D>(listening)->GetVelocity());
    EXPECT_LT(received[1].y, received[0].y);
    EXPECT_EQ(Get<VelocityRecorder>(kinematic)->received.size(), 1u) << "only the step without a transform target";
    EXPECT_EQ(Get<VelocityRecorder>(sleeping)->received.size(), 1u) << "none while asleep";
}

TEST_F(BodyMessagesTest, RootMotionMovesAKinematicBodyByTheDelta)
{
    Entity* entity = MakeEntity("Kinematic", {1.0f, 2.0f, 3.0f}, {"Rigidbody", "BoxCollider"});
    RigidBody3D* body = Get<RigidBody3D>(entity);
    body->SetKinematic(true);
    RootMotionMessageData record;
    record.deltaPosition = Vector3f{0.5f, 0.0f, -1.0f};
    record.rotation = QuarterTurnAboutY();
    SendRootMotion(entity, record);

    EXPECT_EQ(record.handled, 1);
    // The start (1, 2, 3) plus the delta (0.5, 0, -1) gives x = 1.5 and z = 2, reached without
    // simulating a step.
    EXPECT_NEAR(body->GetPosition().x, 1.5f, 1e-5f);
    EXPECT_NEAR(body->GetPosition().z, 2.0f, 1e-5f);
    // A quaternion and its negative are the same rotation, so the sign of y is left out of the
    // comparison.
    EXPECT_NEAR(std::fabs(body->GetRotation().y), std::sqrt(0.5f), 1e-5f);

    // Another handler applied it already: nothing moves.
    SendRootMotion(entity, record);
    // The record still has handled set from the first send. Had it been applied twice, x would be
    // 2.0.
    EXPECT_NEAR(body->GetPosition().x, 1.5f, 1e-5f);
}

TEST_F(BodyMessagesTest, RootMotionGivesADynamicBodyTheVelocityThatCoversTheDelta)
{
    Entity* entity = MakeEntity("Dynamic", {0.0f, 5.0f, 0.0f}, {"Rigidbody", "BoxCollider"});
    RigidBody3D* body = Get<RigidBody3D>(entity);
    body->SetUseGravity(false);
    // The body is turned before the send, so a slip in converting the delta to its own axes and
    // back would show up as a velocity along z.
    body->SetRotation(QuarterTurnAboutY());
    body->SetVelocity(Vector3f{0.0f, -3.0f, 0.0f});
    // The inverse frame time turns the delta into a velocity. It must be above zero, as the
    // tolerances below scale with it.
    const float perSecond = time->GetActiveSet().inverseDelta;
    ASSERT_GT(perSecond, 0.0f);

    RootMotionMessageData record;
    record.deltaPosition = Vector3f{1.0f, 1.0f, 0.0f};
    record.rotation = QuarterTurnAboutY();
    record.gravityWeight = 0.25f;
    SendRootMotion(entity, record);

    // Across the body's own axes, then back: x and z follow the delta, y keeps a quarter of
    // the body's own vertical velocity.
    const Vector3f velocity = body->GetVelocity();
    EXPECT_NEAR(velocity.x, perSecond, 1e-3f * perSecond);
    // Three quarters of the delta's speed plus a quarter of the old -3, which is -0.75. At 50
    // frames per second that is 37.5 - 0.75 = 36.75.
    EXPECT_NEAR(velocity.y, 0.75f * perSecond - 0.75f, 1e-3f * perSecond);
    EXPECT_NEAR(velocity.z, 0.0f, 1e-3f * perSecond);
    EXPECT_EQ(record.handled, 1);
}
