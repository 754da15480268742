// Mesh cooking: a convex description becomes its hull (Bullet's convex hull computer, at most
// the vertex limit, grown by the inflation when asked), a triangle description its
// non-degenerate triangles with the source triangle of each, both written in the layer's own
// cooked form.

#include <LinearMath/btGeometryUtil.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/physics3d/physics_mesh_internal.h"

namespace PhysicsSdk {

namespace {

// Little-endian words into a growing buffer, written to the stream at the end.
class CookedWriter {
public:
    // Shifting instead of copying memory puts the low byte first on a host of either byte order:
    // 0x00000102 goes out as 02 01 00 00.
    void Word(uint32_t value)
    {
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(uint8_t(value >> shift));
    }
    // The bit pattern is kept exactly, and memcpy reads it without breaking the aliasing rules:
    // 1.0f is the word 0x3F800000, so the bytes are 00 00 80 3F.
    void Float(float value)
    {
        uint32_t word;
        std::memcpy(&word, &value, sizeof word);
        Word(word);
    }
    // Twelve bytes per point; the fourth float that btVector3 carries for alignment is left out.
    void Point(const btVector3& point)
    {
        Float(point.x());
        Float(point.y());
        Float(point.z());
    }
    // No padding follows, so words written after an odd number of halves start off a four-byte
    // boundary, and a reader has to copy them out.
    void Half(uint16_t value)
    {
        bytes.push_back(uint8_t(value));
        bytes.push_back(uint8_t(value >> 8));
    }
    bool WriteTo(OutputStream& stream) const
    {
        const uint32_t size = uint32_t(bytes.size());
        // An empty buffer has no element 0 to point at, so it counts as written. A short write
        // counts as failure.
        return size == 0 || stream.Write(&bytes[0], size) == size;
    }

private:
    btAlignedObjectArray<uint8_t> bytes;
};

// Eight words, 32 bytes, in this fixed order. The sections behind the header carry no lengths of
// their own, so the counts here must match exactly what the cook functions write next.
void WriteHeader(CookedWriter& out, uint32_t kind, uint32_t flags, uint32_t vertices, uint32_t indices,
                 uint32_t remap, uint32_t hull)
{
    out.Word(CookedMeshMagic);
    out.Word(CookedMeshVersion);
    out.Word(kind);
    out.Word(flags);
    out.Word(vertices);
    out.Word(indices);
    out.Word(remap);
    out.Word(hull);
}

// Copies count points out of a strided array. On false, out may already be resized and partly
// filled, so callers must drop it. A count of 0 succeeds with an empty array, provided base and
// stride pass.
bool GatherPoints(const void* base, uint32_t stride, uint32_t count, btAlignedObjectArray<btVector3>& out)
{
    if (base == nullptr || stride < 12)
        return false;
    out.resize(int(count));
    const uint8_t* at = static_cast<const uint8_t*>(base);
    for (uint32_t i = 0; i < count; ++i) {
        float p[3];
        // The stride need not be a multiple of four, so the floats are copied out rather than read
        // in place. Bytes beyond the first twelve of each element are ignored.
        std::memcpy(p, at + size_t(i) * stride, sizeof p);
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]))
            return false;
        out[int(i)] = btVector3(p[0], p[1], p[2]);
    }
    return true;
}

// At most limit points of the hull's vertices: the extreme vertex along each of limit
// directions spread evenly over the sphere, each vertex once.
void ThinHull(btAlignedObjectArray<btVector3>& hull, int limit)
{
    btAlignedObjectArray<btVector3> kept;
    btAlignedObjectArray<bool> taken;
    taken.resize(hull.size(), false);
    const float golden = 2.39996323f;
    for (int d = 0; d < limit; ++d) {
        // The heights are the middles of limit equal slices from top to bottom: with limit 4 they
        // are 0.75, 0.25, -0.25 and -0.75.
        const float y = 1.0f - 2.0f * (float(d) + 0.5f) / float(limit);
        const float ring = std::sqrt(std::max(0.0f, 1.0f - y * y));
        const btVector3 direction(ring * std::cos(golden * float(d)), y, ring * std::sin(golden * float(d)));
        // Starting from vertex 0 requires a hull that is not empty. The strict comparison below
        // lets the lowest index win a tie.
        int best = 0;
        for (int i = 1; i < hull.size(); ++i) {
            if (hull[i].dot(direction) > hull[best].dot(direction))
                best = i;
        }
        // Neighbouring directions often share an extreme vertex, so fewer than limit points may
        // remain.
        if (!taken[best]) {
            taken[best] = true;
            kept.push_back(hull[best]);
        }
    }
    hull = kept;
}

}  // namespace

// Gathers the points, builds the hull, then inflates it and thins it as needed. Bytes reach the
// stream only in the last line, so every earlier failure leaves it untouched.
bool CookConvexMesh(Cooking* cooking, const ConvexMeshDescription& description, OutputStream& stream)
{
    btAlignedObjectArray<btVector3> points;
    if (cooking == nullptr || !GatherPoints(description.points, description.pointStride, description.pointCount, points))
        return false;
    btAlignedObjectArray<btVector3> hull;
    btAlignedObjectArray<btVector4> planes;
    float volume = 0.0f;
    if (!ComputeHullPlanes(points, hull, planes, volume))
        return false;
    const float inflation = cooking->parameters.meshTolerance;
    if ((description.flags & ConvexInflate) != 0 && inflation > 0.0f && std::isfinite(inflation)) {
        // Every face moves out by the inflation; the corners are where the moved planes meet.
        // Bullet's plane equations keep the offset in the fourth word: n . p + offset <= 0 inside.
        btAlignedObjectArray<btVector3> equations;
        for (int i = 0; i < planes.size(); ++i) {
            btVector3 equation(planes[i].x(), planes[i].y(), planes[i].z());
            // A face x <= 1 with inflation 0.1 becomes x - 1.1 <= 0, so the fourth word is -1.1.
            equation[3] = -(planes[i].w() + inflation);
            equations.push_back(equation);
        }
        btAlignedObjectArray<btVector3> corners;
        btGeometryUtil::getVerticesFromPlaneEquations(equations, corners);
        // A corner travels further than the faces do: the cube corner (1, 1, 1) inflated by 0.1
        // lands on (1.1, 1.1, 1.1).
        if (!ComputeHullPlanes(corners, hull, planes, volume))
            return false;
    }
    // Applied after inflation, because moved planes can meet in more corners than the hull had.
    // Four is the fewest vertices that enclose a volume, so a limit of 0 acts as 4.
    const int limit = int(std::clamp<uint32_t>(description.vertexLimit, 4, ConvexVertexLimitMost));
    if (hull.size() > limit) {
        ThinHull(hull, limit);
        // The copy keeps the input apart from hull, which the call below fills as its output.
        btAlignedObjectArray<btVector3> thinned = hull;
        if (!ComputeHullPlanes(thinned, hull, planes, volume))
            return false;
    }
    CookedWriter out;
    WriteHeader(out, CookedKindConvex, description.flags, 0, 0, 0, uint32_t(hull.size()));
    for (int i = 0; i < hull.size(); ++i)
        out.Point(hull[i]);
    return out.WriteTo(stream);
}

bool CookTriangleMesh(Cooking* cooking, const TriangleMeshDescription& description, OutputStream& stream)
{
    btAlignedObjectArray<btVector3> points;
    // Cooked indices are 16 bits wide, so the point count is bounded before anything is gathered.
    if (cooking == nullptr || description.pointCount > 65535 || description.triangles == nullptr ||
        !GatherPoints(description.points, description.pointStride, description.pointCount, points))
        return false;
    const bool sixteen = (description.flags & TriangleSixteenBitIndices) != 0;
    const bool flip = (description.flags & TriangleFlipNormals) != 0;
    // Three indices of two or four bytes must fit in one stride.
    if (description.triangleStride < (sixteen ? 6u : 12u))
        return false;
    btAlignedObjectArray<uint16_t> indices;
    btAlignedObjectArray<uint32_t> remap;
    const uint8_t* base = static_cast<const uint8_t*>(description.triangles);
    for (uint32_t t = 0; t < description.triangleCount; ++t) {
        const uint8_t* at = base + size_t(t) * description.triangleStride;
        uint32_t corner[3];
        for (int c = 0; c < 3; ++c) {
            if (sixteen) {
                uint16_t value;
                std::memcpy(&value, at + 2 * c, sizeof value);
                corner[c] = value;
            } else {
                std::memcpy(&corner[c], at + 4 * c, sizeof corner[c]);
            }
            // Checked before the corner is used to look up a point. One bad index refuses the
            // whole mesh.
            if (corner[c] >= description.pointCount)
                return false;
        }
        // Degenerate triangles never reach Bullet: repeated corners or no area.
        const btVector3 area = (points[int(corner[1])] - points[int(corner[0])])
                                   .cross(points[int(corner[2])] - points[int(corner[0])]);
        if (corner[0] == corner[1] || corner[1] == corner[2] || corner[0] == corner[2] || (area.x() == 0.0f && area.y() == 0.0f && area.z() == 0.0f))
            continue;
        // Swapping two corners reverses the winding and with it the normal; remap still names the
        // same source triangle.
        if (flip)
            std::swap(corner[1], corner[2]);
        for (uint32_t c : corner)
            indices.push_back(uint16_t(c));
        // If triangle 1 of 0 to 3 is degenerate, remap holds 0, 2, 3 and indices holds nine
        // entries.
        remap.push_back(t);
    }
    if (remap.size() == 0)
        return false;
    CookedWriter out;
    // All points are written, even those that no kept triangle uses, so the indices need no
    // renumbering.
    WriteHeader(out, CookedKindTriangles, description.flags, description.pointCount, uint32_t(indices.size()),
                uint32_t(remap.size()), 0);
    for (int i = 0; i < points.size(); ++i)
        out.Point(points[i]);
    for (int i = 0; i < indices.size(); ++i)
        out.Half(indices[i]);
    for (int i = 0; i < remap.size(); ++i)
        out.Word(remap[i]);
    return out.WriteTo(stream);
}

}  // namespace PhysicsSdk
