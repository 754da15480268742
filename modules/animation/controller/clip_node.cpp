#include "modules/animation/controller/clip_node.h"

#include <algorithm>
#include <cmath>

#include "modules/animation/clips/animation_clip.h"
#include "modules/animation/playback/graph_frame_data.h"
#include "modules/animation/runtime/controller_run_state.h"
#include "modules/animation/runtime/clip_root_motion.h"
#include "modules/animation/runtime/rotation_lanes.h"

using AnimationConstants::kEventBoundaryEpsilon;
using AnimationConstants::kUnitWeight;
using AnimationConstants::kZeroThreshold;

namespace {

constexpr int32_t ClipLoopFlag = 1;
constexpr int32_t ClipLoopBlendFlag = 2;
// The stride of an integer curve's table words.
constexpr int32_t IntegerTableStride = 4;
// Target indices: 0 the root, 1 the humanoid body, 2-5 goals 0-3.
constexpr int32_t TargetBody = 1;
constexpr int32_t TargetFirstGoal = 2;
constexpr int32_t TargetLastGoal = 5;

bool Loops(const ClipRuntimeDefinition& data) { return data.runtimeFlags[ClipLoopFlag] != 0; }
bool LoopBlends(const ClipRuntimeDefinition& data) { return Loops(data) && data.runtimeFlags[ClipLoopBlendFlag] != 0; }

float Sanitised(double seconds)
{
    if (!(seconds == seconds))
        return 0.0f;
    return float(std::clamp(seconds, -ClipNode::TimeLimit, ClipNode::TimeLimit));
}

}  // namespace

ClipEventRequest& ClipEventRequestList::Append()
{
    requests.PushBack(ClipEventRequest{});
    return requests[requests.Size() - 1];
}

ClipNode::ClipNode() { SetRestrictions(PlaybackRestriction::InputsFixed); }

ClipNode::~ClipNode() { ForgetBinding(); }

void ClipNode::SetClip(AnimationClip* newClip)
{
    clip = newClip;
    SetDuration(clip != nullptr ? double(clip->GetRuntimeLength()) : 0.0);
}

void ClipNode::SetTime(double seconds)
{
    previousTime = time;
    time = Sanitised(seconds);
}

void ClipNode::SetStateTimes(double seconds, double previousSeconds)
{
    time = Sanitised(seconds);
    previousTime = Sanitised(previousSeconds);
}

void ClipNode::PrepareFrame(const GraphFrameData& frame, PlaybackNode*)
{
    if (GetTraversalMode() == 0 || (advancedOnce != 0 && frame.frameId == lastFrameId))
        return;
    const double delta = frame.time.seconds - frame.previousTime.seconds;
    previousTime = time;
    time = Sanitised(double(time) + delta * double(speed));
    lastFrameId = frame.frameId;
    advancedOnce = 1;
    eventCode = ClipEventCode::Plain;
    if (phase == 1)
        phase = 2;
    if (phase == 0 && delta != double(kZeroThreshold)) {
        eventCode = ClipEventCode::Started;
        phase = 1;
    }
}

float ClipNode::ClipLength() const { return clip != nullptr ? clip->GetRuntimeLength() : 0.0f; }

void ClipNode::ForgetBinding()
{
    ClipSampleCache::Release(clipMemory, allocator);
    clipMemory = nullptr;
    clipData = nullptr;
    binding = nullptr;
    valueCount = 0;
}

void ClipNode::ResetBinding()
{
    if (bound != 0)
        ForgetBinding();
    bound = 0;
}

void ClipNode::Bind(const EvaluationConstant& constant)
{
    const ClipRuntimeDefinition* current = clip != nullptr ? clip->GetRuntime() : nullptr;
    // A clip whose data changed since it was bound is bound again at once.
    if (current != clipData || (current == nullptr && clipMemory != nullptr))
        ResetBinding();
    if (bound == 0 && current != nullptr) {
        for (uint32_t index = 0; index < constant.clipBindingCount; ++index) {
            const ClipBindingTableEntry& entry = constant.clipBindings[index];
            if (entry.clip != clip)
                continue;
            binding = &entry.binding;
            valueCount = constant.tableValueCounts != 0 ? entry.valueCount : ClipData::CurveCount(*current);
            clipData = current;
            if (!current->clipData.IsNull())
                clipMemory = ClipSampleCache::CreateForTotal(*current->clipData, valueCount, allocator);
            // Without its cache the clip cannot be sampled: it stays unbound.
            if (!current->clipData.IsNull() && clipMemory == nullptr)
                ForgetBinding();
            break;
        }
    }
    AnimGraphNode::Bind(constant);
}

void ClipNode::Unbind()
{
    if (bound != 0)
        ForgetBinding();
    AnimGraphNode::Unbind();
}

ClipPlayback ClipNode::Playback(const EvaluationConstant& constant, float normalized, float previousNormalized) const
{
    ClipPlayback playback;
    playback.currentTime = normalized;
    playback.previousTime = previousNormalized;
    playback.speed = speed;
    playback.mirror = mirror != 0;
    playback.cycleOffset = cycleOffset;
    playback.accumulateCycles = constant.rootMotionOverride != 0;
    playback.relativeToStart = motionOption != 0;
    return playback;
}

void ClipNode::SampleInto(float normalized, ClipSampleBuffer& buffer, int32_t& cycles, float& fraction)
{
    const float clipTime = ClipTime(normalized, clipData->startTime, clipData->stopTime,
                                    clipData->parameterC + cycleOffset, Loops(*clipData), speed, fraction, cycles,
                                    normalized < 0.0f);
    if (!clipData->clipData.IsNull() && clipMemory != nullptr)
        ClipData::Sample(*clipData->clipData, clipTime, *clipMemory, buffer);
}

void ClipNode::MatchTarget(const EvaluationConstant& constant, const EvaluationFrameState& frame,
                           ClipSampleBuffer& buffer, RootMotionRecord& motion)
{
    int32_t cycles = 0;
    float fraction = 0.0f;
    SampleInto(frame.targetTime, buffer, cycles, fraction);
    ClipPlayback playback = Playback(constant, frame.targetTime, frame.targetTime);
    playback.relativeToStart = true;
    const bool humanoid = constant.humanoid != 0;
    RootMotionRecord atTarget;
    RootMotionRecord::Init(atTarget);
    ClipRootMotion::Compute(*clipData, playback, buffer.values, buffer.values, atTarget, humanoid);
    RotationLanes::Transform targetTransform = RotationLanes::Load(atTarget.transformB);
    if (humanoid && frame.targetIndex >= TargetBody && frame.targetIndex <= TargetLastGoal) {
        HumanoidPose pose;
        HumanoidPose::Init(pose);
        HumanoidPose::EvaluateClip(*clipData, playback, buffer.values, atTarget, pose);
        const TrsTransform& part =
            frame.targetIndex == TargetBody ? pose.root : pose.goals[frame.targetIndex - TargetFirstGoal].target;
        targetTransform = RotationLanes::Compose(targetTransform, RotationLanes::Load(part));
    }
    motion.finalTransform =
        RotationLanes::Store(RotationLanes::InverseCompose(RotationLanes::Load(motion.transformB), targetTransform));
}

void ClipNode::Evaluate(const EvaluationConstant& constant, const EvaluationInput& input, AnimEvaluationTarget& target)
{
    AnimOutput& output = *target.output;
    target.flags |= propagatedFlag;
    if (clipData == nullptr || binding == nullptr) {
        if (writeDefaultValues != 0) {
            ValueSets::Clear(*output.mask);
        } else {
            ValueSets::SetAll(*output.mask, 1);
            if (input.baseValues != nullptr)
                ValueSets::CopyFrom(*input.baseValues, *output.values);
        }
        if (constant.HasMotion() && output.motion != nullptr)
            RootMotionRecord::Init(*output.motion);
        if (constant.humanoid != 0) {
            HumanoidPose::Reset(*output.humanPose);
            if (output.basePose != nullptr)
                HumanoidPose::Reset(*output.basePose);
        }
        return;
    }

    const float length = ClipLength();
    const float normalized = length != 0.0f ? time / length : 0.0f;
    const float previousNormalized = length != kZeroThreshold ? previousTime / length : 0.0f;
    const ClipPlayback playback = Playback(constant, normalized, previousNormalized);
    const float frameStep = input.frame != nullptr ? input.frame->deltaTime : 0.0f;
    const bool additive = input.additive != 0;

    LabelledBlobAllocator temporary(MemoryLabel::LabelTempThread);
    ClipSampleBuffer* current = ClipSampleBuffer::Create(valueCount, temporary);
    ClipSampleBuffer* previous = constant.HasMotion() ? ClipSampleBuffer::Create(valueCount, temporary) : nullptr;
    ValueSet* start = nullptr;
    ValueSet* stop = nullptr;
    ValueSet* reference = nullptr;
    const bool loopBlend = LoopBlends(*clipData);
    if (additive || loopBlend) {
        start = ValueSets::Create(*constant.valueLayout, temporary);
        stop = ValueSets::Create(*constant.valueLayout, temporary);
        reference = ValueSets::Create(*constant.valueLayout, temporary);
    }
    if (current == nullptr || (constant.HasMotion() && previous == nullptr) ||
        ((additive || loopBlend) && (start == nullptr || stop == nullptr || reference == nullptr))) {
        // Out of temporary memory: nothing written this frame.
        ValueSets::Clear(*output.mask);
        if (constant.HasMotion() && output.motion != nullptr)
            RootMotionRecord::Init(*output.motion);
    } else {
        int32_t cycles = 0;
        float fraction = 0.0f;
        if (previous != nullptr)
            SampleInto(previousNormalized, *previous, cycles, fraction);
        SampleInto(normalized, *current, cycles, fraction);
        if (constant.HasMotion())
            ClipRootMotion::Compute(*clipData, playback, previous->values, current->values, *output.motion,
                                    constant.humanoid != 0);

        const ValueSet& base = writeDefaultValues != 0 || input.baseValues == nullptr ? *constant.defaultValues
                                                                                      : *input.baseValues;
        ValueSetKernels::SetFromCurves(base, current->values, uint32_t(current->count), *binding, IntegerTableStride,
                                       *output.values, *output.mask, writeDefaultValues == 0);
        if (start != nullptr)
            ValueSetKernels::SetStartStopFromClip(*clipData, *binding, *output.mask, *start, *stop, *reference);

        if (constant.humanoid != 0) {
            HumanoidPose::EvaluateClip(*clipData, playback, current->values, *output.motion, *output.humanPose);
            if (additive) {
                HumanoidPose referencePose;
                HumanoidPose::Init(referencePose);
                HumanoidPose::FromClipStartValues(*clipData, referencePose);
                if (mirror != 0)
                    HumanoidPose::Mirror(referencePose, referencePose);
                HumanoidPose::Subtract(*output.humanPose, *output.humanPose, referencePose);
                for (HumanoidGoal& goal : output.humanPose->goals)
                    goal.target = TrsTransform::Identity();
                RootMotionRecord::Init(*output.motion);
            }
            if (output.basePose != nullptr)
                HumanoidPose::Copy(*output.basePose, *output.humanPose, false);
        } else if (constant.rootMotion != 0 && additive) {
            RootMotionRecord::Init(*output.motion);
        }
        if (constant.HasMotion()) {
            output.motion->extraValue = additive ? 0.0f : kUnitWeight;
            // The velocities become this frame's displacements unless the frame keeps them.
            output.motion->timeStep = frameStep;
            if (input.frame == nullptr || !input.frame->NoVelocity()) {
                output.motion->linearVelocity = ScaleByTimeStep(output.motion->linearVelocity, frameStep);
                output.motion->angularVelocity = ScaleByTimeStep(output.motion->angularVelocity, frameStep);
            }
        }
        if (constant.HasMotion() && input.frame != nullptr && input.frame->targetIndex != -1)
            MatchTarget(constant, *input.frame, *previous, *output.motion);
        if (additive)
            ValueSets::SubtractReference(*reference, *output.values, *output.mask);
        if (loopBlend)
            ValueSets::AddScaledDifference(*start, *stop, *output.values, fraction, *output.mask);
    }
    ValueSets::Release(reference, temporary);
    ValueSets::Release(stop, temporary);
    ValueSets::Release(start, temporary);
    ClipSampleBuffer::Release(previous, temporary);
    ClipSampleBuffer::Release(current, temporary);
}

void ClipNode::CollectEvents(float w, ClipEventRequestList& requests)
{
    const bool marked = (eventCode & (ClipEventCode::IncludeStart | ClipEventCode::Leaving)) != 0;
    if (phase != 0 && clip != nullptr && clipData != nullptr && !clip->events.empty() && (w > kZeroThreshold || marked)) {
        ClipEventRequest& request = requests.Append();
        request.clip = clip;
        for (int index = 0; index < 3; ++index)
            request.stateIds[index] = stateInfo.stateIds[index];
        request.stateNormalizedTime = stateInfo.normalizedTime;
        request.stateLength = stateInfo.length;
        request.stateSpeed = stateInfo.speed;
        request.speedMultiplier = stateInfo.speedMultiplier;
        request.tagId = stateInfo.tagId;
        request.loop = stateInfo.loop;
        request.clipInstanceId = clip->GetInstanceId();
        request.weight = w;
        const float clipLength = ClipLength();
        const float length = clipLength == 0.0f ? kUnitWeight : clipLength;
        const float effectiveSpeed = stateInfo.speedMultiplier * speed;
        request.effectiveSpeed = effectiveSpeed;

        const float offset = clipData->parameterC + cycleOffset;
        const bool loop = Loops(*clipData);
        float fraction = 0.0f;
        int32_t previousCycles = 0;
        int32_t currentCycles = 0;
        float previousClip = ClipTime(previousTime / length, clipData->startTime, clipData->stopTime, offset, loop,
                                      speed, fraction, previousCycles, time < 0.0f);
        float currentClip = ClipTime(time / length, clipData->startTime, clipData->stopTime, offset, loop, speed,
                                     fraction, currentCycles, time < 0.0f);
        if (currentCycles > previousCycles && effectiveSpeed > 0.0f)
            currentClip += float(currentCycles - previousCycles) * length;
        if (currentCycles < previousCycles && effectiveSpeed < 0.0f)
            currentClip -= float(previousCycles - currentCycles) * length;
        if ((eventCode & ClipEventCode::IncludeStart) != 0) {
            previousClip += effectiveSpeed > 0.0f ? -kEventBoundaryEpsilon : kEventBoundaryEpsilon;
        } else if ((eventCode & ClipEventCode::Leaving) != 0 && loop && stateMachine != nullptr) {
            int32_t startCycles = 0;
            const float a = ClipTime(stateMachine->transitionStartTime, clipData->startTime, clipData->stopTime, offset,
                                     loop, speed, fraction, startCycles, false);
            const float duration = stateMachine->fixedDuration != 0 ? stateMachine->transitionDuration
                                                                    : stateMachine->transitionDuration * length;
            const float end = (startCycles != 0 && a == 0.0f ? kUnitWeight : 0.0f) * length + a + duration;
            if (currentClip >= end) {
                currentClip = end;
                if (end < previousClip)
                    previousClip = end;
            }
        }
        request.currentTime = currentClip;
        request.previousTime = previousClip;
    }
    AnimGraphNode::CollectEvents(w, requests);
}

void ClipNode::CollectClips(DynamicArray<AnimationClip*>& clips)
{
    if (clip != nullptr)
        clips.PushBack(clip);
    AnimGraphNode::CollectClips(clips);
}
