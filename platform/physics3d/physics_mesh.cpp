// Convex and triangle meshes: the reader of the cooked form, the Bullet shapes made over a
// mesh (a convex hull shape, or a scaled view of the mesh's one BVH tree) and the exact ray
// tests of one mesh shape.

#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btTriangleCallback.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/memory/labelled_new.h"
#include "platform/physics3d/physics_mesh_internal.h"

namespace PhysicsSdk {

namespace {

// Counts convex and triangle meshes together, from creation until the last hold is dropped.
std::atomic<int32_t> liveMeshes{0};

// Cooked meshes stay within this reach of their origin, so that bounds, volumes and the BVH's
// quantisation stay finite.
constexpr float LargestCoordinate = 1e18f;
// The most triangles a cooked triangle mesh may hold (Bullet's quantised tree numbers them in
// 21 bits).
constexpr uint32_t MostCookedTriangles = 1u << 21;
// Mesh scales are never so small that the inverse scale overflows.
constexpr float SmallestMeshScale = 1e-6f;

// Puts four bytes together with the lowest first, whatever the machine's own byte order: 1, 2, 0,
// 0 reads as 1 + 2 * 256 = 513.
uint32_t ReadWord(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

float ReadFloat(const uint8_t* bytes)
{
    // The bits are copied and not cast, since reading an integer through a float pointer is
    // undefined in C++.
    const uint32_t word = ReadWord(bytes);
    float value;
    std::memcpy(&value, &word, sizeof value);
    return value;
}

// Reads points of three packed floats, 12 bytes each. With a count of 0 the bytes are not touched.
bool ReadPoints(const uint8_t* bytes, uint32_t count, btAlignedObjectArray<btVector3>& out)
{
    out.resize(int(count));
    for (uint32_t i = 0; i < count; ++i) {
        const float x = ReadFloat(bytes + 12 * i);
        const float y = ReadFloat(bytes + 12 * i + 4);
        const float z = ReadFloat(bytes + 12 * i + 8);
        // The limits are tested for being met and the result negated, so that not-a-number, which
        // fails every comparison, is refused along with infinity.
        if (!(std::fabs(x) <= LargestCoordinate && std::fabs(y) <= LargestCoordinate &&
              std::fabs(z) <= LargestCoordinate))
            return false;
        out[int(i)] = btVector3(x, y, z);
    }
    return true;
}

// The cooked bytes of one mesh, read whole and checked; error names what was wrong.
struct CookedMesh {
    // A convex mesh fills only hull; a triangle mesh fills vertices, indices and remap, and leaves
    // hull empty.
    uint32_t kind = 0;
    uint32_t flags = 0;
    btAlignedObjectArray<btVector3> vertices;
    btAlignedObjectArray<uint16_t> indices;
    // For each cooked triangle, the number of the source triangle it came from.
    btAlignedObjectArray<int32_t> remap;
    btAlignedObjectArray<btVector3> hull;
    const char* error = nullptr;
};

// Checks in order the length, the mark, the version, the kind and the counts, and only then makes
// room for the payload, so that a damaged header cannot ask for a huge block. The payload holds
// vertices, indices, remap and hull, one after the other. On failure error is set, and out may be
// partly filled.
bool ReadCookedMesh(InputStream& stream, uint32_t expectedKind, CookedMesh& out)
{
    uint8_t header[CookedMeshHeaderBytes];
    if (stream.Read(header, CookedMeshHeaderBytes) != CookedMeshHeaderBytes) {
        out.error = "the cooked mesh is shorter than its header";
        return false;
    }
    if (ReadWord(header) != CookedMeshMagic) {
        out.error = "the bytes are not a cooked mesh";
        return false;
    }
    if (ReadWord(header + 4) != CookedMeshVersion) {
        out.error = "the cooked mesh has a version this reader does not know";
        return false;
    }
    out.kind = ReadWord(header + 8);
    out.flags = ReadWord(header + 12);
    const uint32_t vertexCount = ReadWord(header + 16);
    const uint32_t indexCount = ReadWord(header + 20);
    const uint32_t remapCount = ReadWord(header + 24);
    const uint32_t hullCount = ReadWord(header + 28);
    if (out.kind != expectedKind) {
        out.error = "the cooked mesh is of the other kind";
        return false;
    }
    const bool convex = expectedKind == CookedKindConvex;
    // The limits also keep the later sums in range. At most 65535 vertices lets 16 bits hold any
    // index. The largest triangle mesh takes 786420 + 12582912 + 8388608 bytes, about 21.8
    // million, so its payload fits an int.
    const bool countsFit = convex ? vertexCount == 0 && indexCount == 0 && remapCount == 0 && hullCount >= 4 &&
                                        hullCount <= ConvexVertexLimitMost
                                  : hullCount == 0 && vertexCount >= 3 && vertexCount <= 65535 && indexCount >= 3 &&
                                        indexCount % 3 == 0 && indexCount / 3 <= MostCookedTriangles &&
                                        remapCount == indexCount / 3;
    if (!countsFit) {
        out.error = "the cooked mesh's counts do not fit its kind";
        return false;
    }
    // Summed in 64 bits: 12 bytes for a point, 2 for an index and 4 for a remap entry.
    const uint64_t payload = uint64_t(vertexCount) * 12 + uint64_t(indexCount) * 2 + uint64_t(remapCount) * 4 +
                             uint64_t(hullCount) * 12;
    btAlignedObjectArray<uint8_t> bytes;
    bytes.resize(int(payload));
    if (payload > 0 && stream.Read(&bytes[0], uint32_t(payload)) != payload) {
        out.error = "the cooked mesh is shorter than its counts say";
        return false;
    }
    const uint8_t* at = payload > 0 ? &bytes[0] : nullptr;
    if (!ReadPoints(at, vertexCount, out.vertices)) {
        out.error = "a cooked vertex is not finite or lies too far out";
        return false;
    }
    // Moves on to the next section; this must follow the same order and sizes as the payload sum.
    at += size_t(vertexCount) * 12;
    out.indices.resize(int(indexCount));
    for (uint32_t i = 0; i < indexCount; ++i) {
        const uint16_t index = uint16_t(at[2 * i] | at[2 * i + 1] << 8);
        // Bullet looks up vertices by these indices without checking them, so a wrong one must be
        // stopped here.
        if (index >= vertexCount) {
            out.error = "a cooked index names a vertex the mesh lacks";
            return false;
        }
        out.indices[int(i)] = index;
    }
    at += size_t(indexCount) * 2;
    out.remap.resize(int(remapCount));
    for (uint32_t i = 0; i < remapCount; ++i) {
        const uint32_t source = ReadWord(at + 4 * i);
        // Remap entries are kept signed because -1 stands for no triangle, so the upper half of
        // the word's range is refused.
        if (source > uint32_t(INT32_MAX)) {
            out.error = "a cooked triangle names a source triangle out of range";
            return false;
        }
        out.remap[int(i)] = int32_t(source);
    }
    at += size_t(remapCount) * 4;
    if (!ReadPoints(at, hullCount, out.hull)) {
        out.error = "a cooked hull vertex is not finite or lies too far out";
        return false;
    }
    return true;
}

// Joins what was refused with the reason. Text beyond 255 characters is cut off by snprintf, which
// still ends the string. Without a physics object the report goes to a null foundation, and
// RaiseError drops it.
void Refuse(Physics* physics, const char* what, const char* error)
{
    char message[256];
    std::snprintf(message, sizeof message, "%s: %s", what, error);
    RaiseError(physics != nullptr ? physics->foundation : nullptr, ErrorInvalidOperation, message, __FILE__,
               __LINE__);
}

// The mesh's hold goes with the shape.
class ConvexMeshShape final : public btConvexHullShape {
public:
    // The stride is the size of a btVector3, which is larger than its three coordinates. The user
    // index marks the kind of shape.
    ConvexMeshShape(ConvexMesh& owner, const btVector3& scale)
        : btConvexHullShape(&owner.hull[0].x(), owner.hull.size(), sizeof(btVector3)), mesh(owner)
    {
        ++mesh.holds;
        setLocalScaling(scale);
        setUserIndex(int(GeometryKind::ConvexMesh));
    }
    ~ConvexMeshShape() override { DropConvexMesh(&mesh); }

private:
    ConvexMesh& mesh;
};

// A scaled view that reads the mesh's own tree instead of copying it. The hold keeps the tree
// alive as long as the shape, and many shapes of different scales can share one mesh.
class TriangleMeshShape final : public btScaledBvhTriangleMeshShape {
public:
    TriangleMeshShape(TriangleMesh& owner, const btVector3& scale)
        : btScaledBvhTriangleMeshShape(owner.tree, scale), mesh(owner)
    {
        ++mesh.holds;
        // AsTriangleMesh relies on this mark to cast back to this class.
        setUserIndex(int(GeometryKind::TriangleMesh));
    }
    ~TriangleMeshShape() override { DropTriangleMesh(&mesh); }
    const TriangleMesh& Mesh() const { return mesh; }

private:
    TriangleMesh& mesh;
};

// Unlike the height field's scale, this keeps the sign, so a mesh can be mirrored: -2 stays -2.
// Zero becomes 1e-6 and -1e-9 becomes -1e-6. Infinity and not-a-number become 1.
float SafeScale(float value)
{
    if (!std::isfinite(value))
        return 1.0f;
    if (std::fabs(value) < SmallestMeshScale)
        return value < 0.0f ? -SmallestMeshScale : SmallestMeshScale;
    return value;
}

// The ray in the mesh's unscaled frame, as a segment: points origin + t x along, t in [0, 1].
struct MeshRay {
    btVector3 origin;
    btVector3 along;
    btVector3 scale;
};

// Moves the ray to the mesh instead of scaling the mesh. Origin and extent are divided by the same
// scale, so t means the same in both frames. With scale 2, a ray from x = -10 along +x with a
// reach of 20 becomes origin -5 and extent 10. A hit on the mesh at x = -1 has t = 0.4, which is 8
// in the world, at x = -2.
MeshRay ToMeshFrame(const Geometry& geometry, const btTransform& frame, const btVector3& origin,
                    const btVector3& direction, float maxDistance)
{
    const btTransform toLocal = frame.inverse();
    const btVector3 scale = MeshScaleOf(geometry);
    MeshRay ray;
    ray.scale = scale;
    ray.origin = (toLocal * origin) / scale;
    ray.along = (toLocal.getBasis() * direction) * maxDistance / scale;
    return ray;
}

// Bullet divides by multiplying with the reciprocal, which overflows for a tiny divisor.
btVector3 DividedBy(const btVector3& v, float divisor)
{
    return btVector3(v.x() / divisor, v.y() / divisor, v.z() / divisor);
}

// A normal of the unscaled frame seen in the world: through the inverse transpose of the scale.
btVector3 NormalToWorld(const btTransform& frame, const btVector3& scale, const btVector3& normal)
{
    // A normal is divided by the scale where a point is multiplied: stretching x by 2 turns (1, 1,
    // 0) into (0.5, 1, 0), still at right angles to the stretched surface.
    btVector3 scaled = normal / scale;
    // Brought near unit length first, so that tiny or huge components keep their precision.
    const float largest = std::max({std::fabs(scaled.x()), std::fabs(scaled.y()), std::fabs(scaled.z())});
    // With no usable direction left, the shape's y axis serves as the normal.
    if (!(largest > 0.0f) || !std::isfinite(largest))
        return frame.getBasis() * btVector3(0, 1, 0);
    scaled = DividedBy(scaled, largest);
    return frame.getBasis() * DividedBy(scaled, scaled.length());
}

// Bullet calls this for each triangle whose bounds the ray may cross, in no order of distance, and
// it keeps the nearest real hit. It holds references to the mesh and the ray, so both must outlive
// it.
class NearestTriangle final : public btTriangleCallback {
public:
    NearestTriangle(const TriangleMesh& owner, const MeshRay& segment) : mesh(owner), ray(segment) {}

    void processTriangle(btVector3* corners, int, int triangleIndex) override
    {
        // Moeller-Trumbore on the segment, both faces.
        const btVector3 e1 = corners[1] - corners[0];
        const btVector3 e2 = corners[2] - corners[0];
        const btVector3 p = ray.along.cross(e2);
        const float determinant = e1.dot(p);
        // Zero means that the ray runs parallel to the triangle or that the triangle has no area.
        if (determinant == 0.0f || !std::isfinite(determinant))
            return;
        const float inverse = 1.0f / determinant;
        const btVector3 s = ray.origin - corners[0];
        const float u = s.dot(p) * inverse;
        // Written so that a not-a-number from a near-degenerate triangle misses.
        if (!(u >= 0.0f && u <= 1.0f))
            return;
        const btVector3 q = s.cross(e1);
        const float v = ray.along.dot(q) * inverse;
        if (!(v >= 0.0f && u + v <= 1.0f))
            return;
        const float t = e2.dot(q) * inverse;
        // The first hit is taken whatever its t, since fraction starts at 1 and a hit at the very
        // end of the segment would otherwise lose to it.
        if (!(t >= 0.0f && t <= 1.0f) || (found && t >= fraction))
            return;
        found = true;
        fraction = t;
        hitU = u;
        hitV = v;
        triangle = triangleIndex;
        // Left at its raw length, because NormalToWorld brings it to unit length.
        normal = e1.cross(e2);
        // Turned against the ray in the unscaled frame. The sign also holds in the world: the
        // scale divides the normal and multiplies the ray, so it cancels in their dot product.
        if (normal.dot(ray.along) > 0.0f)
            normal = -normal;
    }

    const TriangleMesh& mesh;
    const MeshRay& ray;
    bool found = false;
    float fraction = 1.0f;
    // The weights of the triangle's second and third corners at the hit; the first corner has the
    // rest, 1 - u - v.
    float hitU = 0.0f;
    float hitV = 0.0f;
    int triangle = -1;
    btVector3 normal;
};

}  // namespace

// Used by the owner's release, by each shape's destructor and by a creation that fails, so the
// live count goes down in this one place for convex meshes.
void DropConvexMesh(ConvexMesh* mesh)
{
    if (--mesh->holds == 0) {
        DeleteLabelled(mesh, LabelPhysics3D);
        --liveMeshes;
    }
}

void DropTriangleMesh(TriangleMesh* mesh)
{
    if (--mesh->holds == 0) {
        // Taken down in the reverse order of making: the tree refers to the array, and the array
        // points into the mesh's vertices and indices.
        delete mesh->tree;
        delete mesh->array;
        DeleteLabelled(mesh, LabelPhysics3D);
        --liveMeshes;
    }
}

// Shapes, rays and volumes all take the scale from here, so a ray test sees the same size as the
// collision shape.
btVector3 MeshScaleOf(const Geometry& geometry)
{
    return btVector3(SafeScale(geometry.meshScale.x), SafeScale(geometry.meshScale.y),
                     SafeScale(geometry.meshScale.z));
}

// Builds the hull of the points and gives back its vertices, one outward plane for each usable
// face, and its volume. A plane holds a unit normal n and an offset d, with n . p <= d inside.
// Returns false when the points span no volume; the outputs may have been written by then.
bool ComputeHullPlanes(const btAlignedObjectArray<btVector3>& points, btAlignedObjectArray<btVector3>& hull,
                       btAlignedObjectArray<btVector4>& planes, float& volume)
{
    btConvexHullComputer computer;
    if (points.size() < 4 || computer.compute(&points[0].x(), sizeof(btVector3), points.size(), 0.0f, 0.0f) < 0.0f)
        return false;
    hull.resize(computer.vertices.size());
    for (int i = 0; i < computer.vertices.size(); ++i)
        hull[i] = computer.vertices[i];
    planes.resize(0);
    // The volume is summed from tetrahedra that meet at the mean of the vertices. Measuring from
    // inside the hull keeps the terms small even when the mesh lies far from its origin.
    btVector3 centre(0, 0, 0);
    for (int i = 0; i < hull.size(); ++i)
        centre += hull[i];
    if (hull.size() > 0)
        centre = DividedBy(centre, float(hull.size()));
    // Each term is six times the signed volume of a tetrahedron, so the sum is divided by 6 at the
    // end: a unit cube sums to 6 in size and has a volume of 1. Doubles keep the many small terms
    // from being lost.
    double sixfold = 0.0;
    for (int f = 0; f < computer.faces.size(); ++f) {
        const btConvexHullComputer::Edge* first = &computer.edges[computer.faces[f]];
        // Newell's normal over the face's loop; the hull's faces wind counter-clockwise seen
        // from outside.
        btVector3 normal(0, 0, 0);
        const btConvexHullComputer::Edge* edge = first;
        // The face is treated as a fan of triangles from this corner. The edges that touch it add
        // nothing: of the four edges of a quad, two contribute.
        const btVector3& anchor = computer.vertices[first->getSourceVertex()];
        do {
            const btVector3& a = computer.vertices[edge->getSourceVertex()];
            const btVector3& b = computer.vertices[edge->getTargetVertex()];
            normal += (a - anchor).cross(b - anchor);
            sixfold += double((a - centre).dot((b - centre).cross(anchor - centre)));
            edge = edge->getNextEdgeOfFace();
        } while (edge != first);
        // Coordinates may reach 1e18, so a cross product may reach 1e36, and squaring that for a
        // length would overflow a float. Dividing by the largest component first avoids this.
        const float largest = std::max({std::fabs(normal.x()), std::fabs(normal.y()), std::fabs(normal.z())});
        // A face without area has no direction and gives no plane, but the hull may still pass if
        // at least four planes remain.
        if (!(largest > 0.0f) || !std::isfinite(largest))
            continue;
        normal = DividedBy(normal, largest);
        normal = DividedBy(normal, normal.length());
        planes.push_back(btVector4(normal.x(), normal.y(), normal.z(), normal.dot(anchor)));
    }
    // The size of the sum is taken, so its sign, which depends on the winding, does not matter.
    volume = float(std::fabs(sixfold) / 6.0);
    return hull.size() >= 4 && planes.size() >= 4 && volume > 0.0f && std::isfinite(volume);
}

// Only points are stored for a convex mesh; its planes and volume are worked out here. On any
// failure the reason is raised through the foundation and the result is null. On success the
// caller ends its hold with ReleaseConvexMesh.
ConvexMesh* CreateConvexMesh(Physics* physics, InputStream& stream)
{
    CookedMesh cooked;
    if (!ReadCookedMesh(stream, CookedKindConvex, cooked)) {
        Refuse(physics, "Convex mesh refused", cooked.error);
        return nullptr;
    }
    ConvexMesh* mesh = NewLabelled<ConvexMesh>(LabelPhysics3D);
    // Counted as soon as it exists, because the failure path below goes through DropConvexMesh,
    // which counts it down again.
    ++liveMeshes;
    btAlignedObjectArray<btVector3> hull;
    if (!ComputeHullPlanes(cooked.hull, hull, mesh->planes, mesh->volume)) {
        DropConvexMesh(mesh);
        Refuse(physics, "Convex mesh refused", "the cooked hull encloses no volume");
        return nullptr;
    }
    // The vertices kept are those of the computed hull, so they belong to the same hull as the
    // planes.
    mesh->hull = hull;
    return mesh;
}

TriangleMesh* CreateTriangleMesh(Physics* physics, InputStream& stream)
{
    CookedMesh cooked;
    if (!ReadCookedMesh(stream, CookedKindTriangles, cooked)) {
        Refuse(physics, "Triangle mesh refused", cooked.error);
        return nullptr;
    }
    TriangleMesh* mesh = NewLabelled<TriangleMesh>(LabelPhysics3D);
    ++liveMeshes;
    // The arrays are copied into the mesh before their addresses are taken. Bullet's array stores
    // bare pointers to them, so they must not be resized or replaced while the tree exists.
    mesh->vertices = cooked.vertices;
    mesh->indices = cooked.indices;
    mesh->remap = cooked.remap;
    btIndexedMesh indexed;
    indexed.m_numTriangles = mesh->indices.size() / 3;
    indexed.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(&mesh->indices[0]);
    // One step goes from triangle to triangle, three 16-bit indices or 6 bytes.
    indexed.m_triangleIndexStride = 3 * sizeof(uint16_t);
    indexed.m_numVertices = mesh->vertices.size();
    indexed.m_vertexBase = reinterpret_cast<const unsigned char*>(&mesh->vertices[0].x());
    indexed.m_vertexStride = sizeof(btVector3);
    // Bullet reads indices of this type as unsigned, so numbers above 32767 work.
    indexed.m_indexType = PHY_SHORT;
    indexed.m_vertexType = PHY_FLOAT;
    mesh->array = new btTriangleIndexVertexArray();
    mesh->array->addIndexedMesh(indexed, PHY_SHORT);
    // The two flags ask for quantised bounds, and for the tree to be built now.
    mesh->tree = new btBvhTriangleMeshShape(mesh->array, true, true);
    return mesh;
}

// Shapes made from the mesh have holds of their own, so it lives on until the last of them is
// deleted.
void ReleaseConvexMesh(ConvexMesh* mesh)
{
    if (mesh != nullptr)
        DropConvexMesh(mesh);
}

void ReleaseTriangleMesh(TriangleMesh* mesh)
{
    if (mesh != nullptr)
        DropTriangleMesh(mesh);
}

int32_t GetConvexVertexCount(const ConvexMesh* mesh) { return mesh->hull.size(); }
float GetConvexVolume(const ConvexMesh* mesh) { return mesh->volume; }
// The reader insists on one remap entry for each triangle, so their number is the triangle count.
int32_t GetTriangleCount(const TriangleMesh* mesh) { return mesh->remap.size(); }
// Translates a cooked triangle number into the caller's own numbering. A number out of range, such
// as the -1 of no triangle, gives -1.
int32_t GetTriangleSource(const TriangleMesh* mesh, int32_t t)
{
    return t >= 0 && t < mesh->remap.size() ? mesh->remap[t] : -1;
}
int32_t GetLiveMeshCount() { return liveMeshes.load(); }

// The caller owns the shape. The contact offset becomes the margin of a convex shape, with
// negative values raised to 0; a triangle mesh does not use it. A geometry without its mesh gives
// null.
btCollisionShape* MakeMeshShape(const Geometry& geometry, float contactOffset)
{
    const btVector3 scale = MeshScaleOf(geometry);
    if (geometry.kind == GeometryKind::ConvexMesh && geometry.convexMesh != nullptr) {
        btCollisionShape* shape = new ConvexMeshShape(*geometry.convexMesh, scale);
        shape->setMargin(std::max(0.0f, contactOffset));
        return shape;
    }
    if (geometry.kind == GeometryKind::TriangleMesh && geometry.triangleMesh != nullptr)
        return new TriangleMeshShape(*geometry.triangleMesh, scale);
    return nullptr;
}

// Scales (2, 3, -1) make the volume 6 times as large, as mirroring does not change its size. Other
// kinds, triangle meshes included, give 0.
float MeshVolume(const Geometry& geometry)
{
    if (geometry.kind != GeometryKind::ConvexMesh || geometry.convexMesh == nullptr)
        return 0.0f;
    const btVector3 scale = MeshScaleOf(geometry);
    return geometry.convexMesh->volume * std::fabs(scale.x() * scale.y() * scale.z());
}

// Moves the ray into the mesh's unscaled frame, tests it there as a segment and brings the result
// back. Expects a unit direction. The u, v and face index of hit are reset before the outcome is
// known, so hit may change even when the result is false.
bool RaycastMesh(const Geometry& geometry, const btTransform& frame, const btVector3& origin,
                 const btVector3& direction, float maxDistance, RaycastHit& hit)
{
    if (!(maxDistance >= 0.0f))
        return false;
    // An infinite reach times a direction component of 0 would be not-a-number, so the reach is
    // capped at a large finite value.
    const float reach = std::min(maxDistance, 1e30f);
    const MeshRay ray = ToMeshFrame(geometry, frame, origin, direction, reach);
    float t = 0.0f;
    btVector3 normal;
    hit.u = 0.0f;
    hit.v = 0.0f;
    hit.faceIndex = -1;
    if (geometry.kind == GeometryKind::ConvexMesh && geometry.convexMesh != nullptr) {
        // Clipping the segment by the hull's planes, n . p <= d inside.
        float enter = 0.0f;
        float leave = 1.0f;
        int entering = -1;
        const btAlignedObjectArray<btVector4>& planes = geometry.convexMesh->planes;
        for (int i = 0; i < planes.size(); ++i) {
            const btVector3 n(planes[i].x(), planes[i].y(), planes[i].z());
            // How far the origin lies outside this plane; approach is how much that changes over
            // the whole segment. With d = 1, an origin at x = 5 and an extent of -10, outside is 4
            // and approach is -10, so the crossing is at 0.4.
            const float outside = n.dot(ray.origin) - planes[i].w();
            const float approach = n.dot(ray.along);
            // The segment runs parallel to the plane, so it is either wholly outside, which is a
            // miss, or not limited by this plane.
            if (approach == 0.0f) {
                if (outside > 0.0f)
                    return false;
                continue;
            }
            const float at = -outside / approach;
            if (std::isnan(at))
                return false;
            if (approach < 0.0f) {
                // Of the planes crossed inwards the last one is where the segment enters the hull,
                // and it gives the normal. As enter starts at 0, a start inside leaves entering at
                // -1, and the normal is then the reversed direction.
                if (at > enter) {
                    enter = at;
                    entering = i;
                }
            } else {
                leave = std::min(leave, at);
            }
            if (enter > leave)
                return false;
        }
        t = enter;
        if (entering >= 0) {
            const btVector4& plane = planes[entering];
            normal = NormalToWorld(frame, ray.scale, btVector3(plane.x(), plane.y(), plane.z()));
        } else {
            normal = -direction;
        }
    } else if (geometry.kind == GeometryKind::TriangleMesh && geometry.triangleMesh != nullptr) {
        const TriangleMesh& mesh = *geometry.triangleMesh;
        NearestTriangle nearest(mesh, ray);
        // The tree itself is unscaled, so it is given the segment in that same frame.
        mesh.tree->performRaycast(&nearest, ray.origin, ray.origin + ray.along);
        if (!nearest.found)
            return false;
        t = nearest.fraction;
        normal = NormalToWorld(frame, ray.scale, nearest.normal);
        hit.u = nearest.hitU;
        hit.v = nearest.hitV;
        // The hit reports the source triangle, not its place in the cooked order.
        hit.faceIndex = GetTriangleSource(&mesh, nearest.triangle);
    } else {
        return false;
    }
    // The fraction t is the same in both frames, so multiplying it by the world reach gives the
    // world distance.
    hit.distance = t * reach;
    hit.position = FromBullet(origin + direction * hit.distance);
    hit.normal = FromBullet(normal);
    return true;
}

namespace {

// Valid because the constructor of TriangleMeshShape sets this index; other shapes give null.
const TriangleMeshShape* AsTriangleMesh(const btCollisionShape& shape)
{
    return shape.getUserIndex() == int(GeometryKind::TriangleMesh) ? static_cast<const TriangleMeshShape*>(&shape)
                                                                     : nullptr;
}

}  // namespace

bool OverlapTriangleMesh(const btConvexShape& query, const btTransform& queryFrame, const btCollisionShape& shape,
                         const btTransform& frame)
{
    const TriangleMeshShape* mesh = AsTriangleMesh(shape);
    // The shape applies the scale itself when it hands out its triangles, so only the frame is
    // passed along.
    return mesh != nullptr && ConcaveOverlap(query, queryFrame, *mesh, frame);
}

bool SweepTriangleMesh(const btConvexShape& cast, const btTransform& from, const btVector3& direction, float distance,
                       const btCollisionShape& shape, const btTransform& frame, QueryHit& hit)
{
    const TriangleMeshShape* mesh = AsTriangleMesh(shape);
    if (mesh == nullptr)
        return false;
    hit.faceIndex = -1;
    // Touching at the start is settled before the sweep. Such a hit names no triangle and keeps
    // the face index of -1.
    if (OverlapTriangleMesh(cast, from, shape, frame)) {
        hit.distance = 0.0f;
        hit.position = FromBullet(from.getOrigin());
        hit.normal = FromBullet(-direction);
        return true;
    }
    int32_t triangle = -1;
    if (!ConcaveSweep(cast, from, direction, distance, shape, frame, hit, triangle))
        return false;
    // ConcaveSweep gives the number in cooked order, which is turned into the source number as for
    // rays.
    hit.faceIndex = triangle >= 0 ? GetTriangleSource(&mesh->Mesh(), triangle) : -1;
    return true;
}

}  // namespace PhysicsSdk
