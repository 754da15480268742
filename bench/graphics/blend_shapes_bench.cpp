// Blend shapes of 100 000 vertices of position and normal (24 bytes), 8 single-frame channels
// holding 100 000 delta records in all (each channel moves its own eighth of the vertices), every
// channel at half weight. The engine's whole-mesh form (ApplyBlendShapes: copy the source, then
// add each weighted frame's records) beside its baseline in the same binary: a brute-force loop
// over the same copy that adds every channel's delta of every vertex at its weight, with the
// deltas stored densely (zero where a channel does not move a vertex). Target: at most 0.7x the
// baseline, which the record search must pay for.

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "bench/main_thread_memory.h"
#include "graphics/mesh/blend_shapes.h"
#include "graphics/mesh/skin_job.h"

namespace {

constexpr int32_t VertexCount = 100000;
constexpr int32_t ChannelCount = 8;
constexpr int32_t VertexStride = 24;
constexpr int32_t NormalOffset = 12;
constexpr float FrameFullWeight = 100.0f;
constexpr float ChannelWeight = 50.0f;

struct DenseDelta {
    Vector3f position;
    Vector3f normal;
};

struct Data {
    std::vector<uint8_t> source = std::vector<uint8_t>(size_t(VertexCount) * VertexStride);
    std::vector<uint8_t> destination = std::vector<uint8_t>(size_t(VertexCount) * VertexStride);
    BlendShapeSet set;
    float weights[ChannelCount] = {};
    // Channel c's deltas of every vertex, c x VertexCount apart.
    std::vector<DenseDelta> dense = std::vector<DenseDelta>(size_t(ChannelCount) * VertexCount);
    SkinJob job;
};

Data& Shared()
{
    static Data* data = [] {
        EnsureMainThreadMemory();
        auto* made = new Data();
        std::mt19937 random(11);
        std::uniform_real_distribution<float> value(-1.0f, 1.0f);
        for (size_t index = 0; index + 4 <= made->source.size(); index += 4) {
            const float f = value(random);
            std::memcpy(made->source.data() + index, &f, 4);
        }
        // Each vertex belongs to one channel, at random.
        std::vector<std::vector<uint32_t>> members(ChannelCount);
        for (uint32_t vertex = 0; vertex < uint32_t(VertexCount); ++vertex)
            members[random() % ChannelCount].push_back(vertex);
        for (int32_t channel = 0; channel < ChannelCount; ++channel) {
            BlendShapeFrame frame;
            frame.firstVertex = made->set.deltaVertices.Size();
            frame.hasNormals = 1;
            for (uint32_t vertex : members[size_t(channel)]) {
                BlendShapeVertex record;
                record.positionDelta = Vector3f(value(random), value(random), value(random));
                record.normalDelta = Vector3f(value(random), value(random), value(random));
                record.vertexIndex = vertex;
                made->set.deltaVertices.PushBack(record);
                made->dense[size_t(channel) * VertexCount + vertex] = {record.positionDelta, record.normalDelta};
            }
            frame.vertexCount = made->set.deltaVertices.Size() - frame.firstVertex;
            made->set.frames.PushBack(frame);
            made->set.frameWeights.PushBack(FrameFullWeight);
            BlendShapeChannel record;
            record.frameIndex = channel;
            record.frameCount = 1;
            made->set.channels.push_back(record);
            made->weights[channel] = ChannelWeight;
        }
        SkinJob& job = made->job;
        job.source = made->source.data();
        job.sourceStride = job.destinationStride = VertexStride;
        job.vertexCount = VertexCount;
        job.hasNormals = 1;
        job.normalOffset = NormalOffset;
        job.blendShapeCount = ChannelCount;
        job.blendShapeWeights = made->weights;
        job.blendShapeData = &made->set;
        return made;
    }();
    return *data;
}

void AddScaled(uint8_t* at, const Vector3f& delta, float weight)
{
    float v[3];
    std::memcpy(v, at, sizeof(v));
    v[0] += delta.x * weight;
    v[1] += delta.y * weight;
    v[2] += delta.z * weight;
    std::memcpy(at, v, sizeof(v));
}

void BM_BlendShapeRecords(benchmark::State& state)
{
    Data& data = Shared();
    for (auto _ : state) {
        ApplyBlendShapes(data.job, data.destination.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * VertexCount);
}

void BM_BlendShapeDenseBruteForceBaseline(benchmark::State& state)
{
    Data& data = Shared();
    for (auto _ : state) {
        std::memcpy(data.destination.data(), data.source.data(), data.source.size());
        for (int32_t channel = 0; channel < ChannelCount; ++channel) {
            const float weight = data.weights[channel] / FrameFullWeight;
            const DenseDelta* deltas = data.dense.data() + size_t(channel) * VertexCount;
            for (int32_t vertex = 0; vertex < VertexCount; ++vertex) {
                uint8_t* at = data.destination.data() + size_t(vertex) * VertexStride;
                AddScaled(at, deltas[vertex].position, weight);
                AddScaled(at + NormalOffset, deltas[vertex].normal, weight);
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * VertexCount);
}

BENCHMARK(BM_BlendShapeDenseBruteForceBaseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BlendShapeRecords)->Unit(benchmark::kMicrosecond);

}  // namespace
