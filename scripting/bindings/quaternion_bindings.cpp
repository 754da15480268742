// Engine.Core.QuaternionMaths (static): the rotations that carry logic of their own (axis and
// angle, looking along a direction, normalised blends), and two bit-level helpers.
#include <cmath>
#include <cstdint>

#include "core/log/report.h"
#include "math/half_float.h"
#include "math/math_constants.h"
#include "math/matrix3x3.h"
#include "math/quaternion.h"
#include "math/quaternion_axis_angle.h"
#include "math/rotation_order.h"
#include "scripting/bindings/binding_groups.h"
#include "scripting/core_binding_registration.h"

namespace {

// The forward axis of a rotation's frame, which LookRotation turns onto the given direction.
constexpr Vector3f ForwardAxis{0.0f, 0.0f, 1.0f};

void AngleAxisDegrees(float degrees, const Vector3f* axis, Quaternionf* out)
{
    *out = AngleAxis(*axis, degrees * Maths::DegreesToRadians);
}
void AngleAxisRadians(const Vector3f* axis, float radians, Quaternionf* out) { *out = AngleAxis(*axis, radians); }

// With an up hint that cannot be used (parallel to forward) the shortest turn of the forward
// axis onto the direction serves; a zero direction is reported and gives the identity.
void LookRotationOrFallback(const Vector3f* forward, const Vector3f* up, Quaternionf* out)
{
    Quaternionf q = Quaternionf::Identity();
    if (Quaternionf::LookRotation(*forward, *up, q)) {
        *out = q;
        return;
    }
    const float length = Magnitude(*forward);
    if (length > Maths::VectorEpsilon) {
        *out = Matrix3x3::FromToRotation(ForwardAxis, *forward / length).ToQuaternion();
        return;
    }
    ReportAt("Look rotation viewing vector is zero", ReportMode::Log);
    *out = Quaternionf::Identity();
}

void ToEulerAngles(const Quaternionf* q, Vector3f* out)
{
    *out = Quaternionf::ToEulerOrdered(NormalizeOrIdentity(*q), RotationOrder::ZXY);
}

void ScriptToAngleAxis(const Quaternionf* q, Vector3f* axis, float* radians) { ToAngleAxis(*q, *axis, *radians); }

// Normalised linear blend along the shorter arc: b is negated when it lies on the far side.
Quaternionf BlendNormalised(const Quaternionf& a, Quaternionf b, float t)
{
    const double dot = double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z + double(a.w) * b.w;
    if (static_cast<float>(dot) < 0.0f)
        b = Quaternionf(-b.x, -b.y, -b.z, -b.w);
    const Quaternionf r(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t);
    const float length = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w);
    return Quaternionf(r.x / length, r.y / length, r.z / length, r.w / length);
}

void QuaternionLerp(const Quaternionf* a, const Quaternionf* b, float t, Quaternionf* out)
{
    *out = BlendNormalised(*a, *b, t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t));
}
void QuaternionLerpUnclamped(const Quaternionf* a, const Quaternionf* b, float t, Quaternionf* out)
{
    *out = BlendNormalised(*a, *b, t);
}

// 0 counts as a power of two.
bool IsPowerOfTwo(uint32_t value) { return (value & (value - 1u)) == 0; }
float HalfBitsToFloat(int32_t bits) { return Half::ToFloat(static_cast<uint16_t>(bits & 0xFFFF)); }

#define QUATERNION_ENTRY(name, function) BindNativeCall<&function>("Engine.Core.QuaternionMaths::" name)

const NativeCallBinding Calls[] = {
    QUATERNION_ENTRY("AngleAxisDegrees", AngleAxisDegrees),
    QUATERNION_ENTRY("AngleAxisRadians", AngleAxisRadians),
    QUATERNION_ENTRY("LookRotationNative", LookRotationOrFallback),
    QUATERNION_ENTRY("ToEulerAngles", ToEulerAngles),
    QUATERNION_ENTRY("ToAngleAxisNative", ScriptToAngleAxis),
    QUATERNION_ENTRY("LerpNative", QuaternionLerp),
    QUATERNION_ENTRY("LerpUnclampedNative", QuaternionLerpUnclamped),
    QUATERNION_ENTRY("IsPowerOfTwo", IsPowerOfTwo),
    QUATERNION_ENTRY("HalfToFloat", HalfBitsToFloat),
    NativeCallBinding::EndMark(),
};

#undef QUATERNION_ENTRY

}  // namespace

void QuaternionBindings::Register() { RegisterNativeCallTable(Calls); }
