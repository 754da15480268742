/*
 * Cuts closed paths into convex engine polygons. Each path is transformed and welded into a shared
 * buffer, added to one tessellator as a contour, and the tessellation of all contours together
 * yields index lists that are welded again, validated and constructed in a single block. The
 * shapes array points into that block, so both live and die together in Free, which also runs
 * before each new decomposition.
 */
#include "modules/physics2d/polygon_decomposition2d.h"

#include <cmath>
#include <new>

#include "core/containers/dynamic_array.h"
#include "core/memory/memory_manager.h"
#include "modules/physics2d/convex_polygon2d.h"
#include "modules/physics2d/physics2d_limits.h"
#include "platform/tess/polygon_tessellator.h"

namespace {

constexpr int32_t PieceSize = PolygonMaxVertices;

// The path in body space, or nothing when a point is unusable.
void TransformPath(const DynamicArray<Vector2f>& path, const Vector2f& offset, const Matrix4x4f& m,
                   DynamicArray<Vector2f>& out)
{
    // An empty result is the failure signal: the caller skips a path that comes back with fewer
    // than 3 points.
    out.Resize(0);
    if (!out.Reserve(path.Size()))
        return;
    constexpr float farSquared = CoordinateLimit2D * CoordinateLimit2D;
    for (const Vector2f& local : path) {
        const float px = local.x + offset.x;
        const float py = local.y + offset.y;
        float x = m.Get(0, 0) * px + m.Get(0, 1) * py + m.Get(0, 3);
        float y = m.Get(1, 0) * px + m.Get(1, 1) * py + m.Get(1, 3);
        const float z = m.Get(2, 0) * px + m.Get(2, 1) * py + m.Get(2, 3);
        // The limit applies to the 3D distance from the body's origin, compared in squares, rather
        // than to each coordinate alone.
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z) || x * x + y * y + z * z > farSquared) {
            out.Resize(0);
            return;
        }
        if (std::fabs(x) < PolygonSnapTolerance2D)
            x = 0.0f;
        if (std::fabs(y) < PolygonSnapTolerance2D)
            y = 0.0f;
        const Vector2f point(x, y);
        // The comparison is with the last point kept, not the last one read, so a run of closely
        // spaced points still advances once it has moved far enough.
        if (!out.Empty() && DistanceSquared2D(point, out[out.Size() - 1]) <= PolygonWeldThresholdSquared)
            continue;
        out.PushBack(point);
    }
}

// Ties the tessellator to the scope, so every return from Decompose destroys it.
struct TessellatorHandle {
    PolygonTessellator* tessellator = PolygonTessellator::Create();
    ~TessellatorHandle() { PolygonTessellator::Destroy(tessellator); }
};

}  // namespace

ConvexPieces2D::~ConvexPieces2D() { Free(); }

void ConvexPieces2D::Free()
{
    // Only the first count slots were ever constructed; the rest of the block is raw memory and
    // must not be destroyed.
    for (uint32_t index = 0; block != nullptr && index < count; ++index)
        block[index].~PolygonShape2D();
    MemFree(block, LabelTempThread);
    MemFree(shapes, LabelTempThread);
    block = nullptr;
    shapes = nullptr;
    count = 0;
    droppedAny = false;
}

bool ConvexPieces2D::Decompose(const Polygon2D& paths, const Vector2f& offset, const Matrix4x4f& relative, float skinRadius)
{
    Free();
    TessellatorHandle handle;
    if (handle.tessellator == nullptr)
        return false;
    DynamicArray<Vector2f> points(LabelTempThread);
    bool anyContour = false;
    for (uint32_t path = 0; path < paths.GetPathCount(); ++path) {
        if (paths.GetPath(path).Size() < 3)
            continue;
        TransformPath(paths.GetPath(path), offset, relative, points);
        if (points.Size() < 3)
            continue;
        handle.tessellator->AddContour(points.Data(), int32_t(sizeof(Vector2f)), int32_t(points.Size()));
        anyContour = true;
    }
    // Under the odd rule a region inside two nested paths counts as outside, so an inner path cuts
    // a hole whichever way it is wound.
    if (!anyContour || !handle.tessellator->Tessellate(PolygonTessellator::WindingRule::Odd, PieceSize))
        return false;
    const int32_t elementCount = handle.tessellator->ElementCount();
    if (elementCount <= 0)
        return false;

    const size_t total = size_t(elementCount);
    // Sized for every element passing; dropped ones merely leave unused slots at the end.
    block = static_cast<PolygonShape2D*>(MemAlloc(total * sizeof(PolygonShape2D), alignof(PolygonShape2D), LabelTempThread, 0));
    shapes = static_cast<const Shape2D**>(MemAlloc(total * sizeof(Shape2D*), alignof(Shape2D*), LabelTempThread, 0));
    if (block == nullptr || shapes == nullptr) {
        Free();
        return false;
    }
    const float* vertices = handle.tessellator->Vertices();
    for (int32_t element = 0; element < elementCount; ++element) {
        // Each element takes PieceSize index slots, with UndefinedIndex after the last vertex of a
        // shorter one; with 8 slots, element 2 starts at index 16.
        const int32_t* indices = handle.tessellator->Elements() + element * PieceSize;
        Vector2f piece[PieceSize];
        int32_t taken = 0;
        for (int32_t slot = 0; slot < PieceSize && indices[slot] != PolygonTessellator::UndefinedIndex; ++slot) {
            const Vector2f vertex(vertices[indices[slot] * 2], vertices[indices[slot] * 2 + 1]);
            if (taken > 0 && DistanceSquared2D(vertex, piece[taken - 1]) <= PolygonWeldThresholdSquared)
                continue;
            piece[taken++] = vertex;
        }
        if (taken < 3 || !ValidateConvexPolygon2D(piece, taken)) {
            droppedAny = true;
            continue;
        }
        // Construction goes to slot count, not slot element, which keeps the pieces contiguous: if
        // element 1 is dropped, element 2 lands in slot 1.
        PolygonShape2D* shape = new (&block[count]) PolygonShape2D();
        shape->SetFromPoints(piece, taken);
        shape->radius = skinRadius;
        shapes[count++] = shape;
    }
    if (count == 0) {
        // Free clears droppedAny, so the flag is carried across it for the caller to read after a
        // false result.
        const bool dropped = droppedAny;
        Free();
        droppedAny = dropped;
        return false;
    }
    return true;
}
