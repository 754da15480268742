#pragma once
// Axis-aligned boxes in the centre-and-extents form: corners, containment, closest points,
// overlap, and the transforms that carry a box into another frame (the free transforms of
// both box forms are in math/aabb_transform.h, the min-max form in math/minmax_aabb.h).
//
// Corner numbering: corner i has +extent on x when bit 0 of i is set, on y for bit 1, on z
// for bit 2, and -extent otherwise (corner 0 = centre - extents, corner 7 = centre +
// extents). None of the operations reports anything; a box with negative extents is not
// valid and gives whatever the formulas give.

#include <cstddef>
#include <cstdint>
#include <limits>

#include "math/vector3.h"

struct Matrix4x4f;
struct Quaternionf;

namespace Maths {

// (+inf, +inf, +inf): the start value of every minimum search; its negation starts the
// maximum searches.
constexpr Vector3f InfinityVector(std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                                  std::numeric_limits<float>::infinity());

}  // namespace Maths

struct AABB {
    Vector3f center;
    // Half sizes, never negative for a valid box.
    Vector3f extents;

    constexpr AABB() = default;
    constexpr AABB(const Vector3f& centerValue, const Vector3f& extentsValue)
        : center(centerValue), extents(extentsValue)
    {
    }

    // Its value form: the centre and the extents as vector fields.
    static constexpr const char* TypeName = "AABB";
    static constexpr uint32_t MinimumStreamSize = 24;
    static constexpr const char* CenterFieldName = "center";
    static constexpr const char* ExtentFieldName = "extent";

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Record(CenterFieldName, center);
        visitor.Record(ExtentFieldName, extents);
    }

    // The eight corners in the numbering above.
    void GetCorners(Vector3f corners[8]) const;

    // centre - extents <= p <= centre + extents on every axis: points on a face are inside.
    bool Contains(const Vector3f& point) const;

    // True when this box lies entirely within outer, faces included.
    bool IsInside(const AABB& outer) const;

    // None of the six floats is an infinity or NaN.
    bool IsFinite() const;

    // The point of box closest to p and its squared distance from p; a point inside the box
    // gives itself and 0.
    static void ClosestPoint(const Vector3f& point, const AABB& box, Vector3f& outPoint, float& outSqrDistance);

    // Squared distance from the point to the box, 0 inside.
    static float SqrDistanceToPoint(const Vector3f& point, const AABB& box);

    // R = rotation of q: centre' = R centre + position, extents' = |R| extents.
    static AABB TransformByPositionRotation(const AABB& box, const Vector3f& position, const Quaternionf& rotation);

    // The inverse: R = rotation of the conjugate of q, centre' = R (centre - position),
    // extents' = |R| extents.
    static AABB InverseTransformByPositionRotation(const AABB& box, const Vector3f& position,
                                                   const Quaternionf& rotation);

    // The box of the points transformed as m x (p, 1); m within Maths::LookRotationEpsilon of
    // the identity takes the points as they are. A null list or a count of 0 gives centre
    // (0, 0, 0) with Maths::InfinityVector as extents.
    static AABB FromPointsTransformed(const Matrix4x4f& m, const Vector3f* points, size_t count);
};

static_assert(sizeof(AABB) == 24, "AABB is the centre then the extents, six packed floats");

// |c_a - c_b| < e_a + e_b on all three axes: boxes whose faces only touch do not intersect.
bool IntersectAABB(const AABB& a, const AABB& b);

// The same with <=: touching boxes intersect.
bool IntersectAABBInclusive(const AABB& a, const AABB& b);
