// TextureDraws: 10,000 Graphics::DrawTextureWithBorders calls (16 vertices and 54 indices each)
// on the null device with the default texture material, beside the baseline RawChunkWrites:
// 10,000 dynamic-chunk writes of the same 16 vertices and 54 indices, each drawn once. Both end
// the frame after each iteration, which empties the chunks' pages for the next. Target: at most
// 1.5 times the baseline.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/render/render_bench_startup.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/null_graphics_device.h"
#include "graphics/shader.h"
#include "graphics/shader_program_parameters.h"
#include "graphics/shaders/global_shader_properties.h"
#include "graphics/shaders/shader_name_registry.h"
#include "graphics/texture/texture2d.h"
#include "graphics/vertex_format.h"
#include "objects/global_manager_table.h"
#include "render/screen/immediate_texture_drawing.h"

namespace {

// Compares the immediate texture drawing call with hand-filled geometry chunks on one shared
// device. Both benchmarks take their scene from a function-local static, so engine start, shader
// and texture creation happen once and before either timed loop. Each iteration submits DrawCount
// draws and then calls BeginFrame on the same dynamic geometry buffer, so neither benchmark hands
// its chunks on to the other.
constexpr int32_t DrawCount = 10'000;

struct DrawScene {
    DrawScene()
    {
        StartRenderBenchEngineOnce();
        device = CreateNullGraphicsDevice();
        SetThreadGraphicsDevice(device);
        // An instance that already exists is kept, not replaced.
        if (GlobalShaderProperties::Get() == nullptr)
            GlobalShaderProperties::Create();
        // The default texture material's shader: one plain pass.
        stage.Finalize();
        // The pass points at stage instead of holding a copy, so stage has to outlive every use of
        // the pass. Both are members of the static scene, which gives them the same lifetime.
        pass.stages[0] = &stage;
        pass.channelMask = 1;
        Shader* shader = ProduceBenchObject<Shader>();
        shader->SetName(DefaultTextureShaderName);
        shader->AddPass(&pass);
        auto* names = ProduceBenchObject<ShaderNameRegistry>();
        SetGlobalManager(ShaderNameRegistry::Slot, names);
        // Registered under the shader's own instance id and with the constant given to SetName, so
        // the registry and the shader agree on the name.
        names->Add(shader->GetInstanceId(), DefaultTextureShaderName);
        texture = ProduceBenchObject<Texture2D>();
        texture->Reset();
        texture->InitTexture(64, 64, 4, 0, 1, 1);
    }
    GraphicsDevice* device = nullptr;
    ShaderProgramParameters stage;
    ShaderPass pass;
    Texture2D* texture = nullptr;
};

DrawScene& Scene()
{
    static DrawScene scene;
    return scene;
}

void BM_TextureDraws(benchmark::State& state)
{
    DrawScene& scene = Scene();
    const TextureBorders borders{4, 4, 4, 4};
    for (auto _ : state) {
        // The first rectangle value cycles from 0 to 99, so consecutive draws differ: draw 250
        // gets 50.
        for (int32_t i = 0; i < DrawCount; ++i)
            Graphics::DrawTextureWithBorders(Rectf(float(i % 100), 10, 50, 40), scene.texture, borders,
                                             ColorRGBA32{255, 255, 255, 255}, nullptr, -1);
        // Runs inside the timed loop; the baseline pays for the same call.
        scene.device->GetDynamicGeometryBuffer()->BeginFrame();
    }
    state.SetItemsProcessed(state.iterations() * DrawCount);
}

void BM_RawChunkWrites(benchmark::State& state)
{
    DrawScene& scene = Scene();
    std::vector<ImmediateTextureVertex> vertices(NineSliceVertexCount);
    std::vector<uint16_t> indices(NineSliceIndexCount);
    // The indices wrap so that each stays below the vertex count: with 16 vertices, index 16
    // becomes 0 and index 53 becomes 5. They don't form the nine-slice triangles; the baseline
    // needs only the same number of valid indices.
    for (uint32_t i = 0; i < NineSliceIndexCount; ++i)
        indices[i] = uint16_t(i % NineSliceVertexCount);
    VertexFormat& format = ImmediateTextureVertexFormat();
    DynamicGeometryBuffer* buffer = scene.device->GetDynamicGeometryBuffer();
    for (auto _ : state) {
        for (int32_t i = 0; i < DrawCount; ++i) {
            vertices[0].x = float(i % 100);
            ChunkHandle chunk;
            // The chunk's pointers are used only after BeginChunk succeeds; on failure this draw
            // is skipped.
            if (!buffer->BeginChunk(sizeof(ImmediateTextureVertex), NineSliceVertexCount, NineSliceIndexCount,
                                    GeometryTopology::Triangles, chunk))
                continue;
            std::memcpy(chunk.vertices, vertices.data(), vertices.size() * sizeof(ImmediateTextureVertex));
            std::memcpy(chunk.indices, indices.data(), indices.size() * sizeof(uint16_t));
            buffer->EndChunk(chunk, NineSliceVertexCount, NineSliceIndexCount);
            // One channel mask serves both mask arguments and the declaration, so all three
            // describe the same vertex layout.
            buffer->DrawChunk(chunk, format.GetChannelMask(), format.GetChannelMask(),
                              format.GetDeclaration(format.GetChannelMask()), nullptr, 0);
        }
        buffer->BeginFrame();
    }
    state.SetItemsProcessed(state.iterations() * DrawCount);
}

BENCHMARK(BM_TextureDraws)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawChunkWrites)->Unit(benchmark::kMillisecond);

}  // namespace
