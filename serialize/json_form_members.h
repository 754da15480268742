/*
 * Fixes, for each compound value, which members are transferred, under which names and in which
 * order. Each function is a template over the context and the value, so a writing and a reading
 * context run the same calls and differ only in what their own operations do. Versioned forms call
 * DeclareVersion first, the one place where the kind of context picks a branch. Nested values,
 * such as the vectors of a box or the keys of a curve, go back through the context's operations;
 * nothing is stored here.
 */
#pragma once
// The members of each value form, walked once for both JSON contexts: JsonWrite's named
// operations take the components as const references and JsonRead's as references, under the
// same names, so one list fixes what the writer writes and the reader looks for. Scope flags
// (writer) and completions after reading stay with each context's own operation.

#include <cstdint>

#include "serialize/json_names.h"

namespace JsonFormMembers {

// A form of version 2 starts with the version member when written, and records its declared
// version when read.
template <class Context>
void DeclareVersion(Context& context, int32_t version)
{
    // The test is made at compile time and the branch not taken is never instantiated, so a
    // context needs only one of the two methods. One that had both would take WriteVersion.
    if constexpr (requires { context.WriteVersion(version); })
        context.WriteVersion(version);
    else
        context.SetDeclaredVersion(version);
}

// Vector is deduced with its constness: a const value gives const components, which suits
// operations that only read them.
template <class Context, class Vector>
void Vector2Members(Context& context, Vector& value)
{
    context.TransferFloat(value.x, JsonName::X);
    context.TransferFloat(value.y, JsonName::Y);
}

template <class Context, class Vector>
void Vector3Members(Context& context, Vector& value)
{
    context.TransferFloat(value.x, JsonName::X);
    context.TransferFloat(value.y, JsonName::Y);
    context.TransferFloat(value.z, JsonName::Z);
}

template <class Context, class Vector>
void Vector4Members(Context& context, Vector& value)
{
    context.TransferFloat(value.x, JsonName::X);
    context.TransferFloat(value.y, JsonName::Y);
    context.TransferFloat(value.z, JsonName::Z);
    context.TransferFloat(value.w, JsonName::W);
}

template <class Context, class Rect>
void RectMembers(Context& context, Rect& value)
{
    // Comes before the members so that the version stands first in the written object.
    DeclareVersion(context, 2);
    context.TransferFloat(value.x, JsonName::X);
    context.TransferFloat(value.y, JsonName::Y);
    context.TransferFloat(value.width, JsonName::Width);
    context.TransferFloat(value.height, JsonName::Height);
}

// Member (r, c) holds column-major element r + 4c; the members stand in row-major order.
template <class Context, class Matrix>
void MatrixMembers(Context& context, Matrix& value)
{
    // Row 1, column 2 takes data[1 + 4 * 2] = data[9] under MatrixElements[1 * 4 + 2] =
    // MatrixElements[6]. Swapping one index without the other would transpose the matrix.
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            context.TransferFloat(value.data[row + 4 * column], JsonName::MatrixElements[row * 4 + column]);
}

template <class Context, class Color>
void ColorMembers(Context& context, Color& value)
{
    context.TransferFloat(value.r, JsonName::R, JsonName::ReferenceMember);
    context.TransferFloat(value.g, JsonName::G, JsonName::ReferenceMember);
    context.TransferFloat(value.b, JsonName::B, JsonName::ReferenceMember);
    context.TransferFloat(value.a, JsonName::A, JsonName::ReferenceMember);
}

template <class Context, class Color>
void Color32Members(Context& context, Color& value)
{
    // The channels travel as whole bytes 0 to 255, unlike the float channels of ColorMembers, and
    // carry no flags of their own.
    context.TransferUInt8(value.r, JsonName::R);
    context.TransferUInt8(value.g, JsonName::G);
    context.TransferUInt8(value.b, JsonName::B);
    context.TransferUInt8(value.a, JsonName::A);
}

template <class Context, class Mask>
void LayerMaskMembers(Context& context, Mask& value)
{
    // The version matters to the value here: JsonRead::CompleteLayerMask takes a mask without one
    // as version 1 and sets its upper 16 bits when bit 5 is set, so 0x20 would come back as
    // 0xFFFF0020.
    DeclareVersion(context, 2);
    context.TransferUInt32(value.bits, JsonName::Bits, JsonName::LayerMaskBitsFlags);
}

template <class Context, class BoxValue>
void AABBMembers(Context& context, BoxValue& value)
{
    context.TransferVector3f(value.center, JsonName::Center);
    context.TransferVector3f(value.extents, JsonName::Extent);
}

template <class Context, class Key>
void KeyframeMembers(Context& context, Key& value)
{
    DeclareVersion(context, 2);
    context.TransferFloat(value.time, JsonName::Time);
    context.TransferFloat(value.value, JsonName::Value);
    context.TransferFloat(value.inSlope, JsonName::InSlope);
    context.TransferFloat(value.outSlope, JsonName::OutSlope);
}

template <class Context, class Curve>
void AnimationCurveMembers(Context& context, Curve& value)
{
    DeclareVersion(context, 2);
    // The element type of keys needs a JsonForm, so the code that instantiates this has to include
    // serialize/json_forms.h.
    context.TransferArray(value.keys, JsonName::Keys, JsonName::ReferenceMember);
    context.TransferInt32(value.preWrapMode, JsonName::PreWrapMode, JsonName::ReferenceMember);
    context.TransferInt32(value.postWrapMode, JsonName::PostWrapMode, JsonName::ReferenceMember);
    context.TransferInt32(value.auxMode, JsonName::AuxMode, JsonName::ReferenceMember);
}

template <class Context, class GradientValue>
void GradientMembers(Context& context, GradientValue& value)
{
    // The count comes from the array's own size, so colorTime has to be a true array, not a
    // pointer. The loops index key, alphaTime and the three name tables with the same count, so
    // each needs at least as many entries.
    constexpr int32_t KeyCount = sizeof(value.colorTime) / sizeof(value.colorTime[0]);
    // Three separate loops keep the colours together, then the colour times, then the alpha times;
    // merging them would change the member order of written text.
    for (int32_t index = 0; index < KeyCount; ++index)
        context.TransferColorRGBA32(value.key[index], JsonName::GradientKeys[index], JsonName::ReferenceMember);
    for (int32_t index = 0; index < KeyCount; ++index)
        context.TransferUInt16(value.colorTime[index], JsonName::GradientColorTimes[index], JsonName::ReferenceMember);
    for (int32_t index = 0; index < KeyCount; ++index)
        context.TransferUInt16(value.alphaTime[index], JsonName::GradientAlphaTimes[index], JsonName::ReferenceMember);
    // Each key slot travels, used or not; the two counts below are carried as plain values and do
    // not shorten the loops.
    context.TransferInt32(value.mode, JsonName::GradientMode, JsonName::ReferenceMember);
    context.TransferUInt8(value.colorKeyCount, JsonName::GradientColorKeyCount, JsonName::ReferenceMember);
    context.TransferUInt8(value.alphaKeyCount, JsonName::GradientAlphaKeyCount, JsonName::ReferenceMember);
}

}  // namespace JsonFormMembers
