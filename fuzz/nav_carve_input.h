#pragma once
// The shape records of the tile rebuild's fuzz input, shared by the target and its seeds: 8
// bytes each, kind (bit 0: box, else capsule), centre x, y, z as signed bytes / 8 around the
// tile's centre, extents x, y, z as (byte + 1) / 32 (a capsule's z is its x), and a turn about
// y of byte x 2 pi / 256. Every decoded shape is finite and bounded.

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "modules/navigation/nav_tile_data.h"
#include "modules/navigation/obstacle_shapes.h"

namespace NavCarveInput {

constexpr size_t ShapeRecordSize = 8;
constexpr int32_t MaximumShapes = 8;

inline CarveShape DecodeShape(const uint8_t* record, const NavTileHeader& header)
{
    const Vector3f tileCentre((header.bmin[0] + header.bmax[0]) * 0.5f, (header.bmin[1] + header.bmax[1]) * 0.5f,
                              (header.bmin[2] + header.bmax[2]) * 0.5f);
    CarveShape shape;
    shape.kind = (record[0] & 1) != 0 ? CarveShape::Box : CarveShape::Capsule;
    shape.centre = tileCentre + Vector3f(float(int8_t(record[1])), float(int8_t(record[2])), float(int8_t(record[3]))) /
                                    8.0f;
    shape.extents = Vector3f(float(record[4]) + 1.0f, float(record[5]) + 1.0f, float(record[6]) + 1.0f) / 32.0f;
    if (shape.kind == CarveShape::Capsule)
        shape.extents.z = shape.extents.x;
    const float angle = float(record[7]) * 6.2831853f / 256.0f;
    shape.axisX = Vector3f(std::cos(angle), 0.0f, -std::sin(angle));
    shape.axisY = Vector3f(0.0f, 1.0f, 0.0f);
    shape.axisZ = Vector3f(std::sin(angle), 0.0f, std::cos(angle));
    Vector3f half;
    if (shape.kind == CarveShape::Box)
        BoxAABBExtents(half, shape.extents, shape.axisX, shape.axisY, shape.axisZ);
    else
        CapsuleAABBExtents(half, shape.extents, shape.axisX, shape.axisY, shape.axisZ);
    shape.bounds = MinMaxAABB(shape.centre - half, shape.centre + half);
    return shape;
}

}  // namespace NavCarveInput
