/*
 * Keeps the references a renderer needs to draw a mesh, with an optional second mesh and skinned
 * buffers, and turns them into stream setups. Init takes the references and Release gives them
 * back. PrepareDraw calls SetupStreams first and picks the submesh's draw range only when that
 * succeeds.
 */
#include "graphics/mesh/mesh_render_data.h"

#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/mesh/mesh.h"
#include "graphics/mesh/stream_slot_report.h"
#include "graphics/mesh/skinned_vertex_buffer.h"
#include "graphics/vertex_format.h"

namespace {

// The filled streams of a block in order, up to the first empty slot.
uint32_t CountStreams(const MeshGpuBuffers& buffers)
{
    // Stops at the first gap: with slots 0, 1 and 3 filled the count is 2.
    uint32_t count = 0;
    while (count < MeshStreamCount && buffers.streams[count].vertexBuffer != nullptr)
        ++count;
    return count;
}

void AppendStreams(const MeshGpuBuffers& buffers, uint32_t count, StreamSetup& out)
{
    for (uint32_t stream = 0; stream < count; ++stream)
        out.Append({buffers.streams[stream].vertexBuffer, buffers.streams[stream].stride});
}

// The previous frame's skinned positions, drawn as the second format behind the mesh's: Float x3
// at the start of each vertex of their stream, read through the Normal channel.
constexpr uint32_t PreviousPositionChannelBit = 1u << VertexChannel::Normal;

const VertexFormat& PreviousPositionFormat()
{
    // Function statics, so the format is built on the first call and the returned reference stays
    // valid afterwards.
    static const ChannelInfo layout[VertexChannel::Count] = {
        {}, {0, 0, VertexChannelFormat::Float32, 3}, {}, {}, {}, {}, {}, {}};
    static VertexFormat format(layout, false);
    return format;
}

void Retain(SkinnedVertexBuffer* holder)
{
    if (holder != nullptr)
        holder->Retain();
}

}  // namespace

// Overwrites the pointers without releasing what they held, so a filled record needs Release
// before another Init.
void MeshRenderData::Init(Mesh& mesh, Mesh* extraMesh, int32_t id, SkinnedVertexBuffer* skinned,
                          SkinnedVertexBuffer* previousSkinned)
{
    sharedData = mesh.AcquireSharedData();
    gpuBuffers = mesh.AcquireGpuBuffers();
    extraSharedData = extraMesh != nullptr ? extraMesh->AcquireSharedData() : nullptr;
    extraGpuBuffers = extraMesh != nullptr ? extraMesh->AcquireGpuBuffers() : nullptr;
    rendererId = id;
    Retain(skinned);
    Retain(previousSkinned);
    skinnedBuffer = skinned;
    previousSkinnedBuffer = previousSkinned;
    meshInstanceId = mesh.GetInstanceId();
    extraMeshInstanceId = extraMesh != nullptr ? extraMesh->GetInstanceId() : 0;
}

void MeshRenderData::Release()
{
    // Each pointer becomes null after its release, so SetupStreams on a released record answers
    // false at its first check.
    for (SharedMeshData** data : {&sharedData, &extraSharedData}) {
        ReleaseRefCounted(*data);
        *data = nullptr;
    }
    for (MeshGpuBuffers** buffers : {&gpuBuffers, &extraGpuBuffers}) {
        ReleaseRefCounted(*buffers);
        *buffers = nullptr;
    }
    for (SkinnedVertexBuffer** holder : {&skinnedBuffer, &previousSkinnedBuffer}) {
        ReleaseRefCounted(*holder);
        *holder = nullptr;
    }
}

bool MeshRenderData::SetupStreams(uint32_t requested, StreamSetup& out, bool streamsOnly,
                                  bool withPreviousPositions) const
{
    if (sharedData == nullptr || gpuBuffers == nullptr || gpuBuffers->vertexFormat == nullptr ||
        sharedData->vertexData.vertexCount == 0) {
        out = StreamSetup{};
        return false;
    }
    // Collects the channels the buffers can supply; requested channels missing from this mask are
    // filled by default streams below.
    uint32_t available = sharedData->vertexData.ChannelMask();
    // With streamsOnly the caller's index buffer and existing streams stay, and the new streams go
    // behind them. Otherwise the setup starts over at slot 0.
    if (!streamsOnly) {
        out.indexBuffer = gpuBuffers->indexBuffer;
        out.streamCount = 0;
    }
    const uint32_t own = CountStreams(*gpuBuffers);
    const uint32_t extra = extraGpuBuffers != nullptr ? CountStreams(*extraGpuBuffers) : 0;
    // A skinned buffer stands in for slot 0 even when the mesh uploaded no stream.
    const uint32_t ownSlots = out.streamCount + (skinnedBuffer != nullptr && own == 0 ? 1 : own);
    const VertexFormat* extraFormat = nullptr;
    if (extra != 0) {
        extraFormat = extraGpuBuffers->vertexFormat;
        if (extraSharedData != nullptr)
            available |= extraSharedData->vertexData.ChannelMask();
    }
    // The previous positions go in only where a slot is left; they feed the Normal channel.
    const bool previous = withPreviousPositions && previousSkinnedBuffer != nullptr &&
                          ownSlots + extra < StreamSetup::SlotCount;
    // The bit goes into both masks: in requested so that the declaration includes the channel, in
    // available so that no default stream is counted for it.
    if (previous) {
        extraFormat = &PreviousPositionFormat();
        available |= PreviousPositionChannelBit;
        requested |= PreviousPositionChannelBit;
    }
    const uint32_t defaults = streamsOnly ? 0 : CountDefaultStreams(DefaultedVertexChannels(requested, available));
    const StreamSetupMeshes meshes{nullptr, meshInstanceId, nullptr, extraMeshInstanceId};
    // The slots are checked before the first append, so a setup that does not fit comes back empty
    // instead of partly filled.
    if (!StreamsFitSetup(meshes, ownSlots + (previous ? 1 : 0), extra, defaults)) {
        out = StreamSetup{};
        return false;
    }
    AppendStreams(*gpuBuffers, own, out);
    // Only the buffer of slot 0 is replaced; the stride stays that of the mesh's own stream. When
    // nothing was appended, a slot with a null buffer is added first to receive it.
    if (skinnedBuffer != nullptr) {
        if (out.streamCount == 0)
            out.Append({nullptr, gpuBuffers->streams[0].stride});
        out.streams[0].buffer = skinnedBuffer->GetBuffer();
    }
    if (extra != 0)
        AppendStreams(*extraGpuBuffers, extra, out);
    // Comes after the mesh's and the extra streams and shares slot 0's stride. With two own
    // streams, a skinned buffer and no extra mesh, slot 0 holds the skinned vertices, slot 1 the
    // mesh's second stream and slot 2 the previous positions.
    if (previous)
        out.Append({previousSkinnedBuffer->GetBuffer(), out.streams[0].stride});
    if (!streamsOnly) {
        GraphicsDevice* device = GetThreadGraphicsDevice();
        // A device is needed here only when a default stream must be added; failure empties the
        // setup.
        if (defaults != 0 &&
            (device == nullptr ||
             !AddDefaultVertexStreams(*device, out, sharedData->vertexData.vertexCount, requested, available))) {
            out = StreamSetup{};
            return false;
        }
        out.declaration = gpuBuffers->vertexFormat->GetDeclaration(requested, extraFormat);
    }
    return out.indexBuffer != nullptr || out.streamCount != 0;
}

bool MeshRenderData::PrepareDraw(uint32_t requested, uint32_t subMesh, StreamSetup& out, DrawRange& range,
                                 bool streamsOnly) const
{
    // Cleared first, so a failed setup leaves the caller an empty range.
    range = DrawRange{};
    if (!SetupStreams(requested, out, streamsOnly, false))
        return false;
    // sharedData cannot be null here, because SetupStreams has already refused that case.
    const SubMesh* record = sharedData->GetSubMeshClamped(subMesh);
    GraphicsDevice* device = GetThreadGraphicsDevice();
    // Without a submesh record the range stays empty although the result is true. The device
    // decides whether the range is the one for strips drawn as triangles; without a device it is
    // not.
    if (record != nullptr)
        range = record->GetDrawRange(device != nullptr && DeviceDrawsStripsAsTriangles(*device));
    return true;
}
