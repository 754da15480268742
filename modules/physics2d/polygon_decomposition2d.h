#pragma once
// The convex decomposition of a polygon collider's paths: each path is taken into body
// space (a path with a point that is not finite or lies beyond the coordinate limit is
// left out whole; near-zero coordinates snap to 0; consecutive points within the weld
// distance weld), the surviving paths are tessellated together under the odd winding rule
// into convex pieces of at most 8 vertices, and each piece that passes
// ValidateConvexPolygon2D becomes an engine polygon with the settings' skin radius.
//
// The pieces live in one block (LabelTempThread) that the caller frees once the engine has
// copied them into parts. Main thread.

#include <cstdint>

#include "math/matrix4x4.h"
#include "math/polygons/polygon2d.h"
#include "modules/physics2d/engine/polygon_shape2d.h"

// Points of a transformed path closer to an axis than this lie on it.
constexpr float PolygonSnapTolerance2D = 0.000001f;

class ConvexPieces2D {
public:
    ConvexPieces2D() = default;
    ~ConvexPieces2D();
    ConvexPieces2D(const ConvexPieces2D&) = delete;
    ConvexPieces2D& operator=(const ConvexPieces2D&) = delete;

    // Replaces the pieces with those of the paths, offset by offset and mapped by relative.
    // False when no piece survived (no usable path, an empty tessellation or every piece
    // dropped); droppedAny tells whether a piece failed validation.
    bool Decompose(const Polygon2D& paths, const Vector2f& offset, const Matrix4x4f& relative, float skinRadius);

    const Shape2D* const* Shapes() const { return shapes; }
    uint32_t Count() const { return count; }
    bool DroppedAny() const { return droppedAny; }

private:
    void Free();

    PolygonShape2D* block = nullptr;
    const Shape2D** shapes = nullptr;
    uint32_t count = 0;
    bool droppedAny = false;
};
