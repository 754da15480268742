#pragma once
// Boxes carried through a 4x4 matrix. TransformAABB is exact for the box's centre and
// conservative for its size (the box of the transformed box); the corner forms take the box
// of the eight transformed corners, which is the same for affine matrices and follows the
// matrix's bottom row otherwise (x, y, z of m x (p, 1), no division by w).

#include "math/aabb.h"
#include "math/matrix4x4.h"
#include "math/minmax_aabb.h"

// centre' = m x (centre, 1); extents'_i = sum over j of |m_ij| extents_j (upper-left 3x3).
AABB TransformAABB(const AABB& box, const Matrix4x4f& m);

// The box of the eight corners transformed by m, as centre and extents.
AABB TransformAABBByCorners(const AABB& box, const Matrix4x4f& m);

// The same for the min-max form, result in the min-max form.
MinMaxAABB TransformMinMaxAABB(const MinMaxAABB& box, const Matrix4x4f& m);
