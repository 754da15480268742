/*
 * Turns a live transform hierarchy and its setup into a rig definition and installs it in the rig
 * asset. Build checks the setup and collects the transform records, then BuildDefinition assembles
 * the skeleton, the poses and either the humanoid part or the root-motion chain. Record order ties
 * it all together: record i is rig node i, pose entry i, name hash i and entry i of the bone maps.
 * The humanoid and root-motion skeletons have their own numbering and are matched back to the rig
 * by node id. The pieces live in one temporary arena that ends with BuildDefinition, so the asset
 * has to take its copy before then.
 */
#include "modules/animation/rig/rig_builder.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/hash/crc32.h"
#include "core/log/report.h"
#include "core/text/format_string.h"
#include "modules/animation/binding/blob_arena.h"
#include "modules/animation/rig/human_index.h"
#include "modules/animation/rig/rig_asset.h"
#include "modules/animation/rig/rig_name_table.h"
#include "modules/animation/runtime/human_tables.h"
#include "modules/animation/runtime/humanoid_solver_slots.h"
#include "modules/animation/runtime/joint_axes.h"
#include "modules/animation/runtime/quaternion_lanes.h"
#include "objects/entity.h"
#include "objects/transform/transform.h"
#include "serialize/blob/blob_allocation.h"

using BlobFields::Float3Slot;
using BlobFields::Float4Slot;

namespace RigBuilder {

namespace {

using NodeMap = std::vector<int32_t, StlAllocator<int32_t, LabelTempThread>>;

// The records of every setup bone named after one of count humanoid bones from firstBone on;
// map[record] = bone - firstBone.
int32_t MapBones(const RigTransformRecords& records, const RigSetup& setup, int32_t firstBone, int32_t count,
                 int32_t* map)
{
    // Counts assignments, not distinct records: a record matched by two bones keeps the later one
    // but counts twice. The total is therefore never below the number of mapped records, which
    // lets BuildHumanoid use it as the size of the axes array.
    int32_t assigned = 0;
    for (int32_t bone = 0; bone < count; ++bone) {
        const RigSetupBone* mapped = FindBoneByHumanName(setup, HumanIndex::BoneName(firstBone + bone).c_str());
        if (mapped == nullptr)
            continue;
        // The scan goes on after a match, so all records that share the bone's name are mapped to
        // it.
        for (size_t record = 0; record < records.size(); ++record) {
            if (records[record].name == mapped->boneName) {
                map[record] = bone;
                ++assigned;
            }
        }
    }
    return assigned;
}

TrsTransform TransformOfSetupBone(const RigSetupSkeletonBone& bone)
{
    TrsTransform transform;
    transform.position = Float3Slot{bone.position.x, bone.position.y, bone.position.z, 0.0f};
    transform.rotation = bone.rotation;
    transform.scale = Float3Slot{bone.scale.x, bone.scale.y, bone.scale.z, 0.0f};
    return transform;
}

// One hash per record, taken from the last segment of its path: "a/b/c" hashes "c", and a path
// without a slash is hashed whole. Unlike the node ids, which hash the full path, these repeat for
// nodes of the same name under different parents. Null when the arena has no room.
uint32_t* BuildNameValues(const RigTransformRecords& records, BlobArena& arena)
{
    auto* values = static_cast<uint32_t*>(AllocateBlobRecord(&arena, sizeof(uint32_t) * records.size(), 4));
    if (values == nullptr)
        return nullptr;
    for (size_t record = 0; record < records.size(); ++record) {
        const char* path = records[record].path.c_str();
        const char* slash = std::strrchr(path, '/');
        values[record] = Crc32OfCString(slash != nullptr ? slash + 1 : path);
    }
    return values;
}

// The humanoid node of rig node i: the node of the humanoid skeleton with i's id.
int32_t HumanNodeOf(const Skeleton& rig, const Skeleton& human, uint32_t node)
{
    // The lookup goes by id because the humanoid skeleton holds a subset of the rig's nodes under
    // its own numbering.
    return FindIdInOffsetArray(human.nodeIds.Get(), human.NodeCount(), rig.NodeId(node));
}

// Keeps the mapped nodes and the unmapped ones between them and the hips, behind an extra node 0
// that stands for the hips' parent. For a chain Root, Hips, Spine, Chest, Head with Chest
// unmapped, the four nodes from Hips down are marked and five are created; Chest is kept but gets
// no axes number. Null when no record is mapped to the hips or the skeleton can't be created.
Skeleton* BuildHumanSkeleton(const Skeleton& skeleton, const NodeMap& body, const NodeMap& first,
                             const NodeMap& second, uint32_t axesCount, BlobArena& arena)
{
    const uint32_t n = skeleton.NodeCount();
    const auto hips = std::find(body.begin(), body.end(), HumanTables::Hips);
    if (hips == body.end())
        return nullptr;
    const int32_t c = int32_t(hips - body.begin());
    std::vector<uint8_t, StlAllocator<uint8_t, LabelTempThread>> marks(n, 0);
    // Marking whole chains rather than the mapped nodes alone keeps the parent links unbroken.
    // Nodes shared by several chains are just marked again.
    for (uint32_t node = 0; node < n; ++node)
        if (body[node] != -1 || first[node] != -1 || second[node] != -1)
            MarkChain(skeleton, int32_t(node), c, marks.data());
    const uint32_t marked = uint32_t(std::count(marks.begin(), marks.end(), uint8_t(1)));
    Skeleton* human = Skeleton::Create(marked + 1, axesCount, arena);
    if (human == nullptr)
        return nullptr;
    uint32_t* ids = human->nodeIds.Get();
    const int32_t cParent = skeleton.nodes[uint32_t(c)].parentIndex;
    // Node 0 carries the id of the hips' parent, so the parent lookup below finds it for the hips.
    // Hips at the top of the rig have no such parent, and the id is 0.
    ids[0] = cParent >= 0 ? skeleton.NodeId(uint32_t(cParent)) : 0;
    uint32_t next = 1;
    int32_t axes = 0;
    for (uint32_t node = 0; node < n; ++node) {
        if (marks[node] == 0)
            continue;
        ids[next] = skeleton.NodeId(node);
        const int32_t parent = skeleton.nodes[node].parentIndex;
        // Searches the ids written so far, which is enough because parents precede their children
        // in the rig. In the chain above, Hips finds Root at 0 and becomes node 1, then Spine
        // finds Hips at 1 and becomes node 2.
        human->nodes[next].parentIndex =
            parent >= 0 ? FindIdInOffsetArray(ids, next, skeleton.NodeId(uint32_t(parent))) : -1;
        // Axes are numbered in node order, one for a node with a mapped bone even if more than one
        // map names it.
        if (body[node] != -1 || first[node] != -1 || second[node] != -1)
            human->nodes[next].axesIndex = axes++;
        ++next;
    }
    return human;
}

// The setup's own limits of a bone whose humanoid node has joint axes, in radians.
void ApplyCustomLimit(const RigSetup& setup, int32_t bone, int32_t humanNode, Skeleton& human)
{
    const RigSetupBone* mapped = FindBoneByHumanName(setup, HumanIndex::BoneName(bone).c_str());
    if (mapped == nullptr || !mapped->limit.useCustom || humanNode < 0 || uint32_t(humanNode) >= human.NodeCount())
        return;
    const int32_t axes = human.nodes[uint32_t(humanNode)].axesIndex;
    if (axes < 0 || uint32_t(axes) >= human.axes.Size())
        return;
    // The limit is overwritten in place, each lane scaled by its own factor, so whatever the axes
    // setup left there is lost for a bone with custom limits.
    AxesLimit& limit = human.axes[uint32_t(axes)].limit;
    const Float3Slot& min = mapped->limit.min;
    const Float3Slot& max = mapped->limit.max;
    limit.limitMin = Float3Slot{min.x * JointAxesConstants::LimitFactor.x, min.y * JointAxesConstants::LimitFactor.y, min.z * JointAxesConstants::LimitFactor.z, 0.0f};
    limit.limitMax = Float3Slot{max.x * JointAxesConstants::LimitFactor.x, max.y * JointAxesConstants::LimitFactor.y, max.z * JointAxesConstants::LimitFactor.z, 0.0f};
}

// The root-motion chain's pose: each chain node takes the reference pose of the rig node with
// its id. A rig with a root-motion skeleton and no pose reads back from its stored form with an
// empty pose, which the read refuses, so the chain always gets one.
void AttachRootPose(RigDefinition& definition, const Skeleton& chain, const SkeletonPose& reference, BlobArena& arena)
{
    SkeletonPose* pose = SkeletonPose::Create(chain, arena);
    if (pose == nullptr || pose->Count() != chain.NodeCount() || !definition.rootPose.Set(pose))
        return;
    // Reads the chain-to-rig map of the finished definition, so this can run only after
    // RigDefinition::Build. A chain node without a valid rig node keeps the transform it was
    // created with.
    for (uint32_t node = 0; node < definition.rootToRig.Size() && node < pose->Count(); ++node) {
        const int32_t rigNode = definition.rootToRig[node];
        if (rigNode >= 0 && uint32_t(rigNode) < reference.Count())
            (*pose)[node] = reference[uint32_t(rigNode)];
    }
}

// Must follow the axes setup of the body and both hands, since it replaces limits in the axes they
// work on.
void ApplyCustomLimits(const RigSetup& setup, const HumanoidDescription& description, Skeleton& human)
{
    for (int32_t bone = 0; bone < HumanIndex::BodyBoneCount; ++bone)
        ApplyCustomLimit(setup, bone, description.boneIndex[bone], human);
    const HandDescription* hands[2] = {description.firstHand.Get(), description.secondHand.Get()};
    const int32_t firstBones[2] = {HumanIndex::FirstHandBone, HumanIndex::SecondHandBone};
    // Two numberings meet here: the setup is asked by the bone's number in the full list (the
    // hand's first bone plus the finger bone), while the hand's own table is indexed by the finger
    // bone alone. A hand without a description is skipped.
    for (int32_t hand = 0; hand < 2; ++hand)
        for (int32_t bone = 0; hands[hand] != nullptr && bone < HumanTables::FingerBoneCount; ++bone)
            ApplyCustomLimit(setup, firstBones[hand] + bone, hands[hand]->boneIndex[bone], human);
}

// Steps 6.1-6.13: the humanoid part over the rig skeleton and its reference pose R.
HumanoidDescription* BuildHumanoid(const RigTransformRecords& records, const RigSetup& setup,
                                   const Skeleton& skeleton, const SkeletonPose& reference, BlobArena& arena)
{
    const HumanoidSolverSlots& solver = GetHumanoidSolverSlots();
    const size_t n = records.size();
    // The maps start at -1 because the mapping steps write matched records only; -1 is what later
    // marks a node as unmapped.
    NodeMap body(n, -1), first(n, -1), second(n, -1);
    const int32_t bodyCount = MapBodyBones(records, setup, body.data());
    const int32_t firstCount = MapFirstHandBones(records, setup, first.data());
    const int32_t secondCount = MapSecondHandBones(records, setup, second.data());
    Skeleton* human =
        BuildHumanSkeleton(skeleton, body, first, second, uint32_t(bodyCount + firstCount + secondCount), arena);
    if (human == nullptr)
        return nullptr;
    SkeletonPose* referencePose = SkeletonPose::Create(*human, arena);
    SkeletonPose* global = SkeletonPose::Create(*human, arena);
    if (referencePose == nullptr || global == nullptr)
        return nullptr;
    HumanoidDescription* description =
        solver.createDescription(*human, *referencePose, 0, human->axes.Size(), arena);
    if (description == nullptr)
        return nullptr;
    // A hand gets a description only if at least one of its bones was mapped, and the flags below
    // follow the pointers, so a hand that could not be created also counts as absent.
    HandDescription* hands[2] = {firstCount > 0 ? HandDescription::Create(arena) : nullptr,
                                 secondCount > 0 ? HandDescription::Create(arena) : nullptr};
    description->firstHand.Set(hands[0]);
    description->secondHand.Set(hands[1]);
    description->flagA = hands[0] != nullptr ? 1 : 0;
    description->flagB = hands[1] != nullptr ? 1 : 0;
    // Turns the maps around: from rig node to bone into bone to humanoid node. If several records
    // carry the same bone, the last one wins.
    for (uint32_t node = 0; node < n; ++node) {
        const int32_t humanNode = HumanNodeOf(skeleton, *human, node);
        if (body[node] != -1)
            description->boneIndex[body[node]] = humanNode;
        if (first[node] != -1 && hands[0] != nullptr)
            hands[0]->boneIndex[first[node]] = humanNode;
        if (second[node] != -1 && hands[1] != nullptr)
            hands[1]->boneIndex[second[node]] = humanNode;
    }
    // The setup's tuning array is matched by position, so the order of these pointers is part of
    // the format: entry 0 goes to tuningA and entry 6 to sideOffset.
    float* tunings[RigSetup::TuningCount] = {&description->tuningA, &description->tuningB, &description->tuningC,
                                             &description->tuningD, &description->tuningE, &description->tuningF,
                                             &description->sideOffset};
    for (uint32_t index = 0; index < RigSetup::TuningCount; ++index)
        *tunings[index] = setup.tuning[index];
    description->flagC = setup.flagC ? 1 : 0;

    SkeletonPose* rigGlobal = SkeletonPose::Create(skeleton, arena);
    if (rigGlobal == nullptr)
        return nullptr;
    // Global transforms are worked out on the full rig skeleton, so they include the ancestors
    // above the hips that the humanoid skeleton leaves out. Doing it on the humanoid skeleton
    // would lose their offsets.
    SkeletonPose::LocalToGlobal(skeleton, reference, *rigGlobal);
    // Node 0 has the id of the hips' parent, so this copy may fill it too; it is set to the
    // identity afterwards, and swapping the two steps would let the parent's transform through.
    // The axes and collider steps below take the pose in this final state.
    SkeletonPose::CopyById(skeleton, *rigGlobal, *human, *global);
    (*global)[0] = TrsTransform::Identity();
    HumanoidDescription::FoldMissingBoneMass(*description);
    solver.setupBodyAxes(*description, *global);
    solver.setupColliders(*description, *global);
    if (hands[0] != nullptr)
        HandDescription::SetupAxes(*hands[0], *human, *global, true);
    if (hands[1] != nullptr)
        HandDescription::SetupAxes(*hands[1], *human, *global, false);
    ApplyCustomLimits(setup, *description, *human);
    return description;
}

}  // namespace

// The first failing check supplies the error text and the later ones are skipped, which also keeps
// CollectTransforms from being handed a null transform. The mapping is checked for humanoids
// alone.
CoreString Build(RigAsset& rig, Entity& root, const RigSetup& setup, RigKind kind, uint32_t options)
{
    CoreString error;
    RigTransformRecords all;
    RigTransformRecords pruned;
    const bool filterByName = (options & FilterByNameOption) != 0;
    Transform* transform = root.GetTransform();
    bool valid = kind != RigKind::Humanoid || ValidateMapping(setup, error);
    if (valid && transform == nullptr) {
        error = "it has no transform";
        valid = false;
    }
    if (valid)
        valid = CollectTransforms(*transform, all, pruned, setup, kind, filterByName, error);
    if (!valid)
        return CoreString(FormatString("Building the rig of '%s' failed: %s", root.GetName(), error.c_str()).c_str());
    // False has a single meaning, the missing solver, so the text can be fixed here.
    if (!BuildDefinition(rig, all, root, setup, kind))
        return CoreString(
            FormatString("Building the rig of '%s' failed: the humanoid solver is not there", root.GetName()).c_str());
    return CoreString();
}

bool BuildDefinition(RigAsset& rig, const RigTransformRecords& records, Entity& root, const RigSetup& setup,
                     RigKind kind)
{
    const HumanoidSolverSlots& solver = GetHumanoidSolverSlots();
    // Checked before anything is built, because BuildHumanoid calls these three functions without
    // testing them.
    if (kind == RigKind::Humanoid &&
        (solver.createDescription == nullptr || solver.setupBodyAxes == nullptr || solver.setupColliders == nullptr)) {
        ReportAt(FormatString("Building the humanoid rig of '%s': the humanoid solver is not there; the rig is left "
                              "as it was",
                              root.GetName())
                     .c_str(),
                 ReportMode::Error);
        return false;
    }
    // Owns every piece assembled below until the function returns; pointers into it must not
    // outlive the call.
    BlobArena arena(BuilderArenaBlockSize);
    RigNameTable table;
    Skeleton* skeleton = BuildSkeleton(records, table, arena);
    if (skeleton == nullptr)
        return true;
    SkeletonPose* current = SkeletonPose::Create(*skeleton, arena);
    SkeletonPose* reference = SkeletonPose::Create(*skeleton, arena);
    // The hashes are optional: without them the definition is still built and its values are left
    // as they were.
    uint32_t* values = BuildNameValues(records, arena);
    if (current == nullptr || reference == nullptr)
        return true;
    ReadLocalPose(records, *current);
    // The reference pose starts as a copy of the live one, so nodes that the setup does not
    // mention keep their present local transform. The live pose itself is stored unchanged.
    SkeletonPose::Copy(*current, *reference);
    ApplySetupPose(records, setup, *reference);

    HumanoidDescription* human = nullptr;
    Skeleton* rootSkeleton = nullptr;
    int32_t rootIndex = -1;
    TrsTransform rigTransform;
    if (kind == RigKind::Humanoid) {
        human = BuildHumanoid(records, setup, *skeleton, *reference, arena);
    } else {
        // A generic rig whose root name matches no record gets no root-motion chain, and the
        // setup's root rotation is then not applied either.
        rootIndex = IndexOfRecord(records, setup.rootName.c_str());
        if (rootIndex != -1) {
            rigTransform.rotation = setup.rootRotation;
            rootSkeleton = BuildRootSkeleton(*skeleton, rootIndex, arena);
        }
    }
    RigDefinition* definition = RigDefinition::Build(skeleton, reference, current, human, rootSkeleton, rootIndex,
                                                     rigTransform, arena);
    if (definition == nullptr)
        return true;
    if (values != nullptr) {
        definition->values.count = uint32_t(records.size());
        definition->values.data.Set(values);
    }
    if (rootSkeleton != nullptr)
        AttachRootPose(*definition, *rootSkeleton, *reference, arena);
    // Comes last because the asset takes a copy: a change made to the definition after this call
    // would not reach the rig.
    rig.SetDefinition(*definition, table);
    return true;
}

Skeleton* BuildSkeleton(const RigTransformRecords& records, RigNameTable& table, BlobArena& arena)
{
    Skeleton* skeleton = Skeleton::Create(uint32_t(records.size()), 0, arena);
    if (skeleton == nullptr)
        return nullptr;
    for (size_t record = 0; record < records.size(); ++record) {
        // Parents are found by comparing transform pointers. A record whose parent is not among
        // the records gets -1 and becomes a top node.
        const Transform* parent = records[record].transform->GetParent();
        int32_t parentIndex = -1;
        for (size_t other = 0; parent != nullptr && other < records.size(); ++other) {
            if (records[other].transform == parent) {
                parentIndex = int32_t(other);
                break;
            }
        }
        skeleton->nodes[uint32_t(record)].parentIndex = parentIndex;
        // AddName both enters the path in the table and gives the id, so each node id can be
        // turned back into its path through the same table.
        skeleton->nodeIds.Get()[record] = table.AddName(records[record].path.c_str());
    }
    return skeleton;
}

void ReadLocalPose(const RigTransformRecords& records, SkeletonPose& pose)
{
    const uint32_t count = std::min(uint32_t(records.size()), pose.Count());
    for (uint32_t record = 0; record < count; ++record) {
        Transform& transform = *records[record].transform;
        pose[record].position = QuaternionLanes::ToSlot(transform.GetLocalPosition());
        pose[record].rotation = QuaternionLanes::ToSlot(transform.GetLocalRotation());
        pose[record].scale = QuaternionLanes::ToSlot(transform.GetLocalScale());
    }
}

void ApplySetupPose(const RigTransformRecords& records, const RigSetup& setup, SkeletonPose& pose)
{
    if (setup.skeleton.empty() || pose.Count() == 0)
        return;
    // The first setup bone goes to node 0 without a name check, so a root object that has been
    // renamed still gets its pose.
    pose[0] = TransformOfSetupBone(setup.skeleton.front());
    for (size_t bone = 1; bone < setup.skeleton.size(); ++bone) {
        // Starts at 1 so that a later setup bone with the root's name can't overwrite node 0. Only
        // the first record of that name is set; with two setup bones of one name, the later one
        // wins.
        for (size_t record = 1; record < records.size() && record < pose.Count(); ++record) {
            if (records[record].name == setup.skeleton[bone].name) {
                pose[uint32_t(record)] = TransformOfSetupBone(setup.skeleton[bone]);
                break;
            }
        }
    }
}

int32_t MapBodyBones(const RigTransformRecords& records, const RigSetup& setup, int32_t* map)
{
    return MapBones(records, setup, 0, HumanIndex::BodyBoneCount, map);
}

// The entries count from 0 at the hand's first bone, so both hands use the same finger numbers and
// can index a HandDescription directly.
int32_t MapFirstHandBones(const RigTransformRecords& records, const RigSetup& setup, int32_t* map)
{
    return MapBones(records, setup, HumanIndex::FirstHandBone, HumanTables::FingerBoneCount, map);
}

int32_t MapSecondHandBones(const RigTransformRecords& records, const RigSetup& setup, int32_t* map)
{
    return MapBones(records, setup, HumanIndex::SecondHandBone, HumanTables::FingerBoneCount, map);
}

// With parents 3 to 2 to 1 to 0, node 3 and stopNode 1 mark 3, 2 and 1. If stopNode is not on the
// way up, the walk marks everything to the top; a negative node marks nothing.
void MarkChain(const Skeleton& skeleton, int32_t node, int32_t stopNode, uint8_t* marks)
{
    // Parents come before their children, so the walk ends.
    while (node >= 0 && uint32_t(node) < skeleton.NodeCount()) {
        marks[node] = 1;
        if (node == stopNode)
            return;
        const int32_t parent = skeleton.nodes[uint32_t(node)].parentIndex;
        // A parent that does not come before its child would make the walk circle, so it ends
        // here.
        if (parent >= node)
            return;
        node = parent;
    }
}

// For rootIndex 5 with parents 5 to 2 to 0, nodes 0, 2 and 5 are marked and become chain nodes 0,
// 1 and 2 with parents -1, 0 and 1. A rootIndex of 0 gives a chain of one node.
Skeleton* BuildRootSkeleton(const Skeleton& skeleton, int32_t rootIndex, BlobArena& arena)
{
    std::vector<uint8_t, StlAllocator<uint8_t, LabelTempThread>> marks(skeleton.NodeCount(), 0);
    MarkChain(skeleton, rootIndex, 0, marks.data());
    const uint32_t count = uint32_t(std::count(marks.begin(), marks.end(), uint8_t(1)));
    Skeleton* chain = Skeleton::Create(count, 0, arena);
    if (chain == nullptr)
        return nullptr;
    uint32_t next = 0;
    for (uint32_t node = 0; node < skeleton.NodeCount(); ++node) {
        if (marks[node] == 0)
            continue;
        chain->nodeIds.Get()[next] = skeleton.NodeId(node);
        // The marked nodes form a single line and are visited from the top down, so the parent is
        // simply the node written just before.
        chain->nodes[next].parentIndex = int32_t(next) - 1;
        ++next;
    }
    return chain;
}

}  // namespace RigBuilder
