#pragma once
// The transfers of LineParameters, templates over the transfer context. The members each
// context must offer are those of math/curves/animation_curve.h and math/curves/gradient.h
// (which the width curve and the gradient use), plus
//   read by name:  VersionAtMost (int32_t) -> bool   of the open node.
//
// Stored form, node version 2, in order: widthMultiplier (f32), widthCurve (the curve's own
// form), colorGradient (the gradient's 72 bytes), numCornerVertices, numCapVertices,
// alignment, textureMode (i32 each). By name, a block stored at node version 1 or before
// also holds startWidth, endWidth (f32) and startColor, endColor (ColorRGBA32), which
// replace the multiplier, the width curve and the gradient (UpgradeLineParameters).
// Stored values are taken as they are; the owner's consistency check validates them.

#include "math/curves/line_parameters.h"
#include "math/vector_transfer.h"

namespace LineParametersTransfer {

inline constexpr const char* WidthMultiplierField = "widthMultiplier";
inline constexpr const char* WidthCurveField = "widthCurve";
inline constexpr const char* ColorGradientField = "colorGradient";
inline constexpr const char* NumCornerVerticesField = "numCornerVertices";
inline constexpr const char* NumCapVerticesField = "numCapVertices";
inline constexpr const char* AlignmentField = "alignment";
inline constexpr const char* TextureModeField = "textureMode";
inline constexpr const char* CurveType = "AnimationCurve";
inline constexpr const char* GradientType = "Gradient";
inline constexpr const char* TypeName = "LineParameters";
// The fields of node version 1.
inline constexpr const char* StartWidthField = "startWidth";
inline constexpr const char* EndWidthField = "endWidth";
inline constexpr const char* StartColorField = "startColor";
inline constexpr const char* EndColorField = "endColor";
inline constexpr int32_t LastSingleWidthVersion = 1;

template <class Reader>
void ReadFields(Reader& reader, LineParameters& parameters, bool swapped)
{
    if (swapped) {
        VectorTransfer::ReadFloatSwapped(reader, parameters.widthMultiplier);
        parameters.widthCurve.TransferReadSwapped(reader);
        parameters.colorGradient.TransferReadSwapped(reader);
        Int32Value::TransferReadSwapped(reader, parameters.numCornerVertices);
        Int32Value::TransferReadSwapped(reader, parameters.numCapVertices);
        Int32Value::TransferReadSwapped(reader, parameters.alignment);
        Int32Value::TransferReadSwapped(reader, parameters.textureMode);
    } else {
        VectorTransfer::ReadFloat(reader, parameters.widthMultiplier);
        parameters.widthCurve.TransferRead(reader);
        parameters.colorGradient.TransferRead(reader);
        Int32Value::TransferRead(reader, parameters.numCornerVertices);
        Int32Value::TransferRead(reader, parameters.numCapVertices);
        Int32Value::TransferRead(reader, parameters.alignment);
        Int32Value::TransferRead(reader, parameters.textureMode);
    }
}

// A colour field by name; absent, the colour keeps its value.
template <class ByName>
void ColorByName(ByName& context, const char* name, ColorRGBA32& color)
{
    if (context.FindField(name, ColorTransfer::TypeName, nullptr, true) == 0)
        return;
    color.TransferByName(context);
    context.EndField();
}

}  // namespace LineParametersTransfer

template <class FieldTreeBuilder>
void LineParameters::TransferFieldTree(FieldTreeBuilder& builder)
{
    using namespace LineParametersTransfer;
    builder.SetVersion(NodeVersion);
    VectorTransfer::FloatFieldTree(builder, WidthMultiplierField, widthMultiplier);
    builder.BeginField(WidthCurveField, CurveType, &widthCurve, 0);
    widthCurve.TransferFieldTree(builder);
    builder.EndField();
    builder.BeginField(ColorGradientField, GradientType, &colorGradient, 0);
    colorGradient.TransferFieldTree(builder);
    builder.EndField();
    Int32Value::TransferFieldTree(builder, numCornerVertices, NumCornerVerticesField, 0);
    Int32Value::TransferFieldTree(builder, numCapVertices, NumCapVerticesField, 0);
    Int32Value::TransferFieldTree(builder, alignment, AlignmentField, 0);
    Int32Value::TransferFieldTree(builder, textureMode, TextureModeField, 0);
}

template <class StreamRead>
void LineParameters::TransferRead(StreamRead& reader)
{
    LineParametersTransfer::ReadFields(reader, *this, false);
}

template <class StreamRead>
void LineParameters::TransferReadSwapped(StreamRead& reader)
{
    LineParametersTransfer::ReadFields(reader, *this, true);
}

template <class StreamWrite>
void LineParameters::TransferWrite(StreamWrite& writer) const
{
    VectorTransfer::WriteFloat(writer, widthMultiplier);
    widthCurve.TransferWrite(writer);
    colorGradient.TransferWrite(writer);
    Int32Value::TransferWrite(writer, numCornerVertices);
    Int32Value::TransferWrite(writer, numCapVertices);
    Int32Value::TransferWrite(writer, alignment);
    Int32Value::TransferWrite(writer, textureMode);
}

// Absent fields keep their values.
template <class ByName>
void LineParameters::TransferByName(ByName& context)
{
    using namespace LineParametersTransfer;
    VectorTransfer::FloatByName(context, WidthMultiplierField, widthMultiplier);
    if (context.FindField(WidthCurveField, CurveType, nullptr, true) != 0) {
        widthCurve.TransferByName(context);
        context.EndField();
    }
    if (context.FindField(ColorGradientField, GradientType, nullptr, true) != 0) {
        colorGradient.TransferByName(context);
        context.EndField();
    }
    ValueTransferDetail::ReadFieldByName<Int32Value>(context, numCornerVertices, NumCornerVerticesField);
    ValueTransferDetail::ReadFieldByName<Int32Value>(context, numCapVertices, NumCapVerticesField);
    ValueTransferDetail::ReadFieldByName<Int32Value>(context, alignment, AlignmentField);
    ValueTransferDetail::ReadFieldByName<Int32Value>(context, textureMode, TextureModeField);

    if (!context.VersionAtMost(LastSingleWidthVersion))
        return;
    float startWidth = 1.0f;
    float endWidth = 1.0f;
    ColorRGBA32 startColor(255, 255, 255, 255);
    ColorRGBA32 endColor(255, 255, 255, 255);
    VectorTransfer::FloatByName(context, StartWidthField, startWidth);
    VectorTransfer::FloatByName(context, EndWidthField, endWidth);
    ColorByName(context, StartColorField, startColor);
    ColorByName(context, EndColorField, endColor);
    UpgradeLineParameters(*this, startWidth, endWidth, startColor, endColor);
}
