// ForwardPath: the passes of one camera render (CameraRenderLoop::Create, RenderCameraPasses and
// the pass state's release) over 10,000 visible nodes on the null device: 100 meshes, 50
// materials of one forward-lit shader, one directional light. The nodes batch, so a batched
// callback stands for one draw call; the counters report draw calls against nodes.
//
// Baseline BruteForceRecords: the same records made by a plain loop (one per node), std::sort
// with the same opaque order, then each node's draw callback in order. Target: at most 1.25
// times the baseline.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "bench/render/nodes/node_bench_support.h"
#include "graphics/graphics_device_access.h"
#include "graphics/materials/material_shared_data.h"
#include "graphics/null_graphics_device.h"
#include "graphics/shader.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/shader_pass_runtime.h"
#include "graphics/shaders/shader_program.h"
#include "graphics/shaders/shader_program_set.h"
#include "graphics/shaders/shader_runtime.h"
#include "render/batched_node_draw.h"
#include "render/camera/camera.h"
#include "render/camera/camera_culling_results.h"
#include "render/camera/prepared_render_nodes.h"
#include "render/lighting/light_shared_data.h"
#include "render/pipeline/camera_render_loop.h"
#include "render/pipeline/forward_record_order.h"
#include "render/pipeline/render_pass_dispatcher.h"
#include "render/render_node.h"

namespace {

// Times the forward passes of one camera over a fixed set of prepared nodes, and a hand-written
// record, sort and draw loop over the same nodes. Both benchmarks take the scene from
// ForwardScene::Get, so materials, light and node queue are built once and reused by each
// iteration. The draw callbacks do no rendering; they add to two shared counters, which each
// benchmark clears before its loop and divides by the iteration count afterwards. The counters are
// plain integers, so the callbacks must not run on several threads at once.
constexpr uint32_t NodeCount = 10'000;
constexpr uint32_t MeshCount = 100;
constexpr uint32_t MaterialCount = 50;
constexpr int32_t MainPassKind = 4;

uint64_t nodesDrawn = 0;
uint64_t drawCalls = 0;

// Single-node callback. Scene mesh keys start at 1, so the test against 0 holds for each node here
// and mainly makes the callback read the node it was given.
void DrawNode(const RenderNode* nodes, uint32_t nodeIndex, const ShaderPassBoundState*, uint32_t)
{
    ++drawCalls;
    nodesDrawn += nodes[nodeIndex].meshKey != 0 ? 1 : 0;
}

// Counts one draw call however long the run is, and adds the run's length to the nodes. A run of
// 100 items therefore moves the counters by 1 and 100, where DrawNode would need 100 calls.
void DrawRun(const RenderNode*, const RenderNodeRun& run, const InstancedPassState&)
{
    ++drawCalls;
    nodesDrawn += run.itemCount;
}

struct ForwardScene {
    GraphicsDevice* device = nullptr;
    Shader shader;
    std::vector<MaterialSharedData*> materials;
    PreparedRenderNodes* prepared = nullptr;
    Camera* camera = nullptr;
    CameraCullingResults results;

    ForwardScene()
    {
        StartNodeBenchEngineOnce();
        device = CreateNullGraphicsDevice();
        SetThreadGraphicsDevice(device);
        // The properties are global, so they are created only if nothing earlier in the process
        // has done so.
        if (GlobalShaderProperties::Get() == nullptr)
            GlobalShaderProperties::Create();
        MakeEmptyProgramShader(shader, MainPassKind, "forward bench");
        for (uint32_t index = 0; index < MaterialCount; ++index) {
            MaterialSharedData* material = MaterialSharedData::Create();
            material->shader = &shader;
            material->ownerMaterialId = int32_t(index + 1);
            materials.push_back(material);
        }
        camera = ProduceForBench<Camera>();
        Matrix4x4f projection;
        projection.SetPerspective(60.0f, 1.0f, 0.3f, 1000.0f);
        camera->SetProjectionMatrix(projection);
        camera->SetWorldToCameraMatrix(Matrix4x4f());
        prepared = CreateRefCounted<PreparedRenderNodes>(LabelTempShared);
        RenderNodeQueue& queue = prepared->mainQueue;
        for (uint32_t index = 0; index < NodeCount; ++index) {
            const uint32_t slot = queue.AddNode();
            RenderNode& node = queue.Node(slot);
            // The centres form a 100 by 100 grid with seven depths from -20 to -26. Node 1234 gets
            // x = 34 - 50 = -16, y = 12 - 50 = -38 and z = -20 - 2 = -22.
            node.worldAABB = AABB(Vector3f(float(index % 100) - 50.0f, float(index / 100) - 50.0f, -20.0f - float(index % 7)),
                                  Vector3f(0.5f, 0.5f, 0.5f));
            // 100 is a multiple of MaterialCount, so the mesh key also fixes the material: node
            // 1234 has mesh key 35 and the material with owner id 35. That leaves 100 distinct
            // mesh and material pairs of 100 nodes each, not 5,000.
            node.meshKey = 1 + index % MeshCount;
            node.draw = &DrawNode;
            node.batchedDraw = &DrawRun;
            node.batchWord = RenderNodeBatchWord::Batchable;
            auto* entry = static_cast<RenderNodeMaterialEntry*>(queue.AllocateNodeData(sizeof(RenderNodeMaterialEntry)));
            MaterialSharedData* material = materials[index % MaterialCount];
            // 200 nodes share each material, and each node's entry takes a reference of its own.
            material->AddRef();
            *entry = RenderNodeMaterialEntry{material, -1};
            node.materialEntries = entry;
            node.materialCount = 1;
        }
        ActiveLight* sun = prepared->visibleLights.Push();
        *sun = ActiveLight();
        sun->sharedData = CreateRefCounted<LightSharedData>(Label52);
        sun->sharedData->type = int32_t(LightType::Directional);
        sun->type = int32_t(LightType::Directional);
        sun->cullingMask = ~0u;
        sun->brightness = 1.0f;
        // The light was pushed into the list by hand, so the summary fields are set by hand as
        // well and must agree with the single directional light above.
        prepared->visibleLights.hasMainLight = 1;
        prepared->visibleLights.directionalCount = 1;
        results.parameters.renderingPath = 1;
    }

    static ForwardScene& Get()
    {
        static ForwardScene scene;
        return scene;
    }
};

void ForwardPath(benchmark::State& state)
{
    ForwardScene& scene = ForwardScene::Get();
    // The library may call this function several times while it settles on an iteration count, so
    // totals left from an earlier call must be cleared.
    drawCalls = 0;
    nodesDrawn = 0;
    for (auto _ : state) {
        CameraRenderLoop::Create(*scene.camera, scene.prepared, scene.camera->GetPassState());
        RenderCameraPasses(scene.camera->GetPassState(), 1, scene.results, false);
        scene.camera->GetPassState().ReleaseTargets();
    }
    // Totals become figures per camera render. If each node is drawn once, nodes reads 10,000, and
    // the further drawCalls lies below it, the longer the runs were.
    state.counters["drawCalls"] = benchmark::Counter(double(drawCalls) / double(state.iterations()));
    state.counters["nodes"] = benchmark::Counter(double(nodesDrawn) / double(state.iterations()));
    state.SetItemsProcessed(int64_t(state.iterations()) * NodeCount);
}
BENCHMARK(ForwardPath)->Unit(benchmark::kMillisecond);

void BruteForceRecords(benchmark::State& state)
{
    ForwardScene& scene = ForwardScene::Get();
    const RenderNodeQueue& queue = scene.prepared->mainQueue;
    const RenderNode* nodes = queue.Nodes();
    // Both arrays get their full size before the timing, so the loop measures writes, sorting and
    // callbacks without allocation.
    std::vector<RenderPassItem> items(NodeCount);
    std::vector<ForwardDrawRecord> records(NodeCount);
    drawCalls = 0;
    nodesDrawn = 0;
    for (auto _ : state) {
        for (uint32_t index = 0; index < NodeCount; ++index) {
            const RenderNode& node = nodes[index];
            const Vector3f& centre = node.worldAABB.center;
            RenderPassItem& item = items[index];
            item.shader = &scene.shader;
            item.materialKey = node.materialEntries[0].sharedData->ownerMaterialId;
            item.nodeIndex = int32_t(index);
            item.renderQueue = DefaultRenderQueue;
            // Negated squared distance from the origin, so farther nodes get smaller keys; the
            // square root is not needed to keep the order. Node 1234 gets -(256 + 1444 + 484) =
            // -2184.
            item.sortKey = -(centre.x * centre.x + centre.y * centre.y + centre.z * centre.z);
            // Records are rewritten each iteration, which puts them back in node order; otherwise
            // later iterations would sort data that is already sorted.
            records[index] = ForwardDrawRecord{nullptr, int32_t(index), ForwardRecordBit::FirstPass};
        }
        const ForwardSortState sortState{items.data(), nodes, true};
        std::sort(records.begin(), records.end(), [&](const ForwardDrawRecord& a, const ForwardDrawRecord& b) {
            return ForwardOpaqueLess(sortState, a, b);
        });
        for (const ForwardDrawRecord& record : records) {
            // Sorting moves only the records. The items stay in place, so itemIndex still finds
            // the right item and, through it, the node.
            const uint32_t index = uint32_t(items[uint32_t(record.itemIndex)].nodeIndex);
            // Calls the single-node callback and never batchedDraw, so this benchmark reports
            // 10,000 draw calls per iteration. The null pass state is fine because DrawNode
            // ignores that argument.
            nodes[index].draw(nodes, index, nullptr, 0);
        }
        benchmark::ClobberMemory();
    }
    state.counters["drawCalls"] = benchmark::Counter(double(drawCalls) / double(state.iterations()));
    state.SetItemsProcessed(int64_t(state.iterations()) * NodeCount);
}
BENCHMARK(BruteForceRecords)->Unit(benchmark::kMillisecond);

}  // namespace
