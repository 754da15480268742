#pragma once
// The order in which the three axis rotations of an Euler triple (x, y, z), in radians,
// are applied, first applied first. A stored or scripted value outside 0 to 5 is not a
// valid order; the conversions refuse it without touching their output.

#include <cstdint>

enum class RotationOrder : int32_t {
    XYZ = 0,  // x, then y, then z: qz * qy * qx
    XZY = 1,  // x, then z, then y: qy * qz * qx
    YZX = 2,  // y, then z, then x: qx * qz * qy
    YXZ = 3,  // y, then x, then z: qz * qx * qy
    ZXY = 4,  // z, then x, then y: qy * qx * qz
    ZYX = 5,  // z, then y, then x: qx * qy * qz
};

constexpr int32_t RotationOrderCount = 6;
