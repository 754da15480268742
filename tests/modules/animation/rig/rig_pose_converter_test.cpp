/*
 * Checks that a RigPoseConverter carries humanoid values between a flat float array and the
 * transforms below a root, with the real solvers swapped for fakes. On a read, the
 * skeleton-to-pose fake fills in values that equal their flat index; on a write, the
 * pose-to-skeleton fake copies what arrives into the shared record and moves the nodes. The solver
 * slots are global, so the fixture saves them, installs the fakes before a converter is made and
 * puts the old ones back afterwards.
 */
#include "modules/animation/rig/rig_pose_converter.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/hash/crc32.h"
#include "modules/animation/rig/rig_asset.h"
#include "modules/animation/runtime/humanoid_solver_slots.h"
#include "objects/entity.h"
#include "objects/transform/transform.h"
#include "tests/modules/animation/asset_test_support.h"
#include "tests/modules/animation/runtime/rig_fixture.h"

namespace {

// What the solver fakes saw and give.
struct SolverRecord {
    std::vector<float> bodyValuesSet;
    std::vector<float> firstHandSet;
    std::vector<float> secondHandSet;
};
// Shared by the fakes and the tests, since the fakes are plain functions with no object to write
// to. SetUp resets it, or one test could pass on what another left behind.
SolverRecord record;

// Numbers the values in flat order: body 0 to 51, first hand 52 to 71, second hand 72 to 91. A
// swapped hand or a shifted offset then shows as a value that differs from its index.
void FakeSkeletonToPose(const HumanoidDescription&, const SkeletonPose&, HumanoidPose& out,
                        SkeletonPose* const (&)[SkeletonToPoseWorkPoseCount])
{
    for (int32_t index = 0; index < HumanTables::BodyDofCount; ++index)
        out.bodyValues[index] = float(index);
    for (int32_t index = 0; index < HumanTables::HandDofCount; ++index) {
        out.hands[0].fingerValues[index] = float(52 + index);
        out.hands[1].fingerValues[index] = float(72 + index);
    }
    out.root.position = {1.0f, 2.0f, 3.0f, 0.0f};
    // A quaternion of length 2, so that a read giving w = 1 proves the converter normalised it.
    out.root.rotation = {0.0f, 0.0f, 0.0f, 2.0f};
}

void FakePoseToSkeleton(const HumanoidDescription&, const HumanoidPose& source, const HumanoidPose*,
                        const TrsTransform&, HumanoidPose&, SkeletonPose& local, SkeletonPose&)
{
    record.bodyValuesSet.assign(source.bodyValues, source.bodyValues + HumanTables::BodyDofCount);
    record.firstHandSet.assign(source.hands[0].fingerValues, source.hands[0].fingerValues + HumanTables::HandDofCount);
    record.secondHandSet.assign(source.hands[1].fingerValues,
                                source.hands[1].fingerValues + HumanTables::HandDofCount);
    // Moves node 0 as well, so the root keeping its place can be put down to the converter and not
    // to the solver.
    for (uint32_t node = 0; node < local.Count(); ++node)
        local[node].position = {7.0f, 7.0f, 7.0f, 0.0f};
}

EngineTestLibrary RigTestLibrary()
{
    EngineTestLibrary library;
    library.registerClasses = [] { RigAsset::RegisterClass(); };
    library.registerTransfers = [] { RigAsset::RegisterTransfers(); };
    return library;
}

// The fixture's human rig without hands, its node ids the paths of root / n1 / {n2 / n3,
// n4 / n5}; humanoid nodes 0, 1, 2 on rig nodes 0, 2, 4.
class RigPoseConverterTest : public AssetTest {
protected:
    void SetUp() override
    {
        StartWith(RigTestLibrary());
        // Must come before the fakes go in: GetHumanoidSolverSlots returns a reference to the
        // shared slots, and this copy is what TearDown restores.
        saved = GetHumanoidSolverSlots();
        record = SolverRecord{};
        HumanoidSolverSlots& slots = GetHumanoidSolverSlots();
        slots.skeletonToPose = &FakeSkeletonToPose;
        slots.poseToSkeleton = &FakePoseToSkeleton;
        slots.distributeTwists = [](const HumanoidDescription&, SkeletonPose&, SkeletonPose&) {};

        const char* paths[RigFixture::RigNodes] = {"", "n1", "n1/n2", "n1/n2/n3", "n1/n4", "n1/n4/n5"};
        root = MakeTransform("root", nullptr);
        Transform* n1 = MakeTransform("n1", root);
        nodes = {root, n1, MakeTransform("n2", n1), nullptr, MakeTransform("n4", n1), nullptr};
        nodes[3] = MakeTransform("n3", nodes[2]);
        nodes[5] = MakeTransform("n5", nodes[4]);
        built = RigFixture::Build(parts);
        for (uint32_t node = 0; node < RigFixture::RigNodes; ++node)
            built->skeleton->nodeIds.Get()[node] = Crc32OfCString(paths[node]);
        // Humanoid node 1 gets the hash of "n1/n2", the same id as rig node 2; these equal ids tie
        // the two skeletons together.
        const uint32_t humanNodes[RigFixture::HumanNodes] = {0, 2, 4};
        for (uint32_t node = 0; node < RigFixture::HumanNodes; ++node)
            built->human->skeleton->nodeIds.Get()[node] = Crc32OfCString(paths[humanNodes[node]]);
        built->human->firstHand.SetNull();
        built->human->secondHand.SetNull();
        built->human->flagA = 0;
        rig = Make<RigAsset>();
        rig->SetDefinition(*built, RigNameTable());
    }
    void TearDown() override
    {
        RigPoseConverter::Destroy(converter);
        GetHumanoidSolverSlots() = saved;
        AssetTest::TearDown();
    }

    static Transform* MakeTransform(const char* name, Transform* parent)
    {
        Entity* entity = Entity::CreateWithComponents(name, {"Transform"});
        if (parent != nullptr)
            Transform::SetParent(entity->GetTransform(), parent, 0);
        return entity->GetTransform();
    }

    HumanoidSolverSlots saved;
    BlobTest::BumpAllocator parts{1 << 16};
    RigDefinition* built = nullptr;
    RigAsset* rig = nullptr;
    Transform* root = nullptr;
    std::vector<Transform*> nodes;
    RigPoseConverter* converter = nullptr;
};

TEST_F(RigPoseConverterTest, AllValuesPassAndTheRootIsNeverWritten)
{
    converter = RigPoseConverter::Create(*rig, *root);
    ASSERT_NE(converter, nullptr);
    BlobFields::Float3Slot position;
    BlobFields::Float4Slot rotation;
    float values[RigPoseConverter::ValueCount] = {};
    ASSERT_TRUE(converter->GetHumanoidPose(position, rotation, values));
    for (uint32_t index = 0; index < RigPoseConverter::ValueCount; ++index)
        EXPECT_EQ(values[index], float(index)) << "value " << index << ", on a rig without hands";
    EXPECT_EQ(position.z, 3.0f);
    EXPECT_FLOAT_EQ(rotation.w, 1.0f) << "the body rotation is normalised";

    // Half the index differs from what the read gave, so a match in the record comes from this
    // write.
    for (uint32_t index = 0; index < RigPoseConverter::ValueCount; ++index)
        values[index] = 0.5f * float(index);
    root->SetLocalPosition(Vector3f(-1.0f, 0.0f, 0.0f));
    ASSERT_TRUE(converter->SetHumanoidPose(position, rotation, values));
    ASSERT_EQ(record.bodyValuesSet.size(), size_t(HumanTables::BodyDofCount));
    // The three indexes sit at the borders of the flat array: 51 is the last body value (25.5), 52
    // opens the first hand (26) and 91 closes the second (72 + 19, halved to 45.5).
    EXPECT_EQ(record.bodyValuesSet[51], 25.5f);
    EXPECT_EQ(record.firstHandSet[0], 26.0f);
    EXPECT_EQ(record.secondHandSet[19], 45.5f);
    EXPECT_EQ(root->GetLocalPosition().x, -1.0f) << "rig node 0 is the root: never written";
    EXPECT_EQ(nodes[4]->GetLocalPosition().y, 7.0f) << "humanoid node 2 poses rig node 4";
}

TEST_F(RigPoseConverterTest, ARebuiltRigIsBoundAgainAndARigThatIsNotHumanRefuses)
{
    converter = RigPoseConverter::Create(*rig, *root);
    ASSERT_NE(converter, nullptr);
    BlobFields::Float3Slot position;
    BlobFields::Float4Slot rotation;
    float values[RigPoseConverter::ValueCount] = {};

    // A new definition frees the old one: the converter must not read it.
    rig->SetDefinition(*built, RigNameTable());
    EXPECT_TRUE(converter->GetHumanoidPose(position, rotation, values));
    EXPECT_EQ(values[91], 91.0f);

    // Shares the skeleton but leaves the human part unset, which is what makes both directions and
    // Create refuse.
    RigDefinition generic;
    generic.skeleton.Set(built->skeleton.Get());
    rig->SetDefinition(generic, RigNameTable());
    EXPECT_FALSE(converter->GetHumanoidPose(position, rotation, values));
    EXPECT_FALSE(converter->SetHumanoidPose(position, rotation, values));
    EXPECT_EQ(RigPoseConverter::Create(*rig, *root), nullptr) << "a rig that is not human";

    // Human again, so the empty slots are the one remaining reason to refuse. The live converter
    // fails too, which shows that the slots are looked up on a read and not just in Create.
    rig->SetDefinition(*built, RigNameTable());
    GetHumanoidSolverSlots() = HumanoidSolverSlots{};
    EXPECT_EQ(RigPoseConverter::Create(*rig, *root), nullptr) << "no solver";
    EXPECT_FALSE(converter->GetHumanoidPose(position, rotation, values));
}

}  // namespace
