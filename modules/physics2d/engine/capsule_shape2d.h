#pragma once
// CapsuleShape2D: the points within `radius` of the segment vertex1–vertex2 (body-local). Its
// two points and radius sit where an edge keeps them, so the contact classes read either kind
// through one path. A capsule of length 0 behaves as a circle at vertex1. The rounded routes
// of chains and polygons build temporary capsules on the stack.

#include "modules/physics2d/engine/shape2d.h"
#include "modules/physics2d/engine/physics2d_tuning.h"

class CapsuleShape2D : public Shape2D {
public:
    CapsuleShape2D() : Shape2D(ShapeKind2D::Capsule, Physics2DTuning::contactOffset) {}

    Shape2D* Clone(SmallBlockAllocator& allocator) const override;
    int32_t ChildCount() const override { return 1; }
    bool ContainsPoint(const Transform2D& xf, const Vector2f& point) const override;
    // A ray that starts inside misses.
    bool CastRay(RayHit2D& hit, const RayQuery2D& query, const Transform2D& xf, int32_t child) const override;
    void ComputeBounds(AABB2D& box, const Transform2D& xf, int32_t child) const override;
    void ComputeMassProperties(MassProperties2D& mass, float density) const override;

    void SetVertical(float radiusValue, float height);
    void SetPoints(float radiusValue, const Vector2f& a, const Vector2f& b);
    void SetOriented(float radiusValue, float length, const Vector2f& centre, float angle);

    Vector2f vertex1;
    Vector2f vertex2;
};

// The point of the segment a–b nearest p; a for a segment shorter than the epsilon.
Vector2f ClosestPointOnSegment2D(const Vector2f& p, const Vector2f& a, const Vector2f& b);
// The box of a and b (one frame) grown by radius on every side.
void CapsuleBounds2D(AABB2D& box, const Vector2f& a, const Vector2f& b, float radius);
// One-sided ray test against the segment a → b in one frame: only rays moving against its
// right-hand normal hit it.
bool SideSegmentCast2D(RayHit2D& hit, const RayQuery2D& query, const Vector2f& a, const Vector2f& b);
