#pragma once
// A clip runtime for the animation benchmarks: keyFrames frames of linear keys on each of
// curveCount streamed curves over `length` seconds (a value and slope per curve that seed
// shifts), then the terminator; every curve's start and stop values 0 and 1.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "modules/animation/clips/clip_runtime_definition.h"
#include "serialize/blob/blob_allocation.h"

inline ClipRuntimeDefinition* BuildStreamedClip(BlobAllocator& allocator, uint32_t seed, uint32_t curveCount,
                                                uint32_t keyFrames, float length)
{
    const auto bits = [](float value) {
        uint32_t word;
        std::memcpy(&word, &value, sizeof(word));
        return word;
    };
    std::vector<uint32_t> words;
    for (uint32_t frame = 0; frame < keyFrames; ++frame) {
        words.push_back(bits(length * float(frame) / float(keyFrames)));
        words.push_back(curveCount);
        for (uint32_t curve = 0; curve < curveCount; ++curve) {
            words.push_back(curve);
            words.push_back(bits(0.0f));
            words.push_back(bits(0.0f));
            words.push_back(bits(float((curve + seed) % 7) * 0.1f));
            words.push_back(bits(float(frame) * 0.01f + float(seed)));
        }
    }
    words.push_back(bits(std::numeric_limits<float>::infinity()));
    words.push_back(0);
    auto* clip = new (allocator.Allocate(sizeof(ClipRuntimeDefinition), alignof(ClipRuntimeDefinition)))
        ClipRuntimeDefinition();
    auto* data = new (allocator.Allocate(sizeof(ClipData), alignof(ClipData))) ClipData();
    auto* out = static_cast<uint32_t*>(
        OffsetPtrArray::AllocateWords(RefOf(data->streamed.data, &allocator), uint32_t(words.size())));
    std::copy(words.begin(), words.end(), out);
    data->streamed.curveCount = curveCount;
    clip->clipData.Set(data);
    clip->stopTime = length;
    auto* pairs =
        static_cast<ClipValuePair*>(OffsetPtrArray::AllocateVector2(RefOf(clip->valuePairs, &allocator), curveCount));
    for (uint32_t curve = 0; curve < curveCount; ++curve)
        pairs[curve] = ClipValuePair{0.0f, 1.0f};
    return clip;
}
