// The fixed JSON forms of the maths and curve value classes, read with the member lists of
// serialize/json_form_members.h; each member is looked up by name, so members may stand in
// any order or be absent.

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

void JsonRead::ReadContent(Vector2f& value) { JsonFormMembers::Vector2Members(*this, value); }

void JsonRead::ReadContent(Vector3f& value) { JsonFormMembers::Vector3Members(*this, value); }

void JsonRead::ReadContent(Matrix4x4f& value) { JsonFormMembers::MatrixMembers(*this, value); }

void JsonRead::ReadContent(ColorRGBAf& value) { JsonFormMembers::ColorMembers(*this, value); }

void JsonRead::ReadContent(ColorRGBA32& value) { JsonFormMembers::Color32Members(*this, value); }

void JsonRead::ReadContent(AABB& value) { JsonFormMembers::AABBMembers(*this, value); }

void JsonRead::ReadContent(Keyframe& value) { JsonFormMembers::KeyframeMembers(*this, value); }

// The evaluation caches describe the old keys: reset them whatever was read.
void JsonRead::ReadContent(AnimationCurve& value)
{
    JsonFormMembers::AnimationCurveMembers(*this, value);
    value.InvalidateCache();
}

// Counts from outside are repaired as after a stored read.
void JsonRead::ReadContent(Gradient& value)
{
    JsonFormMembers::GradientMembers(*this, value);
    value.RepairAfterRead();
}
