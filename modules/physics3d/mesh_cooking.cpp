// Mesh cooking over the SDK layer's cooking object.

#include "modules/physics3d/mesh_cooking.h"

#include <cstring>

#include "core/log/report.h"
#include "graphics/mesh/mesh.h"
#include "modules/physics3d/cooked_data_stream.h"
#include "modules/physics3d/physics3d_module.h"
#include "modules/physics3d/physics_mesh_geometry.h"

namespace MeshCooking {

namespace {

// Sets the cooking parameters for one request and puts the kept ones back when it ends.
class ParametersForRequest {
public:
    // The parameters are read once, before any change, so the destructor can put back exactly what
    // the cooking object held.
    explicit ParametersForRequest(PhysicsSdk::Cooking* owner) : cooking(owner), kept(GetCookingParameters(owner)) {}
    ~ParametersForRequest() { SetCookingParameters(cooking, kept); }
    // A copy would write the kept parameters back a second time, possibly over those of a later
    // request.
    ParametersForRequest(const ParametersForRequest&) = delete;
    ParametersForRequest& operator=(const ParametersForRequest&) = delete;

    // Returns a copy, so a caller can change one field and pass the rest on unchanged through Use.
    PhysicsSdk::CookingParameters Kept() const { return kept; }
    void Use(const PhysicsSdk::CookingParameters& parameters) { SetCookingParameters(cooking, parameters); }

private:
    PhysicsSdk::Cooking* cooking;
    PhysicsSdk::CookingParameters kept;
};

}  // namespace

// Cooks with whatever parameters the cooking object holds at the time; CookAndCreate and
// CookToBytes set theirs before they call it. The geometry lives in temporary arrays that end with
// the call, so the stream is the only output.
bool Cook(const Request& request)
{
    PhysicsSdk::Cooking* cooking = Physics3D::GetCooking();
    if (cooking == nullptr || request.mesh == nullptr || request.stream == nullptr)
        return false;
    const Mesh& mesh = *request.mesh;
    DynamicArray<Vector3f> vertices(LabelTempThread);
    DynamicArray<uint16_t> indices(LabelTempThread);
    DynamicArray<uint16_t> remap(LabelTempThread);
    if (!ExtractPhysicsMeshGeometry(mesh, vertices, indices, remap))
        return false;
    // The points are transformed in place, source and destination being the same extracted array,
    // so the mesh keeps its own vertices. With flags 0 the transform is not read at all.
    if (request.transformFlags != 0)
        request.transform.TransformPointsStrided(vertices.Data(), sizeof(Vector3f), vertices.Data(), sizeof(Vector3f),
                                                 vertices.Size());
    // A hull is computed from the points alone, so the indices and the winding flag play no part
    // in this branch.
    if (request.convex) {
        PhysicsSdk::ConvexMeshDescription description;
        description.points = vertices.Data();
        description.pointStride = sizeof(Vector3f);
        description.pointCount = vertices.Size();
        description.flags = PhysicsSdk::ConvexComputeHull | (request.convexOption ? PhysicsSdk::ConvexInflate : 0u);
        description.vertexLimit = PhysicsSdk::ConvexVertexLimitMost;
        if (PhysicsSdk::CookConvexMesh(cooking, description, *request.stream))
            return true;
        const CoreString message = FormatString("Failed to cook a convex mesh from the mesh's vertices %s",
                                                DescribeMeshForMessage(mesh).c_str());
        ReportAt(message.c_str(), ReportMode::Error, mesh.GetInstanceId());
        return false;
    }
    PhysicsSdk::TriangleMeshDescription description;
    description.points = vertices.Data();
    description.pointStride = sizeof(Vector3f);
    description.pointCount = vertices.Size();
    description.triangles = indices.Data();
    // One triangle is three 16-bit indices, 6 bytes; 36 indices give 12 triangles.
    description.triangleStride = 3 * sizeof(uint16_t);
    description.triangleCount = indices.Size() / 3;
    // A mirroring transform turns the triangles inside out, so their normals are flipped back.
    // Flags of 6, for example, contain bit value 4 and set TriangleFlipNormals, while flags of 2
    // do not.
    description.flags = PhysicsSdk::TriangleSixteenBitIndices |
                        ((request.transformFlags & TransformFlipsWinding) != 0 ? PhysicsSdk::TriangleFlipNormals : 0u);
    return PhysicsSdk::CookTriangleMesh(cooking, description, *request.stream);
}

CookedMesh CookAndCreate(const Mesh& mesh, bool convex, bool convexOption, const Matrix4x4f& transform,
                         int32_t transformFlags, float parameterValue)
{
    CookedMesh made;
    PhysicsSdk::Cooking* cooking = Physics3D::GetCooking();
    PhysicsSdk::Physics* physics = Physics3D::GetSdk();
    if (cooking == nullptr || physics == nullptr)
        return made;
    // Made only after both SDK objects are known to exist. Its destructor runs on each return
    // below, so a failed cook leaves the parameters as they were too.
    ParametersForRequest parameters(cooking);
    PhysicsSdk::CookingParameters changed = parameters.Kept();
    changed.meshTolerance = parameterValue;
    parameters.Use(changed);
    CookedDataStream stream(0u);
    Request request;
    request.mesh = &mesh;
    request.convex = convex;
    request.convexOption = convexOption;
    request.transform = transform;
    request.transformFlags = transformFlags;
    request.stream = &stream;
    if (!Cook(request))
        return made;
    // The stream Cook has just written is now the source the SDK mesh is made from. Nothing here
    // releases the mesh, so that falls to the caller.
    if (convex)
        made.convex = PhysicsSdk::CreateConvexMesh(physics, stream);
    else
        made.triangles = PhysicsSdk::CreateTriangleMesh(physics, stream);
    return made;
}

void CookToBytes(const Mesh& mesh, bool convex, bool convexOption, bool platformSwitch, DynamicArray<uint8_t>& out)
{
    PhysicsSdk::Cooking* cooking = Physics3D::GetCooking();
    if (cooking == nullptr) {
        out.ClearAndFree();
        return;
    }
    ParametersForRequest parameters(cooking);
    PhysicsSdk::CookingParameters changed = parameters.Kept();
    // Only the target platform differs from the kept parameters; the mesh tolerance stays the one
    // in force.
    changed.targetPlatform = platformSwitch ? 2u : 0u;
    parameters.Use(changed);
    CookedDataStream stream(0u);
    Request request;
    request.mesh = &mesh;
    request.convex = convex;
    request.convexOption = convexOption;
    // transformFlags stays 0, so the bytes hold the geometry in the mesh's own space, unscaled.
    request.transform.SetIdentity();
    request.stream = &stream;
    // The order matters: the stream's size is known only once Cook has succeeded. A failed resize
    // ends like a failed cook, with no partial bytes left in out.
    if (!Cook(request) || !out.Resize(stream.Size())) {
        out.ClearAndFree();
        return;
    }
    // With no bytes either pointer may be null, which memcpy does not allow even for a length of
    // 0.
    if (stream.Size() > 0)
        std::memcpy(out.Data(), stream.Data(), stream.Size());
}

}  // namespace MeshCooking
