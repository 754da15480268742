// HumanoidDescription::HumanPoseToSkeletonPose plus SolveGoalsAndLookAt, with every goal (its
// position, rotation and hint) and every look-at stage weighted, for 1,000 humanoids of 55
// nodes (the character root, the 24 body bones and 15 finger bones per hand), beside
// SkeletonPose::LocalToGlobal plus GlobalToLocal of the same skeletons, the floor of any
// retarget. Target: at most 10x the baseline. The retarget and the solve also run alone, so
// that the shares of the two steps show.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "modules/animation/binding/blob_arena.h"
#include "modules/animation/runtime/rig_definition.h"
#include "tests/modules/animation/runtime/solver_humanoid.h"

namespace {

using BlobFields::Float3Slot;
using BlobFields::Float4Slot;
using namespace HumanTables;

constexpr int HumanoidCount = 1000;

struct Character {
    std::unique_ptr<SolverHumanoid::Humanoid> humanoid;
    HumanoidPose source;
    HumanoidPose target;
    SkeletonPose* baselineLocal = nullptr;
    SkeletonPose* baselineGlobal = nullptr;
};

// Each character bends its body values a little differently and reaches for goals just off its
// reference limb ends, with hints beside them and a look-at target ahead of it.
void Aim(Character& character, int index)
{
    SolverHumanoid::Humanoid& humanoid = *character.humanoid;
    HumanoidPose& pose = character.source;
    HumanoidPose::Init(pose);
    const float phase = 0.001f * float(index);
    for (int32_t dof = 0; dof < BodyDofCount; ++dof)
        pose.bodyValues[dof] = 0.2f * float((dof * 7 + index) % 11 - 5) / 5.0f + phase;
    for (int32_t goal = 0; goal < GoalCount; ++goal) {
        const Float3Slot& end = humanoid.At(GoalTableBone(goal, GoalLimbEnd));
        HumanoidGoal& target = pose.goals[goal];
        target.target.position = {end.x + 0.05f, end.y + 0.1f + phase, end.z + 0.05f, 0.0f};
        target.target.rotation = humanoid.Frame(GoalTableBone(goal, GoalDrivenBone));
        target.positionWeight = 1.0f;
        target.rotationWeight = 1.0f;
        target.hintPosition = {end.x * 2.0f, 0.8f, 1.0f, 0.0f};
        target.hintWeight = 1.0f;
    }
    pose.lookAtPosition = {0.5f - phase, 1.8f, 2.0f, 0.0f};
    pose.lookAtWeights = {0.3f, 1.0f, 1.0f, 1.0f};
    // The retarget places the goals in its work pose and leaves the weights, hints and look-at.
    character.target = pose;
}

std::vector<Character>& Characters()
{
    static BlobArena arena;
    static std::vector<Character> characters = [] {
        std::vector<Character> made(HumanoidCount);
        for (int index = 0; index < HumanoidCount; ++index) {
            Character& character = made[size_t(index)];
            character.humanoid = std::make_unique<SolverHumanoid::Humanoid>(arena, true);
            Aim(character, index);
            character.baselineLocal = SkeletonPose::Create(*character.humanoid->skeleton, arena);
            character.baselineGlobal = SkeletonPose::Create(*character.humanoid->skeleton, arena);
            SkeletonPose::Copy(*character.humanoid->local, *character.baselineLocal);
        }
        return made;
    }();
    return characters;
}

void Retarget(Character& character)
{
    SolverHumanoid::Humanoid& humanoid = *character.humanoid;
    HumanoidDescription::HumanPoseToSkeletonPose(*humanoid.description, character.source, nullptr,
                                                 TrsTransform::Identity(), character.target, *humanoid.local,
                                                 *humanoid.global);
}

void Solve(Character& character)
{
    SolverHumanoid::Humanoid& humanoid = *character.humanoid;
    HumanoidDescription::SolveGoalsAndLookAt(*humanoid.description, character.target, *humanoid.local,
                                             *humanoid.global, *humanoid.scratch);
}

void BM_HumanoidRetargetAndSolve(benchmark::State& state)
{
    std::vector<Character>& characters = Characters();
    for (auto _ : state) {
        for (Character& character : characters) {
            Retarget(character);
            Solve(character);
        }
        benchmark::DoNotOptimize(characters.front().humanoid->local->transforms.Data());
    }
    state.SetItemsProcessed(state.iterations() * HumanoidCount);
}
BENCHMARK(BM_HumanoidRetargetAndSolve)->Unit(benchmark::kMillisecond);

void BM_HumanoidRetargetOnly(benchmark::State& state)
{
    std::vector<Character>& characters = Characters();
    for (auto _ : state) {
        for (Character& character : characters)
            Retarget(character);
        benchmark::DoNotOptimize(characters.front().humanoid->local->transforms.Data());
    }
    state.SetItemsProcessed(state.iterations() * HumanoidCount);
}
BENCHMARK(BM_HumanoidRetargetOnly)->Unit(benchmark::kMillisecond);

// The solve alone starts from the retargeted poses of one pass before the loop.
void BM_HumanoidSolveOnly(benchmark::State& state)
{
    std::vector<Character>& characters = Characters();
    for (Character& character : characters)
        Retarget(character);
    for (auto _ : state) {
        for (Character& character : characters)
            Solve(character);
        benchmark::DoNotOptimize(characters.front().humanoid->local->transforms.Data());
    }
    state.SetItemsProcessed(state.iterations() * HumanoidCount);
}
BENCHMARK(BM_HumanoidSolveOnly)->Unit(benchmark::kMillisecond);

void BM_HumanoidLocalGlobalBaseline(benchmark::State& state)
{
    std::vector<Character>& characters = Characters();
    for (auto _ : state) {
        for (Character& character : characters) {
            const Skeleton& skeleton = *character.humanoid->skeleton;
            SkeletonPose::LocalToGlobal(skeleton, *character.baselineLocal, *character.baselineGlobal);
            SkeletonPose::GlobalToLocal(skeleton, *character.baselineGlobal, *character.baselineLocal);
        }
        benchmark::DoNotOptimize(characters.front().baselineLocal->transforms.Data());
    }
    state.SetItemsProcessed(state.iterations() * HumanoidCount);
}
BENCHMARK(BM_HumanoidLocalGlobalBaseline)->Unit(benchmark::kMillisecond);

}  // namespace
