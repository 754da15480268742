#pragma once
// Exact geometric tests and matrix routines shared by the visibility queries. Products are
// taken in double precision and each intermediate stored back as a float, and sign tests
// read the float's sign bit, so -0 counts as negative; the library is built without fused
// multiply-adds so these roundings hold on every x86-64 machine.
//
// Matrices are 16 floats, row-major (element 4 r + c is row r, column c); a point
// (x, y, z, 1) is transformed by the rows. Planes are (normal, offset): n . p + d > 0 is the
// positive side.

#include <cstdint>

#include "math/vector3.h"

namespace Visibility {

// What PointTriangleDistanceSquared answers for a triangle whose parameter determinant is
// below DegenerateTriangleThreshold.
constexpr float DegenerateTriangleDistance = 3.0e38f;
constexpr float DegenerateTriangleThreshold = 1.0e-12f;
// The lowest entry parameter RayBoxInterval reports.
constexpr float RayEntryLowerBound = 0.0f;

bool SegmentOverlapsBox(const Vector3f& boxMinimum, const Vector3f& boxMaximum, const Vector3f& p0,
                        const Vector3f& p1);
bool SegmentCrossesQuad(const Vector3f& p0, const Vector3f& p1, const Vector3f quad[4]);
bool BoxOverlapsQuad(const Vector3f& boxMinimum, const Vector3f& boxMaximum, const Vector3f quad[4]);

// result may be the same storage as matrix.
void InvertMatrix4x4(const float matrix[16], float result[16]);
// The point whose projection through the matrix's inverse is (x, y, z); a w of 0 counts as 1.
Vector3f UnprojectPoint(const float inverse[16], float x, float y, float z);
float Determinant4x4(const float matrix[16]);
// result = Q x P; P is copied first, so result may alias P.
void MultiplyMatrix4x4(float result[16], const float p[16], const float q[16]);

// Squared distance from point to the triangle (P, Q, R). Note the argument order.
float PointTriangleDistanceSquared(const Vector3f& q, const Vector3f& r, const Vector3f& point, const Vector3f& p);

// Bounds of a box carried by the rows of a 3 x 4 matrix.
void TransformBoxBounds(const float rows[3][4], const Vector3f& minimum, const Vector3f& maximum,
                        Vector3f& outMinimum, Vector3f& outMaximum);

// Rotation whose columns 0, 1, 2 are w, u and the normalised direction n.
void BasisFromDirection(const Vector3f& direction, float result[16]);

// Six planes (near, far, then the four sides) divided by their normals' lengths; returns the
// near/far flag: the far plane's normal is non-zero and opposes the near plane's.
bool FrustumPlanesFromMatrix(const float clip[16], float planes[6][4]);

// What the ray-box test of the ray-cast query knows of its ray.
struct RayBoxState {
    Vector3f origin;            // the camera position
    Vector3f direction;         // the ray direction
    Vector3f reciprocal;        // per axis, 1 / direction component scaled to cell units
    Vector3f margin;            // per-axis growth per unit of distance along the ray
    float distanceFactor = 0;   // distance along the ray per unit of the direction
};

// Entry and exit parameters of the grown box along the ray; true when exit >= entry.
bool RayBoxInterval(const RayBoxState& state, const Vector3f& boxMinimum, const Vector3f& boxMaximum,
                    float& entry, float& exit);

}  // namespace Visibility
