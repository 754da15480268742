#pragma once
// Matrix4x4f: sixteen 32-bit floats, column-major (row r, column c at element c * 4 + r).
// Columns 0 to 2 hold the transformed x, y and z axes, column 3 the translation (elements
// 12, 13, 14); row 3 is (0, 0, 0, 1) for affine matrices. Vectors are columns: a point p
// transforms as M x (p, 1), a direction d as M x (d, 0), and A x B applies B first.
// Projections follow the clip-space convention in which the camera looks along -z and depth
// maps to [-1, 1]; they do not check their arguments (equal near and far, a zero aspect or
// field of view give infinities or NaN). Default-constructed it is the identity.

#include <cstddef>
#include <cstdint>
#include <xmmintrin.h>

#include "math/quaternion.h"
#include "math/vector3.h"

struct Matrix3x3;

// What ClassifyScale finds in the 3x3 part.
enum class ScaleClass : int32_t {
    NoScale = 0,
    UniformScale = 1,
    NonUniformScale = 2,
};

struct Matrix4x4f {
    float data[16] = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f,
                      0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};

    float& Get(int row, int column) { return data[column * 4 + row]; }
    float Get(int row, int column) const { return data[column * 4 + row]; }

    // Its value form: sixteen floats in row-major order, element (r, c) named "e" r c.
    static constexpr const char* TypeName = "Matrix4x4f";
    static constexpr uint32_t MinimumStreamSize = 64;
    static constexpr const char* ElementNames[16] = {"e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13",
                                                     "e20", "e21", "e22", "e23", "e30", "e31", "e32", "e33"};

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                visitor.Float(ElementNames[row * 4 + column], Get(row, column));
    }

    Matrix4x4f& SetIdentity();
    Matrix4x4f& Assign(const Matrix4x4f& other);

    // Upper-left 3x3 from m, translation 0, row 3 = (0, 0, 0, 1).
    static Matrix4x4f FromMatrix3x3(const Matrix3x3& m);

    // Rotation of q (not normalised first), translation 0, row 3 = (0, 0, 0, 1).
    static Matrix4x4f FromQuaternion(const Quaternionf& q);

    // ======== Products ========

    // out = a x b, four columns at a time with SSE. out may be a or b.
    static void Multiply(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out);

    // this = this x other.
    Matrix4x4f& MultiplyAssign(const Matrix4x4f& other);

    // out = a x b from the 3x3 parts and translations only; row 3 of out is (0, 0, 0, 1).
    // out may be a or b.
    static void MultiplyAffine(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out);

    // Full 4x4 determinant by cofactor expansion.
    float Determinant() const;

    // ======== Construction ========

    // Columns 0 to 2 from the three axes, translation 0, row 3 = (0, 0, 0, 1).
    Matrix4x4f& SetColumns3x3(const Vector3f& xAxis, const Vector3f& yAxis, const Vector3f& zAxis);
    // Rows 0 to 2 of the 3x3 part from three vectors, translation 0, row 3 = (0, 0, 0, 1).
    Matrix4x4f& SetRows3x3(const Vector3f& row0, const Vector3f& row1, const Vector3f& row2);
    // Translation from position, columns 0 to 2 from the axes, row 3 = (0, 0, 0, 1).
    Matrix4x4f& SetTranslationAndAxes(const Vector3f& position, const Vector3f& xAxis, const Vector3f& yAxis,
                                      const Vector3f& zAxis);

    // diag(s.x, s.y, s.z, 1).
    Matrix4x4f& SetScale(const Vector3f& s);
    // this = this x S(s): columns 0, 1, 2 (all four rows) times s.x, s.y, s.z.
    Matrix4x4f& Scale(const Vector3f& s);
    // Identity with translation t.
    Matrix4x4f& SetTranslate(const Vector3f& t);
    // this = this x T(t): column 3 += column 0 t.x + column 1 t.y + column 2 t.z.
    Matrix4x4f& Translate(const Vector3f& t);

    // T(position) x R(rotation).
    Matrix4x4f& SetTranslationRotation(const Vector3f& position, const Quaternionf& rotation);
    // T(position) x R(rotation) x S(scale).
    Matrix4x4f& SetTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale);
    // The inverse of SetTranslationRotation for a unit rotation: R(conjugate) x T(-position).
    Matrix4x4f& SetTRInverse(const Vector3f& position, const Quaternionf& rotation);

    // ======== Projections ========

    // Perspective from the vertical field of view in degrees, the aspect (width / height) and
    // the near and far distances.
    Matrix4x4f& SetPerspective(float fieldOfViewDegrees, float aspect, float zNear, float zFar);
    // The same from the cotangent of the half field of view, aspect 1.
    Matrix4x4f& SetPerspectiveCotangent(float cotangent, float zNear, float zFar);
    // Perspective from the extents at the near plane; note top comes before bottom.
    Matrix4x4f& SetFrustum(float left, float right, float top, float bottom, float zNear, float zFar);
    Matrix4x4f& SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar);
    // Replaces the near and far planes of this projection. referenceDistance is the near
    // distance the perspective matrix was built with (unused for orthographic matrices).
    Matrix4x4f& AdjustDepthRange(float referenceDistance, float zNear, float zFar);

    // ======== Inverses ========

    // General inverse by Gauss-Jordan elimination with partial pivoting. A singular matrix,
    // or one whose inverse is not finite, makes out all zeros and answers false. in and
    // out may be the same matrix.
    static bool InvertFull(const Matrix4x4f& in, Matrix4x4f& out);

    // Inverse of an affine matrix (row 3 of in is ignored). A 3x3 part whose squared
    // determinant is below Maths::SingularDeterminantTolerance, or an inverse that is not
    // finite, makes out all zeros and answers false. in and out may be the same matrix.
    static bool InvertAffine(const Matrix4x4f& in, Matrix4x4f& out);

    // ======== Queries and comparisons ========

    Matrix4x4f& Transpose();
    bool IsIdentity(float tolerance) const;
    static bool ApproximatelyEqual(const Matrix4x4f& a, const Matrix4x4f& b, float tolerance);
    // From the squared column lengths l0, l1, l2 of the 3x3 part: NoScale when all lie within
    // [1 - tolerance, 1 + tolerance], UniformScale when the smallest is not 0 and the ratio
    // of the longest column to the shortest is below 1 + tolerance, otherwise NonUniformScale.
    ScaleClass ClassifyScale(float tolerance) const;

    // ======== Points and directions ========

    // out[i] = 3x3 part x in[i] for count packed vectors. in and out may be the same array.
    void TransformDirections(const Vector3f* in, Vector3f* out, size_t count) const;
    // The same with byte strides between consecutive input and output vectors.
    void TransformDirectionsStrided(const void* in, size_t inStride, void* out, size_t outStride,
                                    size_t count) const;
    // out[i] = M x (in[i], 1), x, y and z only (no division by w), with byte strides.
    void TransformPointsStrided(const void* in, size_t inStride, void* out, size_t outStride, size_t count) const;
};

static_assert(sizeof(Matrix4x4f) == 64, "Matrix4x4f is sixteen packed floats");

// ======== Inline product ========

inline void Matrix4x4f::Multiply(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out)
{
    // Every input column is in a register before the first store, so out may alias a or b.
    const __m128 a0 = _mm_loadu_ps(a.data + 0);
    const __m128 a1 = _mm_loadu_ps(a.data + 4);
    const __m128 a2 = _mm_loadu_ps(a.data + 8);
    const __m128 a3 = _mm_loadu_ps(a.data + 12);
    const __m128 b0 = _mm_loadu_ps(b.data + 0);
    const __m128 b1 = _mm_loadu_ps(b.data + 4);
    const __m128 b2 = _mm_loadu_ps(b.data + 8);
    const __m128 b3 = _mm_loadu_ps(b.data + 12);

    // Column j of a x b is a's columns weighted by the four elements of b's column j.
    const auto column = [&](__m128 bColumn) {
        __m128 sum = _mm_mul_ps(a0, _mm_shuffle_ps(bColumn, bColumn, _MM_SHUFFLE(0, 0, 0, 0)));
        sum = _mm_add_ps(sum, _mm_mul_ps(a1, _mm_shuffle_ps(bColumn, bColumn, _MM_SHUFFLE(1, 1, 1, 1))));
        sum = _mm_add_ps(sum, _mm_mul_ps(a2, _mm_shuffle_ps(bColumn, bColumn, _MM_SHUFFLE(2, 2, 2, 2))));
        return _mm_add_ps(sum, _mm_mul_ps(a3, _mm_shuffle_ps(bColumn, bColumn, _MM_SHUFFLE(3, 3, 3, 3))));
    };
    const __m128 r0 = column(b0);
    const __m128 r1 = column(b1);
    const __m128 r2 = column(b2);
    const __m128 r3 = column(b3);
    _mm_storeu_ps(out.data + 0, r0);
    _mm_storeu_ps(out.data + 4, r1);
    _mm_storeu_ps(out.data + 8, r2);
    _mm_storeu_ps(out.data + 12, r3);
}
