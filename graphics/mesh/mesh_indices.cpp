#include "graphics/mesh/mesh_indices.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "graphics/dynamic_geometry_buffer.h"

namespace {

bool AppendTriangle(DynamicArray<uint32_t>& out, uint32_t a, uint32_t b, uint32_t c)
{
    return out.PushBack(a) && out.PushBack(b) && out.PushBack(c);
}

struct Float3 {
    float x, y, z;
};

Float3 Load3(const float* values)
{
    Float3 result;
    std::memcpy(&result, values, sizeof(result));
    return result;
}

}  // namespace

bool StripToTriangles(const uint16_t* indices, uint32_t count, DynamicArray<uint32_t>& out)
{
    if (count < 3)
        return true;
    if (!out.Reserve(out.Size() + (count - 2) * 3))
        return false;
    for (uint32_t k = 0; k + 2 < count; ++k) {
        const uint32_t a = indices[k];
        const uint32_t b = indices[k + 1];
        const uint32_t c = indices[k + 2];
        if (a == b || b == c || a == c)
            continue;
        const bool appended = (k % 2 == 0) ? AppendTriangle(out, a, b, c) : AppendTriangle(out, b, a, c);
        if (!appended)
            return false;
    }
    return true;
}

bool QuadsToTriangles(const uint16_t* indices, uint32_t count, DynamicArray<uint32_t>& out)
{
    const uint32_t quads = count / 4;
    if (quads == 0)
        return true;
    if (!out.Reserve(out.Size() + quads * 6))
        return false;
    for (uint32_t quad = 0; quad < quads; ++quad) {
        const uint16_t* p = indices + size_t(quad) * 4;
        if (!AppendTriangle(out, p[0], p[1], p[2]) || !AppendTriangle(out, p[0], p[2], p[3]))
            return false;
    }
    return true;
}

IndexRange ComputeIndexRange(const uint16_t* indices, uint32_t count)
{
    IndexRange range;
    for (uint32_t index = 0; index < count; ++index) {
        range.smallest = std::min<uint32_t>(range.smallest, indices[index]);
        range.largest = std::max<uint32_t>(range.largest, indices[index]);
    }
    return range;
}

uint32_t CountTopologyPrimitives(int32_t topology, uint32_t count)
{
    switch (topology) {
    case GeometryTopology::Triangles: return count / 3;
    case GeometryTopology::TriangleStrip: return count >= 2 ? count - 2 : 0;
    case GeometryTopology::Quads: return (count / 4) * 2;
    case GeometryTopology::Lines: return count / 2;
    case GeometryTopology::LineStrip: return count >= 1 ? count - 1 : 0;
    case GeometryTopology::Points: return count;
    default: return 0;
    }
}

void ComputeSmoothNormals(StridedFloats positions, const uint32_t* triangles, uint32_t vertexCount,
                          uint32_t triangleCount, StridedFloats normals)
{
    const Float3 zero{0.0f, 0.0f, 0.0f};
    for (uint32_t vertex = 0; vertex < vertexCount; ++vertex)
        std::memcpy(normals.At(vertex), &zero, sizeof(zero));
    for (uint32_t triangle = 0; triangle < triangleCount; ++triangle) {
        const uint32_t* corner = triangles + size_t(triangle) * 3;
        if (corner[0] >= vertexCount || corner[1] >= vertexCount || corner[2] >= vertexCount)
            continue;
        const Float3 p0 = Load3(positions.At(corner[0]));
        const Float3 p1 = Load3(positions.At(corner[1]));
        const Float3 p2 = Load3(positions.At(corner[2]));
        const Float3 u{p1.x - p0.x, p1.y - p0.y, p1.z - p0.z};
        const Float3 v{p2.x - p0.x, p2.y - p0.y, p2.z - p0.z};
        const Float3 face{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
        for (uint32_t k = 0; k < 3; ++k) {
            Float3 sum = Load3(normals.At(corner[k]));
            sum.x += face.x;
            sum.y += face.y;
            sum.z += face.z;
            std::memcpy(normals.At(corner[k]), &sum, sizeof(sum));
        }
    }
    for (uint32_t vertex = 0; vertex < vertexCount; ++vertex) {
        Float3 normal = Load3(normals.At(vertex));
        const float squared = normal.x * normal.x + normal.y * normal.y + normal.z * normal.z;
        if (squared == 0.0f)
            continue;
        const float scale = 1.0f / std::sqrt(squared);
        normal = {normal.x * scale, normal.y * scale, normal.z * scale};
        std::memcpy(normals.At(vertex), &normal, sizeof(normal));
    }
}
