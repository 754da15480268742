#pragma once
// AnimationCurve: the scalar keyframe curve of clips, audio roll-off, particle parameters,
// line widths and scripts. Beyond what every keyframe curve offers (keyframe_curve.h) it
// evaluates with wrapping: before the first and after the last key it repeats, ping-pongs
// or clamps, each side by its own wrap code, and the repeat branch caches its segment in
// the absolute time of the current repetition, so looping playback also hits the cache.
// Evaluation inside the cached segment is one interval test and one Horner step; a miss
// looks at most three keys either way before it bisects.
//
// Stored form (KeyframeCurve::Fields): node version 2, `keys` (elements `Keyframe`, version
// 2, four floats: time, value, inSlope, outSlope), then i32 preWrapMode, postWrapMode and
// auxMode, the wrap codes as curve wrap codes. Every read invalidates both caches.

#include <cstdint>

#include "math/curves/keyframe_curve.h"

// Wrapped time inside [begin, end]: begin + (d - L floor(d / L)) with L = end - begin,
// d = time - begin.
float WrapTimeRepeat(float time, float begin, float end);
// Back and forth: begin + (L - |r - L|) with r = d - 2L floor(d / 2L).
float WrapTimePingPong(float time, float begin, float end);

class AnimationCurve : public KeyframeCurve<ScalarCurveTraits> {
public:
    static constexpr const char* TypeName = "AnimationCurve";
    static constexpr int32_t Version = 2;
    static constexpr uint32_t MinimumStreamSize = 16;

    // Wrapped evaluation through the given cache or evalCache. One key gives its value for
    // every time; an invalid curve gives 0.
    float Evaluate(float time, CurveSegmentCache* cache = nullptr)
    {
        CurveSegmentCache& segment = cache != nullptr ? *cache : evalCache;
        if (keys.Size() != 1 && segment.Contains(time))
            return segment.Evaluate(time);
        return EvaluateMiss(time, segment);
    }

    // Wrapped evaluation that writes no cache (evalCache's index only starts the search).
    // One key gives its value, no keys 0.
    float EvaluateUncached(float time) const;

    // The time mapped into the key range by the wrap codes; the time itself inside the range
    // or for a curve without keys.
    float WrapTime(float time) const;

    // Adds the flat key (time, value) and smooths it and its neighbours; -1 when refused.
    int32_t AddKeySmooth(float time, float value);

    // Replaces the key at index by key, keeping time order, and answers its new index. A new
    // time within Maths::CurveKeyTolerance of a neighbour, or of the last key, is replaced by
    // the old time. When the curve refuses the key (another key holds that exact time) the
    // original key stays where it was and the answer is -1; an index outside the keys also
    // gives -1 and changes nothing.
    int32_t MoveKey(int32_t index, const Keyframe& key);

    // Removes the keys [first, last) (clamped to the keys).
    void RemoveKeys(int32_t first, int32_t last);

    // Every key time times factor, both slopes of every key divided by it.
    void ScaleTime(float factor);

    using KeyframeCurve::SmoothTangent;

    // The straight slope of each pair of neighbours becomes the left key's out-slope and the
    // right key's in-slope; the first in-slope and the last out-slope stay.
    void SetLinearTangents();


private:
    float EvaluateMiss(float time, CurveSegmentCache& segment);
};
