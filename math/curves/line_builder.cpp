#include "math/curves/line_builder.h"

#include <cmath>

#include "core/memory/memory_manager.h"

namespace {

constexpr size_t RoundUp16(size_t bytes) { return (bytes + 15) & ~size_t(15); }

// Below this squared length a direction in the view plane counts as none.
constexpr float DegenerateSquared = 1.0e-12f;

// The unit perpendicular of the segment a -> b in camera x and y; fallback when it has
// no extent there.
Vector2f SidePerpendicular(const Vector4f& a, const Vector4f& b, const Vector2f& fallback)
{
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    const float squared = dx * dx + dy * dy;
    if (!(squared > DegenerateSquared))
        return fallback;
    const float inverse = 1.0f / std::sqrt(squared);
    return Vector2f(-dy * inverse, dx * inverse);
}

}  // namespace

bool LineBuilder::Line::Reserve(uint32_t pointCapacity)
{
    Release();
    const size_t n = pointCapacity;
    const size_t joints = n > 2 ? n - 2 : 0;
    const size_t pointBytes = RoundUp16(n * sizeof(Vector4f));
    const size_t distanceBytes = RoundUp16(n * sizeof(float));
    const size_t offsetBytes = RoundUp16(n * sizeof(Vector2f));
    const size_t jointBytes = RoundUp16(joints * sizeof(Vector2f));
    auto* bytes = static_cast<unsigned char*>(MemAlloc(pointBytes + distanceBytes + offsetBytes + jointBytes + 16, 16,
                                                       LabelTempThread, AllocOptionAllowFailure));
    if (bytes == nullptr)
        return false;
    block = bytes;
    points = reinterpret_cast<Vector4f*>(bytes);
    distances = reinterpret_cast<float*>(bytes + pointBytes);
    pointOffsets = reinterpret_cast<Vector2f*>(bytes + pointBytes + distanceBytes);
    segmentOffsets = reinterpret_cast<Vector2f*>(bytes + pointBytes + distanceBytes + offsetBytes);
    capacity = pointCapacity;
    return true;
}

void LineBuilder::Line::Release()
{
    if (block != nullptr)
        MemFree(block, LabelTempThread);
    *this = Line{};
}

void LineBuilder::PreparePoints(Line& line, float& totalLength, const Matrix4x4f& matrix, const Vector3f* points,
                                uint32_t count)
{
    totalLength = 0.0f;
    if (count > line.capacity)
        count = line.capacity;
    for (uint32_t k = 0; k < count; ++k) {
        const Vector3f& p = points[k];
        Vector4f& out = line.points[k];
        out.x = matrix.Get(0, 0) * p.x + matrix.Get(0, 1) * p.y + matrix.Get(0, 2) * p.z + matrix.Get(0, 3);
        out.y = matrix.Get(1, 0) * p.x + matrix.Get(1, 1) * p.y + matrix.Get(1, 2) * p.z + matrix.Get(1, 3);
        out.z = matrix.Get(2, 0) * p.x + matrix.Get(2, 1) * p.y + matrix.Get(2, 2) * p.z + matrix.Get(2, 3);
        out.w = 1.0f;
    }
    Vector2f side(1.0f, 0.0f);
    for (uint32_t k = 0; k < count; ++k) {
        if (k == 0) {
            line.distances[0] = 0.0f;
            continue;
        }
        const Vector4f& a = line.points[k - 1];
        const Vector4f& b = line.points[k];
        const float dx = b.x - a.x;
        const float dy = b.y - a.y;
        const float dz = b.z - a.z;
        line.distances[k] = std::sqrt(dx * dx + dy * dy + dz * dz);
        totalLength += line.distances[k];
        side = SidePerpendicular(a, b, side);
        line.pointOffsets[k] = side;
    }
    if (count > 0)
        line.pointOffsets[0] = count > 1 ? line.pointOffsets[1] : Vector2f(1.0f, 0.0f);
    for (uint32_t k = 1; k + 1 < count; ++k) {
        const Vector2f& in = line.pointOffsets[k];
        const Vector2f& out = line.pointOffsets[k + 1];
        Vector2f joint(in.x + out.x, in.y + out.y);
        const float squared = joint.x * joint.x + joint.y * joint.y;
        // A full turn back has no bisector: the arriving side holds.
        if (!(squared > DegenerateSquared))
            joint = in;
        else
            joint = Vector2f(joint.x / std::sqrt(squared), joint.y / std::sqrt(squared));
        line.segmentOffsets[k - 1] = Vector2f(-joint.x, -joint.y);
    }
}
