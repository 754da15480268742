/*
 * Decides whether a sphere overlaps a box by comparing the gap between them with the radius. Where
 * the matrix keeps the box's proportions, the sphere moves into the box's frame and the plain
 * distance test applies. Otherwise the gap is measured in world space along three directions taken
 * from the matrix columns. A sphere of radius 0 hits nothing, even inside the box.
 */
#include "math/sphere_intersection.h"

#include <algorithm>
#include <cmath>

#include "math/geometry_tolerances.h"
#include "math/math_constants.h"

namespace {

Vector3f Column(const Matrix4x4f& m, int column)
{
    return Vector3f(m.Get(0, column), m.Get(1, column), m.Get(2, column));
}

// Below minimumLength the result is zero, which yields no excess in the separation loop, rather
// than a direction made of rounding noise.
Vector3f NormalizeOrZero(const Vector3f& v, float minimumLength)
{
    const float length = Magnitude(v);
    return length < minimumLength ? Vector3f() : v / length;
}

}  // namespace

bool IntersectSphereAABB(const AABB& box, const Sphere& sphere)
{
    return AABB::SqrDistanceToPoint(sphere.center, box) < sphere.radius * sphere.radius;
}

bool IntersectSphereTransformedAABB(const AABB& localBox, const Matrix4x4f& m, uint32_t transformTypeFlags,
                                    const Sphere& sphere)
{
    if ((transformTypeFlags & TransformTypeNonUniformScale) == 0) {
        // Rotation and uniform scale s: the columns are s times unit axes, so projecting onto
        // a column and multiplying by 1 / s twice gives the coordinate in the box's frame.
        const float s = transformTypeFlags != 0 ? 1.0f / Magnitude(Column(m, 0)) : 1.0f;
        // With scale 2, an offset of (4, 0, 0) and first column (2, 0, 0), s is 0.5 and the dot
        // product 8, so the local x is 0.5 * 0.5 * 8 = 2.
        const Vector3f offset = sphere.center - Column(m, 3);
        const Vector3f local(s * (s * Dot(offset, Column(m, 0))), s * (s * Dot(offset, Column(m, 1))),
                             s * (s * Dot(offset, Column(m, 2))));
        const float radius = s * sphere.radius;
        return AABB::SqrDistanceToPoint(local, localBox) < radius * radius;
    }

    Vector3f boxCenter;
    m.TransformPointsStrided(&localBox.center, sizeof(Vector3f), &boxCenter, sizeof(Vector3f), 1);
    const Vector3f d = sphere.center - boxCenter;
    const float sqrRadius = sphere.radius * sphere.radius;
    // The box's centre belongs to the box, so a sphere containing it overlaps and the axis work
    // can be skipped.
    if (SqrMagnitude(d) < sqrRadius)
        return true;

    const Vector3f columns[3] = {Column(m, 0), Column(m, 1), Column(m, 2)};
    float lengths[3];
    Vector3f directions[3];
    for (int i = 0; i < 3; ++i) {
        lengths[i] = Magnitude(columns[i]);
        directions[i] = lengths[i] > 0.0f ? columns[i] / lengths[i] : Vector3f();
    }
    const float skew = std::max({std::fabs(Dot(directions[0], directions[1])),
                                 std::fabs(Dot(directions[0], directions[2])),
                                 std::fabs(Dot(directions[1], directions[2]))});
    const bool useFaceNormals = skew > Maths::SphereSkewThreshold;
    if (useFaceNormals) {
        // The face normals of a skewed box are the rows of the inverse of its axis matrix.
        Matrix4x4f axes;
        axes.SetColumns3x3(directions[0], directions[1], directions[2]);
        Matrix4x4f inverse;
        Matrix4x4f::InvertAffine(axes, inverse);
        // Turns the inverse's rows into columns so that Column can read them.
        inverse.Transpose();
        for (int i = 0; i < 3; ++i)
            directions[i] = NormalizeOrZero(Column(inverse, i), Maths::LookRotationEpsilon);
    }

    const float e[3] = {localBox.extents.x, localBox.extents.y, localBox.extents.z};
    float sumOfSquares = 0.0f;
    float largest = 0.0f;
    for (int i = 0; i < 3; ++i) {
        // A face normal is perpendicular to the other two columns, so column i alone sets the half
        // size along it.
        const float halfSize = useFaceNormals ? std::fabs(e[i] * Dot(columns[i], directions[i])) : e[i] * lengths[i];
        const float excess = std::max(0.0f, std::fabs(Dot(d, directions[i])) - halfSize);
        sumOfSquares += excess * excess;
        largest = std::max(largest, excess);
    }
    // Excesses along perpendicular axes are components of one distance and add as squares; those
    // along skewed normals are not, so there each is compared alone. Excesses of 0.8, 0.8 and 0
    // against radius 1 miss in the first case (1.28) and hit in the second.
    return useFaceNormals ? largest < sphere.radius : sumOfSquares < sqrRadius;
}
