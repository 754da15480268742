#pragma once
// A humanoid clip's pose at a time and the root motion between two times, read from the
// values of a sampled clip through the clip's humanoid curve index table (155 humanoid curves:
// group 0 the motion transform, 7 the root transform, 14 + 7k goal k, 42 + d body DoF d,
// 94-113 and 114-133 the two hands' finger DoF, 134 + 3k translation DoF k).
//
// A humanoid curve index at or above the clip's curve count, or the value-pair count for the
// start and stop values, counts as absent: an absent curve reads 0 and an absent rotation w
// reads 1.
//
// Constants chosen once:
// - parameterA, the rotation about the vertical axis, is in degrees.
// - A motion delta whose rotation w is below DeltaWEpsilon in magnitude divides by it.
// - The mirror of root motion is the pose mirror's reflection (HumanoidMirror): positions
//   times MirrorPosition, rotations times MirrorRotation, and the swapped foot goals turned
//   by FootGoalCorrection.
//
// Everything runs on the stack in four-lane arithmetic; nothing allocates.

#include <cstdint>

#include "modules/animation/clips/clip_runtime_definition.h"
#include "modules/animation/runtime/humanoid_pose.h"
#include "modules/animation/runtime/root_motion_record.h"

// One playing instance of a clip, as the controller fills it every frame.
struct ClipPlayback {
    float currentTime = 0.0f;
    float previousTime = 0.0f;
    float speed = 1.0f;
    bool mirror = false;
    float cycleOffset = 0.0f;
    bool accumulateCycles = false;
    bool relativeToStart = false;
};

namespace ClipRootMotionConstants {
inline constexpr float DeltaWEpsilon = 1.0e-6f;
}

// The transform of a 7-curve group from the sampled values (count of them), or from the first
// or second value of each curve's value pair: position curves 0-2, rotation 3-6 normalised,
// scale one.
TrsTransform ClipTransformFromValues(const ClipRuntimeDefinition& definition, const float* values, uint32_t count,
                                     int32_t group);
TrsTransform ClipTransformFromStartValues(const ClipRuntimeDefinition& definition, int32_t group);
TrsTransform ClipTransformFromStopValues(const ClipRuntimeDefinition& definition, int32_t group);

namespace ClipRootMotion {
// X moved by n whole cycles of the motion from start to stop, backward when n or the direction
// is negative (not both).
TrsTransform AccumulateLoops(const TrsTransform& x, const TrsTransform& start, const TrsTransform& stop, int64_t n,
                             float direction);
// The root motion between the playback's previous and current times into the record, from
// the values sampled at those times. humanoid: the clip plays on a humanoid rig (goals are
// tracked and the motion mirrors).
void Compute(const ClipRuntimeDefinition& definition, const ClipPlayback& playback, const float* previousValues,
             const float* currentValues, RootMotionRecord& record, bool humanoid);
}  // namespace ClipRootMotion

