#pragma once
// Constants of the humanoid goal solve declared with HumanoidDescription (SolveGoalsAndLookAt,
// SetGoalRotation and the two relaxation loops), chosen once:
// - LookAtThreshold: a look-at weight at or below it skips its stage (the first weight the
//   whole look-at).
// - LookAtConeAngle: the look-at turns the view by at most (1 - first weight) times this, so a
//   first weight near 0 lets the character look anywhere short of straight behind.
// - LookAxis: the view direction of the head's and the eyes' frames is -LookAxis.
// - BendFactor: a limb bent off its axis by less than this share of its length ignores its hint.
// - GoalTwistThreshold: a goal rotation hands an end's twist on to the limb's middle bone from
//   this many degrees on.
// - RelaxUnitFactor: the relaxation loops measure angles in degrees.
// - RelaxFirstPrevious: the "previous" measure before the first one, above any measured angle.
// - SideSwingSettleFactor: the side-swing loop also stops once its measure has come within this
//   factor of the threshold and grows again.
// Goal, hint and rotation weights are used clamped to [0, 1], as the look-at weights are: a
// weight past 1 would extrapolate the blends and a negative one reverse them.

#include "serialize/blob/blob_fields.h"

namespace HumanoidGoalConstants {
inline constexpr float LookAtThreshold = 1.0e-5f;
inline constexpr float LookAtConeAngle = 3.14159265358979f;
inline constexpr BlobFields::Float3Slot LookAxis{0.0f, 0.0f, -1.0f, 0.0f};
inline constexpr float BendFactor = 0.02f;
inline constexpr float GoalTwistThreshold = 1.0f;
inline constexpr float RelaxUnitFactor = 57.29577951308232f;
inline constexpr float RelaxFirstPrevious = 360.0f;
inline constexpr float SideSwingSettleFactor = 2.0f;
}  // namespace HumanoidGoalConstants
