/*
 * Computes when a target match runs, how much of the remaining error one frame removes, and the
 * root delta that removes it. ScheduleMatch places the window in unbounded normalised time,
 * StepRatio turns a frame's time into a share, and CorrectDelta applies that share to the turn and
 * then to the position. Nothing is kept between calls: the caller holds the schedule and the
 * match.
 */
#include "modules/animation/controller/target_matching.h"

#include <algorithm>
#include <cmath>

#include "modules/animation/runtime/rotation_lanes.h"

namespace TargetMatching {

bool ScheduleMatch(float normalizedTime, bool loops, float startTime, float targetTime, Schedule& out)
{
    const float loopCount = std::floor(normalizedTime);
    const float fraction = normalizedTime - loopCount;
    // At time 2.4 a request of 0.6 to 0.8 gives 2.6 to 2.8, one of 0.2 to 0.8 gives 2.4 to 2.8,
    // and one of 0.1 to 0.3 gives 3.1 to 3.3.
    if (startTime >= fraction) {
        out = Schedule{loopCount + startTime, loopCount + targetTime};
    } else if (targetTime > fraction) {
        out = Schedule{loopCount + fraction, loopCount + targetTime};
    } else {
        out = Schedule{loopCount + startTime + 1.0f, loopCount + targetTime + 1.0f};
    }
    return loops || targetTime >= out.start;
}

float StepRatio(float normalizedTime, float deltaTime, float length, float targetTime)
{
    // A state without length has no time left to spread the correction over.
    if (!(length > AnimationConstants::kZeroThreshold))
        return 1.0f;
    const float step = deltaTime / length;
    // Taking the step off gives the time before the frame: at 0.5 with a step of 0.1 and a target
    // of 0.8, 0.4 is left and the ratio is 0.25.
    const float remaining = std::max(targetTime - (normalizedTime - step), 0.0f);
    const float ratio = remaining == 0.0f ? 1.0f : step / remaining;
    return std::clamp(ratio, 0.0f, 1.0f);
}

TrsTransform CorrectDelta(const TrsTransform& root, const TrsTransform& delta, const TrsTransform& part,
                          const TargetMatchState& match, float ratio)
{
    using namespace RotationLanes;
    const Transform start = Load(root);
    Transform predicted = Compose(start, Load(delta));

    // The turn first, about the root, so that the position error is measured where the
    // turned part lands.
    const TrsTransform turned = Store(Compose(predicted, Load(part)));
    const Quaternionf partRotation{turned.rotation.x, turned.rotation.y, turned.rotation.z, turned.rotation.w};
    // The world-space rotation from the part to the target, which is why the turn is multiplied in
    // from the left below.
    const Quaternionf toTarget = match.rotation * Conjugate(Normalize(partRotation));
    const Quaternionf turn =
        Normalize(Quaternionf::Slerp(Quaternionf::Identity(), toTarget, match.rotationWeight * ratio));
    predicted.rotation = Normalise(Multiply(_mm_setr_ps(turn.x, turn.y, turn.z, turn.w), predicted.rotation));

    const TrsTransform world = Store(Compose(predicted, Load(part)));
    const Vector3f weight = match.positionWeight * ratio;
    predicted.position = _mm_add_ps(predicted.position, _mm_setr_ps((match.position.x - world.position.x) * weight.x,
                                                                    (match.position.y - world.position.y) * weight.y,
                                                                    (match.position.z - world.position.z) * weight.z,
                                                                    0.0f));

    TrsTransform corrected = Store(InverseCompose(start, predicted));
    // Matching turns and moves the root; the frame's scale passes through unchanged.
    corrected.scale = delta.scale;
    return corrected;
}

}  // namespace TargetMatching
