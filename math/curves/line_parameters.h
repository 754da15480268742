#pragma once
// LineParameters: the look of a line-style renderer (the polyline renderer, the trail
// renderer), one shared copy-on-write block (math/curves/line_shared_block.h): the width
// multiplier and width curve, the colour gradient, the arc steps of rounded corners and
// caps, the alignment of the ribbon and how the u texture coordinate runs.
//
// Writers unshare first: `block = LineParameters::Unshare(block)`, then write. Build jobs read the
// block while they hold a reference of their own and never write it (the width curve is
// evaluated through the job's own segment cache).
//
// Stored form (the list below), node version 2, in order: widthMultiplier (f32), widthCurve
// (the curve's own form), colorGradient (the gradient's 72 bytes), numCornerVertices,
// numCapVertices, alignment, textureMode (i32 each). By name, a block stored at node version 1
// or before also holds startWidth, endWidth (f32) and startColor, endColor (ColorRGBA32),
// which replace the multiplier, the width curve and the gradient (UpgradeByName). Stored
// values are taken as they are; the owner's consistency check validates them.

#include <cstdint>

#include "math/curves/animation_curve.h"
#include "math/curves/gradient.h"
#include "math/curves/line_shared_block.h"

// How the ribbon is oriented.
enum class LineAlignment : int32_t {
    View = 0,  // camera-facing: line space is the camera's space
    // Any other stored value: the ribbon lies in the x-y plane of the renderer's transform.
    Local = 1,
};

// How the u texture coordinate runs along the line.
enum class LineTextureMode : int32_t {
    LengthFraction = 0,  // distance along the line / total length
    Length = 1,          // distance along the line
    IndexFraction = 2,   // point index / (n - 1)
    Index = 3,           // point index
};

class LineParameters;

// The older form of a stored block (node version 1 and before): start and end width and
// colour, turned into the multiplier, a two-key width curve and a two-key gradient.
void UpgradeLineParameters(LineParameters& parameters, float startWidth, float endWidth, ColorRGBA32 startColor,
                           ColorRGBA32 endColor);

class LineParameters : public SharedLineBlock {
public:
    // Arc steps of corners and caps are kept within [0, MaximumArcSteps].
    static constexpr int32_t MaximumArcSteps = 90;
    // L0: a width multiplier not above it becomes 0 on validation.
    static constexpr float MinimumWidthMultiplier = 0.0f;
    static constexpr const char* TypeName = "LineParameters";
    static constexpr int32_t Version = 2;
    // Stored at this version or before: single start and end widths and colours.
    static constexpr int32_t LastSingleWidthVersion = 1;
    static constexpr uint32_t MinimumStreamSize =
        4 + AnimationCurve::MinimumStreamSize + Gradient::MinimumStreamSize + 16;
    static constexpr const char* WidthMultiplierFieldName = "widthMultiplier";
    static constexpr const char* WidthCurveFieldName = "widthCurve";
    static constexpr const char* ColorGradientFieldName = "colorGradient";
    static constexpr const char* NumCornerVerticesFieldName = "numCornerVertices";
    static constexpr const char* NumCapVerticesFieldName = "numCapVertices";
    static constexpr const char* AlignmentFieldName = "alignment";
    static constexpr const char* TextureModeFieldName = "textureMode";
    static constexpr const char* StartWidthFieldName = "startWidth";
    static constexpr const char* EndWidthFieldName = "endWidth";
    static constexpr const char* StartColorFieldName = "startColor";
    static constexpr const char* EndColorFieldName = "endColor";

    // Count 1, the label, then Reset.
    explicit LineParameters(MemoryLabel label);
    // Count 1, the source's label, a copy of every field.
    LineParameters(const LineParameters& other) = default;

    // The block to write: this one when held once, else a fresh copy (UnshareLineBlock).
    static LineParameters* Unshare(LineParameters* block) { return UnshareLineBlock(block); }

    // Multiplier 1, width curve the single key (0, 1), white opaque gradient, integers 0.
    void Reset();
    // Multiplier 0 unless above MinimumWidthMultiplier; arc steps clamped into range.
    void Validate();

    // True for camera-facing ribbons (alignment 0).
    bool FacesCamera() const { return alignment == static_cast<int32_t>(LineAlignment::View); }

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Float(WidthMultiplierFieldName, widthMultiplier);
        visitor.Record(WidthCurveFieldName, widthCurve);
        visitor.Record(ColorGradientFieldName, colorGradient);
        visitor.Int32(NumCornerVerticesFieldName, numCornerVertices);
        visitor.Int32(NumCapVerticesFieldName, numCapVertices);
        visitor.Int32(AlignmentFieldName, alignment);
        visitor.Int32(TextureModeFieldName, textureMode);
    }
    // A block of version 1 or before: its widths and colours (white and 1 where absent).
    template <class Upgrade>
    void UpgradeByName(Upgrade& visitor)
    {
        if (!visitor.StoredVersionAtMost(LastSingleWidthVersion))
            return;
        float startWidth = 1.0f;
        float endWidth = 1.0f;
        ColorRGBA32 startColor(255, 255, 255, 255);
        ColorRGBA32 endColor(255, 255, 255, 255);
        visitor.Float(StartWidthFieldName, startWidth);
        visitor.Float(EndWidthFieldName, endWidth);
        visitor.Record(StartColorFieldName, startColor);
        visitor.Record(EndColorFieldName, endColor);
        UpgradeLineParameters(*this, startWidth, endWidth, startColor, endColor);
    }

    float widthMultiplier = 1.0f;
    AnimationCurve widthCurve;
    Gradient colorGradient;
    int32_t numCornerVertices = 0;
    int32_t numCapVertices = 0;
    int32_t alignment = 0;
    int32_t textureMode = 0;
};

// The arc-step count the builder and the vertex count use: clamped into [0, 90], so that
// a block read but not yet validated never sizes a line apart from what is built.
constexpr int32_t ClampLineArcSteps(int32_t steps)
{
    return steps < 0 ? 0 : (steps > LineParameters::MaximumArcSteps ? LineParameters::MaximumArcSteps : steps);
}

