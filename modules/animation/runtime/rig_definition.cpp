/*
 * Fills in what older stored rig definitions lack and checks a rig's indices and sizes. The two
 * upgrade methods build the root-motion skeleton with its pose and map, and the inverse of the
 * humanoid-to-rig map. ValidateRigDefinition walks the skeletons, poses, humanoid and maps through
 * small check functions that share one RigCheck. Each skeleton is checked before the records
 * measured against its node count, and the first failure is reported and ends the walk.
 */
#include "modules/animation/runtime/rig_definition.h"

#include "core/log/report.h"
#include "core/text/format_string.h"
#include "serialize/blob/blob_allocation.h"

// Relative masses in body-bone order: hips, legs, feet, spine, chest, neck, head, shoulders,
// arms, hands, toes, eyes, jaw.
const float HumanoidDescription::BuiltInBoneMass[HumanTables::BodyBoneCount] = {
    12.0f, 10.0f, 10.0f, 4.0f, 4.0f, 0.8f, 0.8f, 2.5f, 12.0f, 1.0f, 4.0f, 0.5f,
    0.5f,  2.0f,  2.0f,  1.5f, 1.5f, 0.5f, 0.5f, 0.2f, 0.2f,  0.0f, 0.0f, 0.0f};

HumanoidDescription::HumanoidDescription()
{
    float total = 0.0f;
    for (const float mass : BuiltInBoneMass)
        total += mass;
    for (int32_t bone = 0; bone < HumanTables::BodyBoneCount; ++bone) {
        boneIndex[bone] = -1;
        colliderIndex[bone] = -1;
        // The table adds up to 70.5, so the hips' 12 become about 0.170 and the shares add up to 1
        // within rounding.
        boneMass[bone] = BuiltInBoneMass[bone] / total;
    }
}

// Gives the rig a copy of its own skeleton and default pose as root-motion data, the skeleton
// first because the pose is created from it. A refused allocation ends the upgrade, and what is
// already set stays in place.
void RigDefinition::UpgradeRootMotionSkeleton(BlobAllocator& allocator)
{
    if (skeleton.IsNull() || defaultPose.IsNull())
        return;
    const Skeleton& rigSkeleton = *skeleton;
    Skeleton* copy = Skeleton::Create(rigSkeleton.NodeCount(), rigSkeleton.axes.Size(), allocator);
    if (copy == nullptr || !rootSkeleton.Set(copy))
        return;
    Skeleton::Copy(rigSkeleton, *copy);
    SkeletonPose* pose = SkeletonPose::Create(*copy, allocator);
    if (pose == nullptr || !rootPose.Set(pose))
        return;
    SkeletonPose::Copy(*defaultPose, *pose);
    // The root-motion skeleton is a copy, so node n stands for rig node n. A null map makes the
    // loop write nothing.
    auto* map = static_cast<int32_t*>(OffsetPtrArray::AllocateWords(RefOf(rootToRig, &allocator), rigSkeleton.NodeCount()));
    for (uint32_t node = 0; map != nullptr && node < rootToRig.count; ++node)
        map[node] = static_cast<int32_t>(node);
}

// Inverts humanToRig, which has to be read by now. With 4 rig nodes, {0, 2} becomes {0, -1, 1,
// -1}; if two humanoid nodes name the same rig node, the later one stays.
void RigDefinition::UpgradeRigToHumanMap(BlobAllocator& allocator)
{
    if (!IsHumanoid() || skeleton.IsNull())
        return;
    const uint32_t rigCount = skeleton->NodeCount();
    auto* map = static_cast<int32_t*>(OffsetPtrArray::AllocateWords(RefOf(rigToHuman, &allocator), rigCount));
    if (map == nullptr)
        return;
    for (uint32_t node = 0; node < rigCount; ++node)
        map[node] = -1;
    // Map entries come from the file: one naming no rig node is skipped.
    for (uint32_t human = 0; human < humanToRig.Size(); ++human) {
        const int32_t rig = humanToRig[human];
        if (rig >= 0 && static_cast<uint32_t>(rig) < rigCount)
            map[rig] = static_cast<int32_t>(human);
    }
}

namespace {

// Each check answers true or passes on the false of Fail, and the callers return at the first
// false, so a refused rig gives one report. owner is kept as a pointer and has to outlive the
// check.
class RigCheck {
public:
    explicit RigCheck(const char* owner) : owner(owner) {}

    // index must be -1 or below count.
    bool Index(const char* field, uint32_t at, int32_t index, uint32_t count)
    {
        if (index == -1 || (index >= 0 && static_cast<uint32_t>(index) < count))
            return true;
        // count - 1 would wrap around for a count of 0, so the text then says 0 to 0; only -1
        // passes in that case.
        return Fail(FormatString("%s[%u] is %d, outside 0 to %u", field, at, index, count == 0 ? 0 : count - 1).c_str());
    }

    bool Count(const char* field, uint32_t count, uint32_t expected)
    {
        if (count == expected)
            return true;
        return Fail(FormatString("%s holds %u entries where %u are needed", field, count, expected).c_str());
    }

    bool Fail(const char* what)
    {
        ReportAt(FormatString("%s: the rig definition is refused: %s", owner, what).c_str(), ReportMode::Error);
        return false;
    }

private:
    const char* owner;
};

// The limit for a parent is the node's own index: node 3 may name -1, 0, 1 or 2, and node 0 only
// -1. That rules out cycles and lets one forward pass meet each parent before its children.
bool CheckSkeleton(RigCheck& check, const char* name, const Skeleton& skeleton)
{
    const uint32_t count = skeleton.NodeCount();
    if (count != 0 && skeleton.nodeIds.IsNull())
        return check.Fail(FormatString("%s has nodes without ids", name).c_str());
    for (uint32_t node = 0; node < count; ++node) {
        const SkeletonNode& record = skeleton.nodes[node];
        // Parents come before their children.
        if (!check.Index(FormatString("%s parentIndex", name).c_str(), node, record.parentIndex, node))
            return false;
        if (!check.Index(FormatString("%s axesIndex", name).c_str(), node, record.axesIndex, skeleton.axes.Size()))
            return false;
    }
    return true;
}

bool CheckPose(RigCheck& check, const char* name, const SkeletonPose* pose, const Skeleton& skeleton)
{
    if (pose == nullptr)
        return check.Fail(FormatString("%s is missing", name).c_str());
    return check.Count(name, pose->Count(), skeleton.NodeCount());
}

// The map needs exactly one entry per source node, each of them -1 or a node of the target
// skeleton.
bool CheckMap(RigCheck& check, const char* name, const BlobArray<int32_t>& map, uint32_t expected, uint32_t targetCount)
{
    if (!check.Count(name, map.Size(), expected))
        return false;
    for (uint32_t at = 0; at < map.Size(); ++at) {
        if (!check.Index(name, at, map[at], targetCount))
            return false;
    }
    return true;
}

bool CheckHuman(RigCheck& check, const HumanoidDescription& human, uint32_t rigCount, const RigDefinition& rig)
{
    if (human.skeleton.IsNull())
        return check.Fail("the humanoid skeleton is missing");
    const Skeleton& skeleton = *human.skeleton;
    const uint32_t count = skeleton.NodeCount();
    if (!CheckSkeleton(check, "the humanoid skeleton", skeleton) ||
        !CheckPose(check, "the humanoid pose", human.skeletonPose.Get(), skeleton))
        return false;
    // The two tables have different limits: boneIndex names skeleton nodes, colliderIndex names
    // entries of colliders. An absent bone's -1 passes in both.
    for (uint32_t bone = 0; bone < uint32_t(HumanTables::BodyBoneCount); ++bone) {
        if (!check.Index("boneIndex", bone, human.boneIndex[bone], count) ||
            !check.Index("colliderIndex", bone, human.colliderIndex[bone], human.colliders.Size()))
            return false;
    }
    const HandDescription* hands[2] = {human.firstHand.Get(), human.secondHand.Get()};
    const char* handNames[2] = {"firstHand boneIndex", "secondHand boneIndex"};
    for (uint32_t hand = 0; hand < 2; ++hand) {
        if (hands[hand] == nullptr)
            continue;
        for (uint32_t bone = 0; bone < uint32_t(HumanTables::FingerBoneCount); ++bone) {
            if (!check.Index(handNames[hand], bone, hands[hand]->boneIndex[bone], count))
                return false;
        }
    }
    // A humanoid skeleton without nodes makes the rig not humanoid, as in IsHumanoid, so no maps
    // are required of it.
    if (count == 0)
        return true;
    return CheckMap(check, "humanToRig", rig.humanToRig, count, rigCount) &&
           CheckMap(check, "rigToHuman", rig.rigToHuman, rigCount, count);
}

}  // namespace

bool ValidateRigDefinition(const RigDefinition& rig, const char* owner)
{
    RigCheck check(owner);
    if (rig.skeleton.IsNull())
        return check.Fail("the rig skeleton is missing");
    const Skeleton& skeleton = *rig.skeleton;
    const uint32_t rigCount = skeleton.NodeCount();
    if (!CheckSkeleton(check, "the rig skeleton", skeleton) ||
        !CheckPose(check, "defaultPose", rig.defaultPose.Get(), skeleton) ||
        !CheckPose(check, "alternatePose", rig.alternatePose.Get(), skeleton))
        return false;
    // The name hashes are optional: an empty array passes, any other size has to match the node
    // count.
    if (rig.values.Size() != 0 && !check.Count("values", rig.values.Size(), rigCount))
        return false;
    if (!rig.human.IsNull() && !CheckHuman(check, *rig.human, rigCount, rig))
        return false;
    if (!check.Index("rootIndex", 0, rig.rootIndex, rigCount))
        return false;
    // Without a root index there is no root motion to describe, so the root-motion records are not
    // looked at.
    if (rig.rootIndex == -1)
        return true;
    if (rig.rootSkeleton.IsNull())
        return check.Fail("the root-motion skeleton is missing");
    const Skeleton& root = *rig.rootSkeleton;
    return CheckSkeleton(check, "the root-motion skeleton", root) &&
           CheckPose(check, "rootPose", rig.rootPose.Get(), root) &&
           CheckMap(check, "rootToRig", rig.rootToRig, root.NodeCount(), rigCount);
}
