#pragma once
// The constants of the humanoid pose mirror (HumanoidPose::Mirror), in the numbering of
// HumanTables.
//
// The mirror reflects across the character's left-right plane (x). Its constants, chosen once
// so that mirroring twice is the identity:
// - positions times MirrorPosition (-1, 1, 1) and rotations lane by lane times
//   MirrorRotation (1, -1, -1, 1), the quaternion of the same reflection;
// - body DoF 1, 2, 4 and 5 (the spine's and chest's left-right and twist) times -1, and DoF
//   6-17 (neck, head, eyes, jaw) by MirrorCentreFactors: nods, down-up, in-out and closing
//   stay, tilts, turns and the jaw's left-right change sign;
// - the legs (18-25 with 26-33), the arms (34-42 with 43-51), the two hands' finger DoF and
//   the translation DoF of left and right bones are exchanged;
// - the foot goals (0 with 1) and the hand goals (2 with 3) are exchanged, reflected and
//   turned by a correction: the foot goals share one rotation offset, whose reflection is
//   that offset turned half about z, so FootGoalCorrection is (0, 0, 1, 0); the hand goals'
//   offsets are reflections of each other, so HandGoalCorrection is the identity. Both have a
//   zero x lane, which makes the reflected correction its own inverse.

#include <cstdint>

#include "modules/animation/runtime/human_tables.h"
#include "modules/animation/runtime/humanoid_pose.h"

namespace HumanoidMirror {
inline constexpr BlobFields::Float3Slot MirrorPosition{-1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr BlobFields::Float4Slot MirrorRotation{1.0f, -1.0f, -1.0f, 1.0f};
inline constexpr float SpineFactor = -1.0f;
inline constexpr float MirrorCentreFactors[12] = {1.0f, -1.0f, -1.0f, 1.0f, -1.0f, -1.0f,
                                                  1.0f, 1.0f,  1.0f,  1.0f, 1.0f,  -1.0f};
inline constexpr BlobFields::Float4Slot FootGoalCorrection{0.0f, 0.0f, 1.0f, 0.0f};
inline constexpr BlobFields::Float4Slot HandGoalCorrection{0.0f, 0.0f, 0.0f, 1.0f};
// Translation DoF k of a mirrored pose comes from TranslationMirror[k]: the DoF of the bone
// on the other side (upper legs 0 and 1, shoulders 5 and 6).
inline constexpr int32_t TranslationMirror[7] = {1, 0, 2, 3, 4, 6, 5};
}  // namespace HumanoidMirror
