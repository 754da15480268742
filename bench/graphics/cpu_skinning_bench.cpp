// CPU skinning of one million vertices of position, normal and tangent (40 bytes) by four bones,
// split over 8 job workers, against two baselines over the same split in the same binary: the
// memory-bandwidth bound, a memcpy of the 112 bytes each vertex moves (40 read, 40 written, 32 of
// skin record), and a plain scalar loop of the same arithmetic. Targets: within 1.5x the copy, at
// most 0.3x the scalar loop. The in-cache pair runs both loops on one thread over vertices that
// stay in the core's cache, to tell the arithmetic from the memory traffic.

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "bench/main_thread_memory.h"
#include "core/threads/job_queue.h"
#include "graphics/mesh/skin_kernels.h"
#include "tests/graphics/mesh/skin_reference.h"

namespace {

constexpr int32_t VertexCount = 1 << 20;
constexpr int32_t VertexStride = 40;
constexpr int32_t NormalOffset = 12;
constexpr int32_t TangentOffset = 24;
constexpr int32_t BoneCount = 64;
constexpr int32_t Workers = 8;
constexpr int32_t Chunks = 64;
constexpr int32_t ChunkVertices = VertexCount / Chunks;
constexpr size_t CopyBytesPerVertex = 112;

struct Data {
    std::vector<uint8_t> source = std::vector<uint8_t>(size_t(VertexCount) * VertexStride + 16);
    std::vector<uint8_t> destination = std::vector<uint8_t>(size_t(VertexCount) * VertexStride + 16);
    std::vector<BoneWeights4> skin = std::vector<BoneWeights4>(VertexCount);
    std::vector<Matrix4x4f> matrices = std::vector<Matrix4x4f>(BoneCount);
    std::vector<uint8_t> copyFrom = std::vector<uint8_t>(size_t(VertexCount) * CopyBytesPerVertex);
    std::vector<uint8_t> copyTo = std::vector<uint8_t>(size_t(VertexCount) * CopyBytesPerVertex);
};

Data& Shared()
{
    static Data* data = [] {
        EnsureMainThreadMemory();
        if (JobQueue::Get() == nullptr)
            JobQueue::CreateMain("skinning bench", Workers);
        auto* made = new Data();
        std::mt19937 random(7);
        std::uniform_real_distribution<float> value(-1.0f, 1.0f);
        for (size_t index = 0; index + 4 <= made->source.size(); index += 4) {
            const float f = value(random);
            std::memcpy(made->source.data() + index, &f, 4);
        }
        for (Matrix4x4f& m : made->matrices)
            for (float& element : m.data)
                element = value(random);
        for (BoneWeights4& record : made->skin)
            for (int k = 0; k < 4; ++k) {
                record.weight[k] = 0.25f;
                record.boneIndex[k] = int32_t(random() % BoneCount);
            }
        return made;
    }();
    return *data;
}

void KernelChunk(void* user, uint32_t chunk)
{
    Data& data = *static_cast<Data*>(user);
    const size_t first = size_t(chunk) * ChunkVertices;
    SkinKernelPNT4(data.source.data() + first * VertexStride, ChunkVertices, NormalOffset, TangentOffset, VertexStride,
                   data.destination.data() + first * VertexStride, VertexStride, data.matrices.data(),
                   data.skin.data() + first);
}

void ScalarChunk(void* user, uint32_t chunk)
{
    Data& data = *static_cast<Data*>(user);
    const size_t first = size_t(chunk) * ChunkVertices;
    SkinReference::Skin(data.source.data() + first * VertexStride, ChunkVertices, NormalOffset, TangentOffset,
                        VertexStride, data.destination.data() + first * VertexStride, data.matrices.data(),
                        data.skin.data() + first, 4, 2);
}

void CopyChunk(void* user, uint32_t chunk)
{
    Data& data = *static_cast<Data*>(user);
    const size_t bytes = size_t(ChunkVertices) * CopyBytesPerVertex;
    std::memcpy(data.copyTo.data() + chunk * bytes, data.copyFrom.data() + chunk * bytes, bytes);
}

void RunChunks(benchmark::State& state, JobForEachFunction chunk)
{
    Data& data = Shared();
    for (auto _ : state) {
        JobFence fence;
        JobQueue::Get()->ScheduleJobForEach(fence, chunk, &data, Chunks, nullptr, 0);
        fence.Sync();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * VertexCount);
}

void BM_SkinFourBonesSse(benchmark::State& state) { RunChunks(state, &KernelChunk); }
void BM_SkinFourBonesScalarBaseline(benchmark::State& state) { RunChunks(state, &ScalarChunk); }
void BM_CopyBytesOfTheVerticesBaseline(benchmark::State& state) { RunChunks(state, &CopyChunk); }

// 2048 vertices: 80 KB of source, 80 KB of destination and 64 KB of skin records.
constexpr int32_t InCacheVertices = 2048;

void RunInCache(benchmark::State& state, bool kernel)
{
    Data& data = Shared();
    for (auto _ : state) {
        if (kernel)
            SkinKernelPNT4(data.source.data(), InCacheVertices, NormalOffset, TangentOffset, VertexStride,
                           data.destination.data(), VertexStride, data.matrices.data(), data.skin.data());
        else
            SkinReference::Skin(data.source.data(), InCacheVertices, NormalOffset, TangentOffset, VertexStride,
                                data.destination.data(), data.matrices.data(), data.skin.data(), 4, 2);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * InCacheVertices);
}

void BM_SkinInCacheSse(benchmark::State& state) { RunInCache(state, true); }
void BM_SkinInCacheScalarBaseline(benchmark::State& state) { RunInCache(state, false); }

BENCHMARK(BM_SkinInCacheScalarBaseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SkinInCacheSse)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CopyBytesOfTheVerticesBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SkinFourBonesScalarBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SkinFourBonesSse)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
