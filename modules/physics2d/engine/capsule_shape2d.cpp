/*
 * Treats a capsule as a segment between two local points widened by radius, and computes its
 * point, ray, bounds and mass answers from these on each call. A ray that starts outside is tried
 * against the one straight side facing its start, then against the two end circles; hit is written
 * only on success.
 */
#include "modules/physics2d/engine/capsule_shape2d.h"

#include "modules/physics2d/engine/shape2d_clone.h"

Shape2D* CapsuleShape2D::Clone(SmallBlockAllocator& allocator) const
{
    return CloneShapeInto(allocator, *this);
}

// height is the distance between the cap centres: radius 0.5 and height 1 put them at y = −0.5 and
// 0.5, and the whole shape is 2 high.
void CapsuleShape2D::SetVertical(float radiusValue, float height)
{
    radius = radiusValue;
    vertex1 = {0.0f, -0.5f * height};
    vertex2 = {0.0f, 0.5f * height};
}

void CapsuleShape2D::SetPoints(float radiusValue, const Vector2f& a, const Vector2f& b)
{
    radius = radiusValue;
    vertex1 = a;
    vertex2 = b;
}

void CapsuleShape2D::SetOriented(float radiusValue, float length, const Vector2f& centre, float angle)
{
    radius = radiusValue;
    const Rotation2D rotation(angle);
    vertex1 = centre + rotation.Apply(Vector2f{0.0f, -0.5f * length});
    vertex2 = centre + rotation.Apply(Vector2f{0.0f, 0.5f * length});
}

Vector2f ClosestPointOnSegment2D(const Vector2f& p, const Vector2f& a, const Vector2f& b)
{
    const Vector2f e = b - a;
    const float lengthSquared = LengthSquared2D(e);
    // A segment of almost no length would mean dividing by about zero, so its first point stands
    // for it.
    if (lengthSquared < Physics2DEpsilonSquared)
        return a;
    float t = Dot2D(p - a, e) / lengthSquared;
    t = t > 1.0f ? 1.0f : t;
    t = t < 0.0f ? 0.0f : t;
    return a + t * e;
}

// One-sided: the ray must run against n and start on n's side. From (3, 1) to (−1, 1) with a = (0,
// 0) and b = (0, 2), numerator is 6 and denominator 8, so the fraction is 0.75; mu is 4, halfway
// along the side.
bool SideSegmentCast2D(RayHit2D& hit, const RayQuery2D& query, const Vector2f& a, const Vector2f& b)
{
    const Vector2f r = query.p2 - query.p1;
    const Vector2f d = b - a;
    const Vector2f n{d.y, -d.x};
    const float denominator = -Dot2D(r, n);
    if (!(denominator > SideCastSlop))
        return false;
    const Vector2f w = query.p1 - a;
    const float numerator = Dot2D(w, n);
    if (numerator < 0.0f || numerator > query.maxFraction * denominator)
        return false;
    const float mu = w.x * r.y - w.y * r.x;
    if (mu < SideCastLow * denominator || mu > SideCastHigh * denominator)
        return false;
    hit.normal = Normalized2D(n);
    hit.fraction = numerator / denominator;
    return true;
}

bool CapsuleShape2D::ContainsPoint(const Transform2D& xf, const Vector2f& point) const
{
    const Vector2f q = xf.ApplyInverse(point);
    const Vector2f c = ClosestPointOnSegment2D(q, vertex1, vertex2);
    return LengthSquared2D(c - q) <= radius * radius;
}

bool CapsuleShape2D::CastRay(RayHit2D& hit, const RayQuery2D& query, const Transform2D& xf, int32_t) const
{
    if (ContainsPoint(xf, query.p1))
        return false;
    const Vector2f a = xf.Apply(vertex1);
    const Vector2f b = xf.Apply(vertex2);
    const Vector2f e = b - a;
    const float lengthSquared = LengthSquared2D(e);
    const float t = e.x * (a.y - query.p1.y) - e.y * (a.x - query.p1.x);

    // t² / lengthSquared is the squared distance of the start from the axis line; within radius of
    // that line only a cap can be met first. A zero length makes both sides 0, so the division
    // below is not reached.
    if (radius * radius * lengthSquared < t * t) {
        const Vector2f o = (radius / std::sqrt(lengthSquared)) * Vector2f{e.y, -e.x};
        // For negative t the ends are swapped, so that the side's normal points towards the ray's
        // start.
        const bool hitSide = t >= 0.0f ? SideSegmentCast2D(hit, query, a + o, b + o)
                                       : SideSegmentCast2D(hit, query, b - o, a - o);
        if (hitSide)
            return true;
    }

    const Vector2f d = query.p2 - query.p1;
    const float dd = LengthSquared2D(d);
    if (dd < Physics2DEpsilon)
        return false;
    const bool bFirst = DistanceSquared2D(a, query.p1) > DistanceSquared2D(b, query.p1);
    const Vector2f ends[2] = {bFirst ? b : a, bFirst ? a : b};
    for (const Vector2f& m : ends) {
        const Vector2f s = query.p1 - m;
        const float c = Dot2D(s, d);
        const float sigma = c * c - dd * (LengthSquared2D(s) - radius * radius);
        if (sigma < 0.0f)
            continue;
        // The smaller root, where the ray enters the circle, still multiplied by dd. From (3, 0)
        // along (−4, 0) to a unit circle at the origin, c is −12, dd 16 and sigma 16, so alpha is
        // 8 and the fraction 0.5.
        const float alpha = -(c + std::sqrt(sigma));
        if (alpha >= 0.0f && alpha <= query.maxFraction * dd) {
            hit.fraction = alpha / dd;
            hit.normal = Normalized2D(s + hit.fraction * d);
            return true;
        }
    }
    return false;
}

void CapsuleBounds2D(AABB2D& box, const Vector2f& a, const Vector2f& b, float radius)
{
    const Vector2f grow{radius, radius};
    box.lower = Min2D(a, b) - grow;
    box.upper = Max2D(a, b) + grow;
}

void CapsuleShape2D::ComputeBounds(AABB2D& box, const Transform2D& xf, int32_t) const
{
    CapsuleBounds2D(box, xf.Apply(vertex1), xf.Apply(vertex2), radius);
}

// The two caps together count as one full disc and the middle as a rectangle. The last inertia
// term moves the reference point from the centre of mass to the local origin.
void CapsuleShape2D::ComputeMassProperties(MassProperties2D& mass, float density) const
{
    const float r = radius;
    const float length = Distance2D(vertex1, vertex2);
    const float capsArea = Physics2DPi * r * r;
    const float capsMass = density * capsArea;
    const float middleArea = 2.0f * r * length;
    const float middleMass = density * middleArea;
    mass.mass = capsMass + middleMass;
    mass.center = 0.5f * (vertex1 + vertex2);
    mass.area = capsArea + middleArea;
    mass.inertia = capsMass * (0.5f * r * r + CapsuleCapInertiaFactor * length * length) +
                   middleMass * (r * r + length * length) / CapsuleMiddleInertiaDivisor +
                   mass.mass * LengthSquared2D(mass.center);
}
