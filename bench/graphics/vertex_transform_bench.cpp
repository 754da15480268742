// TransformVertices over 1M vertices with position, normal and one copied channel (colour
// word), beside a loop over the same data with Eigen's Matrix4f point and direction transforms
// in the same run. Target: TransformVertices at most 1x the Eigen loop's time.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "graphics/vertex_transform.h"

#if defined(ENGINE_BENCH_WITH_EIGEN)
#include <Eigen/Core>
#endif

namespace {

// Transforms an interleaved vertex buffer with the engine's function and, when Eigen is available,
// with a hand-written loop doing equivalent work. Both read the same static source, use the same
// matrix and overwrite the same output buffer, so neither result survives the other. The data is
// built once, outside the timed loops.
constexpr uint32_t VertexCount = 1'000'000;
constexpr uint32_t SourceStride = 28;  // position, normal, colour word

struct Data {
    std::vector<uint8_t> source = std::vector<uint8_t>(size_t(VertexCount) * SourceStride);
    std::vector<uint8_t> out = std::vector<uint8_t>(size_t(VertexCount) * SourceStride);
    Matrix4x4f matrix;

    Data()
    {
        for (uint32_t i = 0; i < VertexCount; ++i) {
            // Seven floats fill the 28-byte stride: a position, the normal (0, 0, 1) and four zero
            // bytes for the colour word.
            const float v[7] = {std::sin(float(i)), std::cos(float(i)), float(i % 97) * 0.01f, 0, 0, 1, 0};
            std::memcpy(source.data() + size_t(i) * SourceStride, v, sizeof(v));
        }
        matrix.SetScale(Vector3f(1.5f, 2.0f, 0.5f));
        // Column 3 holds the translation, so a position becomes (1.5x + 3, 2y - 1, 0.5z). Vertex
        // 0, at (0, 1, 0), lands on (3, 1, 0).
        matrix.Get(0, 3) = 3.0f;
        matrix.Get(1, 3) = -1.0f;
    }
};

Data& Shared()
{
    static Data data;
    return data;
}

void BM_TransformVertices(benchmark::State& state)
{
    Data& data = Shared();
    VertexSourceDescriptor source;
    // The three channels are packed in stream 0 at offsets 0, 12 and 24, matching the order in
    // which Data writes them. A change to that layout has to be made here, in SourceStride and in
    // the Eigen loop's offsets.
    source.channels[VertexChannel::Position] = {0, 0, VertexChannelFormat::Float32, 3};
    source.channels[VertexChannel::Normal] = {0, 12, VertexChannelFormat::Float32, 3};
    source.channels[VertexChannel::Color] = {0, 24, VertexChannelFormat::UNorm8, 4};
    source.streams[0] = data.source.data();
    source.strides[0] = SourceStride;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            TransformVertices(data.out.data(), data.matrix, source, 0, VertexCount, 0x7, 0, SourceStride));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * VertexCount);
}
BENCHMARK(BM_TransformVertices)->Unit(benchmark::kMillisecond);

#if defined(ENGINE_BENCH_WITH_EIGEN)
void BM_EigenBaseline(benchmark::State& state)
{
    Data& data = Shared();
    Eigen::Matrix4f m;
    std::memcpy(m.data(), data.matrix.data, sizeof(data.matrix.data));  // both column-major
    // The upper 3x3 part leaves out the translation, as a direction requires. The normal (0, 0, 1)
    // becomes (0, 0, 0.5); this loop does not normalise it.
    const Eigen::Matrix3f n = m.topLeftCorner<3, 3>();
    for (auto _ : state) {
        for (uint32_t i = 0; i < VertexCount; ++i) {
            const uint8_t* in = data.source.data() + size_t(i) * SourceStride;
            uint8_t* out = data.out.data() + size_t(i) * SourceStride;
            // w stays 1, because the copy below fills only the first 12 bytes; without it the
            // translation would not apply.
            Eigen::Vector4f p(0, 0, 0, 1);
            Eigen::Vector3f normal;
            std::memcpy(p.data(), in, 12);
            std::memcpy(normal.data(), in + 12, 12);
            const Eigen::Vector4f tp = m * p;
            const Eigen::Vector3f tn = n * normal;
            // Copies x, y and z only; the fourth component would overwrite the start of the
            // normal's slot.
            std::memcpy(out, tp.data(), 12);
            std::memcpy(out + 12, tn.data(), 12);
            std::memcpy(out + 24, in + 24, 4);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * VertexCount);
}
BENCHMARK(BM_EigenBaseline)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
