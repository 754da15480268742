#pragma once
// EdgeShape2D: the segment vertex1–vertex2 with a skin radius. The ghost vertices (vertex0
// before, vertex3 after) are the neighbours of a chain segment; the edge-polygon collider uses
// them so that shapes slide across inner vertices without catching. Rays ignore the radius
// and the ghosts and hit either side.

#include "modules/physics2d/engine/shape2d.h"
#include "modules/physics2d/engine/physics2d_tuning.h"

class EdgeShape2D : public Shape2D {
public:
    EdgeShape2D() : Shape2D(ShapeKind2D::Edge, Physics2DTuning::contactOffset) {}

    Shape2D* Clone(SmallBlockAllocator& allocator) const override;
    int32_t ChildCount() const override { return 1; }
    // An edge holds no area: no point is inside.
    bool ContainsPoint(const Transform2D& xf, const Vector2f& point) const override;
    bool CastRay(RayHit2D& hit, const RayQuery2D& query, const Transform2D& xf, int32_t child) const override;
    void ComputeBounds(AABB2D& box, const Transform2D& xf, int32_t child) const override;
    void ComputeMassProperties(MassProperties2D& mass, float density) const override;

    Vector2f vertex1;
    Vector2f vertex2;
    Vector2f vertex0;
    Vector2f vertex3;
    bool hasGhostBefore = false;
    bool hasGhostAfter = false;
};

// The crossing of the ray p1 → p2 with the segment v1–v2, both in one frame: the fraction
// along the ray and the segment's unit normal facing p1. False when the segment's ends lie
// on one side of the ray's line or p1 and p2 do not lie strictly on opposite sides of the
// segment's line.
bool SegmentsCross2D(const Vector2f& p1, const Vector2f& p2, const Vector2f& v1, const Vector2f& v2,
                     float& fraction, Vector2f& normal);
