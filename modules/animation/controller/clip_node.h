#pragma once
// ClipNode: the leaf of an animation tree, playing one clip. It keeps the clip time (seconds)
// and samples the clip's curves there into the node output: the values through the clip's
// binding entry, the root motion between the previous and the current time, and for humanoid
// evaluation the humanoid pose. It also gathers the event ranges its clip should fire.
//
// Times are normalised by the clip's runtime length (stop - start of its prepared data);
// looping, direction and cycle offsets follow ClipTime. Times set from outside are sanitised:
// NaN reads as 0 and magnitudes are capped at TimeLimit, so the integer cycle counts stay
// defined. Temporaries (sample buffers, value arrays) come from LabelTempThread and are gone
// when Evaluate returns; the sample cache is made at bind time.
//
// The root-motion computation gets two switches: the evaluation constant's root-motion
// override accumulates whole cycles into the motion transform, and the node's motion option
// makes the motion relative to the clip's start. A frame state with a target index asks for
// target matching: the motion's final transform then says where the target stands at the
// target time (normalised), seen from the motion's current transform.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "modules/animation/controller/anim_graph_node.h"
#include "modules/animation/runtime/clip_sampling.h"

class AnimationClip;
struct ClipRuntimeDefinition;
struct StateMachineMemory;

// What the owning state tells its clip nodes.
struct StateInfoBlock {
    uint32_t stateIds[3] = {0, 0, 0};
    float normalizedTime = 0.0f;
    float length = 0.0f;
    float speed = 0.0f;
    float speedMultiplier = 1.0f;
    uint32_t tagId = 0;
    int32_t loop = 0;
};


// One event range to fire, in clip seconds.
struct ClipEventRequest {
    const AnimationClip* clip = nullptr;
    float currentTime = 0.0f;
    float previousTime = 0.0f;
    uint32_t stateIds[3] = {0, 0, 0};
    float stateNormalizedTime = 0.0f;
    float stateLength = 0.0f;
    float stateSpeed = 0.0f;
    float speedMultiplier = 1.0f;
    uint32_t tagId = 0;
    int32_t loop = 0;
    int32_t clipInstanceId = 0;
    float weight = 0.0f;
    float effectiveSpeed = 0.0f;
};

struct ClipEventRequestList {
    DynamicArray<ClipEventRequest> requests{MemoryLabel::Label68};

    // A new zeroed slot at the end (the list doubles as it grows).
    ClipEventRequest& Append();
};

namespace ClipEventCode {
// Bit 0: the range includes its start. Bit 1: the state is being left.
inline constexpr int32_t IncludeStart = 1;
inline constexpr int32_t Leaving = 2;
inline constexpr int32_t Started = 1;
inline constexpr int32_t Entering = 25;
inline constexpr int32_t Exiting = 26;
inline constexpr int32_t Plain = 128;
}  // namespace ClipEventCode

class ClipNode : public AnimGraphNode {
public:
    // The largest clip time magnitude a node keeps.
    static constexpr double TimeLimit = 1.0e9;

    ClipNode();
    ~ClipNode() override;

    // ---- The clip --------------------------------------------------------------------------
    // Stores the clip and makes the node's duration its length (0 without a clip).
    void SetClip(AnimationClip* newClip);
    AnimationClip* GetClip() const override { return clip; }
    void SetEventCode(int32_t code) override { eventCode = code; }
    int32_t GetEventCode() const { return eventCode; }

    // ---- Time ------------------------------------------------------------------------------
    // previous := time, time := t; the inputs are not told.
    void SetTime(double seconds) override;
    double GetTime() const override { return time; }
    float GetPreviousTime() const { return previousTime; }
    // A clip played directly advances its own time in every frame it is reached. One that a
    // state machine drives is given its time, event code and phase by the machine before the
    // prepare walk reaches it, so it is left alone: advanced again, it would play a frame ahead
    // of its state and lose the state's event code.
    int32_t GetTraversalMode() const override { return stateMachine == nullptr ? 1 : 0; }
    // Once per frame id: previous := time, time += frame delta x speed; the event code and
    // the phase move on (0 not started, 1 started this frame, 2 playing).
    void PrepareFrame(const GraphFrameData& frame, PlaybackNode* consumer) override;
    int32_t GetPhase() const { return phase; }

    void SetSpeed(float value) { speed = value; }
    float GetSpeed() const { return speed; }
    void SetCycleOffset(float value) { cycleOffset = value; }
    float GetCycleOffset() const { return cycleOffset; }
    void SetMirror(bool value) { mirror = value ? 1 : 0; }
    bool GetMirror() const { return mirror != 0; }
    void SetWriteDefaultValues(bool value) { writeDefaultValues = value ? 1 : 0; }
    // Root motion relative to the clip's start rather than in the clip's own space.
    void SetMotionOption(bool value) { motionOption = value ? 1 : 0; }
    bool GetMotionOption() const { return motionOption != 0; }
    void SetStateInfo(const StateInfoBlock& info) { stateInfo = info; }
    const StateInfoBlock& GetStateInfo() const { return stateInfo; }
    // The owning layer's state machine: a state being left (event code 26) cuts its event
    // range at the end of the machine's running transition. Not owned; null for none.
    void SetStateMachineMemory(const StateMachineMemory* memory) { stateMachine = memory; }
    // What a state machine hands its clips each frame: the state's times in clip seconds
    // (sanitised as SetTime does), the controller's first-evaluation word as the phase, and
    // the flags OR-ed into the output on every evaluation.
    void SetStateTimes(double seconds, double previousSeconds);
    void SetPhase(int32_t value) { phase = value; }
    void SetPropagatedFlag(uint8_t value) { propagatedFlag = value; }
    uint8_t GetPropagatedFlag() const { return propagatedFlag; }

    // ---- Animation passes ------------------------------------------------------------------
    void Bind(const EvaluationConstant& constant) override;
    void Unbind() override;
    void ResetBinding() override;
    void Evaluate(const EvaluationConstant& constant, const EvaluationInput& input, AnimEvaluationTarget& target) override;
    void CollectEvents(float w, ClipEventRequestList& requests) override;
    void CollectClips(DynamicArray<AnimationClip*>& clips) override;

    const ClipRuntimeDefinition* GetBoundData() const { return clipData; }

private:
    void ForgetBinding();
    float ClipLength() const;
    ClipPlayback Playback(const EvaluationConstant& constant, float normalized, float previousNormalized) const;
    void SampleInto(float normalized, ClipSampleBuffer& buffer, int32_t& cycles, float& fraction);
    // The motion's final transform: where the match target (the root, or with a humanoid clip
    // the body or a goal) stands at the target time, relative to the motion's current
    // transform. buffer is scratch for the sample at that time.
    void MatchTarget(const EvaluationConstant& constant, const EvaluationFrameState& frame, ClipSampleBuffer& buffer,
                     RootMotionRecord& motion);

    AnimationClip* clip = nullptr;
    const ClipRuntimeDefinition* clipData = nullptr;
    const CurveValueBinding* binding = nullptr;
    ClipSampleCache* clipMemory = nullptr;
    uint32_t valueCount = 0;
    float time = 0.0f;
    float previousTime = 0.0f;
    float speed = AnimationConstants::kUnitWeight;
    float cycleOffset = 0.0f;
    uint8_t mirror = 0;
    uint8_t writeDefaultValues = 1;
    uint8_t motionOption = 0;
    int32_t phase = 0;
    int32_t eventCode = ClipEventCode::Plain;
    const StateMachineMemory* stateMachine = nullptr;
    uint8_t propagatedFlag = 1;
    StateInfoBlock stateInfo;
    uint32_t lastFrameId = 0;
    uint8_t advancedOnce = 0;
};
