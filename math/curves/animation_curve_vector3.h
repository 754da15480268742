#pragma once
// AnimationCurveVector3: the three-component keyframe curve of positions, scales and Euler
// angles (keyframe_curve.h), with each component stepped on its own: component c of a
// segment is constant when component c of the left key's out-slope or of the right key's
// in-slope is the step marker. Clips assemble it from one scalar curve per component.
// Stored as the scalar curve (KeyframeCurve::Fields) under its type name and version, with
// keys of ten 32-bit words.

#include "math/curves/animation_curve.h"
#include "math/curves/keyframe_curve.h"

class AnimationCurveVector3 : public KeyframeCurve<Vector3CurveTraits> {
public:
    // One stored type name and version for the three curve kinds (AnimationCurve's): they
    // differ only in the type of the keys' value and slopes.
    static constexpr const char* TypeName = AnimationCurve::TypeName;
    static constexpr int32_t Version = AnimationCurve::Version;
    static constexpr uint32_t MinimumStreamSize = 16;

    using KeyframeCurve::SetComponentCurve;
};
