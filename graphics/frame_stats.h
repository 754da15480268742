#pragma once
// FrameStats: what a device drew in a frame, a timer for parts of the frame, and an estimate of
// the render target's memory. Each device holds a current record and a saved copy; the base
// device counts its dynamic batches here and the back ends add their own counts to the same
// record. A record belongs to its device's rendering thread.

#include <cstdint>

// The counters that SaveStats and RestoreStats copy (with the two accumulated times).
struct FrameStatsCounters {
    uint32_t firstBlock[5] = {};
    // The second block: 25 words, the batching time taking two of them.
    uint32_t dynamicBatches = 0;
    uint32_t dynamicBatchedMeshes = 0;
    uint32_t dynamicBatchPrimitives = 0;
    uint32_t dynamicBatchVertices = 0;
    uint32_t eventCount = 0;
    int64_t dynamicBatchTicks = 0;  // performance-counter ticks
    uint32_t secondBlockOther[18] = {};
    // The third block: the skinning counters, three of skinned vertices (64-bit) and two of
    // skinned meshes, each raised together for every mesh the device skins and cleared at
    // different resets (see Reset and ResetFrameTimes).
    uint64_t skinnedVertices[3] = {};
    uint32_t skinnedMeshes[2] = {};
    uint8_t counterBytes[64] = {};
    // Performance-counter ticks spent in camera clears while the record's timer ran.
    int64_t clearTicks = 0;
};

// Width, height, the per-pixel and per-sample byte sizes and the sample count of the target,
// with the estimate in bytes. The estimate is kept in 64 bits: 8192 x 8192 targets of wide
// formats pass what 32 bits hold.
struct RenderTargetEstimate {
    int32_t width = 64;
    int32_t height = 64;
    int32_t bytesC = 4;  // per pixel
    int32_t bytesA = 4;  // per sample
    int32_t bytesB = 4;  // per sample
    int32_t samples = 0;
    uint64_t bytes = 0xC000;
    uint32_t extra[2] = {};
};

class FrameStats {
public:
    // Width and height 64, byte sizes 4, sample count 0, estimate 0xC000 (49,152 bytes).
    FrameStats() { Construct(); }
    void Construct();

    // Width and height always taken; each of the other four only when not negative. Estimate =
    // width x height x ((A + B) x max(samples, 1) + C), negative width or height counting as 0
    // and the product saturating at the largest 64-bit value.
    void SetRenderTargetInfo(int32_t width, int32_t height, int32_t bytesA, int32_t bytesC, int32_t bytesB,
                             int32_t samples);
    // Clears the first two counter blocks, the 64-byte block and the second skinned-vertex
    // counter (the part ResetFrameTimes leaves alone).
    void Reset();
    // Clears the first and third skinned-vertex counters, both skinned-mesh counters and time one.
    void ResetFrameTimes();

    // Running flag on; the start time is now (seconds of the performance counter).
    void BeginTiming();
    // Running flag off; adds now minus the start to accumulated time one or two.
    void EndTimingInto1();
    void EndTimingInto2();
    bool IsTiming() const { return running != 0; }

    // The counter blocks and both accumulated times, not the estimate or the timer's state.
    void CopyCountersFrom(const FrameStats& other);
    // One mesh the device skinned: vertexCount on every skinned-vertex counter, one on each
    // skinned-mesh counter.
    void CountDeviceSkinnedMesh(uint32_t vertexCount);

    FrameStatsCounters counters;
    RenderTargetEstimate renderTarget;
    double startTime = 0.0;  // seconds
    float accumulatedTime1 = 0.0f;  // seconds
    float accumulatedTime2 = 0.0f;  // seconds
    uint8_t running = 0;
};
