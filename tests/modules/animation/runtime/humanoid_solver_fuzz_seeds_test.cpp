// The seeds of the humanoid solver fuzz target (fuzz/humanoid_solver_fuzz.cpp): the solver's
// test humanoid as a rig definition behind a human pose, with every goal and the look-at
// weighted, with half weights past the clamps, with no weights, with a collapsed leg, and with a
// bone index past the humanoid skeleton (which the load check refuses). The test reads every
// seed's rig back and checks what the load check says; with ENGINE_WRITE_FUZZ_SEEDS set to a
// folder (fuzz/humanoid_solver_corpus) it also writes them there.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "modules/animation/binding/blob_arena.h"
#include "modules/animation/runtime/rig_definition.h"
#include "tests/modules/animation/runtime/solver_humanoid.h"
#include "tests/serialize/blob/blob_test_records.h"
#include "tests/serialize/transfers/record_transfer_support.h"
#include "tests/support/report_capture.h"

namespace {

using BlobFields::Float3Slot;
using BlobFields::Float4Slot;
using namespace HumanTables;

class HumanoidSolverFuzzSeedsTest : public RecordTransferTest {};

constexpr size_t PoseBytes = 128;

// The fuzz target's pose header: each value as a signed byte of 32ths, in its decode order.
class PoseHeader {
public:
    void Put(float value) { bytes.push_back(uint8_t(int8_t(std::lround(std::fmax(-4.0f, std::fmin(3.96f, value)) * 32.0f)))); }
    void Put(const Float3Slot& v)
    {
        for (const float lane : {v.x, v.y, v.z})
            Put(lane);
    }
    void Put(const Float4Slot& q)
    {
        for (const float lane : {q.x, q.y, q.z, q.w})
            Put(lane);
    }
    std::vector<uint8_t> Finish()
    {
        bytes.resize(PoseBytes, 0);
        return bytes;
    }

private:
    std::vector<uint8_t> bytes;
};

std::vector<uint8_t> Header(const HumanoidPose& pose)
{
    PoseHeader header;
    header.Put(pose.root.position);
    header.Put(pose.root.rotation);
    header.Put(pose.lookAtPosition);
    header.Put(pose.lookAtWeights);
    for (const HumanoidGoal& goal : pose.goals) {
        header.Put(goal.target.position);
        header.Put(goal.target.rotation);
        header.Put(goal.hintPosition);
        header.Put(goal.positionWeight);
        header.Put(goal.rotationWeight);
        header.Put(goal.hintWeight);
    }
    for (const float value : pose.bodyValues)
        header.Put(value);
    return header.Finish();
}

// Goals a little off the reference limb ends, hints outward, a look-at target ahead.
HumanoidPose Reaching(const SolverHumanoid::Humanoid& humanoid, float weight)
{
    HumanoidPose pose;
    HumanoidPose::Init(pose);
    for (int32_t goal = 0; goal < GoalCount; ++goal) {
        const Float3Slot& end = humanoid.At(GoalTableBone(goal, GoalLimbEnd));
        HumanoidGoal& target = pose.goals[goal];
        target.target.position = {end.x * 0.8f, end.y + 0.2f, end.z + 0.1f, 0.0f};
        target.target.rotation = {0.0f, 0.25f, 0.0f, 1.0f};
        target.hintPosition = {end.x * 3.0f, 1.0f, 1.0f, 0.0f};
        target.positionWeight = weight;
        target.rotationWeight = weight;
        target.hintWeight = weight;
    }
    pose.lookAtPosition = {1.0f, 2.0f, 2.0f, 0.0f};
    pose.lookAtWeights = {0.3f, weight, weight, weight};
    for (int32_t dof = 0; dof < BodyDofCount; ++dof)
        pose.bodyValues[dof] = 0.1f * float(dof % 7 - 3);
    return pose;
}

struct Seed {
    std::string name;
    std::vector<uint8_t> header;
    std::vector<uint8_t> rig;
    bool accepted;
};

std::vector<uint8_t> RigBytes(SolverHumanoid::Humanoid& humanoid, BlobArena& arena)
{
    RigDefinition* rig = RigDefinition::Build(humanoid.skeleton, humanoid.description->skeletonPose.Get(),
                                              humanoid.description->skeletonPose.Get(), humanoid.description, nullptr,
                                              -1, TrsTransform::Identity(), arena);
    return BlobTest::Write(*rig, &arena);
}

std::vector<Seed> MakeSeeds(BlobArena& arena)
{
    std::vector<Seed> seeds;
    SolverHumanoid::Humanoid humanoid(arena, true);
    const std::vector<uint8_t> rig = RigBytes(humanoid, arena);
    seeds.push_back({"all_weights", Header(Reaching(humanoid, 1.0f)), rig, true});
    seeds.push_back({"weights_past_the_clamps", Header(Reaching(humanoid, 1.9f)), rig, true});
    seeds.push_back({"half_weights", Header(Reaching(humanoid, 0.5f)), rig, true});
    HumanoidPose still;
    HumanoidPose::Init(still);
    seeds.push_back({"no_weights", Header(still), rig, true});

    // The left leg folded onto its hip: a limb of no length.
    SolverHumanoid::Humanoid collapsed(arena, false);
    for (const int32_t bone : {LeftLowerLeg, LeftFoot, LeftToes})
        (*collapsed.description->skeletonPose)[collapsed.Node(bone)].position = {0.0f, 0.0f, 0.0f, 0.0f};
    seeds.push_back({"collapsed_leg", Header(Reaching(collapsed, 1.0f)), RigBytes(collapsed, arena), true});

    SolverHumanoid::Humanoid damaged(arena, false);
    damaged.description->boneIndex[LeftFoot] = int32_t(SolverHumanoid::Humanoid::BodyNodeCount);
    seeds.push_back({"bone_past_the_skeleton", Header(Reaching(damaged, 1.0f)), RigBytes(damaged, arena), false});
    return seeds;
}

TEST_F(HumanoidSolverFuzzSeedsTest, EverySeedsRigReadsBackAndMeetsTheLoadCheck)
{
    BlobArena arena;
    const std::vector<Seed> seeds = MakeSeeds(arena);
    for (const Seed& seed : seeds) {
        SCOPED_TRACE(seed.name);
        ReportCapture capture;
        auto* rig = new (arena.Allocate(sizeof(RigDefinition), alignof(RigDefinition))) RigDefinition();
        EXPECT_FALSE(BlobTest::Read(*rig, seed.rig, false, &arena));
        EXPECT_EQ(ValidateRigDefinition(*rig, "seed"), seed.accepted);
        EXPECT_EQ(rig->IsHumanoid(), true);
    }

    const char* folder = std::getenv("ENGINE_WRITE_FUZZ_SEEDS");
    if (folder == nullptr)
        return;
    for (const Seed& seed : seeds) {
        std::ofstream file(std::string(folder) + "/" + seed.name, std::ios::binary);
        file.write(reinterpret_cast<const char*>(seed.header.data()), std::streamsize(seed.header.size()));
        file.write(reinterpret_cast<const char*>(seed.rig.data()), std::streamsize(seed.rig.size()));
    }
}

}  // namespace
