// The animation controller's root motion: the evaluation's root-motion steps (run in its
// evaluate job), target matching, the main thread's move of the entity and the accessors of
// the results.

#include "modules/animation/controller/animation_controller.h"

#include <cmath>

#include "modules/animation/binding/clip_set_bindings.h"
#include "modules/animation/controller/controller_batch_update.h"
#include "modules/animation/controller/controller_graph_node.h"
#include "modules/animation/runtime/human_tables.h"
#include "modules/animation/runtime/joint_axes.h"
#include "modules/animation/runtime/quaternion_lanes.h"
#include "modules/animation/runtime/rig_definition.h"
#include "modules/animation/runtime/rig_evaluation.h"
#include "modules/animation/runtime/rig_workspaces.h"
#include "modules/animation/runtime/rotation_lanes.h"
#include "objects/entity.h"
#include "objects/message_catalogue.h"
#include "objects/non_object_types.h"
#include "objects/root_motion_message_data.h"
#include "objects/transform/transform.h"

namespace {

using AnimationConstants::kZeroThreshold;

// Turns an evaluation's motion record into movement of the entity. CloseRootMotion makes
// velocities of the frame's motion, UpdateTargetMatching corrects them towards a match,
// IntegrateRoot adds them to transforms[0] of the rig input, and DeriveWorldMotion reads the
// record and that root to fill the deltas, velocities, target and pivot. On the main thread
// ApplyRootMotionStep lets receivers act or moves the transform itself, then copies the entity's
// position and rotation back into transforms[0], the root that both sides share.
constexpr int32_t MatchLayer = 0;
constexpr int32_t CurrentState = 0;

using QuaternionLanes::ToQuaternion;
using QuaternionLanes::ToSlot;
using QuaternionLanes::ToVector;

// The vector part of a four-lane record (velocities keep nothing in lane w).
Vector3f ToVector(const BlobFields::Float4Slot& slot) { return Vector3f(slot.x, slot.y, slot.z); }
Quaternionf SafeUnit(const BlobFields::Float4Slot& slot) { return ToQuaternion(QuaternionNormalizeSafe(slot)); }
Vector3f Scaled(const Vector3f& v, const Vector3f& s) { return Vector3f(v.x * s.x, v.y * s.y, v.z * s.z); }
bool IsZero(const Vector3f& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }
BlobFields::Float3Slot ScaledSlot(const BlobFields::Float3Slot& p, float s) { return ToSlot(ToVector(p) * s); }

}  // namespace

// ---- Evaluation steps (evaluate job) ------------------------------------------------------------

bool AnimationController::WantsRootMotion() const
{
    const RigDefinition* rig = mainSet.rig;
    // A humanoid rig, or one with a root index (-1 means none), wants the motion even when it is
    // not applied to the entity.
    return applyRootMotion != 0 || (rig != nullptr && (rig->IsHumanoid() || rig->rootIndex != -1));
}

// True in playback and while recording at a negative speed, when the pose comes from recorded
// frames. Recording forwards counts as ordinary evaluation, so receivers are still called and the
// default move still runs.
bool AnimationController::InRecorderMode() const
{
    const RecorderMode mode = GetRecorderMode();
    return mode == RecorderMode::Playback || (mode == RecorderMode::Record && speed < 0.0f);
}

void AnimationController::ResetRootMotion()
{
    deltaPosition = Vector3f(0.0f, 0.0f, 0.0f);
    velocity = Vector3f(0.0f, 0.0f, 0.0f);
    angularVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    deltaRotation = Quaternionf::Identity();
}

void AnimationController::CloseRootMotion()
{
    RootMotionRecord* motion = mainSet.workspace.motion;
    if (motion == nullptr)
        return;
    const EvaluationFrameState& frame = *mainSet.frame;
    // Set before the early return, because DeltaFromVelocities and DeriveWorldMotion need this
    // frame's step even when the velocities are left undivided.
    motion->timeStep = frame.deltaTime;
    if (frame.NoVelocity())
        return;
    // Until this point the velocity fields hold the motion of the whole frame: a move of 0.1 over
    // a step of 0.02 becomes a velocity of 5. Later steps multiply by timeStep to get the move
    // back, so dividing twice would corrupt it.
    motion->linearVelocity = DivideByTimeStep(motion->linearVelocity, frame.deltaTime);
    motion->angularVelocity = DivideByTimeStep(motion->angularVelocity, frame.deltaTime);
}

bool AnimationController::IsMatchStateCurrent() const
{
    StateInfoBlock state;
    if (graphNode == nullptr || !graphNode->GetStateInfoByKind(MatchLayer, CurrentState, state))
        return false;
    // The match keeps the 32-bit id in a signed field; the cast restores the same bits, so ids
    // above 2147483647 still compare equal.
    const uint32_t hash = static_cast<uint32_t>(match.stateHash);
    return state.stateIds[0] == hash || state.stateIds[1] == hash || state.stateIds[2] == hash;
}

TrsTransform AnimationController::PosedPartTransform(int32_t bodyPart) const
{
    const HumanoidPose* pose = mainSet.rigScratch != nullptr ? mainSet.rigScratch->targetPose : nullptr;
    // The root, and no part at all (-1), sit at the origin.
    if (bodyPart <= TargetMatching::RootPart || bodyPart > TargetMatching::LastBodyPart || pose == nullptr)
        return TrsTransform::Identity();
    if (bodyPart == TargetMatching::BodyPart)
        return pose->root;
    // Goal parts are numbered from FirstGoalPart, so the difference indexes pose->goals; the range
    // check above bounds it.
    const int32_t goal = bodyPart - TargetMatching::FirstGoalPart;
    TrsTransform part = pose->goals[goal].target;
    using namespace RotationLanes;
    // The goal's rotation is multiplied by the fixed offset of that goal, then normalised so that
    // the product stays a unit quaternion.
    part.rotation = Store(Normalise(Multiply(Load(part.rotation), Load(HumanTables::GoalRotationOffset(goal)))));
    return part;
}

void AnimationController::UpdateTargetMatching()
{
    // A transition or a change of state finishes the match early. The mark is set before the
    // guards below, so it is kept even when this evaluation has no motion record to correct.
    if (match.IsActive() && graphNode != nullptr && (graphNode->IsInTransition(MatchLayer) || !IsMatchStateCurrent()))
        match.complete = 1;
    RootMotionRecord* motion = mainSet.workspace.motion;
    if (!mainSet.IsBound() || !match.IsActive() || motion == nullptr)
        return;
    StateInfoBlock state;
    const bool hasState = graphNode != nullptr && graphNode->GetStateInfoByKind(MatchLayer, CurrentState, state);
    const float normalizedTime = hasState ? state.normalizedTime : 0.0f;
    if (normalizedTime < match.startTime)
        return;
    const EvaluationFrameState& frame = *mainSet.frame;
    float ratio = TargetMatching::StepRatio(normalizedTime, frame.deltaTime, hasState ? state.length : 0.0f,
                                            frame.targetTime);
    TrsTransform part = motion->finalTransform;
    // A running match uses the record's finalTransform and a partial ratio, spreading the
    // correction over the steps up to the target time. A completed one takes the whole remaining
    // correction at once, with the part read from the posed humanoid.
    if (match.complete != 0) {
        ratio = 1.0f;
        part = PosedPartTransform(frame.targetIndex);
    }
    // Part and delta are in the humanoid's own units; the root moves in the scene's.
    const float scale = mainSet.IsHumanoid() ? mainSet.rig->human->scale : 1.0f;
    part.position = ScaledSlot(part.position, scale);
    TrsTransform delta = RootMotionRecord::DeltaFromVelocities(*motion);
    delta.position = ScaledSlot(delta.position, scale);
    TrsTransform corrected = TargetMatching::CorrectDelta(mainSet.rigInput->transforms[0], delta, part, match, ratio);
    // Undoes the scaling above before the result enters the record: a corrected move of 0.45 at
    // scale 0.9 is stored as 0.5. A scale of 0 gives no move instead of a division by zero.
    corrected.position = ScaledSlot(corrected.position, scale != 0.0f ? 1.0f / scale : 0.0f);
    // The record carries its motion as velocities over its time step; without a time step
    // there is no motion to carry the correction.
    RootMotionRecord::VelocitiesFromDelta(*motion, corrected);
    // At ratio 1 the full correction has just been made, so the match is cleared. Passing true
    // would only set the complete flag.
    if (ratio >= 1.0f)
        StopTargetMatch(false);
}

// Advances the root in place, so a second call for the same evaluation would move it twice.
// Without a rig there is no rig-specific accumulation, and the record's delta is composed directly
// onto the root.
void AnimationController::IntegrateRoot()
{
    const RootMotionRecord* motion = mainSet.workspace.motion;
    if (motion == nullptr)
        return;
    TrsTransform& root = mainSet.rigInput->transforms[0];
    if (mainSet.rig != nullptr) {
        RigEvaluation::AccumulateRootMotion(*mainSet.rig, *motion, root);
        return;
    }
    using namespace RotationLanes;
    root = Store(Compose(Load(root), Load(RootMotionRecord::DeltaFromVelocities(*motion))));
}

// The rotation argument turns the linear and angular motion, while target and pivot are placed
// with the root's own rotation because they are offsets from transforms[0].
void AnimationController::DeriveWorldMotion(const Quaternionf& rotation)
{
    const RootMotionRecord* motion = mainSet.workspace.motion;
    if (motion == nullptr)
        return;
    const TrsTransform& root = mainSet.rigInput->transforms[0];
    const float humanScale = mainSet.IsHumanoid() ? mainSet.rig->human->scale : 1.0f;
    const Vector3f scale = ToVector(root.scale) * humanScale;
    const Vector3f linear = ToVector(motion->linearVelocity);
    // The move is the velocity over the record's step: velocity 2, step 0.02 and scale 1.5 give
    // 0.06 before the rotation.
    deltaPosition = Quaternionf::RotateVector(rotation, Scaled(linear * motion->timeStep, scale));
    // This delta stays in the motion's own frame; only angularVelocity below is turned by the
    // rotation argument.
    deltaRotation = SafeUnit(QuaternionExpScaled(motion->angularVelocity, motion->timeStep));
    velocity = Quaternionf::RotateVector(rotation, Scaled(linear, scale));
    angularVelocity = Quaternionf::RotateVector(rotation, ToVector(motion->angularVelocity));

    const Vector3f rootPosition = ToVector(root.position);
    const Quaternionf rootRotation = ToQuaternion(root.rotation);
    const Vector3f rootScale = ToVector(root.scale);
    // The target part and the pivot are in the humanoid's own units, like the motion.
    const TrsTransform& part = motion->finalTransform;
    // Only the human scale goes in here, since rootScale follows on the next line; the combined
    // scale used above would count it twice.
    const Vector3f partPosition = ToVector(part.position) * humanScale;
    targetPosition = rootPosition + Quaternionf::RotateVector(rootRotation, Scaled(partPosition, rootScale));
    targetRotation = Normalize(rootRotation * ToQuaternion(part.rotation));
    const Vector3f pivot = ToVector(mainSet.goalState.pivot) * humanScale;
    pivotPosition = rootPosition + Quaternionf::RotateVector(rootRotation, Scaled(pivot, rootScale));
}

// ---- Target matching (main thread) --------------------------------------------------------------

void AnimationController::StartTargetMatch(const Vector3f& position, const Quaternionf& rotation, int32_t bodyPart,
                                           const MatchTargetWeightMask& mask, float startTime, float targetTime)
{
    // A request that cannot start now is dropped, not queued. An active match is not replaced
    // either: it has to end or be stopped first.
    if (bodyPart < 0 || bodyPart > TargetMatching::LastBodyPart || match.IsActive() || !mainSet.IsBound() ||
        graphNode == nullptr || graphNode->IsInTransition(MatchLayer))
        return;
    StateInfoBlock state;
    if (!graphNode->GetStateInfoByKind(MatchLayer, CurrentState, state))
        return;
    TargetMatching::Schedule schedule;
    if (!TargetMatching::ScheduleMatch(state.normalizedTime, state.loop != 0, startTime, targetTime, schedule))
        return;
    match.positionWeight = mask.positionWeight;
    match.rotationWeight = mask.rotationWeight;
    match.startTime = schedule.start;
    // Only the first id is kept; IsMatchStateCurrent accepts it in any of the state's three id
    // slots.
    match.stateHash = static_cast<int32_t>(state.stateIds[0]);
    match.position = position;
    // A quaternion of zero length describes no rotation, so identity takes its place.
    match.rotation = Dot(rotation, rotation) > 0.0f ? rotation : Quaternionf::Identity();
    mainSet.frame->targetIndex = bodyPart;
    // A start after the end means that the window runs over the loop point: start 0.9 and end 0.2
    // give a target time of 1.2, which again lies after the start.
    mainSet.frame->targetTime = schedule.end + (schedule.start > schedule.end ? 1.0f : 0.0f);
}

// Writes the same two frame fields as StartTargetMatch. A negative part is accepted here, and
// PosedPartTransform answers it with the origin.
void AnimationController::SetTarget(int32_t bodyPart, float targetTime)
{
    if (bodyPart > TargetMatching::LastBodyPart || !mainSet.IsBound())
        return;
    mainSet.frame->targetIndex = bodyPart;
    mainSet.frame->targetTime = targetTime;
}

// With true the match is only marked, and UpdateTargetMatching applies the remaining correction at
// ratio 1 before clearing it. With false it is dropped where it stands.
void AnimationController::StopTargetMatch(bool complete)
{
    if (complete)
        match.complete = 1;
    else
        match.Stop();
}

// ---- The move (main thread) ---------------------------------------------------------------------

void AnimationController::SetApplyRootMotion(bool value)
{
    applyRootMotion = value ? 1 : 0;
    // Bindings made while no root motion was wanted can lack a motion record. They are dropped so
    // that a new bind can make one; switching root motion off keeps them.
    if (value && mainSet.IsBound() && mainSet.workspace.motion == nullptr)
        DropBindings();
}

bool AnimationController::HasRootCurves() const
{
    return mainSet.IsBound() &&
           (mainSet.bindings->rootPositionIndex != -1 || mainSet.bindings->rootRotationIndex != -1);
}

void AnimationController::WriteRootCurves(Transform& transform, bool rootMoves)
{
    if (!mainSet.IsBound() || mainSet.workspace.values == nullptr ||
        !ClipSetBinding::HasRootTransformBinding(*mainSet.bindings, rootMoves))
        return;
    ClipSetBinding::WriteRootTransformValues(*mainSet.bindings, *mainSet.workspace.values, transform, rootMoves);
    ClipSetBinding::FlushTransformChanges(transform);
}

void AnimationController::ApplyRootMotionStep()
{
    Entity* owner = GetEntity();
    Transform* transform = owner != nullptr ? owner->GetTransform() : nullptr;
    if (transform == nullptr)
        return;
    // Marks the span in which ApplyDefaultMove may move the transform; outside it that method
    // returns at once. Both exits below must clear the flag again.
    flags |= InRootMotionCallback;
    if (InRecorderMode()) {
        // In the recorder modes the restored root is written directly, without asking receivers or
        // behaviours.
        if (applyRootMotion != 0 && mainSet.IsInitialised())
            transform->SetPositionAndRotation(GetRootPosition(), GetRootRotation());
        WriteRootCurves(*transform, applyRootMotion != 0);
        flags &= ~static_cast<uint32_t>(InRootMotionCallback);
        return;
    }
    bool handled = false;
    if ((owner->GetComponentFlags() & RootMotionReceiverFlag) != 0) {
        MessageData none;
        SendMessage(AnimatorMoveMessage, &none);
        handled = true;
    }
    // The previous flags are kept and put back after the dispatch, so a guard already set by an
    // outer caller survives it.
    const uint32_t previous =
        SetCallbackGuardFlags(GetCallbackGuardFlags() | ControllerBatchUpdate::CallbackGuardDeferDestroy);
    // The dispatch has to stand first: with the operands swapped, a handled of true would end the
    // expression early and the behaviours would not run.
    handled = DispatchBehaviours(RootMotionBehaviourMask) || handled;
    SetCallbackGuardFlags(previous);
    // Tested after the callbacks because they can drop the bindings, for instance through
    // SetApplyRootMotion. The default move sends a message as well, hence the second test below.
    if (mainSet.IsBound()) {
        const RootMotionRecord* motion = mainSet.workspace.motion;
        // An override wins over handled: its transform is written even when a receiver or
        // behaviour has already dealt with the move.
        const bool overridden = hasRootMotionOverride != 0 &&
                                ((motion != nullptr && HasRootCurves()) || mainSet.IsHumanoid());
        if (overridden && motion != nullptr) {
            transform->SetLocalPosition(ToVector(motion->transformB.position));
            transform->SetLocalRotation(SafeUnit(motion->transformB.rotation));
        } else if (!handled && applyRootMotion != 0) {
            ApplyDefaultMove();
        }
    }
    if (mainSet.IsBound()) {
        WriteRootCurves(*transform, applyRootMotion != 0 || hasRootMotionOverride != 0);
        const Vector3f position = transform->GetPosition();
        const Quaternionf rotation = transform->GetRotation();
        // Whatever the callbacks, the move and the root curves made of the transform goes back
        // into the rig input, so the next evaluation starts where the entity really is. The root's
        // scale is left alone.
        TrsTransform& root = mainSet.rigInput->transforms[0];
        root.position = ToSlot(position);
        root.rotation = ToSlot(rotation);
    }
    flags &= ~static_cast<uint32_t>(InRootMotionCallback);
}

// Offers the move to receivers by message first and moves the transform itself only if none marks
// it handled. It works only within ApplyRootMotionStep, whose flag it checks.
void AnimationController::ApplyDefaultMove()
{
    Entity* owner = GetEntity();
    Transform* transform = owner != nullptr ? owner->GetTransform() : nullptr;
    if (transform == nullptr || InRecorderMode() || (flags & InRootMotionCallback) == 0 || !mainSet.IsInitialised())
        return;
    RootMotionMessageData move;
    move.deltaPosition = deltaPosition;
    move.rotation = GetRootRotation();
    move.gravityWeight = GetRootMotionWeight();
    MessageData data = MessageData::Pointer(GetNonObjectTypeRecord(NonObjectTypeId::AnimatorRecord), &move);
    SendMessage(AnimatorBodyMoveMessage, &data);
    // The comparison with zero is exact, so even a very small velocity still leads to a move.
    if (move.handled != 0 || (IsZero(velocity) && IsZero(angularVelocity)))
        return;
    // The rotation is taken from the message data, not read again from the root, so that a change
    // made by a receiver takes effect.
    transform->SetPositionAndRotation(GetRootPosition(), move.rotation);
}

// ---- Accessors ----------------------------------------------------------------------------------

Quaternionf AnimationController::GetTargetRotation() const
{
    return mainSet.IsInitialised() ? targetRotation : Quaternionf::Identity();
}

Vector3f AnimationController::GetRootPosition() const
{
    return mainSet.IsInitialised() ? ToVector(mainSet.rigInput->transforms[0].position) : Vector3f(0.0f, 0.0f, 0.0f);
}

Quaternionf AnimationController::GetRootRotation() const
{
    return mainSet.IsInitialised() ? SafeUnit(mainSet.rigInput->transforms[0].rotation) : Quaternionf::Identity();
}

void AnimationController::SetRootPosition(const Vector3f& position)
{
    if (mainSet.IsInitialised())
        mainSet.rigInput->transforms[0].position = ToSlot(position);
}

void AnimationController::SetRootRotation(const Quaternionf& rotation)
{
    // Stored as given, without normalising; GetRootRotation normalises when it reads.
    if (mainSet.IsInitialised())
        mainSet.rigInput->transforms[0].rotation = ToSlot(rotation);
}

float AnimationController::GetRootMotionWeight() const
{
    // Bound is not enough here: a binding can exist without a motion record, the case that
    // SetApplyRootMotion looks for.
    return mainSet.IsBound() && mainSet.workspace.motion != nullptr ? mainSet.workspace.motion->extraValue : 0.0f;
}

float AnimationController::GetPivotWeight() const
{
    return mainSet.IsInitialised() ? mainSet.goalState.pivotWeight : 0.0f;
}
