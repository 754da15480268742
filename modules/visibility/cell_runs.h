#pragma once
// Internal to the visibility traversals; promises nothing to other callers. The run-list
// reader of a tile's object and visible-cell streams, bit-set access, and the object tests
// that the portal traversal and the ray-cast traversal share.

#include <cmath>
#include <cstdint>

#include "math/vector3.h"
#include "modules/visibility/query_view.h"
#include "modules/visibility/visibility_block.h"
#include "modules/visibility/work_area.h"

namespace Visibility {

// Reads width bits (up to 32) at bit of a word stream, least significant bit first; the
// second word is read only when the field reaches into it.
uint32_t ReadRunBits(const uint8_t* stream, uint64_t bit, uint32_t width);

// Runs of (start, length) fields; a run of length k gives start .. start + k - 1.
struct RunReader {
    const uint8_t* stream = nullptr;
    uint64_t bit = 0;
    uint32_t startWidth = 0;
    uint32_t lengthWidth = 0;
    uint32_t runsLeft = 0;
    uint32_t value = 0;
    uint32_t lengthLeft = 0;

    // The cell's object runs (objects = true) or visible-cell runs of a tile record.
    void InitForCell(const uint8_t* tile, const uint8_t* cell, bool objects);
    bool Next(uint32_t& out);
};

inline bool TestBit(const uint32_t* bits, uint32_t index) { return (bits[index >> 5] >> (index & 31) & 1u) != 0; }
inline void SetBit(uint32_t* bits, uint32_t index) { bits[index >> 5] |= 1u << (index & 31); }

inline float AxisValue(const Vector3f& v, uint32_t axis) { return axis == 0 ? v.x : (axis == 1 ? v.y : v.z); }
inline void SetAxisValue(Vector3f& v, uint32_t axis, float value) { (axis == 0 ? v.x : (axis == 1 ? v.y : v.z)) = value; }

// n . p + d of a plane or matrix row, with double products.
inline float Row(const float* row, const float p[3])
{
    return static_cast<float>(double(row[0]) * p[0] + double(row[1]) * p[1] + double(row[2]) * p[2] + row[3]);
}
float SquaredDistanceToBox(const float point[3], const float minimum[3], const float maximum[3]);
// The box's normalised screen rectangle (the whole view when a corner is not in front of
// the camera) and its screen size: the rectangle clamped to [-1, 1], width x height x
// ScreenSizeScale.
float ObjectScreenRect(const QueryView& view, const float minimum[3], const float maximum[3], float ndc[4]);
// Projected depth of the box corner farthest (or nearest) along the near plane's normal; 0
// when the clip depth is not positive there.
float BoxCornerDepth(const QueryView& view, const float minimum[3], const float maximum[3], bool farthest);
// A normalised coordinate's pixel edge (x = 32 n + 32), rounded down or up, clamped before it
// becomes an integer.
inline int32_t PixelEdge(float normalised, bool up)
{
    constexpr float Clamp = 1.0e6f;
    float v = 32.0f * normalised + 32.0f;
    v = up ? std::ceil(v) : std::floor(v);
    if (!(v > -Clamp))
        return v != v ? 0 : -static_cast<int32_t>(Clamp);
    return static_cast<int32_t>(v < Clamp ? v : Clamp);
}

// Object id's box as (x, y, z, 1) corners.
void ReadObjectBox(const uint8_t* boxes, uint32_t id, float minimum[4], float maximum[4]);
// Object id's distance-range box and squared near and far limits.
void ReadObjectRange(const uint8_t* ranges, uint32_t id, float minimum[3], float maximum[3], float& nearSquared,
                     float& farSquared);
// Appends a visible object to the writer's lists and bits (counts always advance; values are
// stored only below capacity) and counts it.
void RecordVisibleObject(QueryScope& scope, ResultWriter& writer, uint32_t id, float squaredDistance, float screenSize);

// The face (2 axis + (component >= 0)) of direction's dominant axis, ties going to the lower
// axis, and its 16 x 16 grid cell u, v = trunc(c / |dominant| x K + K), clamped to 0 .. 15.
// A zero direction gives face 0 and cell (0, 0).
void DirectionGridCell(const float direction[3], int32_t& face, int32_t& u, int32_t& v);
// The 16-bit palette value of object id for (face, u, v) in a tile's distance tables; false
// when the tile has no samples or palette, or the record names no sample.
bool DistancePaletteValue(const uint8_t* tileRecord, const uint8_t* distanceRecords, uint32_t id, int32_t face,
                          int32_t u, int32_t v, uint32_t& value);

}  // namespace Visibility
