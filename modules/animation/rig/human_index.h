#pragma once
// HumanIndex: the combined humanoid numbering that rigs, their builder, the pose converter and
// the humanoid queries use: 54 bones (body 0-23, the first hand's finger bones 24-38, the
// second hand's 39-53) and 92 DoF (body 0-51, first hand 52-71, second hand 72-91), mapped
// onto the separate body and finger tables of HumanTables.
//
// Every operation is a pure function of its arguments, except the two name lists, which the
// module's initialise builds and its shut-down releases (main thread); between the two the
// getters hand out copies.

#include <cstdint>
#include <vector>

#include "core/containers/core_string.h"
#include "modules/animation/runtime/human_tables.h"

namespace HumanIndex {

inline constexpr int32_t BodyBoneCount = HumanTables::BodyBoneCount;
inline constexpr int32_t FirstHandBone = BodyBoneCount;
inline constexpr int32_t SecondHandBone = FirstHandBone + HumanTables::FingerBoneCount;
inline constexpr int32_t BoneCount = SecondHandBone + HumanTables::FingerBoneCount;
inline constexpr int32_t BodyDofCount = HumanTables::BodyDofCount;
inline constexpr int32_t FirstHandDof = BodyDofCount;
inline constexpr int32_t SecondHandDof = FirstHandDof + HumanTables::HandDofCount;
inline constexpr int32_t DofCount = SecondHandDof + HumanTables::HandDofCount;
inline constexpr int32_t AxisCount = 3;
static_assert(BoneCount == 54 && DofCount == 92, "the combined numbering's sizes are stored in rigs");

// The texts that start the finger names of each hand, and what parts a finger's name from
// its phalanx or DoF name.
inline constexpr const char* HandPrefixes[2] = {"Left ", "Right "};
inline constexpr char NameSeparator = ' ';

using NameList = std::vector<CoreString, StlAllocator<CoreString, Label66>>;

// -1 outside 0-53 or for an axis outside 0-2, and where the bone has no DoF on the axis.
int32_t BoneAxisToDof(int32_t bone, int32_t axis);
// -1 outside 0-91.
int32_t DofToBone(int32_t dof);
// Only body bones are ever required.
bool IsRequired(int32_t bone);
int32_t RequiredCount();
// -1 for the root and outside 0-53. Parents of finger bones: the previous phalanx, or the
// hand for a first phalanx.
int32_t Parent(int32_t bone);
// The default limits of a DoF in degrees; 0 outside 0-91.
float DefaultDofMin(int32_t dof);
float DefaultDofMax(int32_t dof);
// The prefix alone for a finger index past the hand's; empty outside 0-53 / 0-91.
CoreString BoneName(int32_t bone);
CoreString DofName(int32_t dof);

// The DoF list first, then the bone list; a second call rebuilds them.
void InitNameLists();
// Both lists destroyed, the DoF list first; the getters then answer empty lists.
void ReleaseNameLists();
NameList GetDofNames();
NameList GetBoneNames();

}  // namespace HumanIndex
