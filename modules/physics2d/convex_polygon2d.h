#pragma once
// ValidateConvexPolygon2D: whether 3 to 8 points make an engine polygon under the engine's
// own rules (finite points, welding of near points, a closed hull of at least three
// vertices, every hull edge longer than the weld distance and an area above
// ConvexPolygonMinimumArea2D), so that a collider never hands the engine points it would
// replace by its fallback box or a sliver it could not take normals of.

#include <cstdint>

#include "math/vector2.h"
#include "modules/physics2d/engine/physics2d_constants.h"

constexpr float ConvexPolygonMinimumArea2D = Physics2DEpsilonSquared;

bool ValidateConvexPolygon2D(const Vector2f* points, int32_t count);
