// MotionRecordBuilding: the motion pass's record building (AppendMotionRecords) over 100,000
// opaque items of motion-vector mode 1, half of whose nodes moved since the previous frame,
// beside MatrixPairCompare, a plain loop comparing the same 100,000 current and previous world
// matrices with the same epsilon and counting the moved ones. Target: at most 1.5 times the
// baseline. The items' shader has no motion pass of its own, so every record comes from the
// matrix comparison.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/render/nodes/node_bench_support.h"
#include "graphics/materials/material_shared_data.h"
#include "math/math_constants.h"
#include "render/camera/camera.h"
#include "render/camera/prepared_render_nodes.h"
#include "render/deferred/deferred_shading_pass.h"
#include "render/pipeline/camera_render_loop.h"
#include "render/pipeline/motion_pass.h"
#include "render/render_node.h"

namespace {

// Times motion record building from a ready item list against a bare matrix comparison over the
// same nodes. The shared scene fills a node queue, turns it into opaque pass items through a
// camera loop and hands those items to a motion job, all before timing starts. The first benchmark
// runs the job over its items, while the second walks the node array directly, so it shows the
// cost of the comparisons without the item list.
constexpr uint32_t ItemCount = 100'000;

struct MotionScene {
    Shader shader;
    PreparedRenderNodes* prepared = nullptr;
    Camera* camera = nullptr;
    CameraRenderLoop* loop = nullptr;
    MotionJob* job = nullptr;

    MotionScene()
    {
        StartNodeBenchEngineOnce();
        MakeEmptyProgramShader(shader, 4, "motion bench");
        camera = ProduceForBench<Camera>();
        prepared = CreateRefCounted<PreparedRenderNodes>(LabelTempShared);
        MaterialSharedData* material = MaterialSharedData::Create();
        material->shader = &shader;
        material->ownerMaterialId = 1;
        RenderNodeQueue& queue = prepared->mainQueue;
        for (uint32_t index = 0; index < ItemCount; ++index) {
            RenderNode& node = queue.Node(queue.AddNode());
            // Nodes lie on a grid 300 wide; the integer division gives the row, so node 301 is at
            // x 1, y 1.
            node.worldMatrix.SetTranslate(Vector3f(float(index % 300), float(index / 300), -10.0f));
            // Copied before the even nodes are moved, so the shift shows up as motion: node 2 has
            // previous x 2 and current x 2.25, while node 3 has two equal matrices.
            node.previousWorldMatrix = node.worldMatrix;
            if (index % 2 == 0)
                node.worldMatrix.SetTranslate(Vector3f(float(index % 300) + 0.25f, float(index / 300), -10.0f));
            // The same box for every node, whatever its translation, so a test on the box alone
            // treats all nodes alike.
            node.worldAABB = AABB(Vector3f(0.0f, 0.0f, -10.0f), Vector3f(0.5f, 0.5f, 0.5f));
            auto* entry = static_cast<RenderNodeMaterialEntry*>(queue.AllocateNodeData(sizeof(RenderNodeMaterialEntry)));
            // Each node's entry holds its own reference to the one shared material.
            material->AddRef();
            *entry = RenderNodeMaterialEntry{material, -1};
            node.materialEntries = entry;
            node.materialCount = 1;
        }
        // Gives up the reference held since Create; those taken for the entries remain.
        material->Release();
        loop = CameraRenderLoop::Create(*camera, prepared, camera->GetPassState());
        loop->SetupFromCamera(false, false);
        DynamicArray<RenderPassItem> transparent(LabelTempShared);
        // Needs the filled queue and the loop set up from the camera. The transparent list is only
        // there to complete the call, and the job takes the opaque items alone.
        BuildRenderPassLists(loop->opaqueItems, transparent, *loop, ReplacementShader{});
        job = MotionJob::Create(*loop, nullptr);
        AssignRenderPassItems(job->items, loop->opaqueItems.begin(), loop->opaqueItems.end());
        // Sized from the item count, so it has to follow the assignment of the items.
        job->Reserve(job->items.Size());
    }

    static MotionScene& Get()
    {
        static MotionScene scene;
        return scene;
    }
};

void MotionRecordBuilding(benchmark::State& state)
{
    MotionScene& scene = MotionScene::Get();
    const MotionRecord head;
    for (auto _ : state) {
        // AppendMotionRecords adds to the list, so it's emptied first; otherwise records would
        // pile up across iterations and the counter below would report their sum.
        scene.job->records.Resize(0);
        AppendMotionRecords(*scene.job, head);
        benchmark::DoNotOptimize(scene.job->records.Data());
    }
    // Shows how many items reached the job, to be set against ItemCount, which the rate below
    // uses.
    state.counters["items"] = benchmark::Counter(double(scene.job->items.Size()));
    state.counters["records"] = benchmark::Counter(double(scene.job->records.Size()));
    state.SetItemsProcessed(int64_t(state.iterations()) * ItemCount);
}
BENCHMARK(MotionRecordBuilding)->Unit(benchmark::kMicrosecond);

void MatrixPairCompare(benchmark::State& state)
{
    MotionScene& scene = MotionScene::Get();
    const RenderNode* nodes = scene.prepared->mainQueue.Nodes();
    uint32_t moved = 0;
    for (auto _ : state) {
        // Restarted each iteration, so the counter reports one pass over the nodes, not the total
        // of all passes.
        moved = 0;
        for (uint32_t index = 0; index < ItemCount; ++index)
            moved += Matrix4x4f::ApproximatelyEqual(nodes[index].worldMatrix, nodes[index].previousWorldMatrix,
                                                    Maths::VectorEpsilon)
                         ? 0u
                         : 1u;
        // Keeps the count observable, so the compiler can't drop the comparison loop.
        benchmark::DoNotOptimize(moved);
    }
    state.counters["moved"] = benchmark::Counter(double(moved));
    state.SetItemsProcessed(int64_t(state.iterations()) * ItemCount);
}
BENCHMARK(MatrixPairCompare)->Unit(benchmark::kMicrosecond);

}  // namespace
