// The trail strip job over 10,000 particles of 16 recorded points each (360,000 vertices of
// 24 bytes), beside its baseline in the same run: memset of the same vertex bytes.
// Target: at most 4x the baseline. The counters give vertices per second. The job runs eight
// ribbons at a time where the processor has AVX2; BM_TrailStripJobFourWide runs the four-wide
// form the others get.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/main_thread_memory.h"
#include "math/curves/line_builder.h"
#include "modules/particles/modules/trails_module.h"
#include "modules/particles/particle_data.h"
#include "modules/particles/render/particle_trail.h"

namespace {

// Times the trail job as it writes strip vertices for a fixed set of particles, against a plain
// memset over the same buffer. Building a TrailSetup fills the particle streams and the point
// history, then counts and allocates the vertices. Each pass of the two job benchmarks points a
// fresh job block at that buffer, runs it and frees it, so the block's allocation is part of the
// measured time. All three benchmarks report through Rate, which makes their counters comparable.
constexpr uint32_t ParticleCount = 10000;
constexpr uint32_t PointsPerParticle = 16;

struct TrailSetup {
    ParticleData data;
    ParticleTrails trails;
    std::vector<LineVertex> vertices;
    uint32_t vertexCount = 0;

    TrailSetup()
    {
        EnsureMainThreadMemory();
        data.Reserve(ParticleCount);
        data.Resize(ParticleCount);
        for (uint32_t i = 0; i < ParticleCount; ++i) {
            data.position[0].Floats()[i] = float(i % 100);
            data.position[1].Floats()[i] = float(i / 100);
            data.position[2].Floats()[i] = 0.0f;
            data.ageFraction.Floats()[i] = 0.5f;
            data.inverseStartLifetime.Floats()[i] = 0.5f;
            data.randomSeed.Words()[i] = i;
            data.size[0].Floats()[i] = 0.3f;
            data.color.Words()[i] = 0xFF8040C0u;
        }
        data.EnablePointHistory();
        data.pointHistory.Resize(data.pointHistory.particles, int32_t(PointsPerParticle));
        PointHistory& history = data.pointHistory;
        // Each particle owns a run of PointsPerParticle entries from i * PointsPerParticle.
        // Particle 250 stands at (50, 2, 0), and its point 3 goes to entry 4003 at (50.3, 1.4,
        // 0.15).
        for (uint32_t i = 0; i < ParticleCount; ++i) {
            for (uint32_t k = 0; k < PointsPerParticle; ++k)
                history.points[i * PointsPerParticle + k] =
                    Vector4f(float(i % 100) + 0.1f * float(k), float(i / 100) - 0.2f * float(k), 0.05f * float(k), 0.0f);
            history.start[i] = 0;
            history.head[i] = int32_t(PointsPerParticle - 1);
            history.used[i] = PointsPerParticle;
        }
        // Counting has to wait until the streams and the history are filled. The vector keeps its
        // size from here on, so its address stays valid for each request.
        vertexCount = trails.CountVertices(data);
        vertices.resize(vertexCount);
    }
};

void Rate(benchmark::State& state, uint32_t vertexCount)
{
    // kIsRate divides by elapsed time, so the value must be the total over all iterations: 100
    // passes of 360,000 vertices give 36,000,000 before the division.
    state.counters["vertices"] =
        benchmark::Counter(double(vertexCount) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void RunTrailStripJob(benchmark::State& state)
{
    TrailSetup setup;
    for (auto _ : state) {
        ParticleTrailJobData* block = ParticleTrailGeometryJob::AllocateJobData(1);
        block->header.requests[0] =
            DynamicGeometryRequest{setup.vertices.data(), nullptr, setup.vertexCount, 0, uint32_t(sizeof(LineVertex))};
        ParticleTrailDrawData& draw = block->draws[0];
        // Each pass counts one more reference before the block gets its pointer. The data belongs
        // to the local setup, which outlives every block.
        setup.data.refCount.fetch_add(1);
        draw.share.data = &setup.data;
        draw.share.trail = &setup.trails;
        draw.sizeAffectsWidth = true;
        draw.inheritParticleColor = true;
        ParticleTrailGeometryJob::Run(block, 0);
        ParticleTrailGeometryJob::Free(block);
        benchmark::DoNotOptimize(setup.vertices.data());
    }
    Rate(state, setup.vertexCount);
}

void BM_TrailStripJob(benchmark::State& state) { RunTrailStripJob(state); }
BENCHMARK(BM_TrailStripJob)->Unit(benchmark::kMicrosecond);

void BM_TrailStripJobFourWide(benchmark::State& state)
{
    // The call returns the earlier setting, which is put back afterwards so that later benchmarks
    // in the process don't inherit the four-wide form.
    const bool wide = LineBuilder::SetWideLanesEnabled(false);
    RunTrailStripJob(state);
    LineBuilder::SetWideLanesEnabled(wide);
}
BENCHMARK(BM_TrailStripJobFourWide)->Unit(benchmark::kMicrosecond);

void BM_TrailVertexMemsetBaseline(benchmark::State& state)
{
    TrailSetup setup;
    for (auto _ : state) {
        std::memset(static_cast<void*>(setup.vertices.data()), 0, sizeof(LineVertex) * size_t(setup.vertexCount));
        benchmark::DoNotOptimize(setup.vertices.data());
    }
    Rate(state, setup.vertexCount);
}
BENCHMARK(BM_TrailVertexMemsetBaseline)->Unit(benchmark::kMicrosecond);

}  // namespace
