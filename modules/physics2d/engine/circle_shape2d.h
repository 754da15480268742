#pragma once
// CircleShape2D: a disc of `radius` around `position` (body-local).

#include "modules/physics2d/engine/shape2d.h"

class CircleShape2D : public Shape2D {
public:
    CircleShape2D() : Shape2D(ShapeKind2D::Circle, 0.0f) {}

    Shape2D* Clone(SmallBlockAllocator& allocator) const override;
    int32_t ChildCount() const override { return 1; }
    // Points exactly at the radius are inside.
    bool ContainsPoint(const Transform2D& xf, const Vector2f& point) const override;
    bool CastRay(RayHit2D& hit, const RayQuery2D& query, const Transform2D& xf, int32_t child) const override;
    void ComputeBounds(AABB2D& box, const Transform2D& xf, int32_t child) const override;
    void ComputeMassProperties(MassProperties2D& mass, float density) const override;

    Vector2f position;
};
