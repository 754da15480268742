/*
 * Owns a polyline's vertex array and answers point, ray and box queries one segment at a time,
 * borrowing edge and capsule code through temporaries on the stack. SetPoints and Clone both fill
 * the array through CopyVertices, and both leave count at 0 when no array is held, so loops over
 * count never touch a null array. The radius picks the route: up to contactOffset a segment is a
 * thin edge, above it a capsule. GetSegment hands a child out as an edge with its neighbours as
 * ghosts.
 */
#include "modules/physics2d/engine/chain_shape2d.h"

#include <cstring>
#include <new>

#include "modules/physics2d/engine/capsule_shape2d.h"
#include "modules/physics2d/engine/edge_shape2d.h"
#include "modules/physics2d/engine/physics2d_alloc.h"
#include "modules/physics2d/engine/small_block_allocator.h"

static_assert(sizeof(ChainShape2D) <= SmallBlockAllocator::MaxBlockSize, "a chain fits the largest block class");

namespace {

Vector2f* CopyVertices(const Vector2f* points, int32_t pointCount)
{
    // Null stands both for "nothing to copy" and, further down, for a failed allocation, so
    // callers look at the count to tell the two apart.
    if (pointCount <= 0)
        return nullptr;
    auto* copy = static_cast<Vector2f*>(Physics2DAlloc(sizeof(Vector2f) * static_cast<size_t>(pointCount)));
    if (copy != nullptr)
        std::memcpy(static_cast<void*>(copy), points, sizeof(Vector2f) * static_cast<size_t>(pointCount));
    return copy;
}

}  // namespace

// Takes ownership of vertexCopy, which the destructor later frees; the source keeps its own array.
// Ghost vertices and their flags are copied as they are.
ChainShape2D::ChainShape2D(const ChainShape2D& source, Vector2f* vertexCopy)
    : Shape2D(source),
      vertices(vertexCopy),
      count(vertexCopy != nullptr ? source.count : 0),
      prevVertex(source.prevVertex),
      nextVertex(source.nextVertex),
      hasPrevVertex(source.hasPrevVertex),
      hasNextVertex(source.hasNextVertex)
{
}

ChainShape2D::~ChainShape2D()
{
    Physics2DFree(vertices);
    vertices = nullptr;
    count = 0;
}

Shape2D* ChainShape2D::Clone(SmallBlockAllocator& allocator) const
{
    void* block = allocator.Allocate(static_cast<int32_t>(sizeof(ChainShape2D)));
    if (block == nullptr)
        return nullptr;
    Vector2f* copy = CopyVertices(vertices, count);
    // An empty chain also yields a null copy, and that is no failure. Only a chain with vertices
    // gives the block back here, since no object lives in it yet and nothing else would free it.
    if (count > 0 && copy == nullptr) {
        allocator.Free(block, static_cast<int32_t>(sizeof(ChainShape2D)));
        return nullptr;
    }
    return new (block) ChainShape2D(*this, copy);
}

int32_t ChainShape2D::ChildCount() const
{
    return count > 1 ? count - 1 : 0;
}

void ChainShape2D::SetPoints(const Vector2f* points, int32_t pointCount)
{
    // The old array is gone before the copy is made, so points must not refer to this chain's own
    // vertices.
    Physics2DFree(vertices);
    vertices = CopyVertices(points, pointCount);
    count = vertices != nullptr ? pointCount : 0;
    prevVertex = {};
    nextVertex = {};
    hasPrevVertex = false;
    hasNextVertex = false;
}

void ChainShape2D::GetSegment(EdgeShape2D& edge, int32_t child) const
{
    edge.type = ShapeKind2D::Edge;
    edge.radius = radius;
    edge.vertex1 = vertices[child];
    edge.vertex2 = vertices[child + 1];
    if (child > 0) {
        edge.vertex0 = vertices[child - 1];
        edge.hasGhostBefore = true;
    } else {
        edge.vertex0 = prevVertex;
        edge.hasGhostBefore = hasPrevVertex;
    }
    // With count 4 the children are 0 to 2: child 1 takes vertices[3] as its far neighbour, while
    // child 2 is the last and falls back to nextVertex.
    if (child < count - 2) {
        edge.vertex3 = vertices[child + 2];
        edge.hasGhostAfter = true;
    } else {
        edge.vertex3 = nextVertex;
        edge.hasGhostAfter = hasNextVertex;
    }
}

bool ChainShape2D::ContainsPoint(const Transform2D& xf, const Vector2f& point) const
{
    // A thin chain has no interior, so no point is inside it.
    if (radius <= Physics2DTuning::contactOffset)
        return false;
    CapsuleShape2D capsule;
    capsule.radius = radius;
    for (int32_t i = 0; i + 1 < count; ++i) {
        capsule.vertex1 = vertices[i];
        capsule.vertex2 = vertices[i + 1];
        if (capsule.ContainsPoint(xf, point))
            return true;
    }
    return false;
}

bool ChainShape2D::CastRay(RayHit2D& hit, const RayQuery2D& query, const Transform2D& xf, int32_t child) const
{
    const float skin = Physics2DTuning::contactOffset;
    const Vector2f& a = vertices[child];
    const Vector2f& b = vertices[SecondVertexOf(child)];
    if (radius <= skin) {
        EdgeShape2D edge;
        edge.radius = skin;
        edge.vertex1 = a;
        edge.vertex2 = b;
        return edge.CastRay(hit, query, xf, 0);
    }
    CapsuleShape2D capsule;
    // The radius passed is above 0, because the thin case has already returned. ContainsPoint
    // instead writes the full radius straight into the field.
    capsule.SetPoints(radius - skin, a, b);
    return capsule.CastRay(hit, query, xf, 0);
}

void ChainShape2D::ComputeBounds(AABB2D& box, const Transform2D& xf, int32_t child) const
{
    const Vector2f a = xf.Apply(vertices[child]);
    const Vector2f b = xf.Apply(vertices[SecondVertexOf(child)]);
    // A thin chain's box is not grown at all, so a level segment gives a box of zero height. The
    // end points are transformed first because both must be in one frame.
    CapsuleBounds2D(box, a, b, radius <= Physics2DTuning::contactOffset ? 0.0f : radius);
}

void ChainShape2D::ComputeMassProperties(MassProperties2D& mass, float) const
{
    mass = MassProperties2D{};
}
