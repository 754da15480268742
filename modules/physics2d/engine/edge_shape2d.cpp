/*
 * Answers point, ray, bounds and mass queries for a single segment. CastRay moves both ray ends
 * into the edge's frame, lets SegmentsCross2D find the crossing there and rotates only the normal
 * back, since the fraction is the same in either frame.
 */
#include "modules/physics2d/engine/edge_shape2d.h"

#include "modules/physics2d/engine/capsule_shape2d.h"
#include "modules/physics2d/engine/shape2d_clone.h"

Shape2D* EdgeShape2D::Clone(SmallBlockAllocator& allocator) const
{
    return CloneShapeInto(allocator, *this);
}

bool EdgeShape2D::ContainsPoint(const Transform2D&, const Vector2f&) const
{
    return false;
}

bool SegmentsCross2D(const Vector2f& p1, const Vector2f& p2, const Vector2f& v1, const Vector2f& v2,
                     float& fraction, Vector2f& normal)
{
    const float a1 = Cross2D(p1 - v1, p2 - v1);
    const float a2 = Cross2D(p1 - v2, p2 - v2);
    if (a1 * a2 > 0.0f)
        return false;
    const float a3 = Cross2D(v1 - p1, v2 - p1);
    // The same cross product taken from p2 follows from the other three. For p1 (0, 1), p2 (0,
    // -1), v1 (-1, 0), v2 (1, 0): a1 = -2, a2 = 2, a3 = 2, so a4 = -2 and the fraction is 2 / 4 =
    // 0.5.
    const float a4 = a3 + a1 - a2;
    // The negated test also rejects NaN, and opposite signs keep the divisor below away from zero.
    if (!(a3 * a4 < 0.0f))
        return false;
    fraction = a3 / (a3 - a4);
    const Vector2f e = v2 - v1;
    normal = Normalized2D(Vector2f{e.y, -e.x});
    if (Dot2D(v1 - p1, normal) > 0.0f)
        normal = -normal;
    return true;
}

bool EdgeShape2D::CastRay(RayHit2D& hit, const RayQuery2D& query, const Transform2D& xf, int32_t) const
{
    const Vector2f p1 = xf.ApplyInverse(query.p1);
    const Vector2f p2 = xf.ApplyInverse(query.p2);
    float fraction = 0.0f;
    Vector2f normal;
    if (!SegmentsCross2D(p1, p2, vertex1, vertex2, fraction, normal) || fraction > query.maxFraction)
        return false;
    hit.fraction = fraction;
    hit.normal = xf.rotation.Apply(normal);
    return true;
}

void EdgeShape2D::ComputeBounds(AABB2D& box, const Transform2D& xf, int32_t) const
{
    CapsuleBounds2D(box, xf.Apply(vertex1), xf.Apply(vertex2), radius);
}

void EdgeShape2D::ComputeMassProperties(MassProperties2D& mass, float) const
{
    mass.mass = 0.0f;
    mass.center = 0.5f * (vertex1 + vertex2);
    mass.inertia = 0.0f;
    mass.area = 0.0f;
}
