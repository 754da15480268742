// Physics mesh geometry: positions, triangles and the weld, with one report per refusal.

#include "modules/physics3d/physics_mesh_geometry.h"

#include <cmath>

#include "core/log/report.h"
#include "graphics/mesh/mesh.h"
#include "graphics/mesh/vertex_channel_layout.h"
#include "runtime/vertex_welding.h"

namespace {

void ReportAbout(const Mesh& mesh, const CoreString& text)
{
    // The mesh description goes last, so callers pass only the sentence about the fault.
    const CoreString message = FormatString("%s %s", text.c_str(), DescribeMeshForMessage(mesh).c_str());
    ReportAt(message.c_str(), ReportMode::Error, mesh.GetInstanceId());
}

bool Finite(const Vector3f& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

bool HasReadablePositions(const Mesh& mesh)
{
    // Both tests are needed: vertex data can exist without a position channel in the mask.
    return mesh.GetVertexData().data != nullptr && (mesh.GetChannelMask() & (1u << VertexChannel::Position)) != 0;
}

// The strip's triangles whose three corners differ, every second one turned to keep the
// winding.
bool AppendStrip(const uint16_t* strip, uint32_t count, DynamicArray<uint16_t>& indices)
{
    // Reads three entries from i on, so callers must keep i + 2 below count. Repeated corners are
    // the zero-area triangles that strips use to join separate runs.
    auto distinct = [&](uint32_t i) {
        return strip[i] != strip[i + 1] && strip[i + 1] != strip[i + 2] && strip[i] != strip[i + 2];
    };
    // Counted first so that the array grows once, to its exact size. Writing the bound as i + 2 <
    // count also keeps a count of 0 or 1 from wrapping around, as count - 2 would.
    uint32_t triangles = 0;
    for (uint32_t i = 0; i + 2 < count; ++i)
        triangles += distinct(i) ? 1 : 0;
    uint32_t at = indices.Size();
    if (!indices.Resize(at + 3 * triangles))
        return false;
    for (uint32_t i = 0; i + 2 < count; ++i) {
        if (!distinct(i))
            continue;
        // The parity follows the position in the strip, not the number of triangles kept, so
        // skipped triangles still flip the winding. Strip 0 1 2 3 gives 0 1 2 and then 2 1 3.
        const bool odd = (i & 1u) != 0;
        indices[at++] = odd ? strip[i + 1] : strip[i];
        indices[at++] = odd ? strip[i] : strip[i + 1];
        indices[at++] = strip[i + 2];
    }
    return true;
}

}  // namespace

const char* PhysicsMeshTopologyName(int32_t topology)
{
    static const char* const names[] = {"triangles", "triangle strip", "quads", "lines", "line strip", "points"};
    // Both ends are tested because the value comes from mesh data and indexes the table directly.
    return topology >= 0 && topology < 6 ? names[topology] : "unknown";
}

CoreString DescribeMeshForMessage(const Mesh& mesh)
{
    return FormatString("(mesh '%s')", mesh.GetName());
}

bool ExtractPhysicsMeshGeometry(const Mesh& mesh, DynamicArray<Vector3f>& vertices, DynamicArray<uint16_t>& indices,
                                DynamicArray<uint16_t>& remap)
{
    const uint32_t vertexCount = mesh.GetVertexCount();
    // An empty mesh is not an error, so it fails without a report.
    if (vertexCount == 0)
        return false;
    if (!HasReadablePositions(mesh)) {
        ReportAbout(mesh, "The mesh has no vertex data that physics can read.");
        return false;
    }
    if (vertexCount > MaxWeldVertices) {
        ReportAbout(mesh, FormatString("The mesh has %u vertices, more than physics' 16-bit indices can name.",
                                       vertexCount));
        return false;
    }
    // ExtractPositions writes through the raw pointer, so the array must have its full size first.
    if (!vertices.Resize(vertexCount)) {
        ReportAbout(mesh, "Out of memory for the mesh's physics vertices.");
        return false;
    }
    mesh.ExtractPositions(vertices.Data());
    for (uint32_t i = 0; i < vertexCount; ++i) {
        const Vector3f& p = vertices[i];
        // Checked before the weld compares positions, since NaN equals nothing, not even itself.
        // The first bad vertex ends the extraction, so there is one report and not one per vertex.
        if (!Finite(p)) {
            ReportAbout(mesh, FormatString("The mesh has a non-finite vertex %u at (%f, %f, %f).", i, double(p.x),
                                           double(p.y), double(p.z)));
            return false;
        }
    }
    // The submeshes are appended one after another below, so the array must start empty.
    indices.ClearAndFree();
    for (uint32_t s = 0; s < mesh.GetSubMeshCount(); ++s) {
        const SubMesh& subMesh = mesh.GetSubMesh(s);
        const uint16_t* data = mesh.GetSubMeshIndexData(s);
        if (data == nullptr) {
            ReportAbout(mesh, FormatString("Submesh %u has no index data.", s));
            return false;
        }
        // Every index is tested, even the one or two left over that do not fill a triangle and are
        // dropped later.
        for (uint32_t i = 0; i < subMesh.indexCount; ++i) {
            if (data[i] >= vertexCount) {
                ReportAbout(mesh, FormatString("Submesh %u names vertex %u of %u.", s, unsigned(data[i]), vertexCount));
                return false;
            }
        }
        bool stored = true;
        if (subMesh.topology == int32_t(MeshTopology::Triangles)) {
            const uint32_t at = indices.Size();
            // Drops an incomplete last triangle: 8 indices keep 6.
            const uint32_t whole = subMesh.indexCount - subMesh.indexCount % 3;
            stored = indices.Resize(at + whole);
            // The stored test keeps the loop from writing when the resize failed.
            for (uint32_t i = 0; stored && i < whole; ++i)
                indices[at + i] = data[i];
        } else if (subMesh.topology == int32_t(MeshTopology::TriangleStrip)) {
            stored = AppendStrip(data, subMesh.indexCount, indices);
        } else {
            // Only quads get the extra hint; for the other topologies it stays empty.
            const char* extra = subMesh.topology == int32_t(MeshTopology::Quads)
                                    ? " Quads can be turned into triangles where the mesh is imported."
                                    : "";
            ReportAbout(mesh, FormatString("Submesh %u uses the %s topology, which physics does not support; only "
                                           "%s and %s can be used.%s",
                                           s, PhysicsMeshTopologyName(subMesh.topology), PhysicsMeshTopologyName(0),
                                           PhysicsMeshTopologyName(1), extra));
            return false;
        }
        // Shared by both branches, so a failed resize for a list or a strip ends in the same
        // report.
        if (!stored) {
            ReportAbout(mesh, "Out of memory for the mesh's physics triangles.");
            return false;
        }
    }
    // The weld answers false also when nothing merged; the remap is filled whenever it ran.
    remap.ClearAndFree();
    WeldPositions(vertices, indices, remap);
    // The remap was emptied just before, so a full size can only come from this weld.
    return remap.Size() == vertexCount;
}
