// The fixed JSON forms of the maths and curve value classes, written member by member in the
// order the reader expects them (the reader finds them in any order).

#include "math/aabb.h"
#include "math/color.h"
#include "math/curves/animation_curve.h"
#include "math/curves/gradient.h"
#include "math/curves/keyframe.h"
#include "math/matrix4x4.h"
#include "math/quaternion.h"
#include "math/vector2.h"
#include "math/vector3.h"
#include "serialize/json_forms.h"

void JsonWrite::TransferVector2f(const Vector2f& value, const char* name, uint32_t metaFlags)
{
    WriteField(name, metaFlags, [&] {
        AddScopeMetaFlags(JsonName::MathsValueScope);
        TransferFloat(value.x, JsonName::X);
        TransferFloat(value.y, JsonName::Y);
    });
}

void JsonWrite::TransferVector3f(const Vector3f& value, const char* name, uint32_t metaFlags)
{
    WriteField(name, metaFlags, [&] {
        AddScopeMetaFlags(JsonName::MathsValueScope);
        TransferFloat(value.x, JsonName::X);
        TransferFloat(value.y, JsonName::Y);
        TransferFloat(value.z, JsonName::Z);
    });
}

void JsonWrite::WriteFourFloats(float x, float y, float z, float w, const char* name, uint32_t metaFlags)
{
    WriteField(name, metaFlags, [&] {
        AddScopeMetaFlags(JsonName::MathsValueScope);
        TransferFloat(x, JsonName::X);
        TransferFloat(y, JsonName::Y);
        TransferFloat(z, JsonName::Z);
        TransferFloat(w, JsonName::W);
    });
}

void JsonWrite::TransferQuaternionf(const Quaternionf& value, const char* name, uint32_t metaFlags)
{
    TransferVector4f(value, name, metaFlags);
}

void JsonWrite::TransferMatrix4x4f(const Matrix4x4f& value, const char* name, uint32_t metaFlags)
{
    WriteField(name, metaFlags, [&] {
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                TransferFloat(value.data[row + 4 * column], JsonName::MatrixElements[row * 4 + column]);
    });
}

void JsonWrite::TransferColorRGBAf(const ColorRGBAf& value, const char* name, uint32_t metaFlags)
{
    WriteField(name, metaFlags, [&] {
        AddScopeMetaFlags(JsonName::MathsValueScope);
        TransferFloat(value.r, JsonName::R, JsonName::ReferenceMember);
        TransferFloat(value.g, JsonName::G, JsonName::ReferenceMember);
        TransferFloat(value.b, JsonName::B, JsonName::ReferenceMember);
        TransferFloat(value.a, JsonName::A, JsonName::ReferenceMember);
    });
}

void JsonWrite::TransferColorRGBA32(const ColorRGBA32& value, const char* name, uint32_t metaFlags)
{
    WriteField(name, metaFlags, [&] {
        TransferUInt8(value.r, JsonName::R);
        TransferUInt8(value.g, JsonName::G);
        TransferUInt8(value.b, JsonName::B);
        TransferUInt8(value.a, JsonName::A);
    });
}

void JsonWrite::TransferAABB(const AABB& value, const char* name, uint32_t metaFlags)
{
    WriteField(name, metaFlags, [&] {
        TransferVector3f(value.center, JsonName::Center);
        TransferVector3f(value.extents, JsonName::Extent);
    });
}

void JsonWrite::TransferKeyframe(const Keyframe& value, const char* name, uint32_t metaFlags)
{
    WriteField(name, metaFlags, [&] {
        WriteVersion(2);
        TransferFloat(value.time, JsonName::Time);
        TransferFloat(value.value, JsonName::Value);
        TransferFloat(value.inSlope, JsonName::InSlope);
        TransferFloat(value.outSlope, JsonName::OutSlope);
    });
}

void JsonWrite::TransferAnimationCurve(const AnimationCurve& value, const char* name, uint32_t metaFlags)
{
    WriteField(name, metaFlags, [&] {
        WriteVersion(2);
        TransferArray(value.keys, JsonName::Keys, JsonName::ReferenceMember);
        TransferInt32(value.preWrapMode, JsonName::PreWrapMode, JsonName::ReferenceMember);
        TransferInt32(value.postWrapMode, JsonName::PostWrapMode, JsonName::ReferenceMember);
        TransferInt32(value.auxMode, JsonName::AuxMode, JsonName::ReferenceMember);
    });
}

void JsonWrite::TransferGradient(const Gradient& value, const char* name, uint32_t metaFlags)
{
    WriteField(name, metaFlags, [&] {
        for (int32_t index = 0; index < Gradient::MaximumKeyCount; ++index)
            TransferColorRGBA32(value.key[index], JsonName::GradientKeys[index], JsonName::ReferenceMember);
        for (int32_t index = 0; index < Gradient::MaximumKeyCount; ++index)
            TransferUInt16(value.colorTime[index], JsonName::GradientColorTimes[index], JsonName::ReferenceMember);
        for (int32_t index = 0; index < Gradient::MaximumKeyCount; ++index)
            TransferUInt16(value.alphaTime[index], JsonName::GradientAlphaTimes[index], JsonName::ReferenceMember);
        TransferInt32(value.mode, JsonName::GradientMode, JsonName::ReferenceMember);
        TransferUInt8(value.colorKeyCount, JsonName::GradientColorKeyCount, JsonName::ReferenceMember);
        TransferUInt8(value.alphaKeyCount, JsonName::GradientAlphaKeyCount, JsonName::ReferenceMember);
    });
}
