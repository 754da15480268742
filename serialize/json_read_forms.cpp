// The fixed JSON forms of the maths and curve value classes, read member by member; each
// member is looked up by name, so members may stand in any order or be absent.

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

void JsonRead::TransferVector2f(Vector2f& value, const char* name, uint32_t metaFlags)
{
    ReadField(name, metaFlags, JsonName::Vector2Type, [&] { ReadContent(value); });
}

void JsonRead::TransferVector3f(Vector3f& value, const char* name, uint32_t metaFlags)
{
    ReadField(name, metaFlags, JsonName::Vector3Type, [&] { ReadContent(value); });
}

void JsonRead::TransferQuaternionf(Quaternionf& value, const char* name, uint32_t metaFlags)
{
    ReadField(name, metaFlags, JsonName::QuaternionType, [&] { ReadContent(value); });
}

void JsonRead::TransferMatrix4x4f(Matrix4x4f& value, const char* name, uint32_t metaFlags)
{
    ReadField(name, metaFlags, JsonName::MatrixType, [&] { ReadContent(value); });
}

void JsonRead::TransferColorRGBAf(ColorRGBAf& value, const char* name, uint32_t metaFlags)
{
    ReadField(name, metaFlags, JsonName::ColorType, [&] { ReadContent(value); });
}

void JsonRead::TransferColorRGBA32(ColorRGBA32& value, const char* name, uint32_t metaFlags)
{
    ReadField(name, metaFlags, JsonName::Color32Type, [&] { ReadContent(value); });
}

void JsonRead::TransferAABB(AABB& value, const char* name, uint32_t metaFlags)
{
    ReadField(name, metaFlags, JsonName::AABBType, [&] { ReadContent(value); });
}

void JsonRead::TransferKeyframe(Keyframe& value, const char* name, uint32_t metaFlags)
{
    ReadField(name, metaFlags, JsonName::KeyframeType, [&] { ReadContent(value); });
}

void JsonRead::TransferAnimationCurve(AnimationCurve& value, const char* name, uint32_t metaFlags)
{
    ReadField(name, metaFlags, JsonName::AnimationCurveType, [&] { ReadContent(value); });
}

void JsonRead::TransferGradient(Gradient& value, const char* name, uint32_t metaFlags)
{
    ReadField(name, metaFlags, JsonName::GradientType, [&] { ReadContent(value); });
}

void JsonRead::ReadContent(Vector2f& value)
{
    TransferFloat(value.x, JsonName::X);
    TransferFloat(value.y, JsonName::Y);
}

void JsonRead::ReadContent(Vector3f& value)
{
    TransferFloat(value.x, JsonName::X);
    TransferFloat(value.y, JsonName::Y);
    TransferFloat(value.z, JsonName::Z);
}

void JsonRead::ReadContent(Matrix4x4f& value)
{
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            TransferFloat(value.data[row + 4 * column], JsonName::MatrixElements[row * 4 + column]);
}

void JsonRead::ReadContent(ColorRGBAf& value)
{
    TransferFloat(value.r, JsonName::R, JsonName::ReferenceMember);
    TransferFloat(value.g, JsonName::G, JsonName::ReferenceMember);
    TransferFloat(value.b, JsonName::B, JsonName::ReferenceMember);
    TransferFloat(value.a, JsonName::A, JsonName::ReferenceMember);
}

void JsonRead::ReadContent(ColorRGBA32& value)
{
    TransferUInt8(value.r, JsonName::R);
    TransferUInt8(value.g, JsonName::G);
    TransferUInt8(value.b, JsonName::B);
    TransferUInt8(value.a, JsonName::A);
}

void JsonRead::ReadContent(AABB& value)
{
    TransferVector3f(value.center, JsonName::Center);
    TransferVector3f(value.extents, JsonName::Extent);
}

void JsonRead::ReadContent(Keyframe& value)
{
    SetDeclaredVersion(2);
    TransferFloat(value.time, JsonName::Time);
    TransferFloat(value.value, JsonName::Value);
    TransferFloat(value.inSlope, JsonName::InSlope);
    TransferFloat(value.outSlope, JsonName::OutSlope);
}

// The evaluation caches describe the old keys: reset them whatever was read.
void JsonRead::ReadContent(AnimationCurve& value)
{
    SetDeclaredVersion(2);
    TransferArray(value.keys, JsonName::Keys, JsonName::ReferenceMember);
    TransferInt32(value.preWrapMode, JsonName::PreWrapMode, JsonName::ReferenceMember);
    TransferInt32(value.postWrapMode, JsonName::PostWrapMode, JsonName::ReferenceMember);
    TransferInt32(value.auxMode, JsonName::AuxMode, JsonName::ReferenceMember);
    value.InvalidateCache();
}

// Counts from outside are clamped to the eight entries before the key-count repair, so that
// evaluation never walks past the key tables.
void JsonRead::ReadContent(Gradient& value)
{
    for (int32_t index = 0; index < Gradient::MaximumKeyCount; ++index)
        TransferColorRGBA32(value.key[index], JsonName::GradientKeys[index], JsonName::ReferenceMember);
    for (int32_t index = 0; index < Gradient::MaximumKeyCount; ++index)
        TransferUInt16(value.colorTime[index], JsonName::GradientColorTimes[index], JsonName::ReferenceMember);
    for (int32_t index = 0; index < Gradient::MaximumKeyCount; ++index)
        TransferUInt16(value.alphaTime[index], JsonName::GradientAlphaTimes[index], JsonName::ReferenceMember);
    TransferInt32(value.mode, JsonName::GradientMode, JsonName::ReferenceMember);
    TransferUInt8(value.colorKeyCount, JsonName::GradientColorKeyCount, JsonName::ReferenceMember);
    TransferUInt8(value.alphaKeyCount, JsonName::GradientAlphaKeyCount, JsonName::ReferenceMember);
    if (value.colorKeyCount > Gradient::MaximumKeyCount)
        value.colorKeyCount = Gradient::MaximumKeyCount;
    if (value.alphaKeyCount > Gradient::MaximumKeyCount)
        value.alphaKeyCount = Gradient::MaximumKeyCount;
    value.FixColorKeys();
    value.FixAlphaKeys();
}
