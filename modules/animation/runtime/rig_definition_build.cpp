/*
 * Creates a rig record in allocator memory and tears it down again. The build links the record to
 * skeletons, poses and a human description that it does not copy, so those must outlive it, then
 * fills index maps between their nodes and the rig's. The release frees only the maps and the
 * record, with the allocator that built them.
 */
#include <new>

#include "modules/animation/runtime/rig_definition.h"
#include "serialize/blob/blob_allocation.h"

RigDefinition* RigDefinition::Build(const Skeleton* skeleton, const SkeletonPose* defaultPose,
                                    const SkeletonPose* alternatePose, const HumanoidDescription* human,
                                    const Skeleton* rootSkeleton, int32_t rootIndex, const TrsTransform& rigTransform,
                                    BlobAllocator& allocator)
{
    void* piece = allocator.Allocate(sizeof(RigDefinition), alignof(RigDefinition));
    if (piece == nullptr)
        return nullptr;
    auto* rig = new (piece) RigDefinition();
    // A target too far away for a 32-bit distance stays null, as a refused allocation would.
    rig->skeleton.Set(skeleton);
    rig->defaultPose.Set(defaultPose);
    rig->alternatePose.Set(alternatePose);
    rig->human.Set(human);
    rig->rootSkeleton.Set(rootSkeleton);
    rig->rootIndex = rootIndex;
    rig->rigTransform = rigTransform;

    // A missing rig skeleton has no nodes: every map entry then answers -1.
    const Skeleton noNodes;
    const Skeleton& rigSkeleton = skeleton != nullptr ? *skeleton : noNodes;
    if (human != nullptr) {
        const Skeleton& humanSkeleton = human->skeleton.IsNull() ? noNodes : *human->skeleton;
        auto* humanToRig = static_cast<int32_t*>(
            OffsetPtrArray::AllocateWords(RefOf(rig->humanToRig, &allocator), humanSkeleton.NodeCount()));
        if (humanToRig != nullptr)
            MapNodesById(humanToRig, humanSkeleton, rigSkeleton);
        // The inverse map is derived from humanToRig, so that one has to be filled first. With no
        // forward map there is nothing to invert, and each entry is set to -1 rather than left
        // unwritten.
        auto* rigToHuman = static_cast<int32_t*>(
            OffsetPtrArray::AllocateWords(RefOf(rig->rigToHuman, &allocator), rigSkeleton.NodeCount()));
        if (rigToHuman != nullptr && humanToRig != nullptr)
            InvertIndexMap(rigToHuman, humanToRig, humanSkeleton, rigSkeleton);
        else if (rigToHuman != nullptr)
            for (uint32_t node = 0; node < rig->rigToHuman.count; ++node)
                rigToHuman[node] = -1;
    } else if (rootIndex != -1 && rootSkeleton != nullptr) {
        // Reached only without a human description, so a rig gets either the two human maps or
        // this one.
        auto* rootToRig = static_cast<int32_t*>(
            OffsetPtrArray::AllocateWords(RefOf(rig->rootToRig, &allocator), rootSkeleton->NodeCount()));
        if (rootToRig != nullptr)
            MapNodesById(rootToRig, *rootSkeleton, rigSkeleton);
    }
    // A refused map does not fail the build, so a non-null rig is no proof that its maps exist.
    return rig;
}

void RigDefinition::ReleaseBuilt(RigDefinition* rig, BlobAllocator& allocator)
{
    if (rig == nullptr)
        return;
    // The maps are reached through the rig's own fields, so they go before the destructor and the
    // record's memory.
    Blob::ReleaseIfNotNull(rig->humanToRig.Data(), allocator);
    Blob::ReleaseIfNotNull(rig->rigToHuman.Data(), allocator);
    Blob::ReleaseIfNotNull(rig->rootToRig.Data(), allocator);
    rig->~RigDefinition();
    allocator.Deallocate(rig);
}
