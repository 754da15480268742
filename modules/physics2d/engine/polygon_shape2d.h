#pragma once
// PolygonShape2D: a convex polygon of 2 to 8 vertices in counter-clockwise order with a skin
// radius; normals[i] is the outward unit normal of the edge vertices[i] → vertices[i+1 mod
// count]. Two-vertex polygons stand for capsules and rounded chain segments in the contact
// routines. A polygon whose radius exceeds Physics2DTuning::contactOffset casts rays as
// capsules around its edges.

#include "modules/physics2d/engine/shape2d.h"
#include "modules/physics2d/engine/physics2d_tuning.h"

class PolygonShape2D : public Shape2D {
public:
    PolygonShape2D() : Shape2D(ShapeKind2D::Polygon, Physics2DTuning::contactOffset) {}

    Shape2D* Clone(SmallBlockAllocator& allocator) const override;
    int32_t ChildCount() const override { return 1; }
    // Ignores the radius; points on an edge are inside.
    bool ContainsPoint(const Transform2D& xf, const Vector2f& point) const override;
    bool CastRay(RayHit2D& hit, const RayQuery2D& query, const Transform2D& xf, int32_t child) const override;
    void ComputeBounds(AABB2D& box, const Transform2D& xf, int32_t child) const override;
    // A polygon of zero area has mass 0, inertia 0, area 0 and its vertices' mean as centre.
    void ComputeMassProperties(MassProperties2D& mass, float density) const override;

    void SetBox(float hx, float hy);
    void SetBox(float hx, float hy, const Vector2f& centre, float angle);
    // The convex hull of the first eight points, welded. Fewer than three points, fewer than
    // three after welding, points all on one line, a non-finite coordinate or a hull that
    // does not close give the unit box (half-extents 1, 1).
    void SetFromPoints(const Vector2f* points, int32_t count);
    // Count 2, vertices a and b, opposite normals (left unnormalised for a segment shorter
    // than the epsilon). Radius and type stay as the caller sets them.
    void SetSegment(const Vector2f& a, const Vector2f& b);

    Vector2f centroid;
    Vector2f vertices[PolygonMaxVertices];
    Vector2f normals[PolygonMaxVertices];
    int32_t count = 0;
};

// The area centroid of a polygon; the vertices' mean when the area is 0.
Vector2f PolygonCentroid2D(const Vector2f* vertices, int32_t count);
