// Immediate-mode vertices: 10M ImmediateVertex calls in triangle lists on the null device, against
// the baseline of copying the same number of 88-byte records into one buffer with memcpy. The
// figure that counts is the ratio: the device path should take at most twice the baseline's time.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/immediate_state.h"
#include "graphics/null_graphics_device.h"

namespace {

constexpr int64_t VertexCount = 10'000'000;

void ImmediateVertices(benchmark::State& state)
{
    GraphicsDevice* device = CreateNullGraphicsDevice();
    SetThreadGraphicsDevice(device);
    for (auto _ : state) {
        device->ImmediateBegin(GeometryTopology::Triangles, 0);
        for (int64_t index = 0; index < VertexCount; ++index)
            device->ImmediateVertex(float(index & 255), 1.0f, 2.0f);
        device->ImmediateEnd();
        // The chunks of the pass end with the frame, as they do at the frame's end.
        device->GetDynamicGeometryBuffer()->BeginFrame();
    }
    state.SetItemsProcessed(state.iterations() * VertexCount);
    DestroyGraphicsDevice(device);
}
BENCHMARK(ImmediateVertices)->Unit(benchmark::kMillisecond);

void MemcpyBaseline(benchmark::State& state)
{
    std::vector<unsigned char> buffer(size_t(ImmediateState::ChunkVertexCount) * sizeof(ImmediateVertexData));
    ImmediateVertexData vertex{};
    for (auto _ : state) {
        size_t at = 0;
        for (int64_t index = 0; index < VertexCount; ++index) {
            vertex.position[0] = float(index & 255);
            std::memcpy(buffer.data() + at, &vertex, sizeof(vertex));
            at = at + sizeof(vertex) == buffer.size() ? 0 : at + sizeof(vertex);
        }
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * VertexCount);
}
BENCHMARK(MemcpyBaseline)->Unit(benchmark::kMillisecond);

}  // namespace
