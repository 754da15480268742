/*
 * Keeps a device's frame statistics: skinning counts, times read from the performance counter and
 * a saturating estimate of render-target memory. The counters raised together for a skinned mesh
 * are split between the two resets, so they are not all cleared together. Both EndTiming methods
 * measure from the one start time that BeginTiming stores, so a second BeginTiming discards the
 * first interval.
 */
#include "graphics/frame_stats.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "core/threads/performance_counter.h"

namespace {

double NowSeconds() { return double(ReadPerformanceCounter()) / double(PerformanceCounterFrequency); }

uint64_t SaturatingMultiply(uint64_t a, uint64_t b)
{
    uint64_t product = 0;
    if (__builtin_mul_overflow(a, b, &product))
        return std::numeric_limits<uint64_t>::max();
    return product;
}

uint64_t SaturatingAdd(uint64_t a, uint64_t b)
{
    uint64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return std::numeric_limits<uint64_t>::max();
    return sum;
}

}  // namespace

void FrameStats::Construct()
{
    renderTarget = RenderTargetEstimate{};
}

void FrameStats::SetRenderTargetInfo(int32_t width, int32_t height, int32_t bytesA, int32_t bytesC, int32_t bytesB,
                                     int32_t samples)
{
    RenderTargetEstimate& t = renderTarget;
    t.width = width;
    t.height = height;
    if (bytesA >= 0)
        t.bytesA = bytesA;
    if (bytesC >= 0)
        t.bytesC = bytesC;
    if (bytesB >= 0)
        t.bytesB = bytesB;
    if (samples >= 0)
        t.samples = samples;
    // The clamp comes before the cast, as -1 cast to unsigned 64 bits would be a huge size. With
    // 64 x 64, A, B and C of 4 and samples 0, the result is 4096 x (8 x 1 + 4) = 49,152.
    const uint64_t pixels = SaturatingMultiply(uint64_t(std::max(width, 0)), uint64_t(std::max(height, 0)));
    const uint64_t perSample = uint64_t(t.bytesA) + uint64_t(t.bytesB);
    const uint64_t perPixel = SaturatingAdd(SaturatingMultiply(perSample, uint64_t(std::max(t.samples, 1))),
                                            uint64_t(t.bytesC));
    t.bytes = SaturatingMultiply(pixels, perPixel);
}

void FrameStats::Reset()
{
    // Only the skinning counters are carried over into the zeroed record, so a new counter field
    // is cleared here unless it is copied too; clearTicks is zeroed this way.
    FrameStatsCounters cleared;
    std::memcpy(cleared.skinnedVertices, counters.skinnedVertices, sizeof(cleared.skinnedVertices));
    std::memcpy(cleared.skinnedMeshes, counters.skinnedMeshes, sizeof(cleared.skinnedMeshes));
    cleared.skinnedVertices[1] = 0;
    counters = cleared;
}

void FrameStats::ResetFrameTimes()
{
    counters.skinnedVertices[0] = 0;
    counters.skinnedVertices[2] = 0;
    counters.skinnedMeshes[0] = 0;
    counters.skinnedMeshes[1] = 0;
    accumulatedTime1 = 0.0f;
}

void FrameStats::BeginTiming()
{
    running = 1;
    startTime = NowSeconds();
}

void FrameStats::EndTimingInto1()
{
    running = 0;
    // Subtracted in double and narrowed afterwards, since a float loses small steps in a large
    // counter time.
    accumulatedTime1 += float(NowSeconds() - startTime);
}

void FrameStats::EndTimingInto2()
{
    running = 0;
    accumulatedTime2 += float(NowSeconds() - startTime);
}

void FrameStats::CopyCountersFrom(const FrameStats& other)
{
    counters = other.counters;
    accumulatedTime1 = other.accumulatedTime1;
    accumulatedTime2 = other.accumulatedTime2;
}

void FrameStats::CountDeviceSkinnedMesh(uint32_t vertexCount)
{
    for (uint64_t& counter : counters.skinnedVertices)
        counter += vertexCount;
    for (uint32_t& counter : counters.skinnedMeshes)
        ++counter;
}
