#pragma once
// LineBuilder: the two steps of a camera-facing ribbon that the particle trail strips build
// vertex by vertex: the point preparation (camera-space points, distances along the line,
// side directions) and the vertex writer of the 24-byte LineVertex stream.
//
// Side offsets are unit directions in camera x and y, perpendicular to the line as seen
// from the camera: pointOffsets[k] that of the segment arriving at point k (point 0 takes
// point 1's), segmentOffsets[k - 1] the joint at interior point k, the bisector of its two
// segments pointing the other way, so that p - joint and p + pointOffset lie on one side.
// A segment seen end-on keeps the previous segment's direction (camera x for the first).
//
// Memory: a Line's arrays are one block of the calling thread's temporary memory
// (LabelTempThread) for `capacity` points; Release frees it. Not shared between threads.

#include <cstdint>

#include "math/curves/line_geometry.h"
#include "math/matrix4x4.h"
#include "math/vector2.h"
#include "math/vector3.h"
#include "math/vector4.h"

namespace LineBuilder {

struct Line {
    Vector4f* points = nullptr;  // camera space, w unused
    float* distances = nullptr;  // from the previous point, 0 for the first
    Vector2f* pointOffsets = nullptr;
    Vector2f* segmentOffsets = nullptr;  // capacity - 2 joints
    uint32_t capacity = 0;
    void* block = nullptr;

    // False (and nothing held) when the memory cannot be had.
    bool Reserve(uint32_t pointCapacity);
    void Release();
};

// The count points taken into camera space by matrix, their distances, offsets and the
// total length. count is at most the line's capacity.
void PreparePoints(Line& line, float& totalLength, const Matrix4x4f& matrix, const Vector3f* points, uint32_t count);

// One vertex at matrix x (position, 1), then the colour, u and v; the cursor advances.
inline void EmitVertex(LineVertex*& cursor, const Matrix4x4f& matrix, const Vector3f& position, ColorRGBA32 color,
                       float u, float v)
{
    LineVertex& vertex = *cursor++;
    vertex.x = matrix.Get(0, 0) * position.x + matrix.Get(0, 1) * position.y + matrix.Get(0, 2) * position.z +
               matrix.Get(0, 3);
    vertex.y = matrix.Get(1, 0) * position.x + matrix.Get(1, 1) * position.y + matrix.Get(1, 2) * position.z +
               matrix.Get(1, 3);
    vertex.z = matrix.Get(2, 0) * position.x + matrix.Get(2, 1) * position.y + matrix.Get(2, 2) * position.z +
               matrix.Get(2, 3);
    vertex.color = color;
    vertex.u = u;
    vertex.v = v;
}

}  // namespace LineBuilder
