#pragma once
// Constants of the humanoid description operations declared with HumanoidDescription,
// HandDescription and HumanoidPose::FoldMissingBoneDof.
//
// - FoldRatioA and FoldRatioB take an absent shoulder's front-back and down-up DoF onto the
//   upper arm's. A shoulder and an upper arm have equal default limits, so the same value
//   stands for the same angle on both: the ratios are 1.
// - The spine's centre without a chest lies halfway between the spine and the middle of the
//   upper arms: SpineCentreArmWeight on each upper arm, SpineCentreSpineWeight on the spine.
// - A finger bone whose reference is the previous phalanx points away from it, hence the
//   factor FingerBackwardSign on that direction.
// - The set-up from a reference pose points a bone without a child of its own away from a
//   neighbour, at a share of the distance: the head from the neck (FullAway), else from the
//   chest (HalfAway, also the hands from the lower arms), else from the spine (QuarterAway);
//   the toes from the feet (ToesFromFoot). Eyes and jaw take EndBoneLength times the default
//   length.

#include "modules/animation/runtime/rig_definition.h"

namespace HumanoidDescriptionConstants {
inline constexpr double FoldRatioA = 1.0;
inline constexpr double FoldRatioB = 1.0;
inline constexpr float SpineCentreArmWeight = 0.25f;
inline constexpr float SpineCentreSpineWeight = 0.5f;
inline constexpr float FingerBackwardSign = -1.0f;
inline constexpr float FullAway = -1.0f;
inline constexpr float HalfAway = -0.5f;
inline constexpr float QuarterAway = -0.25f;
inline constexpr float ToesFromFoot = -0.5f;
inline constexpr float EndBoneLength = 0.05f;
}  // namespace HumanoidDescriptionConstants
