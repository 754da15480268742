// The physics manager's step: deferred reports, the SDK step and its wait, the write-back by
// depth bucket, interpolation, and scene re-creation.

#include <cmath>
#include <string>

#include "core/log/report.h"
#include "core/log/report_once.h"
#include "core/services/module_interface_slots.h"
#include "core/services/vehicles_interface.h"
#include "core/threads/job_queue.h"
#include "modules/physics3d/collider.h"
#include "modules/physics3d/physics3d_module.h"
#include "modules/physics3d/physics_manager.h"
#include "modules/physics3d/physics_material.h"
#include "modules/physics3d/physics_sdk_callbacks.h"
#include "modules/physics3d/rigid_body_3d.h"
#include "objects/entity.h"
#include "objects/instance_id_map.h"
#include "objects/message_catalogue.h"
#include "objects/message_table.h"
#include "objects/transform/transform.h"
#include "runtime/time_manager.h"

namespace {

// The step's task runs on a worker; the main thread helps with queued jobs and, when none is
// pending, blocks on the step's own job. Without a main queue the task already ran inline.
// The job is waited for to its end, which also empties the dispatcher's fence: a fence kept
// past the step would name a job record that a destroyed queue has freed.
void WaitForStep(const SimulationCompletionTask& completion)
{
    while (!completion.IsDone()) {
        // Completion is tested again after each job that was helped along, so the main thread goes
        // back to blocking only when the queue had nothing to run.
        if (!JobQueue::ExecuteOneJobOnMainQueue())
            GetPhysicsTaskDispatcher().WaitForLastJob();
    }
    GetPhysicsTaskDispatcher().WaitForLastJob();
}

// Turns an angular velocity into the rotation made in the elapsed time, as a quaternion of axis
// times sin(s) and cos(s).
Quaternionf ExtrapolatedRotation(const Vector3f& angular, float elapsed)
{
    const float a = Magnitude(angular);
    // Written as a negated comparison so that a NaN magnitude also ends in the identity. It also
    // keeps the division by a below away from zero.
    if (!(a > Physics3DConstants::ExtrapolationEpsilon))
        return Quaternionf::Identity();
    const float s = a * elapsed * Physics3DConstants::ExtrapolationHalfAngle;
    // Dividing by a folds normalizing the axis into the scaling: for angular (0, 4, 0), a is 4 and
    // the result is (0, sin(s), 0).
    const Vector3f axis = angular * (std::sin(s) / a);
    const Quaternionf delta(axis.x, axis.y, axis.z, std::cos(s));
    const float length = std::sqrt(delta.x * delta.x + delta.y * delta.y + delta.z * delta.z + delta.w * delta.w);
    if (length < Physics3DConstants::ExtrapolationEpsilon)
        return Quaternionf::Identity();
    return Normalize(delta);
}

Vector3f ToVector(const PhysicsSdk::Vec3& v)
{
    return Vector3f{v.x, v.y, v.z};
}

}  // namespace

void PhysicsManager::IssueDeferredReports()
{
    deferredReports.ForEach([](DeferredReport& record) {
        std::string text = record.message;
        if (record.object != nullptr) {
            text += " (";
            text += record.object->GetName();
            text += ")";
        }
        // The object's id goes with the text, or 0 when the report concerns no object.
        ReportOnce(text.c_str(), record.warning ? ReportMode::Warning : 0x100u,
                   record.object != nullptr ? record.object->GetInstanceId() : 0);
    });
    deferredReports.Clear();
}

void PhysicsManager::Simulate()
{
    const TimeManager* time = TimeManager::Get();
    // Without a time manager the step falls back to 0.02 seconds.
    const float dt = time != nullptr ? time->GetFixedDeltaTime() : 0.02f;
    // Comes before the early returns, so queued reports appear even when there is no scene to
    // step.
    IssueDeferredReports();
    PhysicsSdk::Scene* scene = Physics3D::GetScene();
    if (Physics3D::GetSdk() == nullptr || scene == nullptr)
        return;
    // Must run before the SDK step: it saves the pose that InterpolatePoses blends from, and after
    // the step old and new pose would be the same. Clearing reset here lets a body be interpolated
    // again once it has a fresh starting pose.
    interpolationList.ForEach([](InterpolationRecord& record) {
        record.reset = 0;
        if (record.body->GetEffectiveInterpolation() == 1) {
            record.previousPosition = record.body->GetPosition();
            record.previousRotation = record.body->GetRotation();
        }
    });
    // An empty scene costs nothing: no SDK step and no event dispatch.
    if (PhysicsSdk::GetDynamicActorCount(scene) == 0)
        return;
    // Pending mass changes are flushed first so that this step already integrates with them.
    for (PhysicsList<RigidBody3D>& bucket : depthBuckets)
        bucket.ForEach([](RigidBody3D& body) { body.FlushMassUpdate(); });

    // The wheels' suspension and tire impulses go in before the step that integrates them.
    if (VehiclesInterface* vehicles = GetVehiclesInterface())
        if (vehicles->HasVehicles())
            vehicles->Update(dt);
    SimulationCompletionTask& completion = GetSimulationCompletionTask();
    completion.Prepare();
    PhysicsSdk::Simulate(scene, dt, &completion);
    // Results are fetched and bodies read only once the step's task has finished.
    WaitForStep(completion);
    PhysicsSdk::FetchResults(scene);
    ++stepCount;

    // The poses written back come from the actors themselves, so colliders need not hear of them.
    // The messages are on again before any handler runs, so that a transform moved by a handler
    // does reach its colliders.
    SetTransformMessagesEnabled(false);
    WriteBackBodies();
    SetTransformMessagesEnabled(true);

    const uint32_t guard = SetCallbackGuardFlags(GetCallbackGuardFlags() | CallbackGuardPhysicsCallbacks);
    // Dispatch follows the write-back, so handlers see the transforms of the finished step. New
    // touches are entered in stayPairs first, so a pair that begins in this step can get its begin
    // and its first stay message in the same step.
    DispatchTriggers();
    DispatchTriggerStays();
    DispatchCollisions();
    SetCallbackGuardFlags(guard);
    // Runs outside the guard above because it sets the guard itself around each message and
    // destroys joints without it.
    DispatchJointBreaks();
    PurgeRemovedPairs();
}

void PhysicsManager::WriteBackBodies()
{
    // Buckets go from shallow to deep, because a world pose written to a child would be carried
    // off if its parent were moved afterwards.
    for (PhysicsList<RigidBody3D>& bucket : depthBuckets) {
        bucket.ForEach([](RigidBody3D& body) {
            PhysicsSdk::Actor* actor = body.GetActor();
            if (actor == nullptr || PhysicsSdk::IsSleeping(actor))
                return;
            // Constraints are applied before the pose is read, so that whatever they change is
            // part of what gets written.
            if (body.GetConstraints() != 0)
                body.ApplyConstraints();
            // For such a body the transform is the source of the pose, so it is not overwritten
            // from the actor.
            if ((body.GetPoseFromTransformFlags() & RigidBody3D::PoseFromTransform) != 0)
                return;
            Entity* entity = body.GetEntity();
            Transform* transform = entity != nullptr ? entity->GetTransform() : nullptr;
            if (transform == nullptr)
                return;
            const PhysicsSdk::Pose pose = PhysicsSdk::GetGlobalPose(actor);
            transform->SetPositionAndRotation(ToVector(pose.p), Quaternionf(pose.q.x, pose.q.y, pose.q.z, pose.q.w));
            if ((entity->GetComponentFlags() & Physics3DConstants::InterestVelocity) != 0) {
                Vector3f velocity = ToVector(PhysicsSdk::GetLinearVelocity(actor));
                // The message points at a local, so receivers must copy the velocity if they want
                // to keep it.
                MessageData data = MessageData::Pointer(nullptr, &velocity);
                entity->SendMessage(BodyVelocityMessage, &data);
            }
        });
    }
}

void PhysicsManager::RestorePhysicsPoses()
{
    // Puts the simulated pose back over the one InterpolatePoses left in the transform. Sleeping
    // bodies are skipped here as they are there.
    interpolationList.ForEach([this](InterpolationRecord& record) {
        PhysicsSdk::Actor* actor = record.body->GetActor();
        if (actor == nullptr || PhysicsSdk::IsSleeping(actor))
            return;
        Entity* entity = record.body->GetEntity();
        Transform* transform = entity != nullptr ? entity->GetTransform() : nullptr;
        if (transform == nullptr)
            return;
        const PhysicsSdk::Pose pose = PhysicsSdk::GetGlobalPose(actor);
        // The previous setting is saved and restored, so a caller that had already turned the
        // messages off finds them still off.
        const bool enabled = GetTransformMessagesEnabled();
        SetTransformMessagesEnabled(false);
        transform->SetPositionAndRotation(ToVector(pose.p), Quaternionf(pose.q.x, pose.q.y, pose.q.z, pose.q.w));
        SetTransformMessagesEnabled(enabled);
    });
}

void PhysicsManager::InterpolatePoses()
{
    if (!interpolationEnabled)
        return;
    const TimeManager* time = TimeManager::Get();
    if (time == nullptr)
        return;
    SetTransformMessagesEnabled(false);
    MessageTable& table = MessageTable::Get();
    const bool bodyHasIndex = RigidBody3D::typeRecord.HasClassIndex();
    const uint32_t bodyIndex = static_cast<uint32_t>(RigidBody3D::typeRecord.classIndex);
    // The body's own handler is silenced as well, since a pose made up for display must not be
    // taken for a real move of the body.
    if (bodyHasIndex)
        table.SetHandlerBit(bodyIndex, TransformChangedMessage.id, false);

    // The time since the last fixed step as a share of that step: 0.005 seconds into a step of
    // 0.02 gives 0.25. A step length of zero yields the whole, so rest is 0 and the previous pose
    // has no weight.
    const double elapsed = time->GetActiveTime() - time->GetFixedTime();
    const double delta = time->GetFixedDeltaTime();
    double t = delta > 0.0 ? elapsed / delta : Physics3DConstants::InterpolationWhole;
    t = std::clamp(t, 0.0, Physics3DConstants::InterpolationWhole);
    const float tf = static_cast<float>(t);
    const float rest = static_cast<float>(Physics3DConstants::InterpolationWhole - t);

    interpolationList.ForEach([&](InterpolationRecord& record) {
        PhysicsSdk::Actor* actor = record.body->GetActor();
        // A record with reset set has no valid earlier pose yet; it waits until the next Simulate
        // clears the flag.
        if (record.reset != 0 || actor == nullptr || PhysicsSdk::IsSleeping(actor))
            return;
        Entity* entity = record.body->GetEntity();
        Transform* transform = entity != nullptr ? entity->GetTransform() : nullptr;
        if (transform == nullptr)
            return;
        const PhysicsSdk::Pose pose = PhysicsSdk::GetGlobalPose(actor);
        const Vector3f p = ToVector(pose.p);
        const Quaternionf q(pose.q.x, pose.q.y, pose.q.z, pose.q.w);
        switch (record.body->GetEffectiveInterpolation()) {
        case 1:
            transform->SetPositionAndRotation(p * tf + record.previousPosition * rest,
                                              Quaternionf::Slerp(record.previousRotation, q, tf));
            break;
        case 2: {
            // Extrapolation uses the elapsed seconds and not the clamped share: at a velocity of 3
            // units per second, 0.01 seconds moves the pose by 0.03 units. The spin is multiplied
            // from the left, which turns the body about world axes.
            const float seconds = static_cast<float>(elapsed);
            const Vector3f velocity = ToVector(PhysicsSdk::GetLinearVelocity(actor));
            const Quaternionf spin = ExtrapolatedRotation(ToVector(PhysicsSdk::GetAngularVelocity(actor)), seconds);
            transform->SetPositionAndRotation(p + velocity * seconds, spin * q);
            break;
        }
        default: break;
        }
    });

    SetTransformMessagesEnabled(true);
    if (bodyHasIndex)
        table.SetHandlerBit(bodyIndex, TransformChangedMessage.id, true);
}

void PhysicsManager::SetTransformMessagesEnabled(bool on)
{
    // The bits belong to classes, not objects, so this switches the message for all colliders of
    // the listed classes at once. Each switch-off needs a matching switch-on.
    MessageTable& table = MessageTable::Get();
    for (const int32_t classIndex : colliderClassIndices)
        table.SetHandlerBit(static_cast<uint32_t>(classIndex), TransformChangedMessage.id, on);
    transformMessagesEnabled = on;
}

void PhysicsManager::LinkBodyToDepthBucket(int32_t depth, BodyLink& link)
{
    int32_t bucket = depth;
    // Depths that have no bucket of their own, negative ones included, are reported and still
    // linked, to the last bucket. Depth 3 goes to bucket 3, depth -1 to the last.
    if (depth > Physics3DConstants::LastExactDepth || depth < 0) {
        Report("A rigid body lies deeper than 62 levels in its hierarchy; its pose is written after every shallower one",
               0, __FILE__, __LINE__, ReportMode::Error, 0, 0, 0);
        bucket = Physics3DConstants::DepthBucketCount - 1;
    }
    // Leaving the old bucket first keeps a body in one bucket only, so it is written back once per
    // step.
    link.Unlink();
    depthBuckets[bucket].Append(link);
}

void PhysicsManager::WakeAllBodies()
{
    for (PhysicsList<RigidBody3D>& bucket : depthBuckets)
        bucket.ForEach([](RigidBody3D& body) { RigidBody3D::WakeActorIfAsleep(body.GetActor()); });
}

void PhysicsManager::QueueDeferredReport(DeferredReport& record)
{
    // The list is joined through the record's own link, so the record has to stay alive until
    // IssueDeferredReports has printed it and cleared the list.
    deferredReports.Append(record.link);
}

void PhysicsManager::RecreateSceneIfEmpty()
{
    if (Physics3D::GetSdk() == nullptr)
        return;
    EmptyTriggerPairs();
    PhysicsSdk::Scene* scene = Physics3D::GetScene();
    if (scene != nullptr) {
        // A scene that still holds any dynamic or static actor is kept. If there is no scene at
        // all, this block is skipped and one is created below.
        PhysicsSdk::FetchResults(scene);
        if (PhysicsSdk::GetDynamicActorCount(scene) != 0 || PhysicsSdk::GetStaticActorCount(scene) != 0)
            return;
        PhysicsSdk::SetEventReceiver(scene, nullptr);
    }
    DynamicArray<NativeObject*> materials(LabelTempThread);
    InstanceIdMap::FindObjectsOfType(PhysicsMaterial::typeRecord, materials, false);
    // Each material gives up its SDK object before the scene is released and is loaded again after
    // the new one exists. The list is gathered once and serves both passes.
    for (NativeObject* material : materials)
        static_cast<PhysicsMaterial*>(material)->ReleaseSdkMaterial();
    Physics3D::ReleaseScene();
    Physics3D::CreateScene(GetSceneSwitchA(), GetSceneSwitchB());
    if (PhysicsSdk::Scene* created = Physics3D::GetScene()) {
        PhysicsSdk::SetEventReceiver(created, nullptr);
        PhysicsSdk::SetEventReceiver(created, this);
    }
    for (NativeObject* material : materials)
        material->OnLoaded(LoadMode::InPlace);
    // The manager reloads itself last, when the new scene and the materials are in place.
    OnLoaded(LoadMode::InPlace);
}
