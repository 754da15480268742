#pragma once
// The rotation that takes a module's vectors into its system's simulation space, for modules
// whose settings may be given in world space or in the system's local space.

#include "math/matrix4x4.h"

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

}  // namespace ParticleSpace
