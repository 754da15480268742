// Engine.Core.Maths (static): the vector, matrix, box and scalar maths that scripts call into
// the native maths library for. Records come by reference and results go to out-arguments;
// nothing here raises.
#include <cstdint>

#include "math/aabb.h"
#include "math/color_space.h"
#include "math/math_constants.h"
#include "math/matrix4x4.h"
#include "math/perlin_noise.h"
#include "math/quaternion.h"
#include "math/ray.h"
#include "math/ray_intersection.h"
#include "math/rotation_order.h"
#include "math/vector_operations.h"
#include "math/vector_rotation.h"
#include "scripting/bindings/binding_groups.h"
#include "scripting/core_binding_registration.h"

namespace {

// The script-facing noise: Noise2's [-1, 1] moved onto [0, 1].
constexpr double NoiseOffset = 1.0;
constexpr double NoiseScale = 2.0;

// Below 0 gives 0, above 1 gives 1; a NaN passes through.
float Clamp01(float t) { return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t); }

void Vector3Slerp(const Vector3f* from, const Vector3f* to, float t, Vector3f* out)
{
    *out = SlerpVector(*from, *to, Clamp01(t));
}
void Vector3SlerpUnclamped(const Vector3f* from, const Vector3f* to, float t, Vector3f* out)
{
    *out = SlerpVector(*from, *to, t);
}
void OrthoNormalize2(Vector3f* a, Vector3f* b) { OrthoNormalize(*a, *b); }
void OrthoNormalize3(Vector3f* a, Vector3f* b, Vector3f* c) { OrthoNormalize(*a, *b, *c); }
void Vector3RotateTowards(const Vector3f* current, const Vector3f* target, float maxRadians, float maxLength,
                          Vector3f* out)
{
    *out = RotateTowards(*current, *target, maxRadians, maxLength);
}

// Scripts pass directions of any length: the safe form normalises them first.
void QuaternionFromToRotation(const Vector3f* from, const Vector3f* to, Quaternionf* out)
{
    *out = Quaternionf::FromToRotationSafe(*from, *to);
}
void QuaternionSlerp(const Quaternionf* a, const Quaternionf* b, float t, Quaternionf* out)
{
    *out = Quaternionf::Slerp(*a, *b, Clamp01(t));
}
void QuaternionSlerpUnclamped(const Quaternionf* a, const Quaternionf* b, float t, Quaternionf* out)
{
    *out = Quaternionf::Slerp(*a, *b, t);
}
// Negation flips the sign bit alone, so a zero component becomes -0.
void QuaternionInverse(const Quaternionf* q, Quaternionf* out) { *out = Conjugate(*q); }
void QuaternionFromEuler(const Vector3f* radians, Quaternionf* out)
{
    Quaternionf q = Quaternionf::Identity();
    Quaternionf::FromEulerOrdered(*radians, RotationOrder::ZXY, q);
    *out = q;
}

// All zeros for a singular matrix. InvertFull reads its input whole before it writes, so the
// two may be one record.
void MatrixInverse(const Matrix4x4f* m, Matrix4x4f* out) { Matrix4x4f::InvertFull(*m, *out); }
bool MatrixInvert(const Matrix4x4f* m, Matrix4x4f* out) { return Matrix4x4f::InvertFull(*m, *out); }
void MatrixTranspose(const Matrix4x4f* m, Matrix4x4f* out)
{
    Matrix4x4f copy = *m;
    *out = copy.Transpose();
}
bool MatrixIsIdentity(const Matrix4x4f* m) { return m->IsIdentity(Maths::VectorEpsilon); }
float MatrixDeterminant(const Matrix4x4f* m) { return m->Determinant(); }
void MatrixTRS(const Vector3f* position, const Quaternionf* rotation, const Vector3f* scale, Matrix4x4f* out)
{
    out->SetTRS(*position, *rotation, *scale);
}
void MatrixOrtho(float left, float right, float bottom, float top, float zNear, float zFar, Matrix4x4f* out)
{
    out->SetOrtho(left, right, bottom, top, zNear, zFar);
}
void MatrixPerspective(float fieldOfViewDegrees, float aspect, float zNear, float zFar, Matrix4x4f* out)
{
    out->SetPerspective(fieldOfViewDegrees, aspect, zNear, zFar);
}

bool BoundsContains(const AABB* box, const Vector3f* point) { return box->Contains(*point); }
float BoundsSqrDistance(const AABB* box, const Vector3f* point) { return AABB::SqrDistanceToPoint(*point, *box); }
// A miss gives distance 0.
bool BoundsIntersectRay(const Ray* ray, const AABB* box, float* distance)
{
    *distance = 0.0f;
    return RaycastAABB(*ray, *box, *distance);
}
void BoundsClosestPoint(const AABB* box, const Vector3f* point, Vector3f* out)
{
    float sqrDistance = 0.0f;
    AABB::ClosestPoint(*point, *box, *out, sqrDistance);
}

// The nearer of the powers of two around the value (taken unsigned), the larger on a tie; 0
// for 0 and for values above 2^31, whose next power wraps to 0.
int32_t ClosestPowerOfTwo(int32_t value)
{
    const uint32_t v0 = static_cast<uint32_t>(value);
    uint32_t v = v0 - 1u;
    v |= v >> 16;
    v |= v >> 8;
    v |= v >> 4;
    v |= v >> 2;
    v |= v >> 1;
    const uint32_t next = v + 1u;
    const uint32_t previous = next >> 1;
    return static_cast<int32_t>(v0 - previous < next - v0 ? previous : next);
}

float ScriptGammaToLinear(float value) { return GammaToLinear(value); }
float ScriptLinearToGamma(float value) { return LinearToGamma(value); }
float ScriptPerlinNoise(float x, float y)
{
    return static_cast<float>((PerlinNoise::Noise2(x, y) + NoiseOffset) / NoiseScale);
}

#define MATHS_ENTRY(name, function) BindNativeCall<&function>("Engine.Core.Maths::" name)

const NativeCallBinding Calls[] = {
    MATHS_ENTRY("Vector3Slerp", Vector3Slerp),
    MATHS_ENTRY("Vector3SlerpUnclamped", Vector3SlerpUnclamped),
    MATHS_ENTRY("OrthoNormalize2", OrthoNormalize2),
    MATHS_ENTRY("OrthoNormalize3", OrthoNormalize3),
    MATHS_ENTRY("Vector3RotateTowards", Vector3RotateTowards),
    MATHS_ENTRY("QuaternionFromToRotation", QuaternionFromToRotation),
    MATHS_ENTRY("QuaternionSlerp", QuaternionSlerp),
    MATHS_ENTRY("QuaternionSlerpUnclamped", QuaternionSlerpUnclamped),
    MATHS_ENTRY("QuaternionInverse", QuaternionInverse),
    MATHS_ENTRY("QuaternionFromEuler", QuaternionFromEuler),
    MATHS_ENTRY("MatrixInverse", MatrixInverse),
    MATHS_ENTRY("MatrixInvert", MatrixInvert),
    MATHS_ENTRY("MatrixTranspose", MatrixTranspose),
    MATHS_ENTRY("MatrixIsIdentity", MatrixIsIdentity),
    MATHS_ENTRY("MatrixDeterminant", MatrixDeterminant),
    MATHS_ENTRY("MatrixTRS", MatrixTRS),
    MATHS_ENTRY("MatrixOrtho", MatrixOrtho),
    MATHS_ENTRY("MatrixPerspective", MatrixPerspective),
    MATHS_ENTRY("BoundsContains", BoundsContains),
    MATHS_ENTRY("BoundsSqrDistance", BoundsSqrDistance),
    MATHS_ENTRY("BoundsIntersectRay", BoundsIntersectRay),
    MATHS_ENTRY("BoundsClosestPoint", BoundsClosestPoint),
    MATHS_ENTRY("ClosestPowerOfTwo", ClosestPowerOfTwo),
    MATHS_ENTRY("GammaToLinear", ScriptGammaToLinear),
    MATHS_ENTRY("LinearToGamma", ScriptLinearToGamma),
    MATHS_ENTRY("PerlinNoise", ScriptPerlinNoise),
    NativeCallBinding::EndMark(),
};

#undef MATHS_ENTRY

}  // namespace

void MathBindings::Register() { RegisterNativeCallTable(Calls); }
