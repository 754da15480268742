// The mesh's way to the device: the upload of what the dirty bits name, the triangle lists of
// quads and strips, lost buffers, the release of the CPU copy after upload, the draw input of a
// mesh (Mesh::SetupStreams) and the script-facing native buffer queries.

#include <cstring>

#include "core/log/report.h"
#include "core/text/format_string.h"
#include "graphics/dynamic_geometry_buffer.h"
#include "graphics/graphics_caps.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/mesh/mesh.h"
#include "graphics/mesh/stream_slot_report.h"
#include "graphics/mesh/vertex_format_cache.h"
#include "graphics/vertex_format.h"

namespace {

GraphicsDevice* UploadDevice()
{
    GraphicsDevice* device = GetThreadGraphicsDevice();
    return device != nullptr ? device : GetMainGraphicsDevice();
}

// A strip's triangles with alternating winding; degenerate ones dropped.
bool AppendStripTriangles(const uint16_t* strip, uint32_t count, DynamicArray<uint16_t>& out)
{
    for (uint32_t i = 0; i + 2 < count; ++i) {
        const uint16_t a = strip[i], b = strip[i + 1], c = strip[i + 2];
        if (a == b || b == c || a == c)
            continue;
        const uint16_t triangle[3] = {(i & 1u) != 0 ? b : a, (i & 1u) != 0 ? a : b, c};
        for (uint16_t index : triangle)
            if (!out.PushBack(index))
                return false;
    }
    return true;
}

// The filled streams of a block in order, up to the first empty slot.
uint32_t CountFilledStreams(const MeshGpuBuffers& buffers)
{
    uint32_t count = 0;
    while (count < MeshStreamCount && buffers.streams[count].vertexBuffer != nullptr)
        ++count;
    return count;
}

void AppendFilledStreams(const MeshGpuBuffers& buffers, uint32_t count, StreamSetup& out)
{
    for (uint32_t stream = 0; stream < count; ++stream)
        out.Append({buffers.streams[stream].vertexBuffer, buffers.streams[stream].stride});
}

// The device a format's declarations come from.
const GraphicsDevice* DeclaringDevice(const VertexFormat& format)
{
    return format.UsesMainDevice() ? GetMainGraphicsDevice() : GetThreadGraphicsDevice();
}

uint32_t DefaultableRequiredChannels()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    return caps.requiredChannels & caps.defaultableChannels;
}

}  // namespace

bool AppendUploadTriangleLists(DynamicArray<SubMesh>& subMeshes, DynamicArray<uint16_t>& indices)
{
    const uint32_t original = indices.Size();
    for (SubMesh& subMesh : subMeshes) {
        const bool strip = subMesh.topology == GeometryTopology::TriangleStrip && subMesh.indexCount >= 3;
        const bool quads = subMesh.topology == GeometryTopology::Quads && subMesh.indexCount >= 4;
        if (!strip && !quads)
            continue;
        const uint64_t first = subMesh.firstByte / 2;
        if (first + subMesh.indexCount > original)
            continue;  // a range past the indices is never drawn: it gets no triangle list either
        const uint32_t start = indices.Size();
        if (strip) {
            // Reserved first: the strip is read from the array it is appended to.
            if (!indices.Reserve(start + 3 * (subMesh.indexCount - 2)) ||
                !AppendStripTriangles(indices.Data() + first, subMesh.indexCount, indices))
                return false;
        } else {
            const uint32_t added = (subMesh.indexCount / 4) * 6;
            if (!indices.Resize(start + added))
                return false;
            QuadIndicesToTriangles(indices.Data() + first, subMesh.indexCount, indices.Data() + start);
        }
        subMesh.triangleFirstByte = start * 2;
        subMesh.triangleIndexCount = indices.Size() - start;
    }
    return true;
}

// ---- Dirty bits and lost buffers ----------------------------------------------------------

void Mesh::CheckGpuBuffersLost()
{
    if ((flags & MeshFlag::Dynamic) == 0 || gpuBuffers == nullptr)
        return;
    for (const MeshGpuBuffers::Stream& stream : gpuBuffers->streams) {
        if (stream.vertexBuffer == nullptr)
            break;
        if (stream.vertexBuffer->IsLost()) {
            flags |= MeshFlag::VerticesDirty;
            break;
        }
    }
    if (gpuBuffers->indexBuffer != nullptr && gpuBuffers->indexBuffer->IsLost())
        flags |= MeshFlag::IndicesDirty;
}

void Mesh::MarkDynamic()
{
    if ((flags & MeshFlag::Dynamic) != 0)
        return;
    flags |= MeshFlag::Dynamic;
    // Every buffer is filled again with the dynamic hint.
    SetDirtyFlags(GetChannelMask(), true);
}

// ---- Upload -------------------------------------------------------------------------------

bool Mesh::UploadGpuBuffers()
{
    GraphicsDevice* device = UploadDevice();
    if (device == nullptr || sharedData == nullptr || gpuBuffers == nullptr)
        return false;
    const int32_t dynamic = (flags & MeshFlag::Dynamic) != 0 ? 1 : 0;
    const int32_t usageHint = (flags & MeshFlag::UsageHint) != 0 ? 1 : 0;
    // The device holds this reference until it no longer reads the block, so data passed with
    // dataStaysValid 1 outlives an unshare or a destroy of the mesh meanwhile.
    SharedMeshData* uploaded = sharedData;
    uploaded->Retain();
    UnshareGpuBuffers();
    const VertexData& vertices = uploaded->vertexData;
    if ((flags & MeshFlag::VerticesDirty) != 0) {
        ReleaseExtraDeviceBuffers();
        for (int32_t s = 0; s < MeshStreamCount; ++s) {
            const StreamInfo& stream = vertices.streams[s];
            MeshGpuBuffers::Stream& slot = gpuBuffers->streams[s];
            const uint64_t bytes = uint64_t(stream.stride) * vertices.vertexCount;
            // A block freed after an earlier upload (or a stream past it) has nothing to send.
            const bool filled = stream.channelMask != 0 && vertices.vertexCount != 0 && vertices.data != nullptr &&
                                uint64_t(stream.offset) + bytes <= vertices.dataSize;
            if (!filled) {
                gpuBuffers->ReleaseStream(s);
                continue;
            }
            if (slot.vertexBuffer != nullptr && slot.vertexBuffer->IsLost()) {
                device->DeleteBuffer(slot.vertexBuffer);
                slot.vertexBuffer = nullptr;
            }
            if (slot.vertexBuffer == nullptr)
                slot.vertexBuffer = device->CreateVertexBuffer();
            if (slot.vertexBuffer == nullptr)
                continue;
            device->UpdateBuffer(slot.vertexBuffer, dynamic, usageHint, uint32_t(bytes), vertices.data + stream.offset,
                                 1);
            device->SetBufferName(slot.vertexBuffer, GetName());
            slot.stride = stream.stride;
        }
        gpuBuffers->vertexFormat = GetVertexFormatCache().GetFormat(vertices.channels.channels);
    }
    if ((flags & MeshFlag::IndicesDirty) != 0) {
        const uint32_t count = uploaded->IndexCount();
        if (count == 0) {
            gpuBuffers->ReleaseIndexBuffer();
        } else {
            if (gpuBuffers->indexBuffer == nullptr)
                gpuBuffers->indexBuffer = device->CreateIndexBuffer();
            GraphicsBuffer* buffer = gpuBuffers->indexBuffer;
            DynamicArray<uint16_t> expanded(LabelTempThread);
            const void* data = uploaded->indexBytes.Data();
            uint32_t indexCount = count;
            uint32_t dataStaysValid = 1;
            if ((HasTopology(MeshTopology::Quads) || HasTopology(MeshTopology::TriangleStrip)) &&
                expanded.Resize(count)) {
                std::memcpy(expanded.Data(), data, size_t(count) * 2);
                if (AppendUploadTriangleLists(uploaded->subMeshes, expanded)) {
                    data = expanded.Data();
                    indexCount = expanded.Size();
                    dataStaysValid = 0;
                }
            }
            if (buffer != nullptr) {
                device->UpdateBuffer(buffer, dynamic, usageHint, indexCount * 2, data, dataStaysValid);
                device->SetBufferName(buffer, GetName());
                buffer->lost = 0;  // refilled in place
            }
        }
    }
    device->ReleaseSharedMeshData(uploaded);
    flags &= ~(MeshFlag::VerticesDirty | MeshFlag::IndicesDirty);
    ReleaseExtraDeviceBuffers();
    preparedDraw = PreparedDrawInput{};
    return true;
}

void Mesh::UploadMeshData(bool markNoLongerReadable)
{
    if (markNoLongerReadable)
        cpuReadable = 0;
    ClearSkinningCaches();
    ConvertUnsupportedChannelFormats();
    CheckGpuBuffersLost();
    bool onDevice = (flags & (MeshFlag::VerticesDirty | MeshFlag::IndicesDirty)) == 0;
    if (!onDevice)
        onDevice = UploadGpuBuffers();
    // The CPU copy is the only one until an upload happened: without a device it stays.
    if (!onDevice || cpuReadable != 0 || sharedData == nullptr || sharedData->skin.Size() != 0)
        return;
    UnshareVertexData();
    if (retainVertexData == 0)
        sharedData->vertexData.FreeData();
    if (retainIndexData == 0)
        sharedData->indexBytes.ClearAndFree();
}

// ---- Draw input -------------------------------------------------------------------------------

const StreamSetup* Mesh::KeptDrawStreams(uint32_t requested)
{
    // Compared against the live state SetupStreams reads. The block's streams and format are
    // not: only an upload writes them (a release unshares first, then drops the block), and
    // every upload clears the kept input, so the same block still holds what it kept.
    const PreparedDrawInput& kept = preparedDraw;
    if (kept.buffers == nullptr || kept.buffers != gpuBuffers || sharedData == nullptr)
        return nullptr;
    // Only a dynamic mesh's buffers can be lost (CheckGpuBuffersLost does nothing for others).
    if ((flags & MeshFlag::Dynamic) != 0 && (cpuReadable != 0 || retainVertexData != 0))
        CheckGpuBuffersLost();
    if ((flags & (MeshFlag::VerticesDirty | MeshFlag::IndicesDirty)) != 0)
        return nullptr;
    const VertexData& vertices = sharedData->vertexData;
    if (kept.requested != requested || vertices.vertexCount == 0 || !(vertices.channels == kept.channels))
        return nullptr;
    const GraphicsDevice* declaring = DeclaringDevice(*gpuBuffers->vertexFormat);
    if (declaring == nullptr || declaring->GetSerialNumber() != kept.deviceSerial ||
        DefaultableRequiredChannels() != kept.defaultableChannels)
        return nullptr;
    return &kept.setup;
}

bool Mesh::SetupStreams(StreamSetup& out, uint32_t requested, Mesh* extraMesh, bool streamsOnly)
{
    if (!streamsOnly && extraMesh == nullptr) {
        if (const StreamSetup* kept = KeptDrawStreams(requested)) {
            out = *kept;
            return true;
        }
    }
    if ((cpuReadable != 0 || retainVertexData != 0) && sharedData != nullptr) {
        CheckGpuBuffersLost();
        if ((flags & (MeshFlag::VerticesDirty | MeshFlag::IndicesDirty)) != 0)
            UploadGpuBuffers();
    }
    if (gpuBuffers == nullptr || gpuBuffers->vertexFormat == nullptr || sharedData == nullptr ||
        GetVertexCount() == 0) {
        out = StreamSetup{};
        return false;
    }
    if (!streamsOnly) {
        out.indexBuffer = gpuBuffers->indexBuffer;
        out.streamCount = 0;
    }
    uint32_t available = GetChannelMask();
    const uint32_t own = CountFilledStreams(*gpuBuffers);
    const VertexFormat& format = *gpuBuffers->vertexFormat;
    // Kept only for a draw of the mesh alone, made on a device (never without one).
    const GraphicsDevice* declaring = DeclaringDevice(format);
    const bool keepable = !streamsOnly && extraMesh == nullptr && declaring != nullptr;
    const MeshGpuBuffers* extraBuffers = extraMesh != nullptr ? extraMesh->gpuBuffers : nullptr;
    const uint32_t extra = extraBuffers != nullptr ? CountFilledStreams(*extraBuffers) : 0;
    const VertexFormat* extraFormat = nullptr;
    if (extra != 0) {
        available |= extraMesh->GetChannelMask();
        extraFormat = extraBuffers->vertexFormat;
    }
    const uint32_t defaults = streamsOnly ? 0 : CountDefaultStreams(DefaultedVertexChannels(requested, available));
    const StreamSetupMeshes meshes{GetName(), GetInstanceId(), extraMesh != nullptr ? extraMesh->GetName() : nullptr,
                                   extraMesh != nullptr ? extraMesh->GetInstanceId() : 0};
    if (!StreamsFitSetup(meshes, out.streamCount + own, extra, defaults)) {
        out = StreamSetup{};
        return false;
    }
    AppendFilledStreams(*gpuBuffers, own, out);
    if (extra != 0)
        AppendFilledStreams(*extraBuffers, extra, out);
    if (!streamsOnly) {
        GraphicsDevice* device = GetThreadGraphicsDevice();
        if (defaults != 0 &&
            (device == nullptr || !AddDefaultVertexStreams(*device, out, GetVertexCount(), requested, available))) {
            out = StreamSetup{};
            return false;
        }
        out.declaration = gpuBuffers->vertexFormat->GetDeclaration(requested, extraFormat);
        // Only an input that needs no default streams is kept: those streams are the device's
        // and may be replaced by a larger draw meanwhile.
        if (keepable && defaults == 0 && (out.indexBuffer != nullptr || out.streamCount != 0)) {
            preparedDraw = {gpuBuffers,
                            requested,
                            sharedData->vertexData.channels,
                            declaring->GetSerialNumber(),
                            DefaultableRequiredChannels(),
                            out};
        }
    }
    return out.indexBuffer != nullptr || out.streamCount != 0;
}

// ---- Native buffer queries ----------------------------------------------------------------------

uint32_t Mesh::GetVertexBufferCount()
{
    StreamSetup setup;
    SetupStreams(setup, GetChannelMask(), nullptr, false);
    return setup.streamCount;
}

uintptr_t Mesh::GetNativeVertexBufferPtr(int32_t index)
{
    StreamSetup setup;
    SetupStreams(setup, GetChannelMask(), nullptr, false);
    if (index < 0 || uint32_t(index) >= setup.streamCount) {
        ReportAt(FormatString("Mesh '%s': vertex buffer %d is out of range (the mesh has %u)", GetName(), index,
                              setup.streamCount)
                     .c_str(),
                 ReportMode::Error, GetInstanceId());
        return 0;
    }
    GraphicsDevice* device = UploadDevice();
    return device != nullptr ? device->GetNativeVertexBuffer(setup.streams[index].buffer) : 0;
}

uintptr_t Mesh::GetNativeIndexBufferPtr()
{
    StreamSetup setup;
    SetupStreams(setup, GetChannelMask(), nullptr, false);
    GraphicsDevice* device = UploadDevice();
    return device != nullptr && setup.indexBuffer != nullptr ? device->GetNativeIndexBuffer(setup.indexBuffer) : 0;
}
