#pragma once
// ChainShape2D: a polyline of `count` vertices whose count − 1 segments are its children and
// behave as edges. The vertex array belongs to the shape (Physics2DAlloc) from SetPoints or
// Clone to the destructor. prevVertex and nextVertex are ghost neighbours before the first
// and after the last vertex. A chain whose radius exceeds Physics2DTuning::contactOffset is
// rounded: its point test, bounds and rays treat each segment as a capsule.

#include "modules/physics2d/engine/shape2d.h"
#include "modules/physics2d/engine/physics2d_tuning.h"

class EdgeShape2D;

class ChainShape2D : public Shape2D {
public:
    ChainShape2D() : Shape2D(ShapeKind2D::Chain, Physics2DTuning::contactOffset) {}
    ~ChainShape2D() override;
    ChainShape2D(const ChainShape2D&) = delete;
    ChainShape2D& operator=(const ChainShape2D&) = delete;

    // Null without memory for the block or the vertex array.
    Shape2D* Clone(SmallBlockAllocator& allocator) const override;
    // count − 1; 0 for an empty or one-vertex chain.
    int32_t ChildCount() const override;
    bool ContainsPoint(const Transform2D& xf, const Vector2f& point) const override;
    bool CastRay(RayHit2D& hit, const RayQuery2D& query, const Transform2D& xf, int32_t child) const override;
    void ComputeBounds(AABB2D& box, const Transform2D& xf, int32_t child) const override;
    // Every field 0.
    void ComputeMassProperties(MassProperties2D& mass, float density) const override;

    // Replaces the vertices (an earlier array is freed first) and clears both ghosts. Without
    // memory for the array the chain is left empty.
    void SetPoints(const Vector2f* points, int32_t pointCount);
    // Child i as an edge with the chain's radius; its neighbours (or the chain's ghosts at
    // the ends) become the edge's ghost vertices.
    void GetSegment(EdgeShape2D& edge, int32_t child) const;

    Vector2f* vertices = nullptr;
    int32_t count = 0;
    Vector2f prevVertex;
    Vector2f nextVertex;
    bool hasPrevVertex = false;
    bool hasNextVertex = false;

private:
    ChainShape2D(const ChainShape2D& source, Vector2f* vertexCopy);
    int32_t SecondVertexOf(int32_t child) const { return child + 1 < count ? child + 1 : 0; }
};
