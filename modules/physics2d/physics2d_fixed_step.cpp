// The fixed step (hook 41): the engine step, the body-to-transform write-back, the effector
// and joint-break passes and the contact events; and the pose pass (hook 45).

#include <cmath>

#include "modules/physics2d/engine/body2d.h"
#include "modules/physics2d/effector2d.h"
#include "modules/physics2d/engine/physics2d_types.h"
#include "modules/physics2d/engine/world2d.h"
#include "modules/physics2d/joint_component2d.h"
#include "modules/physics2d/physics2d_angles.h"
#include "modules/physics2d/physics2d_settings.h"
#include "modules/physics2d/physics2d_world.h"
#include "modules/physics2d/rigid_body2d.h"
#include "objects/entity.h"
#include "objects/message_catalogue.h"
#include "objects/message_table.h"
#include "objects/native_object.h"
#include "objects/object_destruction.h"
#include "objects/object_ref.h"
#include "objects/transform/transform.h"
#include "runtime/time_manager.h"

namespace {

// The step of a world without a time manager (the tests' and tools' worlds).
constexpr float FallbackFixedDelta = 0.02f;

// The step and the pose pass both take their delta from here, so the blend fraction is measured
// against the same length the world was stepped by.
float FixedDelta()
{
    const TimeManager* time = TimeManager::Get();
    return time != nullptr ? time->GetFixedDeltaTime() : FallbackFixedDelta;
}

bool IsSimulated(const RigidBody2D& body) { return body.GetSimulated(); }

// Gives null for a body without an entity; both callers test for that before they write a pose.
Transform* TransformOf(RigidBody2D& body)
{
    Entity* entity = body.GetEntity();
    return entity != nullptr ? entity->GetTransform() : nullptr;
}

// The written pose under the module's own write, so the rigid body's handler knows it.
void WritePose(RigidBody2D& body, Transform& transform, const Vector3f& position, const Quaternionf& rotation)
{
    BodyPose2D& pose = body.Pose();
    // The flag must be up before the transform is set, because the change can be announced from
    // inside that call, and must stay up until the written pose is recorded.
    pose.writing = true;
    transform.SetPositionAndRotation(position, rotation);
    pose.writtenPosition = position;
    pose.writtenRotation = rotation;
    pose.writing = false;
}

// A rotation about the world z axis by angle.
Quaternionf AboutZ(float angle) { return Quaternionf(0.0f, 0.0f, std::sin(0.5f * angle), std::cos(0.5f * angle)); }

// The same from the sine and cosine the body keeps of its angle, by the half-angle identities
// and without a trigonometric call: each half reads from the larger of the two, so neither loses
// precision near 0 or a half turn.
Quaternionf AboutZ(const Rotation2D& turn)
{
    // With c at least 0, w is at least about 0.707, so the division is well away from zero. A
    // quarter turn (c 0, s 1) gives w 0.707 and z 1 / 1.414 = 0.707.
    if (turn.c >= 0.0f) {
        const float w = std::sqrt(0.5f * (1.0f + turn.c));
        return Quaternionf(0.0f, 0.0f, turn.s / (2.0f * w), w);
    }
    // Giving z the sign of s keeps w from going negative. For -120 degrees (c -0.5, s -0.866), z
    // is -0.866 and w is -0.866 / -1.732 = 0.5.
    const float z = std::copysign(std::sqrt(0.5f * (1.0f - turn.c)), turn.s);
    return Quaternionf(0.0f, 0.0f, z, turn.s / (2.0f * z));
}

}  // namespace

void Physics2DWorld::FixedStep()
{
    World2D* world = GetEngineWorld();
    if (world == nullptr)
        return;
    const float dt = FixedDelta();

    // Runs before the step, while currentPosition still holds the last step's result; later it
    // would save the new pose as the previous one. Bodies marked invalid are skipped by the pose
    // pass.
    ForEachOwner2D<RigidBody2D>(interpolated, [](RigidBody2D* body) {
        if (!IsSimulated(*body))
            return;
        BodyPose2D& pose = body->Pose();
        if (body->GetInterpolation() != Interpolation2D::None) {
            pose.previousPosition = pose.currentPosition;
            pose.previousRotation = pose.currentRotation;
            pose.valid = true;
        } else {
            pose.valid = false;
        }
    });

    const Physics2DSettings* settings = Physics2DSettings::Get();
    world->Step(dt, settings != nullptr ? settings->GetVelocitySolverIterations() : 8,
                settings != nullptr ? settings->GetPositionSolverIterations() : 3);

    WriteBackPoses(dt);
    StepEffectors(dt);
    BreakOverloadedJoints(dt);

    // Adds the callback flag to those already set and puts the former set back afterwards, so an
    // outer guard survives.
    const uint32_t guard = SetCallbackGuardFlags(GetCallbackGuardFlags() | CallbackGuardPhysicsCallbacks);
    if (ContactTracker2D* contacts = GetContacts())
        contacts->DispatchEvents();
    SetCallbackGuardFlags(guard);
}

void Physics2DWorld::WriteBackPoses(float)
{
    SetColliderTransformMessages(false);
    // Empties the list so that the walk below can relink it. Bodies that are no longer simulated
    // or interpolated drop out simply by not being appended.
    if (interpolationDirty) {
        while (!interpolated.IsEmptyHead())
            ListNode::Unlink(*interpolated.Next());
    }
    for (int32_t bucket = 0; bucket < DepthBucketCount2D; ++bucket) {
        ForEachOwner2D<RigidBody2D>(depthBuckets[bucket], [this, bucket](RigidBody2D* rigidBody) {
            if (!IsSimulated(*rigidBody))
                return;
            // Moves end before the awake test below, so a sleeping body doesn't carry one into the
            // next step.
            rigidBody->EndLinearMove();
            rigidBody->EndAngularMove();
            if (interpolationDirty && rigidBody->GetInterpolation() != Interpolation2D::None)
                ListNode::Append(interpolated, rigidBody->Pose().link.node);

            Body2D* body = rigidBody->GetBody();
            Transform* transform = TransformOf(*rigidBody);
            if (body == nullptr || transform == nullptr)
                return;
            // A static body below the root bucket is written even when not awake. Its parent, in a
            // lower bucket, may just have moved and carried its transform away from the body.
            const bool staticChild = rigidBody->GetBodyType() == BodyType2D::Static && bucket != 0;
            if (!body->IsAwake() && !staticChild)
                return;

            if (!std::isfinite(body->transform.position.x) || !std::isfinite(body->transform.position.y) ||
                !std::isfinite(body->sweep.a)) {
                // A blown-up body restarts at the origin rather than spreading NaN into the
                // hierarchy.
                body->SetTransform(Vector2f(), 0.0f);
                body->linearVelocity = Vector2f();
                if ((body->flags & BodyFlagRotationLocked) == 0)
                    body->angularVelocity = 0.0f;
                rigidBody->RefreshJoints();
            }
            // Only x and y come from the body; z keeps the transform's own depth.
            Vector3f position = transform->GetPosition();
            position.x = body->transform.position.x;
            position.y = body->transform.position.y;
            // For a tilted transform only the difference in angle is applied, about the world z
            // axis: body at 50 degrees, transform at 30, so a turn of 20 goes in front of the
            // current rotation.
            const Quaternionf current = transform->GetRotation();
            // A rotation purely about z (every flat 2D transform) becomes the body angle itself;
            // only a tilted one needs the turn that keeps its tilt.
            const Quaternionf rotation = current.x == 0.0f && current.y == 0.0f
                                             ? AboutZ(body->transform.rotation)
                                             : Normalize(AboutZ(body->sweep.a - AngleFromRotation2D(current)) * current);
            WritePose(*rigidBody, *transform, position, rotation);
            BodyPose2D& pose = rigidBody->Pose();
            pose.currentPosition = position;
            pose.currentRotation = rotation;
        });
    }
    interpolationDirty = false;
    SetColliderTransformMessages(true);
}

void Physics2DWorld::StepEffectors(float dt)
{
    ForEachOwner2D<Effector2D>(effectors, [dt](Effector2D* effector) {
        if (effector->ContactRecordCount() != 0)
            effector->ApplyStep(dt);
    });
}

void Physics2DWorld::BreakOverloadedJoints(float dt)
{
    ForEachOwner2D<JointComponent2D>(breakableJoints, [dt](JointComponent2D* joint) {
        const float breakForce = joint->GetBreakForce();
        const float breakTorque = joint->GetBreakTorque();
        // An infinite limit skips the test, and the comparison is strict: against a limit of 100,
        // a reaction of (60, 80) has length 100 and holds, while (60, 81) breaks.
        bool breaks = std::isfinite(breakForce) && Length2D(joint->GetReactionForce(dt)) > breakForce;
        // The torque is compared signed: a load turning the other way never breaks the joint.
        if (!breaks && std::isfinite(breakTorque))
            breaks = joint->GetReactionTorque(dt) > breakTorque;
        if (!breaks)
            return;
        // The id is taken before the message goes out, since the joint pointer may dangle once
        // handlers have run.
        const int32_t instanceId = joint->GetInstanceId();
        const uint32_t guard = SetCallbackGuardFlags(GetCallbackGuardFlags() | CallbackGuardPhysicsCallbacks);
        if (Entity* entity = joint->GetEntity()) {
            MessageData data = MessageData::Pointer(&JointComponent2D::typeRecord, joint);
            entity->SendMessage(JointBroken2DMessage, &data);
        }
        SetCallbackGuardFlags(guard);
        // A handler may have destroyed the joint or taken it off its entity.
        NativeObject* still = ObjectRef{instanceId}.Dereference();
        if (instanceId != 0 && still != nullptr && still->IsDerivedFrom(Component::typeRecord) &&
            static_cast<Component*>(still)->GetEntity() != nullptr)
            DestroyObjectChecked(still, false);
    });
}

void Physics2DWorld::InterpolateBodies()
{
    const TimeManager* time = TimeManager::Get();
    InterpolateBodiesAt(time != nullptr ? time->GetFrameTime() - time->GetFixedTime() : 0.0, FixedDelta());
}

void Physics2DWorld::InterpolateBodiesAt(double elapsed, float fixedDelta)
{
    if (interpolated.IsEmptyHead())
        return;
    // 0.005 s into a 0.02 s step gives 0.25. The negated comparison also sends NaN to 0.
    float t = fixedDelta > 0.0f ? static_cast<float>(elapsed / fixedDelta) : 1.0f;
    t = !(t >= 0.0f) ? 0.0f : (t > 1.0f ? 1.0f : t);

    SetColliderTransformMessages(false);
    MessageTable& table = MessageTable::Get();
    const int32_t bodyClass = RigidBody2D::typeRecord.classIndex;
    // Switches off the bodies' transform-change handling while display poses are written. The
    // matching call at the end must run under the same condition, or bodies would stay deaf to
    // real moves.
    if (bodyClass >= 0)
        table.SetHandlerBit(static_cast<uint32_t>(bodyClass), TransformChangedMessage.id, false);

    ForEachOwner2D<RigidBody2D>(interpolated, [t, elapsed](RigidBody2D* rigidBody) {
        BodyPose2D& pose = rigidBody->Pose();
        const Interpolation2D mode = rigidBody->GetInterpolation();
        Transform* transform = TransformOf(*rigidBody);
        if (!IsSimulated(*rigidBody) || !pose.valid || mode == Interpolation2D::None || transform == nullptr)
            return;
        if (rigidBody->GetBody() != nullptr && !rigidBody->GetBody()->IsAwake())
            return;
        Vector3f position;
        Quaternionf rotation;
        if (mode == Interpolation2D::Interpolate) {
            // Blends between the last two steps, so the shown pose trails the simulation by up to
            // one step: from x 1 to x 2 at t 0.25 it shows 1.25.
            position = pose.previousPosition * (1.0f - t) + pose.currentPosition * t;
            rotation = Quaternionf::Slerp(pose.previousRotation, pose.currentRotation, t);
        } else {
            // Extrapolation starts at the newest pose and uses the elapsed seconds, not the
            // clamped t: at speed 3, 0.01 s adds 0.03.
            const Vector2f velocity = rigidBody->GetVelocity();
            const float seconds = static_cast<float>(elapsed);
            position = pose.currentPosition;
            position.x += velocity.x * seconds;
            position.y += velocity.y * seconds;
            const float omega = rigidBody->GetAngularVelocity() * DegreesToRadians2D;
            rotation = std::fabs(omega) <= ApproximateEquality2D
                           ? pose.currentRotation
                           : Normalize(AboutZ(omega * seconds) * pose.currentRotation);
        }
        WritePose(*rigidBody, *transform, position, rotation);
    });

    if (bodyClass >= 0)
        table.SetHandlerBit(static_cast<uint32_t>(bodyClass), TransformChangedMessage.id, true);
    SetColliderTransformMessages(true);
}
