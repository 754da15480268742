// The JSON forms of the maths and curve value records: each record's own field list through
// the JSON visitor, inside the field's scope.

#include "serialize/json_forms.h"

// The name and flags go straight to TransferRecord, which opens the field itself; a WriteField
// around the call would nest the record one object deeper.
void JsonWrite::TransferVector2f(const Vector2f& value, const char* name, uint32_t metaFlags)
{
    TransferRecord(value, name, metaFlags);
}

void JsonWrite::TransferVector3f(const Vector3f& value, const char* name, uint32_t metaFlags)
{
    TransferRecord(value, name, metaFlags);
}

// Uses the record's own field list, while TransferVector4f goes through JsonFourFloatForm; the two
// must keep the same member order.
void JsonWrite::TransferQuaternionf(const Quaternionf& value, const char* name, uint32_t metaFlags)
{
    TransferRecord(value, name, metaFlags);
}

// Row 1, column 2 is the seventh member written but holds element 1 + 4 * 2 = 9.
void JsonWrite::TransferMatrix4x4f(const Matrix4x4f& value, const char* name, uint32_t metaFlags)
{
    TransferRecord(value, name, metaFlags);
}

void JsonWrite::TransferColorRGBAf(const ColorRGBAf& value, const char* name, uint32_t metaFlags)
{
    TransferRecord(value, name, metaFlags);
}

void JsonWrite::TransferColorRGBA32(const ColorRGBA32& value, const char* name, uint32_t metaFlags)
{
    TransferRecord(value, name, metaFlags);
}

void JsonWrite::TransferAABB(const AABB& value, const char* name, uint32_t metaFlags)
{
    TransferRecord(value, name, metaFlags);
}

void JsonWrite::TransferKeyframe(const Keyframe& value, const char* name, uint32_t metaFlags)
{
    TransferRecord(value, name, metaFlags);
}

// A packed array in a field list needs its elements' JsonForm where TransferRecord is
// instantiated, hence json_forms.h here.
void JsonWrite::TransferAnimationCurve(const AnimationCurve& value, const char* name, uint32_t metaFlags)
{
    TransferRecord(value, name, metaFlags);
}

void JsonWrite::TransferGradient(const Gradient& value, const char* name, uint32_t metaFlags)
{
    TransferRecord(value, name, metaFlags);
}
