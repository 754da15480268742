// The main thread's node builder of mesh renderers over 100,000 visible renderers of clean
// meshes (uploaded, world data current, one ready material, no lighting data), beside its
// baseline.
//
// CollectMeshRendererNodes: MeshRenderer::CollectRenderNodes over the whole visible list as one
// run, each node with its block copy, its material entry, its mesh snapshot from the frame
// allocator and its callbacks. The nodes are released between iterations, untimed. Baseline
// PlainNodeFieldWrites: a loop that writes the same node fields from values computed before
// the timing (the block, the material entry, a snapshot pointer, the key and the words).
// Target: within 1.5 times the baseline.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "bench/render/nodes/node_bench_support.h"
#include "core/memory/block_bump_buffer.h"
#include "graphics/graphics_device_access.h"
#include "graphics/materials/material.h"
#include "graphics/materials/material_shared_data.h"
#include "graphics/mesh/mesh.h"
#include "graphics/mesh/mesh_render_data.h"
#include "graphics/null_graphics_device.h"
#include "graphics/shaders/shader_runtime.h"
#include "render/pipeline/render_node_preparation.h"
#include "render/pipeline/renderer_scene.h"
#include "render/render_node.h"
#include "render/renderers/mesh_renderer.h"

namespace {

// Compares the mesh renderers' node collection with a bare loop that stores comparable fields.
// Both use one scene, built on first use, whose renderers, entries and visible list stay fixed
// across iterations. The collector is driven directly through a hand-filled chunk, with queue
// setup and clearing kept outside the timing. The plain loop walks the same visible list but takes
// its keys and target addresses from arrays prepared beforehand.
constexpr int32_t RendererCount = 100'000;
constexpr int32_t MeshCount = 64;

// The input holds raw pointers to the storage of entries and visible, so neither vector may grow
// after the constructor, and the scene must stay where it was built.
struct MeshScene {
    Shader shader;
    ShaderRuntime runtime;
    std::vector<RendererSceneEntry> entries;
    std::vector<int32_t> visible;
    std::vector<MeshRenderer*> renderers;
    NodePreparationInput input;

    MeshScene()
    {
        StartNodeBenchEngineOnce();
        SetThreadGraphicsDevice(CreateNullGraphicsDevice());
        runtime.defaultProperties = BuildDefaultPropertySheet({});
        shader.SetRuntime(&runtime);
        Material* material = ProduceForBench<Material>();
        material->SetShader(&shader);
        // Has the shared data made before any timing; the reference this call returns is not
        // needed and is given back at once.
        material->AcquireSharedData()->Release();
        Mesh* meshes[MeshCount];
        for (int32_t index = 0; index < MeshCount; ++index) {
            Mesh* mesh = ProduceForBench<Mesh>();
            // Each mesh is one triangle shifted along x by its index, so bounds differ between
            // meshes; mesh 5 has corners (5, 0), (6, 0) and (5, 1).
            const Vector3f corners[3] = {{float(index), 0, 0}, {float(index) + 1, 0, 0}, {float(index), 1, 0}};
            mesh->SetVertices(corners, 3);
            const uint16_t indices[3] = {0, 1, 2};
            mesh->SetIndices(indices, 3, 0, MeshTopology::Triangles, Mesh::SetIndicesOptions::Indices16);
            mesh->UploadGpuBuffers();
            meshes[index] = mesh;
        }
        entries.resize(RendererCount);
        visible.resize(RendererCount);
        for (int32_t index = 0; index < RendererCount; ++index) {
            MeshRenderer* renderer = ProduceForBench<MeshRenderer>();
            renderer->SetMaterialCount(1);
            renderer->SetMaterialRefAt(material->GetInstanceId(), 0);
            // 100,000 renderers over 64 meshes do not divide evenly: meshes 0 to 31 serve 1,563
            // renderers each, the others 1,562.
            renderer->SetMeshRef(ObjectRef{meshes[index % MeshCount]->GetInstanceId()});
            AABB box;
            // The box itself is thrown away. The call is made for its effect, bringing the node's
            // world data up to date so that the timed collection does not pay for it.
            renderer->GetNode().GetWorldAABB(box);
            entries[size_t(index)].node = &renderer->GetNode();
            visible[size_t(index)] = index;
            renderers.push_back(renderer);
        }
        input.sceneLists[0] = NodeSceneList{nullptr, entries.data(), RendererCount};
        input.visibleLists[0] = NodeVisibleList{visible.data(), RendererCount, RendererCount};
    }

    static MeshScene& Get()
    {
        static MeshScene scene;
        return scene;
    }
};

void CollectMeshRendererNodes(benchmark::State& state)
{
    MeshScene& scene = MeshScene::Get();
    RenderNodeQueue queue;
    auto context = std::make_unique<NodePreparationContext>();
    context->queue = &queue;
    context->input = &scene.input;
    context->flags = NodePreparationFlag::CameraRender;
    // Declared after the queue, whose block allocator it uses, so it is destroyed before the
    // queue.
    std::optional<BlockBumpBuffer> bump;
    for (auto _ : state) {
        state.PauseTiming();
        queue.ReserveNodes(RendererCount);
        // Replaces the previous iteration's bump buffer with a fresh one on the queue's allocator.
        bump.emplace(queue.GetBlockAllocator());
        NodePreparationChunk& chunk = context->chunks[0];
        // The chunk is refilled for each iteration because collecting advances its output index.
        // The node pointer is read after ReserveNodes, so it refers to the storage reserved for
        // this iteration.
        chunk.nodes = queue.Nodes();
        chunk.outputIndex = 0;
        chunk.outputEnd = RendererCount;
        chunk.position = 0;
        chunk.end = RendererCount;
        chunk.bumpBuffer = &*bump;
        chunk.indices = scene.visible.data();
        chunk.capacity = RendererCount;
        chunk.sceneList = scene.input.sceneLists[0];
        chunk.context = context.get();
        state.ResumeTiming();
        MeshRenderer::CollectRenderNodes(chunk);
        benchmark::DoNotOptimize(queue.Nodes());
        state.PauseTiming();
        // Output started at 0, so the index equals the number of nodes written. A collector that
        // passed over renderers would look fast, and this check turns that into an error instead
        // of a figure.
        if (chunk.outputIndex != RendererCount)
            state.SkipWithError("not every renderer got its node");
        queue.Clear();
        // Resumed even though the next iteration pauses at once: the benchmark loop stops the
        // timer itself when it ends and expects it to be running.
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * RendererCount);
}
BENCHMARK(CollectMeshRendererNodes)->Unit(benchmark::kMillisecond)->UseRealTime();

void PlainNodeFieldWrites(benchmark::State& state)
{
    MeshScene& scene = MeshScene::Get();
    std::vector<RenderNode> nodes(RendererCount);
    std::vector<MeshRenderData> records(RendererCount);
    std::vector<RenderNodeMaterialEntry> materials(RendererCount);
    // Keys are looked up before the timing, so the loop below only loads them from an array.
    std::vector<uintptr_t> keys(RendererCount);
    for (int32_t index = 0; index < RendererCount; ++index)
        keys[size_t(index)] = scene.renderers[size_t(index)]->GetCachedMesh()->GetRegistryId();
    for (auto _ : state) {
        for (int32_t index = 0; index < RendererCount; ++index) {
            // The route from visible list to scene entry to renderer node stays inside the timing,
            // so the baseline also pays for reading each renderer's scattered memory.
            const RendererNode& part = *scene.entries[size_t(scene.visible[size_t(index)])].node;
            RenderNode& node = nodes[size_t(index)];
            // Copies the block over the front of the node, which relies on RenderNode beginning
            // with the layout of RendererNodeData. It comes first so that the field writes below
            // are not overwritten by it.
            std::memcpy(static_cast<void*>(&node), &part.Data(), sizeof(RendererNodeData));
            node.rendererNode = &part;
            node.rendererKind = int32_t(MeshRenderer::RendererKind);
            node.materialEntries = &materials[size_t(index)];
            node.materialCount = 1;
            // Only the address is stored; the snapshot records are never filled here, so the
            // baseline leaves out the cost of making them.
            node.meshDrawRecord = &records[size_t(index)];
            node.meshKey = keys[size_t(index)];
            node.batchWord = RenderNodeBatchWord::Batchable | RenderNodeBatchWord::Instanceable;
            // Null callbacks are enough because these nodes are never drawn; the stores still
            // count as part of the work.
            node.draw = nullptr;
            node.batchedDraw = nullptr;
            node.cleanup = nullptr;
        }
        benchmark::DoNotOptimize(nodes.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * RendererCount);
}
BENCHMARK(PlainNodeFieldWrites)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
