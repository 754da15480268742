#pragma once
// Clip time and clip sampling: a state's normalised time turned into a clip time, and the
// streamed, dense and constant curves of a prepared clip evaluated at a clip time into one
// flat array of floats.
//
// Streamed data is a sequence of frames {f32 time; u32 key count n; n keys of {u32 curve;
// f32 c3, c2, c1, c0}}, ascending in time and ended by a frame at +infinity. A key's value at
// t is ((c3 d + c2) d + c1) d + c0 with d = t - the frame's time. The per-instance cache keeps
// the last key of every streamed curve and the byte position of the next frame, so sampling
// forward only reads the frames passed since the last sample; sampling backward restarts
// from the first frame. The cache holds its keys in blocks of four curves, lane by lane, so
// that four cubics evaluate at once. Nothing on the sampling path allocates.
//
// Dense data holds frameCount frames of curveCount floats, linearly interpolated between the
// two frames around (t - beginTime) x sampleRate, clamped to the first and last frame (just
// before the first frame it extrapolates from frames 0 and 1).
//
// Threads: sampling touches only the cache and the buffer it is given.

#include <cstddef>
#include <cstdint>

#include "modules/animation/clips/clip_runtime_definition.h"
#include "serialize/blob/offset_ptr.h"

// The clip time of normalised time a: looping, the fraction of a + cycleOffset (plus one
// when wrap is set) with the whole cycles as the loop count; otherwise a clamped to [0, 1]
// and loop count 0. A negative direction plays the fraction backward (1 - f). Answers
// startTime + f (stopTime - startTime).
float ClipTime(float a, float startTime, float stopTime, float cycleOffset, bool loop, float direction,
               float& fraction, int32_t& loopCount, bool wrap);

struct alignas(16) StreamedKeyBlock {
    float time[4];
    float c3[4];
    float c2[4];
    float c1[4];
    float c0[4];
};

struct ClipSampleCache {
    StreamedKeyBlock* keys = nullptr;
    size_t keyCount = 0;
    float cacheTime = 0.0f;
    size_t cursor = 0;
    size_t constantCount = 0;

    // Zero keys for the streamed curves, cursor 0, the lowest cache time; the constant count
    // is the clip's. Null when the allocator refuses.
    static ClipSampleCache* Create(const ClipData& data, BlobAllocator& allocator);
    // The same for a buffer of total curves: the constants fill what the streamed and dense
    // curves leave. A total below those two is refused with null and a report.
    static ClipSampleCache* CreateForTotal(const ClipData& data, size_t total, BlobAllocator& allocator);
    // Frees the keys and the record; null does nothing.
    static void Release(ClipSampleCache* cache, BlobAllocator& allocator);
    // Forgets every key: the next sample reads the stream from its start.
    static void Restart(ClipSampleCache& cache);
};

struct ClipSampleBuffer {
    float* values = nullptr;
    size_t count = 0;

    // count zeroed floats (no array for 0); null when the allocator refuses.
    static ClipSampleBuffer* Create(size_t count, BlobAllocator& allocator);
    // One float per curve of the clip.
    static ClipSampleBuffer* CreateForClip(const ClipData& data, BlobAllocator& allocator);
    static void Release(ClipSampleBuffer* buffer, BlobAllocator& allocator);
};
