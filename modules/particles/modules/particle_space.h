#pragma once
// The rotation that takes a module's vectors into its system's simulation space, for modules
// whose settings may be given in world space or in the system's local space.

#include "math/matrix4x4.h"
#include "math/vector3.h"

namespace ParticleSpace {

// False when both spaces agree (out is then not written); else true with out the upper-left
// 3x3 of localToWorld (system in world space, module local) or of worldToLocal (system
// local, module in world space), row-major.
inline bool GetModuleTransform(float (&out)[3][3], bool systemInWorld, bool moduleInWorld,
                               const Matrix4x4f& localToWorld, const Matrix4x4f& worldToLocal)
{
    if (systemInWorld == moduleInWorld)
        return false;
    const Matrix4x4f& m = systemInWorld ? localToWorld : worldToLocal;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            out[row][column] = m.Get(row, column);
    return true;
}

// m x (p, 1), without a division by w: the matrices here are affine.
inline Vector3f TransformPoint(const Matrix4x4f& m, const Vector3f& p)
{
    return Vector3f(m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 2) * p.z + m.Get(0, 3),
                    m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 2) * p.z + m.Get(1, 3),
                    m.Get(2, 0) * p.x + m.Get(2, 1) * p.y + m.Get(2, 2) * p.z + m.Get(2, 3));
}

// The upper-left 3x3 of m times v.
inline Vector3f TransformVector(const Matrix4x4f& m, const Vector3f& v)
{
    return Vector3f(m.Get(0, 0) * v.x + m.Get(0, 1) * v.y + m.Get(0, 2) * v.z,
                    m.Get(1, 0) * v.x + m.Get(1, 1) * v.y + m.Get(1, 2) * v.z,
                    m.Get(2, 0) * v.x + m.Get(2, 1) * v.y + m.Get(2, 2) * v.z);
}

}  // namespace ParticleSpace
