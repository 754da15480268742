#pragma once
// Bounding spheres of frustum slices (shadow cascades) and the circumsphere of a
// tetrahedron that they fall back on.

#include "math/vector3.h"

// The sphere through the four points. The points must not be coplanar: nothing checks it,
// and coplanar points give an infinite or NaN centre and radius.
void CircumsphereOfTetrahedron(const Vector3f points[4], Vector3f& center, float& radius);

// A sphere enclosing corners 0, 3, 5 and 7 of a frustum slice (math/frustum_corners.h): the
// sphere on the far diagonal 5-7 when it holds corners 0 and 3, else the one on the near
// diagonal 0-3 when it holds 5 and 7, else the circumsphere of the four.
void BoundingSphereOfCorners(const Vector3f corners[8], Vector3f& center, float& radius);
