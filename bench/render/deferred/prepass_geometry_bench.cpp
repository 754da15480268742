// PrePassGeometry: RenderPrePassGeometry of 20,000 nodes over 50 materials of one shader on the
// null device (the normals target taken from the pool and cleared, one pass context batching the
// nodes, a stencil reference per state change), beside ForwardOpaque, the forward opaque pass
// (RenderForward) of the same items lit by one point light. Target: at most 1.1 times the
// baseline. The shader's one sub-shader holds the pre-pass geometry and final passes and the
// forward main-light pass, so both draw the same nodes with one pass each. The items are sorted
// once, untimed, for the pre-pass; the forward pass sorts its records in every run, as it does
// in a frame.

#include <benchmark/benchmark.h>

#include <atomic>

#include "bench/render/nodes/node_bench_support.h"
#include "graphics/graphics_device_access.h"
#include "graphics/materials/material_shared_data.h"
#include "graphics/null_graphics_device.h"
#include "graphics/null_graphics_device_impl.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/texture/render_texture.h"
#include "graphics/texture/render_texture_pool.h"
#include "render/batched_node_draw.h"
#include "render/camera/camera.h"
#include "render/camera/camera_culling_results.h"
#include "render/camera/camera_registry.h"
#include "render/camera/prepared_render_nodes.h"
#include "render/deferred/deferred_item_order.h"
#include "render/deferred/deferred_shading_data.h"
#include "render/deferred/deferred_shading_pass.h"
#include "render/deferred/light_prepass.h"
#include "render/deferred/prepass_depth_target.h"
#include "render/lighting/active_light.h"
#include "render/lighting/light_shared_data.h"
#include "render/pipeline/camera_pass_state.h"
#include "render/pipeline/forward_render_loop.h"
#include "render/render_node.h"

namespace {

// Times the pre-pass and the forward pass over one static scene, which whichever benchmark runs
// first builds outside its timed loop. The constructor sets up the engine, device, shader and
// camera, fills the node queue and the light list by hand, then derives the item lists from them.
// The pre-pass reads its own sorted copy in data, while the forward pass reads loop->opaqueItems.
// Both passes reach the nodes through the draw callbacks, which add to one shared counter that
// each benchmark resets before it starts.
constexpr uint32_t NodeCount = 20'000;
constexpr uint32_t MeshCount = 100;
constexpr uint32_t MaterialCount = 50;
constexpr int32_t MainLightPassType = 4;

std::atomic<uint64_t> nodesDrawn{0};
// Issues no device call, so the time measured is that of the pass around it. Relaxed order is
// enough because only the total matters, and it is read after the loop has ended.
void DrawNode(const RenderNode*, uint32_t, const ShaderPassBoundState*, uint32_t)
{
    nodesDrawn.fetch_add(1, std::memory_order_relaxed);
}
// Adds the length of the run, not one per call: a run of 200 nodes adds 200, so batched and single
// draws give comparable totals.
void DrawRun(const RenderNode*, const RenderNodeRun& run, const InstancedPassState&)
{
    nodesDrawn.fetch_add(run.itemCount, std::memory_order_relaxed);
}

struct PrePassScene {
    Shader shader;
    PreparedRenderNodes* prepared = nullptr;
    Camera* camera = nullptr;
    CameraRenderLoop* loop = nullptr;
    DeferredShadingData* data = nullptr;
    CameraCullingResults results;

    PrePassScene()
    {
        StartNodeBenchEngineOnce();
        GraphicsDevice* device = CreateNullGraphicsDevice();
        SetThreadGraphicsDevice(device);
        // Created only if starting the engine has not already done so.
        if (GlobalShaderProperties::Get() == nullptr)
            GlobalShaderProperties::Create();
        RenderTexturePool::CreateGlobal();
        // Geometry, final and forward passes in one sub-shader, which answers both slots.
        ShaderRuntime* runtime = MakeEmptyProgramShader(shader, PrePassPassType, "pre-pass bench");
        SubShaderRuntime& sub = *runtime->subShaders[0];
        // The appended passes borrow the vertex program set of pass 0, so that pass must exist
        // before this loop runs.
        for (const int32_t type : {PrePassPassType, MainLightPassType}) {
            ShaderPassRuntime* pass = new ShaderPassRuntime(ShaderPassRuntime::KindNormal);
            pass->passType = type;
            pass->SetStageProgramSet(VertexStageSlot, sub.passes[0]->stageSets[VertexStageSlot]);
            sub.AppendPass(pass);
        }
        // Pass order matters here: the flag goes to the pass at index 1, the second one with the
        // pre-pass type, and so tells it apart from pass 0.
        sub.passes[1]->flags |= PassFlagDeferredWord;
        runtime->slotSubShader[PrePassRenderingSlot] = 0;
        camera = ProduceForBench<Camera>();
        Matrix4x4f projection;
        projection.SetPerspective(60.0f, 1.0f, 0.3f, 1000.0f);
        camera->SetProjectionMatrix(projection);
        camera->SetWorldToCameraMatrix(Matrix4x4f());
        GetCameraRegistry()->SetCurrentCamera(camera);
        prepared = CreateRefCounted<PreparedRenderNodes>(LabelTempShared);
        // No culling step runs in this constructor. Nodes and light must be in prepared before the
        // render loop is created on it and the pass lists are built.
        MakeNodes();
        AddLight();
        loop = CameraRenderLoop::Create(*camera, prepared, camera->GetPassState());
        loop->SetupFromCamera(false, false);
        DynamicArray<RenderPassItem> transparent(LabelTempShared);
        BuildRenderPassLists(loop->opaqueItems, transparent, *loop, ReplacementShader{});
        results.parameters.renderingPath = 1;
        data = DeferredShadingData::Create();
        // The scene keeps its own pointer to the loop, so the one stored in data needs a reference
        // of its own.
        loop->Retain();
        data->renderLoop = loop;
        AssignRenderPassItems(data->items, loop->opaqueItems.begin(), loop->opaqueItems.end());
        SortDeferredItems(data->items.begin(), data->items.end(), DeferredSortState{true, loop->nodeQueue->Nodes()});
        const uint32_t count = data->items.Size();
        data->order.Resize(count);
        // The items were sorted in place above, so the order is simply the identity.
        for (uint32_t index = 0; index < count; ++index)
            data->order[index] = index;
    }

    void MakeNodes()
    {
        MaterialSharedData* materials[MaterialCount] = {};
        for (uint32_t index = 0; index < MaterialCount; ++index) {
            materials[index] = MaterialSharedData::Create();
            materials[index]->shader = &shader;
            materials[index]->ownerMaterialId = int32_t(index + 1);
        }
        RenderNodeQueue& queue = prepared->mainQueue;
        for (uint32_t index = 0; index < NodeCount; ++index) {
            RenderNode& node = queue.Node(queue.AddNode());
            // Lays the nodes out in 100 rows of 200, with z from -20 to -26. Node 250 gets x = 50
            // - 100 = -50, y = 1 - 50 = -49 and z = -20 - 5 = -25.
            node.worldAABB = AABB(Vector3f(float(index % 200) - 100.0f, float(index / 200) - 50.0f, -20.0f - float(index % 7)),
                                  Vector3f(0.5f, 0.5f, 0.5f));
            // MaterialCount divides MeshCount, so a mesh key always meets the same material. That
            // gives 100 mesh and material pairs of 200 nodes each; changing either count changes
            // how well the nodes can batch.
            node.meshKey = 1 + index % MeshCount;
            node.draw = &DrawNode;
            node.batchedDraw = &DrawRun;
            node.batchWord = RenderNodeBatchWord::Batchable;
            auto* entry = static_cast<RenderNodeMaterialEntry*>(queue.AllocateNodeData(sizeof(RenderNodeMaterialEntry)));
            // Each node entry holds its own reference, 400 per material. The loop at the end drops
            // the creation references, leaving the materials to the nodes.
            materials[index % MaterialCount]->AddRef();
            *entry = RenderNodeMaterialEntry{materials[index % MaterialCount], -1};
            node.materialEntries = entry;
            node.materialCount = 1;
        }
        for (MaterialSharedData* material : materials)
            material->Release();
    }

    void AddLight()
    {
        ActiveLight* light = prepared->visibleLights.Push();
        *light = ActiveLight();
        light->sharedData = CreateRefCounted<LightSharedData>(Label52);
        light->sharedData->type = int32_t(LightType::Point);
        light->sharedData->renderMode = int32_t(LightRenderMode::AlwaysPixel);
        light->type = int32_t(LightType::Point);
        light->renderMode = int32_t(LightRenderMode::AlwaysPixel);
        light->cullingMask = ~0u;
        light->onScreen = 1;
        light->brightness = 1.0f;
        // Centre and radius: the farthest node centre is about 112 units away, well inside 1000,
        // so the light reaches all of them.
        light->sphere = Vector4f(0.0f, 0.0f, -20.0f, 1000.0f);
        light->positionRange = light->sphere;
    }

    static PrePassScene& Get()
    {
        static PrePassScene scene;
        return scene;
    }
};

void PrePassGeometry(benchmark::State& state)
{
    PrePassScene& scene = PrePassScene::Get();
    CameraPassState& passState = *scene.loop->passState;
    DynamicArray<RenderPassItem> leftovers(LabelTempShared);
    nodesDrawn = 0;
    for (auto _ : state) {
        // Emptied each time so that leftovers do not pile up across iterations.
        leftovers.Resize(0);
        RenderTexture* normals = RenderPrePassGeometry(*scene.data, nullptr, leftovers);
        if (normals != nullptr)
            RenderTexturePool::Get()->ReleaseTemporary(normals);
        // Clears the slot so that the pass state does not keep a target that has gone back to the
        // pool.
        passState.SetTarget(CameraPassState::PrePassNormalsSlot, nullptr);
    }
    // Average per iteration: 20,000 when every node is drawn once. A lower figure means the pass
    // skipped nodes and its time is not comparable.
    state.counters["nodesDrawn"] = benchmark::Counter(double(nodesDrawn.load()) / double(state.iterations()));
    state.SetItemsProcessed(int64_t(state.iterations()) * NodeCount);
}
BENCHMARK(PrePassGeometry)->Unit(benchmark::kMillisecond);

void ForwardOpaque(benchmark::State& state)
{
    PrePassScene& scene = PrePassScene::Get();
    nodesDrawn = 0;
    // Passes the list as the constructor built it, not the sorted copy in data.
    for (auto _ : state)
        RenderForward(*scene.loop, scene.loop->opaqueItems, scene.results, true, false, false, 0);
    state.counters["nodesDrawn"] = benchmark::Counter(double(nodesDrawn.load()) / double(state.iterations()));
    state.SetItemsProcessed(int64_t(state.iterations()) * NodeCount);
}
BENCHMARK(ForwardOpaque)->Unit(benchmark::kMillisecond);

}  // namespace
