// The JSON forms of the maths and curve value records, read with each record's own field
// list through the JSON visitor; each member is looked up by name, so members may stand in
// any order or be absent. The records' AfterRead hooks complete what was read: the curves
// drop their evaluation caches, the gradient repairs counts from outside.

#include "serialize/json_forms.h"

void JsonRead::TransferVector2f(Vector2f& value, const char* name, uint32_t metaFlags)
{
    TransferRecord(value, name, metaFlags);
}

void JsonRead::TransferVector3f(Vector3f& value, const char* name, uint32_t metaFlags)
{
    TransferRecord(value, name, metaFlags);
}

void JsonRead::TransferQuaternionf(Quaternionf& value, const char* name, uint32_t metaFlags)
{
    TransferRecord(value, name, metaFlags);
}

void JsonRead::TransferMatrix4x4f(Matrix4x4f& value, const char* name, uint32_t metaFlags)
{
    TransferRecord(value, name, metaFlags);
}

void JsonRead::TransferColorRGBAf(ColorRGBAf& value, const char* name, uint32_t metaFlags)
{
    TransferRecord(value, name, metaFlags);
}

void JsonRead::TransferColorRGBA32(ColorRGBA32& value, const char* name, uint32_t metaFlags)
{
    TransferRecord(value, name, metaFlags);
}

void JsonRead::TransferAABB(AABB& value, const char* name, uint32_t metaFlags)
{
    TransferRecord(value, name, metaFlags);
}

void JsonRead::TransferKeyframe(Keyframe& value, const char* name, uint32_t metaFlags)
{
    TransferRecord(value, name, metaFlags);
}

void JsonRead::TransferAnimationCurve(AnimationCurve& value, const char* name, uint32_t metaFlags)
{
    TransferRecord(value, name, metaFlags);
}

void JsonRead::TransferGradient(Gradient& value, const char* name, uint32_t metaFlags)
{
    TransferRecord(value, name, metaFlags);
}
