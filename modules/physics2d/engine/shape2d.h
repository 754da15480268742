#pragma once
// Shape2D: the base of the 2D engine's collision shapes, pure geometry in a body's local
// frame. A body part owns one clone of its shape, a block of the world's SmallBlockAllocator
// of the kind's sizeof; the part runs the destructor and frees the block by the kind's size
// (the destructor never frees). The radius of a polygon, edge, chain or capsule is a skin: its
// collision surface lies that far outside its core geometry; a circle's is its radius.

#include <cstdint>

#include "modules/physics2d/engine/physics2d_types.h"

class SmallBlockAllocator;

enum class ShapeKind2D : int32_t {
    Circle = 0,
    Edge = 1,
    Polygon = 2,
    Chain = 3,
    Capsule = 4,
};
constexpr int32_t ShapeKindCount2D = 5;

class Shape2D {
public:
    virtual ~Shape2D() = default;

    // A new shape of the same kind with every field copied, from the allocator; null when no
    // memory could be had.
    virtual Shape2D* Clone(SmallBlockAllocator& allocator) const = 0;
    // Chains: their segments; every other kind: 1.
    virtual int32_t ChildCount() const = 0;
    virtual bool ContainsPoint(const Transform2D& xf, const Vector2f& point) const = 0;
    virtual bool CastRay(RayHit2D& hit, const RayQuery2D& query, const Transform2D& xf, int32_t child) const = 0;
    virtual void ComputeBounds(AABB2D& box, const Transform2D& xf, int32_t child) const = 0;
    virtual void ComputeMassProperties(MassProperties2D& mass, float density) const = 0;

    ShapeKind2D type;
    float radius;

protected:
    Shape2D(ShapeKind2D kind, float radiusValue) : type(kind), radius(radiusValue) {}
    Shape2D(const Shape2D&) = default;
    Shape2D& operator=(const Shape2D&) = default;
};
