#pragma once
// HumanTables: the fixed numbering of the humanoid pose and its constant tables.
//
// Body bones 0-23, body DoF 0-51, five fingers of three phalanges per hand (finger bone
// finger * 3 + phalanx, 0-14), four DoF per finger (hand DoF finger * 4 + 0..3), seven
// translation DoF bones and four goals. The body DoF map and the DoF-to-bone map are inverse,
// and so are the finger maps; the later users of the numbering rely on it:
//
//   0 Hips (no DoF, the root)      8 Chest           16 RightLowerArm
//   1 LeftUpperLeg                 9 Neck            17 LeftHand
//   2 RightUpperLeg               10 Head            18 RightHand
//   3 LeftLowerLeg                11 LeftShoulder    19 LeftToes
//   4 RightLowerLeg               12 RightShoulder   20 RightToes
//   5 LeftFoot                    13 LeftUpperArm    21 LeftEye
//   6 RightFoot                   14 RightUpperArm   22 RightEye
//   7 Spine                       15 LeftLowerArm    23 Jaw
//
// Body DoF: spine 0-2, chest 3-5, neck 6-8, head 9-11, eyes 12-15, jaw 16-17 (the values on
// the centre line first), left leg 18-25 (upper leg 18-20, lower leg 21-22, foot 23-24, toes
// 25), right leg 26-33, left arm 34-42 (shoulder 34-35, upper arm 36-38, lower arm 39-40,
// hand 41-42), right arm 43-51. The two legs and the two arms are groups of equal layout, so
// that a mirror exchanges 18-25 with 26-33 and 34-42 with 43-51 value by value.
// A shoulder's two DoF lie on the axes of the upper arm's first two, which is how an absent
// shoulder hands its DoF on. Optional bones (they hand their mass or DoF on when absent): 8,
// 9, 11, 12, 19-23. Goals 0-3 are the left and right foot and the left and right hand.
//
// Every accessor is constant time and allocates nothing; the name accessors expect the caller
// to keep the index in range.

#include <cstdint>

#include "serialize/blob/blob_fields.h"

// Default joint-axes data of one bone (the bone template), read when a node's joint axes are
// set up: the template rotation, the main axis the bone frame is built around, the limits, the
// signs, the axes type and the code of a fixed axis that replaces the bone direction (0 none).
struct DefaultBoneAxes {
    BlobFields::Float4Slot rotation;
    BlobFields::Float3Slot axis;
    BlobFields::Float3Slot limitMin;  // degrees per axis
    BlobFields::Float3Slot limitMax;  // degrees per axis
    BlobFields::Float3Slot sign;
    uint32_t type;
    int32_t axisCode;
};

namespace HumanTables {

inline constexpr int32_t BodyBoneCount = 24;
inline constexpr int32_t BodyDofCount = 52;
inline constexpr int32_t FingerCount = 5;
inline constexpr int32_t PhalanxCount = 3;
inline constexpr int32_t FingerBoneCount = 15;
inline constexpr int32_t FingerDofCount = 4;
inline constexpr int32_t HandDofCount = 20;
inline constexpr int32_t TranslationDofCount = 7;
inline constexpr int32_t GoalCount = 4;

enum BodyBone : int32_t {
    Hips = 0, LeftUpperLeg, RightUpperLeg, LeftLowerLeg, RightLowerLeg, LeftFoot, RightFoot, Spine, Chest, Neck,
    Head, LeftShoulder, RightShoulder, LeftUpperArm, RightUpperArm, LeftLowerArm, RightLowerArm, LeftHand, RightHand,
    LeftToes, RightToes, LeftEye, RightEye, Jaw,
};

// The body DoF of bone and axis (0 x, 1 y, 2 z), or -1; -1 for a bone outside 0-23 or an
// axis outside 0-2.
int32_t BodyDofIndex(int32_t bone, int32_t axis);
// The bone owning body DoF dof; -1 outside 0-51.
int32_t BoneIndexFor52(int32_t dof);
// The bone owning translation DoF k; -1 outside 0-6.
int32_t TranslationDofBone(int32_t k);
// The body bone that translation DoF k (the bone offset of TranslationDofBone(k)) is measured
// from; -1 outside 0-6.
int32_t TranslationDofParent(int32_t k);
// The hand DoF (0-19) of finger bone and axis, or -1 (also for arguments out of range).
int32_t FingerDofIndex(int32_t fingerBone, int32_t axis);
// The finger bone (0-14) owning hand DoF dof; -1 outside 0-19.
int32_t FingerDofBone(int32_t dof);
// Whether a humanoid must map the bone; false outside 0-23.
bool BoneRequired(int32_t bone);
float DefaultBoneMass(int32_t bone);
const DefaultBoneAxes* BodyBoneByIndex(int32_t bone);
const DefaultBoneAxes* BoneByIndex(int32_t fingerBone);
const char* BodyBoneName(int32_t bone);
const char* BodyDofName(int32_t dof);
const char* FingerName(int32_t finger);
const char* PhalanxName(int32_t phalanx);
const char* FingerDofName(int32_t fingerDof);
// The goal's fixed rotation offset (x, y, z, w); goals 0 and 1 share one.
BlobFields::Float4Slot GoalRotationOffset(int32_t goal);
// The body bone whose name starts goal k's curve names: the goal table's driven bone.
int32_t GoalBone(int32_t goal);

// The goal table, one row of four body bones per goal: the bone whose rotation the goal drives,
// then the limb it bends from root through middle to end (the feet and hands end their own legs
// and arms, so the driven bone is the end).
enum GoalColumn : int32_t { GoalDrivenBone = 0, GoalLimbRoot, GoalLimbMiddle, GoalLimbEnd };
inline constexpr int32_t GoalColumnCount = 4;
// The body bone of goal and column; -1 outside 0-3.
int32_t GoalTableBone(int32_t goal, int32_t column);
// How far a knee's hint lies from the knee along the foot frame's y axis, per component and in
// units of the humanoid's scale: a tenth of it, far enough from the limb axis to choose the
// bending plane and short enough to stay inside the character's silhouette.
inline constexpr BlobFields::Float3Slot GoalOffsetK{0.1f, 0.1f, 0.1f, 0.0f};

}  // namespace HumanTables
