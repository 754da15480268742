#pragma once
// ValidateConvexPolygon2D: whether 3 to 8 points make an engine polygon under the engine's
// own rules (finite points, welding of near points, a closed hull of at least three
// vertices), so that a collider never hands the engine points it would replace by its
// fallback box.

#include <cstdint>

#include "math/vector2.h"

bool ValidateConvexPolygon2D(const Vector2f* points, int32_t count);
