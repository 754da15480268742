/*
 * Translates between the combined bone and DoF numbers and the body and finger tables, and builds
 * names and default limits from them. Most functions check the range, split the number into a hand
 * and an index local to it, ask the matching table and add the hand's offset back. The name lists
 * are the only state: InitNameLists fills them through BoneName and DofName, and they last until
 * ReleaseNameLists.
 */
#include "modules/animation/rig/human_index.h"

#include "core/memory/labelled_new.h"
#include "modules/animation/runtime/human_tables.h"

namespace HumanIndex {

namespace {

using namespace HumanTables;

constexpr int32_t NoParent = -1;

// The body's parents by HumanTables' bone order; the finger bones hang off the hands.
constexpr int32_t BodyParents[BodyBoneCount] = {
    NoParent,      Hips,     Hips,          LeftUpperLeg,  RightUpperLeg, LeftLowerLeg, RightLowerLeg, Hips,
    Spine,         Chest,    Neck,          Chest,         Chest,         LeftShoulder, RightShoulder, LeftUpperArm,
    RightUpperArm, LeftLowerArm, RightLowerArm, LeftFoot,  RightFoot,     Head,         Head,          Head,
};

struct HandBone {
    int32_t hand;        // 0 first, 1 second, -1 body
    int32_t fingerBone;  // 0-14 for a finger bone
};

// Bone 10 gives {-1, 10}, bone 24 gives {0, 0} and bone 40 gives {1, 1}. The second hand is tested
// first because its numbers also pass the first hand's test. There is no range check, so callers
// make sure that the bone is within 0-53.
HandBone SplitBone(int32_t bone)
{
    if (bone >= SecondHandBone)
        return {1, bone - SecondHandBone};
    if (bone >= FirstHandBone)
        return {0, bone - FirstHandBone};
    return {-1, bone};
}

NameList* dofNames = nullptr;
NameList* boneNames = nullptr;

void Destroy(NameList*& list)
{
    // The first InitNameLists gets here with both pointers still null, so DeleteLabelled has to
    // accept null.
    DeleteLabelled(list, Label66);
    list = nullptr;
}

NameList* Build(int32_t count, CoreString (*name)(int32_t))
{
    NameList* list = NewLabelled<NameList>(Label66);
    list->reserve(size_t(count));
    // Names are appended in index order, so a name's position in the list is its bone or DoF
    // number.
    for (int32_t index = 0; index < count; ++index)
        list->push_back(name(index));
    return list;
}

// Finds the bone of the DoF, then the axis that maps back to the same DoF, and reads that axis of
// the bone's limits. A DoF without a bone, a matching axis or a record gives 0.
float DefaultLimit(int32_t dof, bool maximum)
{
    const int32_t bone = DofToBone(dof);
    if (bone < 0)
        return 0.0f;
    for (int32_t axis = 0; axis < AxisCount; ++axis) {
        if (BoneAxisToDof(bone, axis) != dof)
            continue;
        const HandBone split = SplitBone(bone);
        // Finger records are looked up by the index within the hand, so both hands share the same
        // default limits.
        const DefaultBoneAxes* record = split.hand < 0 ? BodyBoneByIndex(bone) : BoneByIndex(split.fingerBone);
        if (record == nullptr)
            return 0.0f;
        const BlobFields::Float3Slot& limit = maximum ? record->limitMax : record->limitMin;
        const float lanes[AxisCount] = {limit.x, limit.y, limit.z};
        return lanes[axis];
    }
    return 0.0f;
}

}  // namespace

int32_t BoneAxisToDof(int32_t bone, int32_t axis)
{
    if (bone < 0 || bone >= BoneCount || axis < 0 || axis >= AxisCount)
        return -1;
    const HandBone split = SplitBone(bone);
    if (split.hand < 0)
        return BodyDofIndex(bone, axis);
    const int32_t handDof = FingerDofIndex(split.fingerBone, axis);
    // Tested before the offset is added: -1 + 52 would come out as 51, a valid body DoF.
    if (handDof < 0)
        return -1;
    return handDof + (split.hand == 0 ? FirstHandDof : SecondHandDof);
}

int32_t DofToBone(int32_t dof)
{
    if (dof < 0 || dof >= DofCount)
        return -1;
    if (dof < FirstHandDof)
        return BoneIndexFor52(dof);
    // DoF 75 is the second hand's DoF 3, and its bone is FingerDofBone(3) + 39.
    const bool second = dof >= SecondHandDof;
    const int32_t fingerBone = FingerDofBone(dof - (second ? SecondHandDof : FirstHandDof));
    // Adding the offset to -1 would turn a missing finger bone into body bone 23 or 38.
    if (fingerBone < 0)
        return -1;
    return fingerBone + (second ? SecondHandBone : FirstHandBone);
}

// The range test comes first and keeps finger bones and negative numbers away from the body table.
bool IsRequired(int32_t bone) { return bone >= 0 && bone < BodyBoneCount && BoneRequired(bone); }

int32_t RequiredCount()
{
    int32_t count = 0;
    for (int32_t bone = 0; bone < BodyBoneCount; ++bone)
        count += IsRequired(bone) ? 1 : 0;
    return count;
}

int32_t Parent(int32_t bone)
{
    if (bone < 0 || bone >= BoneCount)
        return NoParent;
    const HandBone split = SplitBone(bone);
    if (split.hand < 0)
        return BodyParents[bone];
    // Phalanges of a finger are numbered in a row, so the parent is the bone before. Bones 24 and
    // 39 have finger index 0, start a finger and hang off the left and right hand.
    if (split.fingerBone % PhalanxCount != 0)
        return bone - 1;
    return split.hand == 0 ? LeftHand : RightHand;
}

float DefaultDofMin(int32_t dof) { return DefaultLimit(dof, false); }

float DefaultDofMax(int32_t dof) { return DefaultLimit(dof, true); }

CoreString BoneName(int32_t bone)
{
    if (bone < 0 || bone >= BoneCount)
        return CoreString();
    const HandBone split = SplitBone(bone);
    if (split.hand < 0)
        return CoreString(BodyBoneName(bone));
    CoreString name(HandPrefixes[split.hand]);
    if (split.fingerBone >= FingerBoneCount)
        return name;
    // Bone 39 becomes "Right ", the name of finger 0, a space and the name of phalanx 0.
    name += FingerName(split.fingerBone / PhalanxCount);
    name += NameSeparator;
    name += PhalanxName(split.fingerBone % PhalanxCount);
    return name;
}

CoreString DofName(int32_t dof)
{
    if (dof < 0 || dof >= DofCount)
        return CoreString();
    if (dof < FirstHandDof)
        return CoreString(BodyDofName(dof));
    const bool second = dof >= SecondHandDof;
    const int32_t handDof = dof - (second ? SecondHandDof : FirstHandDof);
    CoreString name(HandPrefixes[second ? 1 : 0]);
    if (handDof >= HandDofCount)
        return name;
    name += FingerName(handDof / FingerDofCount);
    name += NameSeparator;
    name += FingerDofName(handDof % FingerDofCount);
    return name;
}

void InitNameLists()
{
    // Releasing first keeps a repeated call from leaking the earlier lists.
    ReleaseNameLists();
    dofNames = Build(DofCount, &DofName);
    boneNames = Build(BoneCount, &BoneName);
}

void ReleaseNameLists()
{
    Destroy(dofNames);
    Destroy(boneNames);
}

NameList GetDofNames() { return dofNames != nullptr ? *dofNames : NameList(); }

NameList GetBoneNames() { return boneNames != nullptr ? *boneNames : NameList(); }

}  // namespace HumanIndex
