#pragma once
// AnimationCurveVector3: the three-component keyframe curve of positions, scales and Euler
// angles (keyframe_curve.h), with each component stepped on its own: component c of a
// segment is constant when component c of the left key's out-slope or of the right key's
// in-slope is the step marker. Clips assemble it from one scalar curve per component.
// Transfers as the scalar curve's (curve_transfer.h), with keys of ten 32-bit words.

#include "math/curves/animation_curve.h"
#include "math/curves/curve_transfer.h"
#include "math/curves/keyframe_curve.h"

class AnimationCurveVector3 : public KeyframeCurve<Vector3CurveTraits>,
                              public CurveTransferEntryPoints<AnimationCurveVector3, KeyframeVector3Fields> {
public:
    using KeyframeCurve::SetComponentCurve;
};
