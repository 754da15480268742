/*
 * Implements the disc's queries in closed form around its transformed centre. The point test and
 * the ray test compare squared lengths and take a square root only once a hit is possible. Mass
 * properties stay body-local and refer to the body's origin.
 */
#include "modules/physics2d/engine/circle_shape2d.h"

#include "modules/physics2d/engine/shape2d_clone.h"

Shape2D* CircleShape2D::Clone(SmallBlockAllocator& allocator) const
{
    return CloneShapeInto(allocator, *this);
}

bool CircleShape2D::ContainsPoint(const Transform2D& xf, const Vector2f& point) const
{
    const Vector2f d = point - xf.Apply(position);
    return LengthSquared2D(d) <= radius * radius;
}

bool CircleShape2D::CastRay(RayHit2D& hit, const RayQuery2D& query, const Transform2D& xf, int32_t) const
{
    // Solves |s + t·d|² = radius² for the smaller t. From (-3, 0) to (1, 0) against a unit circle
    // at the origin: b = 8, c = -12, rr = 16, sigma = 16, a = 8, so the fraction is 0.5 and the
    // normal (-1, 0).
    const Vector2f s = query.p1 - xf.Apply(position);
    const float b = LengthSquared2D(s) - radius * radius;
    const Vector2f d = query.p2 - query.p1;
    const float c = Dot2D(s, d);
    const float rr = LengthSquared2D(d);
    const float sigma = c * c - rr * b;
    // A negative sigma means the line misses the circle; a tiny rr means a ray without length,
    // which would spoil the division below.
    if (sigma < 0.0f || rr < Physics2DEpsilon)
        return false;
    // a is the entry fraction times rr, so the range test needs no division. A start inside makes
    // b negative and a with it, hence a miss.
    const float a = -(c + std::sqrt(sigma));
    if (a < 0.0f || a > query.maxFraction * rr)
        return false;
    hit.fraction = a / rr;
    // The hit point is p1 + fraction·d; a·d (a not divided by |d|²) would point elsewhere.
    hit.normal = Normalized2D(s + hit.fraction * d);
    return true;
}

void CircleShape2D::ComputeBounds(AABB2D& box, const Transform2D& xf, int32_t) const
{
    const Vector2f centre = xf.Apply(position);
    box.lower = {centre.x - radius, centre.y - radius};
    box.upper = {centre.x + radius, centre.y + radius};
}

void CircleShape2D::ComputeMassProperties(MassProperties2D& mass, float density) const
{
    mass.area = Physics2DPi * radius * radius;
    mass.mass = density * mass.area;
    mass.center = position;
    // The second term moves the inertia from the disc's centre to the body's origin: radius 2 at
    // (3, 0) gives mass · (2 + 9).
    mass.inertia = mass.mass * (0.5f * radius * radius + LengthSquared2D(position));
}
