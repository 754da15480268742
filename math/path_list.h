#pragma once
// PathList: an ordered list of closed 2D point paths, the shape description that sprites and
// 2D colliders build, edit and hand to the 2D polygon processing.
//
// Paths created by growing the list take Label68; the single path that SetSinglePath (and
// the generators built on it) creates takes Label35. Only SetPath reports (error mode, for
// an index out of range). Not locked.

#include <cstdint>
#include <vector>

#include "core/containers/dynamic_array.h"
#include "core/memory/stl_allocator.h"
#include "math/vector2.h"

using Path2D = DynamicArray<Vector2f>;

class PathList;

// The sprite code's outline generator: fills out with the outlines of sprite, traced with the
// detail value and the two settings passed through; the last argument is always 0.
using SpriteOutlineGenerator = void (*)(const void* sprite, float detail, uint8_t alphaTolerance,
                                        bool holeDetection, PathList& out, int32_t reserved);

class PathList {
public:
    // An empty list, then the default square.
    PathList();

    uint32_t PathCount() const { return uint32_t(paths.size()); }
    Path2D& GetPath(uint32_t index) { return paths[index]; }
    const Path2D& GetPath(uint32_t index) const { return paths[index]; }

    void Clear() { paths.clear(); }
    // Appends an empty path (Label68) and answers it.
    Path2D& AddPath();

    // One path (-1, -1), (-1, 1), (1, 1), (1, -1).
    void MakeDefaultSquare();
    // One path holding a copy of the count points.
    void SetSinglePath(const Vector2f* points, uint32_t count);
    // Replaces the path at index by a copy of path. Index 0 of an empty list first adds the
    // path; any other index not below the path count is reported and changes nothing.
    void SetPath(int32_t index, const Path2D& path);
    // One path of count points: point k = (sin(a) * radius.x, cos(a) * radius.y) + centre,
    // the angle a growing by a full turn / count per point, accumulated in float.
    void MakeEllipse(uint32_t count, const Vector2f& radius, const Vector2f& centre);
    // Clears the list, lets generator fill it from sprite, then adds offset to every point
    // unless it is (0, 0).
    void SetFromSpriteOutline(SpriteOutlineGenerator generator, const void* sprite, float detail,
                              uint8_t alphaTolerance, bool holeDetection, const Vector2f& offset);
    // Every point with an infinite or NaN coordinate becomes (0, 0).
    void SanitizePoints();

private:
    std::vector<Path2D, StlAllocator<Path2D, Label68>> paths;
};
