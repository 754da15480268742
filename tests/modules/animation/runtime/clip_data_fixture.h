#pragma once
// Builders of prepared clip data for the sampling tests, the humanoid clip fixture and the
// sampling benchmarks: a streamed part from per-curve cubic keys (the frames in time order and
// the terminating frame at +infinity), dense frames and constants, and a brute-force sampler
// that finds each streamed curve's key by binary search.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <new>
#include <vector>

#include "modules/animation/clips/clip_runtime_definition.h"
#include "serialize/blob/blob_allocation.h"

namespace ClipDataFixture {

struct CubicKey {
    float time;
    float c3, c2, c1, c0;
};

// Keys per streamed curve, each curve's keys ascending in time.
using StreamedCurves = std::vector<std::vector<CubicKey>>;

inline uint32_t Bits(float value)
{
    uint32_t word;
    std::memcpy(&word, &value, sizeof(word));
    return word;
}

// The stream words of the curves: one frame per distinct key time, then the terminator.
inline std::vector<uint32_t> StreamWords(const StreamedCurves& curves, bool terminate = true)
{
    std::map<float, std::vector<std::pair<uint32_t, CubicKey>>> frames;
    for (uint32_t curve = 0; curve < curves.size(); ++curve)
        for (const CubicKey& key : curves[curve])
            frames[key.time].push_back({curve, key});
    std::vector<uint32_t> words;
    for (const auto& [time, keys] : frames) {
        words.push_back(Bits(time));
        words.push_back(uint32_t(keys.size()));
        for (const auto& [curve, key] : keys) {
            words.push_back(curve);
            words.push_back(Bits(key.c3));
            words.push_back(Bits(key.c2));
            words.push_back(Bits(key.c1));
            words.push_back(Bits(key.c0));
        }
    }
    if (terminate) {
        words.push_back(Bits(std::numeric_limits<float>::infinity()));
        words.push_back(0);
    }
    return words;
}

inline void SetStreamed(ClipData& data, BlobAllocator& allocator, const std::vector<uint32_t>& words,
                        uint32_t curveCount)
{
    auto* out = static_cast<uint32_t*>(
        OffsetPtrArray::AllocateWords(RefOf(data.streamed.data, &allocator), uint32_t(words.size())));
    std::copy(words.begin(), words.end(), out);
    data.streamed.curveCount = curveCount;
}

// frames[f][c]: frame f of curve c.
inline void SetDense(ClipData& data, BlobAllocator& allocator, const std::vector<std::vector<float>>& frames,
                     float sampleRate, float beginTime)
{
    const uint32_t curves = frames.empty() ? 0 : uint32_t(frames[0].size());
    auto* out = static_cast<float*>(
        OffsetPtrArray::AllocateFloats(RefOf(data.dense.samples, &allocator), uint32_t(frames.size()) * curves));
    for (size_t f = 0; f < frames.size(); ++f)
        std::copy(frames[f].begin(), frames[f].end(), out + f * curves);
    data.dense.frameCount = int32_t(frames.size());
    data.dense.curveCount = curves;
    data.dense.sampleRate = sampleRate;
    data.dense.beginTime = beginTime;
}

inline void SetConstants(ClipData& data, BlobAllocator& allocator, const std::vector<float>& values)
{
    auto* out = static_cast<float*>(
        OffsetPtrArray::AllocateFloats(RefOf(data.constant.data, &allocator), uint32_t(values.size())));
    std::copy(values.begin(), values.end(), out);
}

inline ClipData* NewClipData(BlobAllocator& allocator)
{
    return new (allocator.Allocate(sizeof(ClipData), alignof(ClipData))) ClipData();
}

// The value of a curve at t: its last key at or before t, 0 before its first.
inline float EvaluateBySearch(const std::vector<CubicKey>& keys, float t)
{
    const auto after = std::upper_bound(keys.begin(), keys.end(), t,
                                        [](float time, const CubicKey& key) { return time < key.time; });
    if (after == keys.begin())
        return 0.0f;
    const CubicKey& key = *(after - 1);
    const float d = t - key.time;
    return ((key.c3 * d + key.c2) * d + key.c1) * d + key.c0;
}

// Every curve of the clip by search, dense by the same linear interpolation, constants copied.
inline void SampleBySearch(const StreamedCurves& streamed, const ClipData& data, float t, float* out)
{
    for (size_t curve = 0; curve < streamed.size(); ++curve)
        out[curve] = EvaluateBySearch(streamed[curve], t);
    out += streamed.size();
    const DenseClipPart& dense = data.dense;
    if (dense.curveCount != 0) {
        const float x = (t - dense.beginTime) * dense.sampleRate;
        const int32_t i = int32_t(x);
        const float f = x - float(i);
        const int32_t last = dense.frameCount - 1;
        const int32_t a = std::clamp(i, 0, last);
        const int32_t b = std::clamp(i + 1, 0, last);
        for (uint32_t c = 0; c < dense.curveCount; ++c) {
            const float va = dense.samples[uint32_t(a) * dense.curveCount + c];
            const float vb = dense.samples[uint32_t(b) * dense.curveCount + c];
            out[c] = va + (vb - va) * f;
        }
        out += dense.curveCount;
    }
    for (uint32_t c = 0; c < data.constant.data.Size(); ++c)
        out[c] = data.constant.data[c];
}

}  // namespace ClipDataFixture
