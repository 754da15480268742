// Fuzz target of the cooked mesh reader (PhysicsSdk::CreateConvexMesh and CreateTriangleMesh
// with their checks), followed by ray tests against the shape made of the mesh it accepted.
//
// Input: one byte of options, then the cooked bytes, copied into a buffer of exactly their
// size. Option bits: 1 read a convex mesh (else a triangle mesh), 2 see it under the scale
// (1, 2, 3), 4 mirror it in x. A refused stream must give exactly one error, an accepted one
// none. An accepted mesh is hit by rays from the corners of its bounds towards its centre and
// along each axis; every hit must lie within the ray's reach with a unit normal. Then the mesh
// is released, and no mesh may live on.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_log_capture.h"
#include "platform/physics3d/physics_sdk.h"

namespace {

constexpr size_t MaximumInputSize = 1 << 20;
constexpr float RayReach = 1e6f;

class CountingErrors final : public PhysicsSdk::ErrorReceiver {
public:
    void ReportError(int32_t, const char*, const char*, int32_t) override { ++count; }
    int count = 0;
};

class BytesIn final : public PhysicsSdk::InputStream {
public:
    BytesIn(const uint8_t* bytes, size_t n) : data(bytes), size(n) {}
    uint32_t Read(void* destination, uint32_t n) override
    {
        const size_t count = std::min<size_t>(n, size - position);
        if (count > 0)
            std::memcpy(destination, data + position, count);
        position += count;
        return uint32_t(count);
    }

private:
    const uint8_t* data;
    size_t size;
    size_t position = 0;
};

struct Sdk {
    CountingErrors errors;
    PhysicsSdk::Foundation* foundation = nullptr;
    PhysicsSdk::Physics* physics = nullptr;
};

Sdk& GetSdk()
{
    static Sdk sdk;
    if (sdk.foundation == nullptr) {
        sdk.foundation = PhysicsSdk::CreateFoundation(&sdk.errors);
        sdk.physics = PhysicsSdk::CreatePhysics(sdk.foundation);
        if (sdk.physics == nullptr)
            __builtin_trap();
    }
    return sdk;
}

void CheckHit(const PhysicsSdk::RaycastHit& hit)
{
    const float length = std::sqrt(hit.normal.x * hit.normal.x + hit.normal.y * hit.normal.y +
                                   hit.normal.z * hit.normal.z);
    if (!(hit.distance >= 0.0f && hit.distance <= RayReach) || !(std::fabs(length - 1.0f) < 1e-2f)) {
        __builtin_trap();
    }
}

void HitWithRays(const PhysicsSdk::Geometry& geometry)
{
    const PhysicsSdk::Pose pose;
    PhysicsSdk::Vec3 low, high;
    PhysicsSdk::ComputeBounds(geometry, pose, 1.0f, low, high);
    const PhysicsSdk::Vec3 centre{0.5f * (low.x + high.x), 0.5f * (low.y + high.y), 0.5f * (low.z + high.z)};
    for (int corner = 0; corner < 8; ++corner) {
        const PhysicsSdk::Vec3 from{(corner & 1) ? high.x + 1.0f : low.x - 1.0f, (corner & 2) ? high.y + 1.0f : low.y - 1.0f,
                                    (corner & 4) ? high.z + 1.0f : low.z - 1.0f};
        PhysicsSdk::Vec3 direction{centre.x - from.x, centre.y - from.y, centre.z - from.z};
        const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
        if (!(length > 0.0f) || !std::isfinite(length))
            continue;
        direction = PhysicsSdk::Vec3{direction.x / length, direction.y / length, direction.z / length};
        PhysicsSdk::RaycastHit hit;
        if (PhysicsSdk::RaycastGeometry(geometry, pose, from, direction, RayReach, hit))
            CheckHit(hit);
    }
    const PhysicsSdk::Vec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (const PhysicsSdk::Vec3& axis : axes) {
        PhysicsSdk::RaycastHit hit;
        if (PhysicsSdk::RaycastGeometry(geometry, pose, centre, axis, RayReach, hit))
            CheckHit(hit);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzLog::Capture();
    if (size < 1 || size > MaximumInputSize)
        return 0;
    Sdk& sdk = GetSdk();
    const uint8_t options = data[0];
    std::vector<uint8_t> bytes(data + 1, data + size);
    BytesIn stream(bytes.data(), bytes.size());
    sdk.errors.count = 0;
    PhysicsSdk::Geometry geometry;
    if ((options & 1) != 0) {
        geometry.kind = PhysicsSdk::GeometryKind::ConvexMesh;
        geometry.convexMesh = PhysicsSdk::CreateConvexMesh(sdk.physics, stream);
    } else {
        geometry.kind = PhysicsSdk::GeometryKind::TriangleMesh;
        geometry.triangleMesh = PhysicsSdk::CreateTriangleMesh(sdk.physics, stream);
    }
    const bool accepted = geometry.convexMesh != nullptr || geometry.triangleMesh != nullptr;
    if (sdk.errors.count != (accepted ? 0 : 1))
        __builtin_trap();
    if (accepted) {
        if ((options & 2) != 0)
            geometry.meshScale = PhysicsSdk::Vec3{1.0f, 2.0f, 3.0f};
        if ((options & 4) != 0)
            geometry.meshScale.x = -geometry.meshScale.x;
        HitWithRays(geometry);
        PhysicsSdk::ReleaseConvexMesh(geometry.convexMesh);
        PhysicsSdk::ReleaseTriangleMesh(geometry.triangleMesh);
    }
    if (PhysicsSdk::GetLiveMeshCount() != 0)
        __builtin_trap();
    return 0;
}
