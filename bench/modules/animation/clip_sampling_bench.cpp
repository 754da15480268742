// Clip sampling: ClipData::Sample for 1000 playing instances of a clip of 200 curves (100
// streamed, 80 dense, 20 constant) at times advancing 1/60 s, beside a brute-force sampler
// that finds each streamed curve's key by binary search and evaluates it, with the same dense
// interpolation and constant copy. Target: at most 0.3x the baseline. The dense block alone is
// measured beside a memcpy of the two frames it reads, target within 2x.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "modules/animation/binding/blob_arena.h"
#include "modules/animation/runtime/clip_sampling.h"
#include "tests/modules/animation/runtime/clip_data_fixture.h"

namespace {

constexpr int Instances = 1000;
constexpr uint32_t StreamedCurves = 100;
constexpr uint32_t DenseCurves = 80;
constexpr uint32_t ConstantCurves = 20;
constexpr float Length = 10.0f;
constexpr float FrameRate = 30.0f;
constexpr float Step = 1.0f / 60.0f;

struct Clip {
    BlobArena arena{1u << 20};
    ClipDataFixture::StreamedCurves streamed;
    ClipData* data = nullptr;
    ClipData* denseOnly = nullptr;

    Clip()
    {
        // Keys every 0.1 s on each curve, staggered so that frames hold a few keys each.
        streamed.resize(StreamedCurves);
        for (uint32_t curve = 0; curve < StreamedCurves; ++curve) {
            const float offset = 0.001f * float(curve % 10);
            for (float t = offset; t < Length; t += 0.1f)
                streamed[curve].push_back({t, 0.01f * float(curve), -0.2f, 0.5f, float(curve) + t});
        }
        std::vector<std::vector<float>> frames(uint32_t(Length * FrameRate) + 1, std::vector<float>(DenseCurves));
        for (size_t f = 0; f < frames.size(); ++f)
            for (uint32_t c = 0; c < DenseCurves; ++c)
                frames[f][c] = float(f) * 0.01f + float(c);
        data = ClipDataFixture::NewClipData(arena);
        ClipDataFixture::SetStreamed(*data, arena, ClipDataFixture::StreamWords(streamed), StreamedCurves);
        ClipDataFixture::SetDense(*data, arena, frames, FrameRate, 0.0f);
        ClipDataFixture::SetConstants(*data, arena, std::vector<float>(ConstantCurves, 2.5f));
        denseOnly = ClipDataFixture::NewClipData(arena);
        ClipDataFixture::SetDense(*denseOnly, arena, frames, FrameRate, 0.0f);
    }
};

Clip& TheClip()
{
    static Clip clip;
    return clip;
}

// Instance i plays i / Instances of the clip ahead of the first; the clock wraps at the end.
float TimeOf(int instance, float clock)
{
    float t = clock + Length * float(instance) / float(Instances);
    return t >= Length ? t - Length : t;
}

void BM_ClipSample(benchmark::State& state)
{
    Clip& clip = TheClip();
    BlobArena arena{1u << 20};
    std::vector<ClipSampleCache*> caches;
    std::vector<ClipSampleBuffer*> buffers;
    for (int i = 0; i < Instances; ++i) {
        caches.push_back(ClipSampleCache::Create(*clip.data, arena));
        buffers.push_back(ClipSampleBuffer::CreateForClip(*clip.data, arena));
    }
    float clock = 0.0f;
    for (auto _ : state) {
        for (int i = 0; i < Instances; ++i)
            ClipData::Sample(*clip.data, TimeOf(i, clock), *caches[size_t(i)], *buffers[size_t(i)]);
        benchmark::DoNotOptimize(buffers[0]->values[0]);
        clock += Step;
        if (clock >= Length)
            clock -= Length;
    }
    state.SetItemsProcessed(state.iterations() * Instances);
}
BENCHMARK(BM_ClipSample)->Unit(benchmark::kMicrosecond);

void BM_Baseline_BruteForceSample(benchmark::State& state)
{
    Clip& clip = TheClip();
    std::vector<std::vector<float>> buffers(Instances, std::vector<float>(StreamedCurves + DenseCurves + ConstantCurves));
    float clock = 0.0f;
    for (auto _ : state) {
        for (int i = 0; i < Instances; ++i)
            ClipDataFixture::SampleBySearch(clip.streamed, *clip.data, TimeOf(i, clock), buffers[size_t(i)].data());
        benchmark::DoNotOptimize(buffers[0][0]);
        clock += Step;
        if (clock >= Length)
            clock -= Length;
    }
    state.SetItemsProcessed(state.iterations() * Instances);
}
BENCHMARK(BM_Baseline_BruteForceSample)->Unit(benchmark::kMicrosecond);

void BM_ClipSampleDense(benchmark::State& state)
{
    Clip& clip = TheClip();
    BlobArena arena{1u << 20};
    ClipSampleCache* cache = ClipSampleCache::Create(*clip.denseOnly, arena);
    std::vector<ClipSampleBuffer*> buffers;
    for (int i = 0; i < Instances; ++i)
        buffers.push_back(ClipSampleBuffer::CreateForClip(*clip.denseOnly, arena));
    float clock = 0.0f;
    for (auto _ : state) {
        for (int i = 0; i < Instances; ++i)
            ClipData::Sample(*clip.denseOnly, TimeOf(i, clock), *cache, *buffers[size_t(i)]);
        benchmark::DoNotOptimize(buffers[0]->values[0]);
        clock += Step;
        if (clock >= Length)
            clock -= Length;
    }
    state.SetItemsProcessed(state.iterations() * Instances);
}
BENCHMARK(BM_ClipSampleDense)->Unit(benchmark::kMicrosecond);

// The two frames the interpolation reads, copied out whole.
void BM_Baseline_DenseMemcpy(benchmark::State& state)
{
    Clip& clip = TheClip();
    const DenseClipPart& dense = clip.denseOnly->dense;
    std::vector<std::vector<float>> buffers(Instances, std::vector<float>(2 * DenseCurves));
    float clock = 0.0f;
    for (auto _ : state) {
        for (int i = 0; i < Instances; ++i) {
            const int32_t frame = std::min(int32_t(TimeOf(i, clock) * FrameRate), dense.frameCount - 2);
            std::memcpy(buffers[size_t(i)].data(), dense.samples.Data() + size_t(frame) * DenseCurves,
                        2 * DenseCurves * sizeof(float));
        }
        benchmark::DoNotOptimize(buffers[0][0]);
        benchmark::ClobberMemory();
        clock += Step;
        if (clock >= Length)
            clock -= Length;
    }
    state.SetItemsProcessed(state.iterations() * Instances);
}
BENCHMARK(BM_Baseline_DenseMemcpy)->Unit(benchmark::kMicrosecond);

}  // namespace
