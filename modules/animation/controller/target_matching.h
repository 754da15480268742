#pragma once
// Target matching: moving a character's root so that one body part (0 the root, 1 the body,
// 2-5 the four goals) reaches a requested transform at a requested normalised time of the
// current state. The schedule of a request, the share of the remaining correction one frame
// applies and the corrected root delta are plain functions of their inputs, so the
// controller's job and its tests share them.

#include <cstdint>

#include "math/quaternion.h"
#include "math/vector3.h"
#include "modules/animation/runtime/animation_constants.h"
#include "modules/animation/runtime/humanoid_pose.h"

// Which parts of the target a match reaches for: per-axis position weights and one rotation
// weight.
struct MatchTargetWeightMask {
    Vector3f positionWeight{1.0f, 1.0f, 1.0f};
    float rotationWeight = 0.0f;
};

struct TargetMatchState {
    // At or above kZeroThreshold while matching.
    float startTime = AnimationConstants::InvalidTime;
    // One of the three ids of the state the match began in; -1 when none.
    int32_t stateHash = -1;
    Vector3f position{0.0f, 0.0f, 0.0f};
    Quaternionf rotation = Quaternionf::Identity();
    Vector3f positionWeight{1.0f, 1.0f, 1.0f};
    float rotationWeight = 0.0f;
    // The next evaluation snaps to the target and stops.
    uint8_t complete = 0;

    bool IsActive() const { return startTime >= AnimationConstants::kZeroThreshold; }
    void Stop()
    {
        startTime = AnimationConstants::InvalidTime;
        stateHash = -1;
    }
};

namespace TargetMatching {

// The last body part a match can aim at.
inline constexpr int32_t LastBodyPart = 5;
inline constexpr int32_t RootPart = 0;
inline constexpr int32_t BodyPart = 1;
inline constexpr int32_t FirstGoalPart = 2;

// When a match begins and ends, in the state's normalised time.
struct Schedule {
    float start = 0.0f;
    float end = 0.0f;
};

// The request (startTime, targetTime as fractions of a loop) placed relative to the state's
// normalised time: in this loop when the start is still ahead, at once when only the target
// is, else in the next loop. False when a state that does not loop would have to reach back.
bool ScheduleMatch(float normalizedTime, bool loops, float startTime, float targetTime, Schedule& out);

// The share of the remaining correction a frame of deltaTime seconds applies, in [0, 1]: its
// step over what is left to the target time; the whole of it once nothing is left or the
// state has no length.
float StepRatio(float normalizedTime, float deltaTime, float length, float targetTime);

// The root's delta for this frame corrected so that part (relative to the root) comes ratio
// of the way to the match's target: root is the root before the frame, delta its motion.
TrsTransform CorrectDelta(const TrsTransform& root, const TrsTransform& delta, const TrsTransform& part,
                          const TargetMatchState& match, float ratio);

}  // namespace TargetMatching
