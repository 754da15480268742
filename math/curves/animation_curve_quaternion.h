#pragma once
// AnimationCurveQuaternion: the four-component keyframe curve of rotations
// (keyframe_curve.h). A segment is constant at the left key's rotation when any of the eight
// slope components involved is the step marker. Values are interpolated component by
// component and never normalised: callers normalise what they evaluate. Stored as the
// scalar curve (KeyframeCurve::Fields) under its type name and version, with keys of
// thirteen 32-bit words.

#include "math/curves/animation_curve.h"
#include "math/curves/keyframe_curve.h"

class AnimationCurveQuaternion : public KeyframeCurve<QuaternionCurveTraits> {
public:
    // One stored type name and version for the three curve kinds (AnimationCurve's): they
    // differ only in the type of the keys' value and slopes.
    static constexpr const char* TypeName = AnimationCurve::TypeName;
    static constexpr int32_t Version = AnimationCurve::Version;
    static constexpr uint32_t MinimumStreamSize = 16;

    using KeyframeCurve::SetComponentCurve;
    using KeyframeCurve::SmoothTangent;

    // For a valid curve: each key is negated when it lies in the opposite hemisphere (negative
    // four-component dot product) of the key before it, key 0 of the last key; then every key
    // is smoothed in order.
    void EnsureContinuity();

    // For two keys or more: the last key is negated when it lies in the opposite hemisphere
    // of the one before it, then smoothed around the loop.
    void AlignClosingKey();
};
