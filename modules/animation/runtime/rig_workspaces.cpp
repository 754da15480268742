/*
 * Allocates and frees the records in which one evaluated character's rig steps work. Each Create
 * takes the owning record first and then fills in the poses this rig calls for; a pose the rig has
 * no use for stays null. Release follows the same pointers, tolerates those nulls, and needs the
 * allocator that Create was given.
 */
#include "modules/animation/runtime/rig_workspaces.h"


namespace {

template <class Record>
Record* NewRecord(BlobAllocator& allocator)
{
    return BlobFields::Detail::NewDefaultRecord<Record>(&allocator);
}

// The records are plain: giving the block back is the whole release.
void DeleteRecord(void* record, BlobAllocator& allocator) { Blob::ReleaseIfNotNull(record, allocator); }

}  // namespace

namespace SkeletonPoses {

void Release(SkeletonPose* pose, BlobAllocator& allocator)
{
    if (pose == nullptr)
        return;
    // The transforms block is reached through the pose, so it goes back first; once the pose
    // record is released its pointer can no longer be read.
    Blob::ReleaseIfNotNull(pose->transforms.Data(), allocator);
    DeleteRecord(pose, allocator);
}

void Release(MatrixPose* pose, BlobAllocator& allocator)
{
    if (pose == nullptr)
        return;
    Blob::ReleaseIfNotNull(pose->matrices.Data(), allocator);
    DeleteRecord(pose, allocator);
}

}  // namespace SkeletonPoses

HumanSkeletonPoses* HumanSkeletonPoses::Create(const RigDefinition& rig, BlobAllocator& allocator)
{
    auto* poses = NewRecord<HumanSkeletonPoses>(allocator);
    // A refused record returns null here, while a rig failing the other tests returns a real
    // record whose three poses are null.
    if (poses == nullptr || !rig.IsHumanoid() || rig.skeleton.IsNull())
        return poses;
    const Skeleton& humanSkeleton = *rig.human->skeleton;
    poses->localPose = SkeletonPose::Create(humanSkeleton, allocator);
    poses->globalPose = SkeletonPose::Create(humanSkeleton, allocator);
    poses->workPose = SkeletonPose::Create(humanSkeleton, allocator);
    return poses;
}

void HumanSkeletonPoses::Release(HumanSkeletonPoses* poses, BlobAllocator& allocator)
{
    if (poses == nullptr)
        return;
    SkeletonPoses::Release(poses->localPose, allocator);
    SkeletonPoses::Release(poses->globalPose, allocator);
    SkeletonPoses::Release(poses->workPose, allocator);
    DeleteRecord(poses, allocator);
}

RigScratch* RigScratch::Create(const RigDefinition& rig, bool humanoidOnly, BlobAllocator& allocator)
{
    auto* scratch = NewRecord<RigScratch>(allocator);
    if (scratch == nullptr)
        return nullptr;
    const bool rigHasNodes = !rig.skeleton.IsNull() && rig.skeleton->NodeCount() != 0;
    // A non-humanoid rig of 20 nodes gets pose and matrices when humanoidOnly is false and neither
    // when it is true; a humanoid one gets the pose either way.
    if (rigHasNodes && (!humanoidOnly || !rig.human.IsNull())) {
        scratch->rigPose = SkeletonPose::Create(*rig.skeleton, allocator);
        if (!humanoidOnly)
            scratch->rigMatrices = MatrixPose::Create(*rig.skeleton, allocator);
    }
    if (!rig.human.IsNull()) {
        scratch->sourcePose = NewRecord<HumanoidPose>(allocator);
        scratch->targetPose = NewRecord<HumanoidPose>(allocator);
        if (scratch->sourcePose != nullptr)
            HumanoidPose::Init(*scratch->sourcePose);
        if (scratch->targetPose != nullptr)
            HumanoidPose::Init(*scratch->targetPose);
    }
    return scratch;
}

void RigScratch::Release(RigScratch* scratch, BlobAllocator& allocator)
{
    if (scratch == nullptr)
        return;
    SkeletonPoses::Release(scratch->rigPose, allocator);
    SkeletonPoses::Release(scratch->rigMatrices, allocator);
    DeleteRecord(scratch->sourcePose, allocator);
    DeleteRecord(scratch->targetPose, allocator);
    DeleteRecord(scratch, allocator);
}
