// Instanced draws at once: per frame ten DrawMeshInstancedNow calls of 1023 matrices each on the
// null device, with each pooled renderer's node built and drawn through a pass of 1023 instances
// and the frame's renderers and nodes given back; against the baseline of BuildInstancedSheet
// and InstancingBatch::DrawWithSheet called directly on the same matrices. The figure that
// counts is the ratio: the immediate form should take at most 1.2 times the baseline.
//
// KeptSheetsAndDrawWithSheetReference is not a baseline: it builds the frame's ten sheets first
// and draws and releases them after, so all ten are alive at once, as the pooled renderers'
// sheets are. Its distance from the baseline is what keeping the sheets costs (ten 64 KB
// copies written to memory that is not in cache, where the baseline writes one sheet's storage
// again and again); the immediate form's distance from it is the renderers, their nodes and
// the bounds.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/render/nodes/node_bench_support.h"
#include "bench/render/nodes/uploaded_quad_meshes.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/materials/material.h"
#include "graphics/mesh/mesh_render_data.h"
#include "graphics/mesh/vertex_format_cache.h"
#include "graphics/null_graphics_device.h"
#include "graphics/shader_program_parameters.h"
#include "graphics/shaders/property_sheet.h"
#include "render/batched_node_draw.h"
#include "render/camera/camera_registry.h"
#include "render/instanced_mesh_renderer.h"
#include "render/instancing_batch.h"
#include "render/pipeline/one_frame_renderer_list.h"
#include "render/pipeline/renderer_scene.h"

namespace {

constexpr uint32_t DrawsPerFrame = 10;
constexpr uint32_t InstancesPerDraw = PropertySheet::MaxArrayCount;
constexpr uint32_t Channels = (1u << VertexChannel::Position) | (1u << VertexChannel::Normal);

struct InstancedScene {
    GraphicsDevice* device = nullptr;
    std::vector<std::unique_ptr<Mesh>> meshes;
    Material* material = nullptr;
    std::vector<Matrix4x4f> matrices = std::vector<Matrix4x4f>(size_t(DrawsPerFrame) * InstancesPerDraw);
    ShaderProgramParameters stage;
    InstancingBatch batch;

    InstancedScene()
    {
        StartNodeBenchEngineOnce();
        device = CreateNullGraphicsDevice();
        SetThreadGraphicsDevice(device);
        meshes = MakeUploadedQuadMeshes(*device, 1);
        material = ProduceForBench<Material>();
        for (size_t index = 0; index < matrices.size(); ++index)
            matrices[index].SetTranslate(Vector3f(float(index % 100), float(index / 100), 0.0f));
        const int32_t buffer = stage.AddConstantBuffer("perInstance", 0, ConstantBufferModeFill, true);
        stage.AddMatrix("instanceWorldMatrices", 0, int32_t(InstancesPerDraw), 0, 4, 4, buffer, nullptr);
        stage.Finalize();
        const ShaderProgramParameters* const stages[ShaderStageCount] = {&stage};
        batch.Build(stages);
    }
    ~InstancedScene()
    {
        NativeObject::DestroyWithoutStore(material);
        meshes.clear();
        DestroyVertexFormatCache();
        SetThreadGraphicsDevice(nullptr);
        DestroyGraphicsDevice(device);
    }
    const Matrix4x4f* Draw(uint32_t draw) const { return &matrices[size_t(draw) * InstancesPerDraw]; }
};

void DrawMeshInstancedNowFrames(benchmark::State& state)
{
    InstancedScene scene;
    OneFrameRendererList& list = RendererScene::Get()->GetOneFrameRenderers();
    RenderNodeQueue queue;
    const InstancedPassState pass{Channels, nullptr};
    for (auto _ : state) {
        for (uint32_t draw = 0; draw < DrawsPerFrame; ++draw)
            DrawMeshInstancedNow(scene.meshes[0].get(), scene.material, scene.Draw(draw), int32_t(InstancesPerDraw), {});
        for (uint32_t entry = 0; entry < list.Count(); ++entry) {
            Renderer& renderer = list.GetEntries()[entry].node->GetRenderer();
            const int32_t index = renderer.AppendRenderNode(queue);
            if (index < 0)
                continue;
            const RenderNodeRunItem item{uint32_t(index), 0};
            const RenderNodeRun run{&item, 1, &scene.batch, 0};
            queue.Node(uint32_t(index)).batchedDraw(queue.Nodes(), run, pass);
        }
        queue.Clear();
        GetCameraRegistry()->ClearOneFrameRenderers();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * DrawsPerFrame * InstancesPerDraw);
}
BENCHMARK(DrawMeshInstancedNowFrames)->Unit(benchmark::kMicrosecond);

// The first mesh's streams and range, prepared once, as the two sheet-and-draw loops use them.
struct PreparedFirstMesh {
    explicit PreparedFirstMesh(InstancedScene& scene)
    {
        scene.meshes[0]->SetupStreams(setup, Channels, nullptr, false);
        range = scene.meshes[0]->GetSubMeshDrawRange(0, false);
        buffers = {setup.indexBuffer, setup.streams, int32_t(setup.streamCount), setup.declaration};
    }
    StreamSetup setup;
    DrawRange range;
    InstancedDrawBuffers buffers;
};

void SheetAndDrawWithSheetBaseline(benchmark::State& state)
{
    InstancedScene scene;
    const PreparedFirstMesh prepared(scene);
    const DrawRange& range = prepared.range;
    const InstancedDrawBuffers& buffers = prepared.buffers;
    for (auto _ : state) {
        for (uint32_t draw = 0; draw < DrawsPerFrame; ++draw) {
            PropertySheet* sheet = PropertySheet::Construct(LabelTempShared);
            BuildInstancedSheet(*sheet, reinterpret_cast<const float(*)[16]>(scene.Draw(draw)->data), InstancesPerDraw,
                                nullptr);
            scene.batch.DrawWithSheet(*scene.device, *sheet, buffers, &range);
            sheet->Release();
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * DrawsPerFrame * InstancesPerDraw);
}
BENCHMARK(SheetAndDrawWithSheetBaseline)->Unit(benchmark::kMicrosecond);

void KeptSheetsAndDrawWithSheetReference(benchmark::State& state)
{
    InstancedScene scene;
    const PreparedFirstMesh prepared(scene);
    const DrawRange& range = prepared.range;
    const InstancedDrawBuffers& buffers = prepared.buffers;
    PropertySheet* sheets[DrawsPerFrame] = {};
    for (auto _ : state) {
        for (uint32_t draw = 0; draw < DrawsPerFrame; ++draw) {
            sheets[draw] = PropertySheet::Construct(LabelTempShared);
            BuildInstancedSheet(*sheets[draw], reinterpret_cast<const float(*)[16]>(scene.Draw(draw)->data),
                                InstancesPerDraw, nullptr);
        }
        for (PropertySheet* sheet : sheets)
            scene.batch.DrawWithSheet(*scene.device, *sheet, buffers, &range);
        for (PropertySheet* sheet : sheets)
            sheet->Release();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * DrawsPerFrame * InstancesPerDraw);
}
BENCHMARK(KeptSheetsAndDrawWithSheetReference)->Unit(benchmark::kMicrosecond);

}  // namespace
