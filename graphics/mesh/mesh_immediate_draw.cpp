/*
 * Draws a mesh at once on the calling thread's device, by one of two paths. The usual one takes a
 * StreamSetup, either the one the mesh keeps or one filled by SetupStreams, and hands the device
 * one index range per submesh drawn. The other, reached only from DrawMeshForText on one device
 * type, copies vertices and indices into a chunk of the dynamic geometry buffer. DrawMeshNow puts
 * the usual path between setting the world matrix and putting the old one back. A missing device,
 * an empty mesh or a failed setup ends the draw with a plain return.
 */
#include "graphics/mesh/mesh_immediate_draw.h"

#include <cstring>

#include "core/log/report.h"
#include "core/log/report_once.h"
#include "graphics/dynamic_geometry_buffer.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/mesh/mesh.h"
#include "graphics/vertex_format.h"
#include "math/matrix4x4.h"
#include "math/quaternion.h"

namespace {

bool CheckMesh(const Mesh* mesh)
{
    if (mesh != nullptr)
        return true;
    ReportOnce("An immediate mesh draw was given no mesh: nothing is drawn", ReportMode::Error, 0);
    return false;
}

// Each early return comes before a chunk is open, so a chunk that BeginChunk grants is also ended
// and drawn. The submesh records are not read: the whole index array goes out as one triangle
// list.
void DrawThroughDynamicGeometry(GraphicsDevice& device, uint32_t channels, const Mesh& mesh, VertexFormat& format)
{
    DynamicGeometryBuffer* buffer = device.GetDynamicGeometryBuffer();
    const SharedMeshData& data = mesh.GetSharedData();
    const VertexData& source = data.vertexData;
    const uint32_t indexCount = data.IndexCount();
    if (buffer == nullptr || source.data == nullptr || source.vertexCount == 0 || indexCount == 0)
        return;
    // The channels asked for that the mesh has, interleaved in stream 0 in their own formats.
    const uint32_t mask = channels & source.ChannelMask();
    ChannelFormatDim formats[VertexChannel::Count];
    source.GetChannelFormats(formats);
    VertexData layout;
    // This VertexData only describes the destination: its streams and channels tell the copy below
    // where each value goes, while the memory written is the chunk's.
    layout.ComputeLayout(source.vertexCount, mask, VertexChannel::AllMask, DefaultStreamMasks, formats);
    const uint32_t stride = layout.streams[0].stride;
    if (stride == 0)
        return;
    ChunkHandle chunk;
    if (!buffer->BeginChunk(stride, source.vertexCount, indexCount, GeometryTopology::Triangles, chunk))
        return;
    CopyVertexChannels(source.vertexCount, mask, source.streams, source.channels.Data(), source.data, layout.streams,
                       layout.channels.Data(), static_cast<uint8_t*>(chunk.vertices));
    // The indices are copied unchanged, two bytes each (6 indices are 12 bytes), which works
    // because the chunk holds the vertices in the mesh's own order.
    std::memcpy(chunk.indices, data.indexBytes.Data(), size_t(indexCount) * sizeof(uint16_t));
    buffer->EndChunk(chunk, source.vertexCount, indexCount);
    buffer->DrawChunk(chunk, mask, mask, format.GetDeclaration(mask), nullptr, 0);
}

void DrawRangeOn(GraphicsDevice& device, const StreamSetup& buffers, const DrawRange& range)
{
    if (range.indexCount == 0)
        return;
    device.DrawBuffers(buffers.indexBuffer, buffers.streams, int32_t(buffers.streamCount), &range, 1,
                       buffers.declaration, 1);
}

void DrawSubmeshOn(GraphicsDevice& device, bool stripsAsTriangles, const StreamSetup& buffers, const Mesh& mesh,
                   int32_t subMesh)
{
    const int32_t drawn = SelectDrawnSubmesh(mesh.GetSubMeshCount(), subMesh);
    if (drawn >= 0)
        DrawRangeOn(device, buffers, mesh.GetSubMesh(uint32_t(drawn)).GetDrawRange(stripsAsTriangles));
}

void DrawEverySubmesh(GraphicsDevice& device, const StreamSetup& buffers, const Mesh& mesh)
{
    const bool stripsAsTriangles = DeviceDrawsStripsAsTriangles(device);
    for (const SubMesh& subMesh : mesh.GetSharedData().subMeshes)
        DrawRangeOn(device, buffers, subMesh.GetDrawRange(stripsAsTriangles));
}

// The submesh draw from the mesh's draw input for the channels: the input the mesh keeps (kept,
// looked up by the caller) where it still holds, read in place, else one SetupStreams makes.
template <class Draw>
void DrawWithStreams(Mesh& mesh, uint32_t channels, const StreamSetup* kept, const Draw& draw)
{
    // The kept setup is passed on by reference and the draw runs before this returns, so the
    // lambdas given here may capture their caller's locals by reference.
    if (kept != nullptr) {
        draw(*kept);
        return;
    }
    StreamSetup buffers;
    if (mesh.SetupStreams(buffers, channels, nullptr, false))
        draw(buffers);
}

}  // namespace

int32_t SelectDrawnSubmesh(uint32_t subMeshCount, int32_t subMesh)
{
    // A mesh without submeshes draws nothing (the unsigned minimum would pick a record it lacks).
    if (subMeshCount == 0)
        return -1;
    const uint32_t last = subMeshCount - 1;
    // The cast turns -1 into 4294967295, so with 3 submeshes (last = 2) a request of -1 or 7 gives
    // 2, while 1 stays 1.
    const uint32_t requested = static_cast<uint32_t>(subMesh);
    return static_cast<int32_t>(requested < last ? requested : last);
}

void DrawSubmesh(const StreamSetup& buffers, Mesh& mesh, int32_t subMesh)
{
    GraphicsDevice* device = GetThreadGraphicsDevice();
    if (device != nullptr)
        DrawSubmeshOn(*device, DeviceDrawsStripsAsTriangles(*device), buffers, mesh, subMesh);
}

void DrawMeshSubset(uint32_t channels, Mesh* mesh, int32_t subMesh)
{
    if (!CheckMesh(mesh))
        return;
    DrawWithStreams(*mesh, channels, mesh->KeptDrawStreams(channels),
                    [&](const StreamSetup& buffers) { DrawSubmesh(buffers, *mesh, subMesh); });
}

void DrawMeshForText(uint32_t channels, Mesh* mesh, VertexFormat& format)
{
    if (!CheckMesh(mesh))
        return;
    GraphicsDevice* device = GetThreadGraphicsDevice();
    if (device == nullptr)
        return;
    if (int32_t(device->GetDeviceType()) == TextThroughDynamicGeometryDeviceType)
        DrawThroughDynamicGeometry(*device, channels, *mesh, format);
    else
        DrawMeshSubset(channels, mesh, 0);
}

void DrawMeshNow(uint32_t channels, Mesh* mesh, const Matrix4x4f& matrix, int32_t subMesh)
{
    if (!CheckMesh(mesh))
        return;
    GraphicsDevice* device = GetThreadGraphicsDevice();
    if (device == nullptr)
        return;
    // Held by value, so that it still has the old matrix after the device is given the new one.
    const Matrix4x4f previousWorld = device->GetWorldMatrix();
    device->SetWorldMatrix(matrix);
    const StreamSetup* kept = mesh->KeptDrawStreams(channels);
    // Tested before any submesh is selected, because SelectDrawnSubmesh would take -1 as the last
    // one: with 4 submeshes only submesh 3 would be drawn.
    if (subMesh == AllSubmeshes) {
        DrawWithStreams(*mesh, channels, kept,
                        [&](const StreamSetup& buffers) { DrawEverySubmesh(*device, buffers, *mesh); });
    } else {
        DrawWithStreams(*mesh, channels, kept, [&](const StreamSetup& buffers) {
            DrawSubmeshOn(*device, DeviceDrawsStripsAsTriangles(*device), buffers, *mesh, subMesh);
        });
    }
    // Both branches come here, also when SetupStreams failed and nothing was drawn. A return added
    // above would leave the device with this mesh's matrix.
    device->SetWorldMatrix(previousWorld);
}

void DrawMeshNowTRS(uint32_t channels, Mesh* mesh, const Vector3f& position, const Quaternionf& rotation,
                    int32_t subMesh)
{
    Matrix4x4f matrix;
    matrix.SetTranslationRotation(position, rotation);
    DrawMeshNow(channels, mesh, matrix, subMesh);
}
