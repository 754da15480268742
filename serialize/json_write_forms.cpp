// The fixed JSON forms of the maths and curve value classes, written with the member lists
// of serialize/json_form_members.h inside the field's scope.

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
        JsonFormMembers::Vector2Members(*this, value);
    });
}

void JsonWrite::TransferVector3f(const Vector3f& value, const char* name, uint32_t metaFlags)
{
    WriteField(name, metaFlags, [&] {
        AddScopeMetaFlags(JsonName::MathsValueScope);
        JsonFormMembers::Vector3Members(*this, value);
    });
}

void JsonWrite::TransferQuaternionf(const Quaternionf& value, const char* name, uint32_t metaFlags)
{
    TransferVector4f(value, name, metaFlags);
}

void JsonWrite::TransferMatrix4x4f(const Matrix4x4f& value, const char* name, uint32_t metaFlags)
{
    WriteField(name, metaFlags, [&] { JsonFormMembers::MatrixMembers(*this, value); });
}

void JsonWrite::TransferColorRGBAf(const ColorRGBAf& value, const char* name, uint32_t metaFlags)
{
    WriteField(name, metaFlags, [&] {
        AddScopeMetaFlags(JsonName::MathsValueScope);
        JsonFormMembers::ColorMembers(*this, value);
    });
}

void JsonWrite::TransferColorRGBA32(const ColorRGBA32& value, const char* name, uint32_t metaFlags)
{
    WriteField(name, metaFlags, [&] { JsonFormMembers::Color32Members(*this, value); });
}

void JsonWrite::TransferAABB(const AABB& value, const char* name, uint32_t metaFlags)
{
    WriteField(name, metaFlags, [&] { JsonFormMembers::AABBMembers(*this, value); });
}

void JsonWrite::TransferKeyframe(const Keyframe& value, const char* name, uint32_t metaFlags)
{
    WriteField(name, metaFlags, [&] { JsonFormMembers::KeyframeMembers(*this, value); });
}

void JsonWrite::TransferAnimationCurve(const AnimationCurve& value, const char* name, uint32_t metaFlags)
{
    WriteField(name, metaFlags, [&] { JsonFormMembers::AnimationCurveMembers(*this, value); });
}

void JsonWrite::TransferGradient(const Gradient& value, const char* name, uint32_t metaFlags)
{
    WriteField(name, metaFlags, [&] { JsonFormMembers::GradientMembers(*this, value); });
}
