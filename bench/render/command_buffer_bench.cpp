// Command replay: CommandBuffer::Execute of a buffer of 10k SetGlobalVector commands with untagged
// ids on the null device, against the baseline of the same 10k PropertySheet::SetVector calls on
// the same sheet and ids. The figure that counts is the ratio: replay should take at most 1.3
// times the baseline's time.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "graphics/shaders/global_shader_properties.h"
#include "graphics/graphics_device_access.h"
#include "graphics/null_graphics_device.h"
#include "render/command_buffer.h"
#include "render/render_node.h"

namespace {

constexpr int32_t CommandCount = 10'000;
// Distinct property names the commands cycle through.
constexpr int32_t NameCount = 256;

std::vector<ShaderPropertyId> Ids()
{
    std::vector<ShaderPropertyId> ids;
    for (int32_t index = 0; index < NameCount; ++index)
        ids.push_back(ShaderPropertyNameToID("benchVector" + std::to_string(index)));
    return ids;
}

void ExecuteGlobalVectors(benchmark::State& state)
{
    GraphicsDevice* device = CreateNullGraphicsDevice();
    SetThreadGraphicsDevice(device);
    const std::vector<ShaderPropertyId> ids = Ids();
    CommandBuffer* buffer = CommandBuffer::Create(LabelCoreRecords);
    for (int32_t index = 0; index < CommandCount; ++index) {
        const float value[4] = {float(index), 1.0f, 2.0f, 3.0f};
        buffer->SetGlobalVector(ids[size_t(index % NameCount)], value);
    }
    GlobalShaderProperties globals;
    RenderNodeQueue queue;
    for (auto _ : state) {
        buffer->Execute(globals, queue);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * CommandCount);
    buffer->Release();
    SetThreadGraphicsDevice(nullptr);
    DestroyGraphicsDevice(device);
}
BENCHMARK(ExecuteGlobalVectors)->Unit(benchmark::kMicrosecond);

void SetVectorBaseline(benchmark::State& state)
{
    const std::vector<ShaderPropertyId> ids = Ids();
    std::vector<float> values(size_t(CommandCount) * 4);
    for (int32_t index = 0; index < CommandCount; ++index) {
        values[size_t(index) * 4] = float(index);
        values[size_t(index) * 4 + 1] = 1.0f;
        values[size_t(index) * 4 + 2] = 2.0f;
        values[size_t(index) * 4 + 3] = 3.0f;
    }
    GlobalShaderProperties globals;
    for (auto _ : state) {
        for (int32_t index = 0; index < CommandCount; ++index) {
            const float(&value)[4] = *reinterpret_cast<const float(*)[4]>(&values[size_t(index) * 4]);
            globals.sheet.SetVector(ids[size_t(index % NameCount)], value);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * CommandCount);
}
BENCHMARK(SetVectorBaseline)->Unit(benchmark::kMicrosecond);

}  // namespace
