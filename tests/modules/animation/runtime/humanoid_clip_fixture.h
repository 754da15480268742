#pragma once
// A prepared humanoid clip for the clip pose and root motion tests, the clip sampling fuzz
// seeds and the root motion benchmark: a one-second looping cycle whose root walks 2 units
// along z with a sway in x, bobs in y and turns about y, with goal 0 lifting, four body DoF,
// one finger DoF and one translation DoF.
//
// Sampled values: streamed 0-4 (root x, root z, root rotation y and w, goal 0 y), dense 5-10
// (root y, body DoF 0-3, goal 1 x) at 30 frames a second, constants 11-12 (hand 0 DoF 0,
// translation DoF 0 x). The value pairs hold each curve at the start and the stop time, and
// transform0 and transform1 the root there, all from the same curves.

#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#include "modules/animation/clips/clip_runtime_definition.h"
#include "modules/animation/runtime/human_curve_names.h"
#include "serialize/blob/blob_allocation.h"
#include "tests/modules/animation/runtime/clip_data_fixture.h"

namespace HumanoidClipFixture {

inline constexpr uint32_t StreamedCount = 5;
inline constexpr uint32_t DenseCount = 6;
inline constexpr uint32_t CurveCount = 13;
inline constexpr float FrameRate = 30.0f;
inline constexpr uint32_t FrameCount = 31;

// The humanoid curve of each sampled value.
inline constexpr int32_t HumanOf[CurveCount] = {7, 9, 11, 13, 15, 8, 42, 43, 44, 45, 21, 94, 134};

// Streamed keys: linear pieces (c1 slope, c0 value) and one cubic, each curve continuous
// enough to read as a motion.
inline ClipDataFixture::StreamedCurves Streamed()
{
    using Key = ClipDataFixture::CubicKey;
    ClipDataFixture::StreamedCurves curves(StreamedCount);
    curves[0] = {Key{0.0f, 0.0f, 0.0f, 0.4f, 0.0f}, Key{0.5f, 0.0f, 0.0f, -0.4f, 0.2f}};
    curves[1] = {Key{0.0f, 0.0f, 0.0f, 2.0f, 0.0f}, Key{0.5f, 0.0f, 0.0f, 2.0f, 1.0f}};
    // A turn of about 0.2 radians over the cycle: rotation y rises, w stays near 1.
    curves[2] = {Key{0.0f, 0.0f, 0.0f, 0.1f, 0.0f}, Key{0.25f, 0.4f, -0.2f, 0.1f, 0.025f}, Key{0.75f, 0.0f, 0.0f, 0.1f, 0.075f}};
    curves[3] = {Key{0.0f, 0.0f, 0.0f, -0.01f, 1.0f}};
    curves[4] = {Key{0.0f, 0.0f, 0.0f, 0.0f, 0.1f}, Key{0.3f, -2.0f, 1.0f, 0.5f, 0.1f}, Key{0.8f, 0.0f, 0.0f, 0.0f, 0.1f}};
    return curves;
}

inline std::vector<std::vector<float>> DenseFrames()
{
    std::vector<std::vector<float>> frames(FrameCount, std::vector<float>(DenseCount));
    for (uint32_t f = 0; f < FrameCount; ++f) {
        const float t = float(f) / FrameRate;
        frames[f] = {1.0f + 0.05f * std::sin(12.566371f * t), 0.2f * t, -0.1f * t, 0.3f * std::sin(6.2831853f * t),
                     0.05f, 0.15f + 0.1f * t};
    }
    return frames;
}

inline const std::vector<float>& Constants()
{
    static const std::vector<float> values = {0.4f, -0.03f};
    return values;
}

// Every curve at t by search, dense by the same interpolation, into out (CurveCount values).
inline void ReferenceValues(const ClipData& data, float t, float* out)
{
    ClipDataFixture::SampleBySearch(Streamed(), data, t, out);
}

inline ClipRuntimeDefinition* Build(BlobAllocator& allocator)
{
    auto* clip = new (allocator.Allocate(sizeof(ClipRuntimeDefinition), alignof(ClipRuntimeDefinition)))
        ClipRuntimeDefinition();
    ClipData* data = ClipDataFixture::NewClipData(allocator);
    ClipDataFixture::SetStreamed(*data, allocator, ClipDataFixture::StreamWords(Streamed()), StreamedCount);
    ClipDataFixture::SetDense(*data, allocator, DenseFrames(), FrameRate, 0.0f);
    ClipDataFixture::SetConstants(*data, allocator, Constants());
    clip->clipData.Set(data);
    clip->startTime = 0.0f;
    clip->stopTime = 1.0f;
    for (uint32_t curve = 0; curve < CurveCount; ++curve)
        clip->humanoidCurveIndex.indices[HumanOf[curve]] = int32_t(curve);
    auto* pairs = static_cast<ClipValuePair*>(OffsetPtrArray::AllocateVector2(RefOf(clip->valuePairs, &allocator), CurveCount));
    float first[CurveCount];
    float second[CurveCount];
    ReferenceValues(*data, clip->startTime, first);
    ReferenceValues(*data, clip->stopTime, second);
    for (uint32_t curve = 0; curve < CurveCount; ++curve)
        pairs[curve] = ClipValuePair{first[curve], second[curve]};
    const auto root = [](const float* v) {
        TrsTransform t;
        const float n = std::sqrt(v[2] * v[2] + v[3] * v[3]);
        t.position = BlobFields::Float3Slot{v[0], v[5], v[1], 0.0f};
        t.rotation = BlobFields::Float4Slot{0.0f, v[2] / n, 0.0f, v[3] / n};
        return t;
    };
    clip->transform0 = root(first);
    clip->transform1 = root(second);
    // Looping, with no offsets relative to the start.
    for (uint8_t& flag : clip->runtimeFlags)
        flag = 0;
    clip->runtimeFlags[1] = 1;
    return clip;
}

}  // namespace HumanoidClipFixture
