/*
 * Checks how rig definitions and their evaluation workspaces are built, which parts they get, and
 * that releasing them returns the allocator to its earlier state. The first test builds
 * definitions over skeletons the caller owns and compares the node maps made from matching ids.
 * The second creates scratch and skeleton poses for rigs with and without a humanoid. Both note
 * the number of live allocations once the caller's own records exist and expect that number again
 * after the releases.
 */
#include "modules/animation/runtime/rig_workspaces.h"

#include <gtest/gtest.h>

#include <new>

#include "tests/modules/animation/recording_blob_allocator.h"
#include "tests/modules/animation/runtime/rig_fixture.h"

namespace {

// Only groups the three pointers; the allocator that made the skeletons keeps their memory.
struct Skeletons {
    Skeleton* rig;
    Skeleton* human;
    Skeleton* root;
};

// A 4-node rig (ids 10-13), a humanoid of ids {10, 12, 99} (99 is not in the rig) and a
// 2-node root-motion chain {10, 13}.
Skeletons MakeSkeletons(BlobAllocator& allocator)
{
    const int32_t rigParents[4] = {-1, 0, 1, 2};
    // Node indices and ids differ, so a map that confused the two would fail: id 12 is node 2.
    const uint32_t rigIds[4] = {10, 11, 12, 13};
    const int32_t humanParents[3] = {-1, 0, 1};
    const uint32_t humanIds[3] = {10, 12, 99};
    const int32_t rootParents[2] = {-1, 0};
    const uint32_t rootIds[2] = {10, 13};
    return Skeletons{RigFixture::MakeSkeleton(allocator, rigParents, rigIds, 4, 0),
                     RigFixture::MakeSkeleton(allocator, humanParents, humanIds, 3, 0),
                     RigFixture::MakeSkeleton(allocator, rootParents, rootIds, 2, 0)};
}

TEST(RigWorkspacesTest, BuiltDefinitionsMapTheirSkeletonsById)
{
    // One allocator for the parts and what is built over them: every offset between them fits.
    RecordingAllocator allocator;
    BlobAllocator& parts = allocator;
    const Skeletons skeletons = MakeSkeletons(parts);
    auto* human = new (parts.Allocate(sizeof(HumanoidDescription), 16)) HumanoidDescription();
    human->skeleton.Set(skeletons.human);
    TrsTransform rigTransform;
    rigTransform.position = {1.0f, 2.0f, 3.0f, 0.0f};
    // Taken after the caller's records are made and before the first Build, so it is the level to
    // which the releases must return.
    const size_t partsLive = allocator.live.size();

    // Gets both a humanoid and a root-motion skeleton, to show that the humanoid decides which
    // maps are made.
    RigDefinition* humanoid =
        RigDefinition::Build(skeletons.rig, nullptr, nullptr, human, skeletons.root, 3, rigTransform, allocator);
    ASSERT_NE(humanoid, nullptr);
    // The definition points at the caller's skeleton and makes no copy, so the skeleton has to
    // outlive it.
    EXPECT_EQ(humanoid->skeleton.Get(), skeletons.rig);
    EXPECT_EQ(humanoid->rootIndex, 3);
    EXPECT_EQ(humanoid->rigTransform.position.z, 3.0f);
    ASSERT_EQ(humanoid->humanToRig.Size(), 3u);
    EXPECT_EQ(humanoid->humanToRig[0], 0);
    EXPECT_EQ(humanoid->humanToRig[1], 2);
    EXPECT_EQ(humanoid->humanToRig[2], -1) << "an id the rig lacks maps to no node";
    ASSERT_EQ(humanoid->rigToHuman.Size(), 4u);
    // Rig ids 10 and 12 lead to humanoid nodes 0 and 1, while 11 and 13 have no partner. The
    // humanoid's id 99 leaves no trace in this direction.
    const int32_t inverse[4] = {0, -1, 1, -1};
    for (uint32_t node = 0; node < 4; ++node)
        EXPECT_EQ(humanoid->rigToHuman[node], inverse[node]) << node;
    EXPECT_EQ(humanoid->rootToRig.Size(), 0u) << "a humanoid takes no root-motion map";

    // The same call without a humanoid now maps the root-motion skeleton: ids 10 and 13 are rig
    // nodes 0 and 3.
    RigDefinition* generic =
        RigDefinition::Build(skeletons.rig, nullptr, nullptr, nullptr, skeletons.root, 3, rigTransform, allocator);
    ASSERT_EQ(generic->rootToRig.Size(), 2u);
    EXPECT_EQ(generic->rootToRig[0], 0);
    EXPECT_EQ(generic->rootToRig[1], 3);

    const size_t before = allocator.live.size();
    // A root-motion skeleton is passed here too, but the root index of -1 keeps its map from being
    // made.
    RigDefinition* plain =
        RigDefinition::Build(skeletons.rig, nullptr, nullptr, nullptr, skeletons.root, -1, rigTransform, allocator);
    EXPECT_EQ(allocator.live.size(), before + 1) << "no humanoid and no root index allocate no map";
    // The sizes are unsigned, so a zero sum means that all three maps are empty.
    EXPECT_EQ(plain->humanToRig.Size() + plain->rigToHuman.Size() + plain->rootToRig.Size(), 0u);

    RigDefinition::ReleaseBuilt(plain, allocator);
    RigDefinition::ReleaseBuilt(generic, allocator);
    RigDefinition::ReleaseBuilt(humanoid, allocator);
    // Releasing null is allowed and must free nothing.
    RigDefinition::ReleaseBuilt(nullptr, allocator);
    EXPECT_EQ(allocator.live.size(), partsLive) << "the caller's records stay, everything Build made goes";
    EXPECT_EQ(allocator.strayFrees, 0);
}

TEST(RigWorkspacesTest, WorkspacesHoldOnlyWhatTheRigCanUse)
{
    RecordingAllocator allocator;
    BlobAllocator& parts = allocator;
    RigDefinition* humanoid = RigFixture::Build(parts);
    // Borrows the humanoid's skeleton but has no human description, so the two rigs differ in the
    // humanoid part and not in their node count.
    RigDefinition& generic = *new (parts.Allocate(sizeof(RigDefinition), 16)) RigDefinition();
    generic.skeleton.Set(humanoid->skeleton.Get());
    // Has no skeleton at all, which stands for a rig with zero nodes.
    const RigDefinition empty;
    // A human description whose skeleton is missing (as a damaged asset can hold).
    auto* skeletonless = new (parts.Allocate(sizeof(HumanoidDescription), 16)) HumanoidDescription();
    RigDefinition& headless = *new (parts.Allocate(sizeof(RigDefinition), 16)) RigDefinition();
    headless.skeleton.Set(humanoid->skeleton.Get());
    headless.human.Set(skeletonless);
    const size_t partsLive = allocator.live.size();

    // One row per scratch: the rig, the humanoid-only flag, and the parts that must exist. The
    // last column covers the source and the target pose together.
    struct Case {
        const char* name;
        const RigDefinition* rig;
        bool humanoidOnly;
        bool rigPose;
        bool matrices;
        bool humanPoses;
    };
    // The rows give the rule. Matrices need a full scratch and nodes, human poses need a humanoid,
    // and the rig pose is left out when there are no nodes or when a humanoid-only scratch is made
    // for a generic rig.
    const Case cases[] = {
        {"humanoid-only scratch of a generic rig", &generic, true, false, false, false},
        {"full scratch of a generic rig", &generic, false, true, true, false},
        {"humanoid-only scratch of a humanoid", humanoid, true, true, false, true},
        {"full scratch of a humanoid", humanoid, false, true, true, true},
        {"scratch of a rig without nodes", &empty, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RigScratch* scratch = RigScratch::Create(*c.rig, c.humanoidOnly, allocator);
        // The scratch record itself is made even when every part in it stays null, so callers test
        // the parts and not the scratch.
        ASSERT_NE(scratch, nullptr);
        EXPECT_EQ(scratch->rigPose != nullptr, c.rigPose);
        EXPECT_EQ(scratch->rigMatrices != nullptr, c.matrices);
        EXPECT_EQ(scratch->sourcePose != nullptr, c.humanPoses);
        EXPECT_EQ(scratch->targetPose != nullptr, c.humanPoses);
        // The sizes are read only where the part is expected, since the pointer is null in the
        // other rows.
        if (c.rigPose) {
            EXPECT_EQ(scratch->rigPose->Count(), RigFixture::RigNodes);
        }
        if (c.matrices) {
            EXPECT_EQ(scratch->rigMatrices->matrices.Size(), RigFixture::RigNodes);
        }
        if (c.humanPoses) {
            // The goals start with an identity rotation, so the poses are truly constructed and
            // not just zeroed memory.
            EXPECT_EQ(scratch->targetPose->goals[3].target.rotation.w, 1.0f);
        }
        RigScratch::Release(scratch, allocator);
        // Checked in each round, so a leak is reported under the name of the case that caused it.
        EXPECT_EQ(allocator.live.size(), partsLive);
    }

    HumanSkeletonPoses* poses = HumanSkeletonPoses::Create(*humanoid, allocator);
    ASSERT_NE(poses, nullptr);
    // Stops the test at a missing pose, before the checks below look into the others.
    ASSERT_NE(poses->workPose, nullptr);
    EXPECT_EQ(poses->localPose->Count(), RigFixture::HumanNodes);
    EXPECT_EQ(poses->globalPose->Count(), RigFixture::HumanNodes);
    EXPECT_EQ(poses->rootTransform.rotation.w, 1.0f);
    EXPECT_EQ(poses->humanoidEnabled, 0);
    // A generic rig still gets a record, only without poses, so the release below works the same
    // for it.
    HumanSkeletonPoses* none = HumanSkeletonPoses::Create(generic, allocator);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->localPose, nullptr);
    // The rig whose human description has no skeleton gets no human poses.
    HumanSkeletonPoses* refused = HumanSkeletonPoses::Create(headless, allocator);
    // The missing skeleton is not answered with null: the caller gets a valid record whose three
    // poses are null.
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->localPose, nullptr);
    EXPECT_EQ(refused->globalPose, nullptr);
    EXPECT_EQ(refused->workPose, nullptr);
    HumanSkeletonPoses::Release(poses, allocator);
    HumanSkeletonPoses::Release(none, allocator);
    HumanSkeletonPoses::Release(refused, allocator);
    HumanSkeletonPoses::Release(nullptr, allocator);
    RigScratch::Release(nullptr, allocator);
    EXPECT_EQ(allocator.live.size(), partsLive);
    EXPECT_EQ(allocator.strayFrees, 0);
}

}  // namespace
