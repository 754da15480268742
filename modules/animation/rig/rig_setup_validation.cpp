/*
 * Checks a rig set-up against itself and then against a live hierarchy. ValidateMapping needs only
 * the set-up; CollectTransforms walks the hierarchy into record lists and, for a humanoid, prunes
 * one of them and passes it to ValidateHierarchy, which may go on to ValidateParents. A check
 * stops at its first failure, writes the message and returns false; on success the error text is
 * left untouched. The lookups at the end are linear and return the first match, so a repeated name
 * hides its later holders.
 */
#include "modules/animation/rig/rig_setup_validation.h"

#include <cstring>

#include "core/text/format_string.h"
#include "modules/animation/rig/human_index.h"
#include "objects/transform/transform.h"

namespace RigBuilder {

namespace {

using NameFilter = std::vector<CoreString, StlAllocator<CoreString, Label68>>;

bool SameName(const CoreString& a, const char* b)
{
    const size_t length = std::strlen(b);
    // The length test comes first, so memcmp never reads past the end of either text.
    return a.size() == length && std::memcmp(a.data(), b, length) == 0;
}

// Gives an empty text for null so that the messages can pass the result straight to a %s.
const char* NameOf(const Transform* transform) { return transform != nullptr ? transform->GetName() : ""; }

// A null candidate gives false, because the walk ends before null is ever compared.
// ValidateHierarchy relies on this when a required bone has no transform.
bool IsAncestorOrSelf(const Transform* candidate, const Transform* of)
{
    for (const Transform* at = of; at != nullptr; at = at->GetParent()) {
        if (at == candidate)
            return true;
    }
    return false;
}

// Compares pointers, not names, since several transforms in a hierarchy may share a name.
bool HasRecordOf(const RigTransformRecords& records, const Transform* transform)
{
    for (const RigTransformRecord& record : records) {
        if (record.transform == transform)
            return true;
    }
    return false;
}

// Returns false so that a check can store its message and leave in one statement.
bool Fail(CoreString& error, const CoreString& message)
{
    error = message;
    return false;
}

}  // namespace

bool ValidateMapping(const RigSetup& setup, CoreString& error)
{
    for (int32_t bone = 0; bone < HumanIndex::BodyBoneCount; ++bone) {
        if (!HumanIndex::IsRequired(bone))
            continue;
        const CoreString name = HumanIndex::BoneName(bone);
        // Only the humanoid name is looked up here; whether the transform it maps to exists is
        // left to ValidateHierarchy.
        if (FindBoneByHumanName(setup, name.c_str()) == nullptr)
            return Fail(error, FormatString("The required humanoid bone '%s' is not mapped", name.c_str()));
    }
    const auto& bones = setup.bones;
    for (size_t first = 0; first < bones.size(); ++first) {
        if (bones[first].boneName.empty())
            continue;
        // Starting one past the first entry compares each pair once and no entry with itself:
        // three entries give (0,1), (0,2) and (1,2).
        for (size_t later = first + 1; later < bones.size(); ++later) {
            if (bones[later].humanName == bones[first].humanName)
                return Fail(error, FormatString("The humanoid bone '%s' is mapped twice: to '%s' and to '%s'",
                                                bones[first].humanName.c_str(), bones[later].boneName.c_str(),
                                                bones[first].boneName.c_str()));
        }
    }
    for (size_t first = 0; first < bones.size(); ++first) {
        // Entries without a transform name would otherwise equal each other and be reported as one
        // transform playing two bones.
        if (bones[first].boneName.empty())
            continue;
        for (size_t later = first + 1; later < bones.size(); ++later) {
            if (bones[later].boneName == bones[first].boneName)
                return Fail(error, FormatString("The transform '%s' plays two humanoid bones: '%s' and '%s'",
                                                bones[first].boneName.c_str(), bones[later].humanName.c_str(),
                                                bones[first].humanName.c_str()));
        }
    }
    return true;
}

// On entry the path must already be that of this transform, and on return it is the same again.
// For a root with Hips and Spine below it, the path goes from empty to "Hips", to "Hips/Spine",
// back to "Hips" and back to empty.
void CollectRecursive(Transform& transform, CoreString& path, RigTransformRecords& records, const NameFilter& filter)
{
    bool named = filter.empty();
    for (size_t index = 0; !named && index < filter.size(); ++index)
        named = SameName(filter[index], transform.GetName());
    // Added before the children are visited, which puts parents ahead of their children;
    // PruneUnused depends on that order.
    if (named)
        records.push_back(RigTransformRecord{CoreString(transform.GetName()), path, &transform});
    for (uint32_t index = 0; index < transform.GetChildCount(); ++index) {
        Transform* child = transform.GetChild(index);
        const size_t length = path.size();
        // The root's path is empty, so its direct children get no leading slash.
        if (!path.empty())
            path += '/';
        path += child->GetName();
        CollectRecursive(*child, path, records, filter);
        // Cuts the child's name off again; without this the next sibling's path would be appended
        // to it.
        path.resize(length);
    }
}

// The lists are cleared only after the root and root-motion tests, so a failure in those leaves
// the caller's lists alone. For a generic rig the pruned list is never touched.
bool CollectTransforms(Transform& root, RigTransformRecords& all, RigTransformRecords& pruned, const RigSetup& setup,
                       RigKind kind, bool filterByName, CoreString& error)
{
    if (root.GetParent() != nullptr)
        return Fail(error, FormatString("The transform '%s' is not the root of its hierarchy, '%s' is",
                                        root.GetName(), NameOf(Transform::GetRoot(&root))));
    const NameFilter none;
    // One path serves all three walks, because each leaves it empty again.
    CoreString path;
    RigTransformRecords everything;
    CollectRecursive(root, path, everything, none);
    // Searches the unfiltered list, so a root-motion transform that the name filter leaves out is
    // still found.
    if (kind == RigKind::Generic && !setup.rootName.empty() && FindRecordByName(everything, setup.rootName.c_str()) == nullptr)
        return Fail(error, FormatString("The root-motion transform '%s' is not in the hierarchy", setup.rootName.c_str()));
    NameFilter filter;
    // A set-up without skeleton entries leaves the filter empty, and an empty filter takes every
    // transform.
    if (filterByName) {
        for (const RigSetupSkeletonBone& bone : setup.skeleton)
            filter.push_back(bone.name);
    }
    all.clear();
    CollectRecursive(root, path, all, filter);
    if (kind != RigKind::Humanoid)
        return true;
    pruned.clear();
    CollectRecursive(root, path, pruned, filter);
    // Pruning comes before validation, so transforms that play no part cannot break the hierarchy
    // rules.
    PruneUnused(pruned, setup);
    return ValidateHierarchy(setup, pruned, root, error);
}

// Runs from the end, so a transform's children are decided before it is. With Root, Hips (mapped),
// Spine, Chest (mapped) and Prop in a chain, Prop is dropped, Chest stays, and Spine, Hips and
// Root stay, each because its child did or because it is mapped itself.
void PruneUnused(RigTransformRecords& records, const RigSetup& setup)
{
    // The index is tested before it is decremented, so the unsigned count visits size - 1 down to
    // 0 and an empty list is skipped.
    for (size_t index = records.size(); index-- > 0;) {
        const Transform* transform = records[index].transform;
        bool keep = FindBoneByBoneName(setup, records[index].name.c_str()) != nullptr;
        for (uint32_t child = 0; !keep && child < transform->GetChildCount(); ++child) {
            const char* childName = transform->GetChild(child)->GetName();
            // The records from here on have already survived, so finding a child's name among them
            // means that child was kept.
            for (size_t later = index; !keep && later < records.size(); ++later)
                keep = SameName(records[later].name, childName);
        }
        // Erasing shifts only entries that were already visited, so the indices still to come
        // remain valid.
        if (!keep)
            records.erase(records.begin() + std::ptrdiff_t(index));
    }
}

bool ValidateHierarchy(const RigSetup& setup, const RigTransformRecords& records, Transform& root, CoreString& error)
{
    // An unmapped bone passes, since missing required bones are ValidateMapping's concern. A
    // mapped body bone must have a record.
    for (int32_t bone = 0; bone < HumanIndex::BodyBoneCount; ++bone) {
        const CoreString name = HumanIndex::BoneName(bone);
        const RigSetupBone* mapped = FindBoneByHumanName(setup, name.c_str());
        if (mapped != nullptr && FindRecordByName(records, mapped->boneName.c_str()) == nullptr)
            return Fail(error, FormatString("The transform '%s' of the humanoid bone '%s' is not in the hierarchy",
                                            mapped->boneName.c_str(), name.c_str()));
    }
    // Two transforms of one mapped name would both take the bone and inflate the humanoid's
    // joint axes: the mapping must name one transform.
    for (const RigSetupBone& bone : setup.bones) {
        if (bone.boneName.empty())
            continue;
        // Counts every match, because FindRecordByName stops at the first and would not notice a
        // second transform of that name.
        uint32_t named = 0;
        for (const RigTransformRecord& record : records)
            named += record.name == bone.boneName ? 1 : 0;
        if (named > 1)
            return Fail(error, FormatString("The transform name '%s' of the humanoid bone '%s' is used by %u "
                                            "transforms",
                                            bone.boneName.c_str(), bone.humanName.c_str(), named));
    }
    // The transform of bone 0 cannot be the top of the hierarchy: it needs a parent, and a record
    // with the parent's name must have survived filtering and pruning.
    if (const Transform* hips = FindMappedTransform(0, setup, records)) {
        if (hips->GetParent() == nullptr)
            return Fail(error, FormatString("The transform '%s' of the humanoid root has no parent", NameOf(hips)));
        if (FindRecordByName(records, NameOf(hips->GetParent())) == nullptr)
            return Fail(error, FormatString("The parent '%s' of the humanoid root is not in the skeleton",
                                            NameOf(hips->GetParent())));
    }
    for (int32_t bone = 0; bone < HumanIndex::BoneCount; ++bone) {
        const Transform* mapped = FindMappedTransform(bone, setup, records);
        // Null stands for an unmapped bone, and also for a mapped bone outside the body range
        // without a record, which the first loop did not look at.
        if (mapped == nullptr)
            continue;
        // Climbs past optional bones to the nearest required one. If C's parent B is optional and
        // B's parent A is required, A's transform must lie above C's, and B is judged on its own
        // turn.
        int32_t ancestor = HumanIndex::Parent(bone);
        while (ancestor != -1 && !HumanIndex::IsRequired(ancestor))
            ancestor = HumanIndex::Parent(ancestor);
        if (ancestor == -1)
            continue;
        const Transform* required = FindMappedTransform(ancestor, setup, records);
        // A required bone without a transform arrives here as null and is refused, with an empty
        // name in the message.
        if (!IsAncestorOrSelf(required, mapped))
            return Fail(error, FormatString("The transform '%s' must be an ancestor of '%s'", NameOf(required),
                                            NameOf(mapped)));
    }
    for (const RigTransformRecord& record : records) {
        const Transform* parent = record.transform->GetParent();
        // The root may itself have been filtered or pruned away, so neither it nor its direct
        // children need a recorded parent. Everything deeper must link to a record without gaps.
        if (record.transform == &root || parent == &root)
            continue;
        if (!HasRecordOf(records, parent))
            return Fail(error, FormatString("The parent of '%s', '%s', is not in the skeleton", record.name.c_str(),
                                            NameOf(parent)));
    }
    return setup.checkParents ? ValidateParents(setup, records, error) : true;
}

bool ValidateParents(const RigSetup& setup, const RigTransformRecords& records, CoreString& error)
{
    for (const RigTransformRecord& record : records) {
        const Transform* parent = record.transform->GetParent();
        // The top of the hierarchy has no parent to compare.
        if (parent == nullptr)
            continue;
        const RigSetupSkeletonBone* bone = FindSkeletonBoneByName(setup, record.name.c_str());
        if (bone == nullptr)
            return Fail(error, FormatString("The transform '%s' is not in the set-up skeleton", record.name.c_str()));
        // An empty parent name makes no claim about the parent, so there is nothing to check.
        if (bone->parentName.empty())
            continue;
        // A child of the set-up's root entry takes any parent.
        const char* actual = NameOf(parent);
        // The first skeleton entry is taken as the root, so the order of that list matters. If it
        // is "Model" and Hips names "Model" as its parent, Hips also passes under a live root
        // called "Model 2".
        const bool underSetupRoot = !setup.skeleton.empty() && bone->parentName == setup.skeleton.front().name;
        if (!underSetupRoot && !SameName(bone->parentName, actual))
            return Fail(error, FormatString("The transform '%s' has the parent '%s' where the set-up names '%s'",
                                            record.name.c_str(), actual, bone->parentName.c_str()));
    }
    return true;
}

// The result points into the set-up's own list and is valid only while that list is not changed;
// the next two lookups work the same way.
const RigSetupBone* FindBoneByHumanName(const RigSetup& setup, const char* humanName)
{
    for (const RigSetupBone& bone : setup.bones) {
        if (SameName(bone.humanName, humanName))
            return &bone;
    }
    return nullptr;
}

const RigSetupBone* FindBoneByBoneName(const RigSetup& setup, const char* boneName)
{
    for (const RigSetupBone& bone : setup.bones) {
        if (SameName(bone.boneName, boneName))
            return &bone;
    }
    return nullptr;
}

const RigSetupSkeletonBone* FindSkeletonBoneByName(const RigSetup& setup, const char* name)
{
    for (const RigSetupSkeletonBone& bone : setup.skeleton) {
        if (SameName(bone.name, name))
            return &bone;
    }
    return nullptr;
}

// Points into the record list, so adding or erasing records invalidates it.
const RigTransformRecord* FindRecordByName(const RigTransformRecords& records, const char* name)
{
    const int32_t index = IndexOfRecord(records, name);
    return index < 0 ? nullptr : &records[size_t(index)];
}

// Gives -1 when no record has the name; among records of one name, the first in depth-first order
// is found.
int32_t IndexOfRecord(const RigTransformRecords& records, const char* name)
{
    for (size_t index = 0; index < records.size(); ++index) {
        if (SameName(records[index].name, name))
            return int32_t(index);
    }
    return -1;
}

Transform* FindTransformByName(const RigTransformRecords& records, const char* name)
{
    const RigTransformRecord* record = FindRecordByName(records, name);
    return record != nullptr ? record->transform : nullptr;
}

// Goes from bone number to humanoid name, to the set-up entry, to the transform name, to the
// record. A miss in either lookup gives null, so the result alone does not tell an unmapped bone
// from an absent transform.
Transform* FindMappedTransform(int32_t bone, const RigSetup& setup, const RigTransformRecords& records)
{
    const RigSetupBone* mapped = FindBoneByHumanName(setup, HumanIndex::BoneName(bone).c_str());
    return mapped != nullptr ? FindTransformByName(records, mapped->boneName.c_str()) : nullptr;
}

}  // namespace RigBuilder
