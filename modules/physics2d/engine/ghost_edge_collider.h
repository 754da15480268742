#pragma once
// Internal to the narrow phase, promises nothing to other callers: the side choice of the
// edge-polygon collider, apart so that its table can be checked row by row.

#include "modules/physics2d/engine/physics2d_types.h"

class EdgeShape2D;

// The side of the edge that faces a polygon with the given centroid (edge frame), the
// collision normal on that side and the limits of the normals the edge may give.
struct GhostEdgeSide2D {
    bool front = false;
    Vector2f normal;
    Vector2f lowerLimit;
    Vector2f upperLimit;
};

GhostEdgeSide2D ChooseGhostEdgeSide(const EdgeShape2D& edge, const Vector2f& centroid);
