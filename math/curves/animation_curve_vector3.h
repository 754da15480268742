#pragma once
// AnimationCurveVector3: the three-component keyframe curve of positions, scales and Euler
// angles (keyframe_curve.h), with each component stepped on its own: component c of a
// segment is constant when component c of the left key's out-slope or of the right key's
// in-slope is the step marker. Clips assemble it from one scalar curve per component.
// Transfers as the scalar curve's (curve_transfer.h), with keys of ten 32-bit words.

#include "math/curves/animation_curve.h"
#include "math/curves/curve_transfer.h"
#include "math/curves/keyframe_curve.h"

class AnimationCurveVector3 : public KeyframeCurve<Vector3CurveTraits> {
public:
    using KeyframeCurve::SetComponentCurve;

    template <class FieldTreeBuilder>
    void TransferFieldTree(FieldTreeBuilder& builder)
    {
        CurveTransfer::TransferFieldTree<KeyframeVector3Fields>(builder, *this);
    }
    template <class StreamRead>
    void TransferRead(StreamRead& reader)
    {
        CurveTransfer::TransferRead(reader, *this, false);
    }
    template <class StreamRead>
    void TransferReadSwapped(StreamRead& reader)
    {
        CurveTransfer::TransferRead(reader, *this, true);
    }
    template <class StreamWrite>
    void TransferWrite(StreamWrite& writer) const
    {
        CurveTransfer::TransferWrite(writer, *this);
    }
    template <class ByName>
    void TransferByName(ByName& context)
    {
        CurveTransfer::TransferByName<KeyframeVector3Fields>(context, *this);
    }
};
