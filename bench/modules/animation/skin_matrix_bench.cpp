// SkinMatrixJob for 100 characters of 60 bones with bind poses, each character's request made
// as the renderer makes one (allocated, then freed by the job), beside the same products with
// Eigen's Affine3f over the same matrices: the root's placement undone, times the bone's
// global matrix, times its bind pose. Target: at most 1x the Eigen loop.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "bench/modules/animation/controller_bench_startup.h"
#include "core/memory/memory_manager.h"
#include "core/services/animation_skinning_callbacks.h"
#include "graphics/mesh/shared_mesh_data.h"
#include "modules/animation/binding/blob_arena.h"
#include "modules/animation/controller/evaluation_records.h"
#include "modules/animation/controller/skin_matrix_job.h"
#include "modules/animation/runtime/rig_definition.h"
#include "modules/animation/runtime/rig_workspaces.h"
#include "modules/animation/runtime/skeleton_pose.h"
#include "objects/entity.h"

#if defined(ENGINE_BENCH_WITH_EIGEN)
#include <Eigen/Geometry>
#endif

namespace {

// Builds one rig and one hundred posed characters once, then times two ways of turning their
// global matrices into skinning matrices. Both benchmarks take the scene from TheScene, so they
// read the same globals, bone-to-node table and bind poses and differ only in the arithmetic and
// the request handling. The job writes into the scene's own output array, while the Eigen loop
// writes into a local one. Posing happens during set-up, outside the timed loops.
constexpr uint32_t CharacterCount = 100;
constexpr uint32_t BoneCount = 60;
// The output record's written byte: this frame's write-back made the matrices.
constexpr uint16_t WrittenFlag = 0x0100;

// A chain of BoneCount nodes under a root, each turned a little and moved along.
struct Scene {
    // Holds the memory of both the rig and its skeleton, so it has to live as long as any
    // controller that points at the rig.
    BlobArena rigArena;
    RigDefinition* rig = nullptr;
    std::vector<AnimationController*> controllers;
    SharedMeshData* meshData = nullptr;
    std::vector<uint16_t> boneNodes;
    // One flat array of 6000 matrices: bone b of character c is at c * BoneCount + b.
    std::vector<Matrix4x4f> out = std::vector<Matrix4x4f>(size_t(CharacterCount) * BoneCount);

    // The engine is started before anything else is made. The rig and the mesh data must be
    // complete before the characters, because MakeCharacter sizes its scratch from the rig.
    Scene()
    {
        StartControllerBenchEngine();
        rig = new (rigArena.Allocate(sizeof(RigDefinition), 16)) RigDefinition();
        // One node more than there are bones: node 0 is the root and nodes 1 to 60 carry the
        // bones, hence the inclusive loop bound below.
        Skeleton* skeleton = Skeleton::Create(BoneCount + 1, 0, rigArena);
        for (uint32_t node = 0; node <= BoneCount; ++node) {
            // The root gets -1, meaning no parent, and node 5 gets 4, so every parent comes before
            // its child.
            skeleton->nodes[node].parentIndex = int32_t(node) - 1;
            skeleton->nodeIds.Get()[node] = node;
        }
        rig->skeleton.Set(skeleton);
        meshData = SharedMeshData::Create();
        meshData->bindPoses.Resize(BoneCount);
        for (uint32_t bone = 0; bone < BoneCount; ++bone) {
            // Skips the root: bone 0 follows node 1 and bone 59 follows node 60.
            boneNodes.push_back(uint16_t(bone + 1));
            meshData->bindPoses[bone].Get(1, 3) = -0.1f * float(bone);
        }
        for (uint32_t character = 0; character < CharacterCount; ++character)
            controllers.push_back(MakeCharacter(float(character)));
    }

    // Makes an entity with a controller and fills in by hand the parts of its main evaluation set
    // that the benchmarks use, without evaluating any clip. The seed is the character's index; it
    // sets the name, the angles and the x offset, so no two characters have the same pose.
    AnimationController* MakeCharacter(float seed)
    {
        Entity* entity = Entity::CreateWithComponents(("c" + std::to_string(int(seed))).c_str(),
                                                      {"Transform", "AnimationController"});
        auto* controller =
            static_cast<AnimationController*>(entity->QueryComponentByTypeRange(AnimationController::typeRecord));
        ControllerEvaluationSet& set = controller->GetMainSet();
        set.rig = rig;
        // Needs the rig, and allocates from the set's own records, as does the input record after
        // it.
        set.rigScratch = RigScratch::Create(*rig, false, set.records);
        set.rigInput = HumanoidInputRecord::Create(set.records, 16);
        set.rigInput->flag = WrittenFlag;
        SkeletonPose& pose = *set.rigScratch->rigPose;
        for (uint32_t node = 0; node < pose.Count(); ++node) {
            const float angle = 0.01f * (seed + float(node));
            // A unit quaternion about x with w last, so the node turns by twice the angle: seed 3
            // and node 7 give 0.1, a turn of 0.2 radians.
            pose[node].rotation = {std::sin(angle), 0.0f, 0.0f, std::cos(angle)};
            pose[node].position = {seed, node == 0 ? 0.0f : 0.1f, 0.0f, 0.0f};
        }
        // Local matrices are written first and then turned into global ones in place, so
        // afterwards rigMatrices holds globals only. Swapping the two calls would leave local
        // matrices for both benchmarks.
        SkeletonPose::ToMatrices(pose, *set.rigScratch->rigMatrices);
        MatrixPose::LocalToGlobal(*rig->skeleton, *set.rigScratch->rigMatrices, *set.rigScratch->rigMatrices);
        return controller;
    }
};

Scene& TheScene()
{
    // Built on the first call, whichever benchmark makes it, and kept until the program exits.
    static Scene scene;
    return scene;
}

void BM_SkinMatrixJob(benchmark::State& state)
{
    Scene& scene = TheScene();
    for (auto _ : state) {
        for (uint32_t character = 0; character < CharacterCount; ++character) {
            auto* request = new (MemAlloc(sizeof(BoneMatrixRequest), 16, LabelTempShared, 0)) BoneMatrixRequest();
            request->animator = scene.controllers[character];
            request->skeletonIndices = scene.boneNodes.data();
            request->rootIndex = 0;
            request->boneCount = int32_t(BoneCount);
            // Each request gets a reference of its own to the shared mesh data, taken before the
            // pointer is handed over.
            scene.meshData->Retain();
            request->meshData = scene.meshData;
            // Points at the first of this character's 60 slots; character 2 starts at matrix 120.
            request->outMatrices = scene.out[size_t(character) * BoneCount].data;
            SkinMatrixJob::Run(request);
        }
        benchmark::DoNotOptimize(scene.out.data());
    }
    // The rate is inverted to give time per bone: an iteration of 60 microseconds over 6000 bones
    // comes to 10 nanoseconds.
    state.counters["ns_per_bone"] = benchmark::Counter(double(CharacterCount) * BoneCount,
                                                       benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}
BENCHMARK(BM_SkinMatrixJob)->Unit(benchmark::kMicrosecond);

#if defined(ENGINE_BENCH_WITH_EIGEN)
void BM_SkinMatrixBaselineEigen(benchmark::State& state)
{
    Scene& scene = TheScene();
    std::vector<Eigen::Affine3f> out(size_t(CharacterCount) * BoneCount);
    for (auto _ : state) {
        for (uint32_t character = 0; character < CharacterCount; ++character) {
            const PoseMatrix* globals = scene.controllers[character]->GetMainSet().rigScratch->rigMatrices->matrices.Data();
            Eigen::Affine3f root(Eigen::Map<const Eigen::Matrix4f>(globals[0].m));
            // The isometry inverse only transposes the rotation and turns the negated translation,
            // which holds as long as the root has no scale. It is taken once per character,
            // outside the bone loop.
            const Eigen::Affine3f rootSpace = root.inverse(Eigen::Isometry);
            for (uint32_t bone = 0; bone < BoneCount; ++bone) {
                const Eigen::Affine3f global(Eigen::Map<const Eigen::Matrix4f>(globals[scene.boneNodes[bone]].m));
                const Eigen::Affine3f bind(Eigen::Map<const Eigen::Matrix4f>(scene.meshData->bindPoses[bone].data));
                // Applied right to left: the bind pose takes a vertex into bone space, the global
                // matrix places it, and the root's inverse removes the character's placement.
                out[size_t(character) * BoneCount + bone] = rootSpace * global * bind;
            }
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["ns_per_bone"] = benchmark::Counter(double(CharacterCount) * BoneCount,
                                                       benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}
BENCHMARK(BM_SkinMatrixBaselineEigen)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace
