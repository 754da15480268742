#pragma once
// The perspective division shared by the frustum operations.

#include <cmath>

#include "math/geometry_tolerances.h"
#include "math/matrix4x4.h"

// m x (p, 1) divided by its w; (0, 0, 0) when |w| is not above Maths::ProjectionEpsilon.
inline Vector3f ProjectPointGuarded(const Matrix4x4f& m, const Vector3f& p)
{
    float h[4];
    for (int row = 0; row < 4; ++row)
        h[row] = m.Get(row, 0) * p.x + m.Get(row, 1) * p.y + m.Get(row, 2) * p.z + m.Get(row, 3);
    if (!(std::fabs(h[3]) > Maths::ProjectionEpsilon))
        return Vector3f(0.0f, 0.0f, 0.0f);
    return Vector3f(h[0] / h[3], h[1] / h[3], h[2] / h[3]);
}
