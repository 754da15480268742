// The device's own dynamic batch: small meshes copied, transformed, into one dynamic geometry
// chunk and drawn with one draw, counted in the device's frame statistics.

#include "core/log/report.h"
#include "core/memory/memory_manager.h"
#include "core/threads/performance_counter.h"
#include "graphics/graphics_device.h"
#include "graphics/vertex_transform.h"

namespace {

int32_t PrimitiveCount(int32_t topology, uint32_t indices)
{
    const int32_t count = int32_t(indices);
    switch (topology) {
    case GeometryTopology::Triangles:
    case GeometryTopology::Quads:  // written as triangles
        return count / 3;
    case GeometryTopology::TriangleStrip:
        return count - 2;
    case GeometryTopology::Lines:
        return count / 2;
    case GeometryTopology::LineStrip:
        return count - 1;
    case GeometryTopology::Points:
        return count;
    default:
        return 0;
    }
}

}  // namespace

bool GraphicsDevice::BeginDynamicBatch(const uint32_t* channelMask, uint32_t formatChannelMask, uint32_t vertexStride,
                                       VertexDeclaration* declaration, uint32_t vertexCount, uint32_t indexCount,
                                       int32_t topology)
{
    batch.startTicks = ReadPerformanceCounter();
    batch.channelMask = channelMask != nullptr ? *channelMask : 0;
    batch.formatChannelMask = formatChannelMask;
    batch.vertexCount = vertexCount;
    batch.topology = topology;
    batch.stride = vertexStride;
    batch.declaration = declaration;
    batch.indexCount = topology == GeometryTopology::Quads ? (indexCount / 4) * 6 : indexCount;
    batch.verticesWritten = 0;
    batch.indicesWritten = 0;
    batch.meshesAdded = 0;
    batch.chunk = DynamicGeometryChunk{};
    batch.vertexWrite = nullptr;
    batch.indexWrite = nullptr;
    batch.active = 0;

    DynamicGeometryBuffer* buffer = GetDynamicGeometryBuffer();
    if (buffer == nullptr)
        return false;
    const int32_t chunkTopology = topology == GeometryTopology::Quads ? GeometryTopology::Triangles : topology;
    const bool acquired = buffer->BeginChunk(vertexStride, vertexCount, batch.indexCount, chunkTopology, batch.chunk);
    batch.active = acquired ? 1 : 0;
    batch.vertexWrite = static_cast<uint8_t*>(batch.chunk.vertices);
    batch.indexWrite = static_cast<uint16_t*>(batch.chunk.indices);
    return acquired;
}

void GraphicsDevice::AddToDynamicBatch(const Matrix4x4f& matrix, const VertexSourceDescriptor& source,
                                       uint32_t firstVertex, uint32_t vertexCount, const uint16_t* indices,
                                       uint32_t indexCount, uint32_t channelMask, uint32_t options)
{
    if (!batch.active)
        return;
    const bool quads = batch.topology == GeometryTopology::Quads;
    const bool strip = batch.topology == GeometryTopology::TriangleStrip;
    // A strip piece may take three joining indices beyond its own.
    const uint64_t indexNeed = quads ? uint64_t(indexCount / 4) * 6 : uint64_t(indexCount) + (strip ? 3 : 0);
    // The chunk was reserved for the counts given at the start: a mesh beyond them would write
    // past its memory.
    if (uint64_t(batch.verticesWritten) + vertexCount > batch.vertexCount ||
        uint64_t(batch.indicesWritten) + indexNeed > batch.indexCount || (indexCount != 0 && indices == nullptr)) {
        ReportAt("AddToDynamicBatch: the mesh does not fit the batch's chunk; skipped", ReportMode::Error);
        return;
    }
    if (vertexCount != 0 &&
        TransformVertices(batch.vertexWrite, matrix, source, firstVertex, vertexCount, channelMask, options,
                          batch.stride) != vertexCount) {
        ReportAt("AddToDynamicBatch: the mesh's vertex layout does not match the batch; skipped", ReportMode::Error);
        return;
    }

    // Indices are rebased so that the mesh's first vertex lands on the vertices written so far.
    uint32_t copied = 0;
    if (quads && indexCount >= 4) {
        const uint32_t triangles = (indexCount / 4) * 6;
        auto* converted = static_cast<uint16_t*>(MemAlloc(triangles * sizeof(uint16_t), 16, LabelTempThread, 0));
        QuadIndicesToTriangles(indices, indexCount, converted);
        copied = CopyIndicesWithOffset(batch.indexWrite, converted, triangles, firstVertex, batch.verticesWritten,
                                       IndexJoin::List);
        MemFree(converted, LabelTempThread);
    } else if (!quads) {
        const IndexJoin join = !strip ? IndexJoin::List
                               : batch.indicesWritten == 0 ? IndexJoin::StripFirst
                                                           : IndexJoin::StripAppend;
        copied = CopyIndicesWithOffset(batch.indexWrite, indices, indexCount, firstVertex, batch.verticesWritten, join);
    }

    batch.indicesWritten += copied;
    batch.indexWrite += copied;
    batch.vertexWrite += uint64_t(vertexCount) * batch.stride;
    batch.verticesWritten += vertexCount;
    batch.meshesAdded += 1;
}

int32_t GraphicsDevice::EndDynamicBatch(int32_t transformType)
{
    if (!batch.active)
        return 0;
    DynamicGeometryBuffer* buffer = GetDynamicGeometryBuffer();
    buffer->EndChunk(batch.chunk, batch.verticesWritten, batch.indicesWritten);
    Matrix4x4f identity;
    identity.SetIdentity();
    SetWorldMatrixWithType(&identity, transformType);
    buffer->DrawChunk(batch.chunk, batch.channelMask, batch.formatChannelMask, batch.declaration, nullptr, 0);
    batch.chunk = DynamicGeometryChunk{};

    const int32_t primitives = PrimitiveCount(batch.topology, batch.indicesWritten);
    if (stats.IsTiming()) {
        FrameStatsCounters& c = stats.counters;
        c.dynamicBatches += 1;
        c.dynamicBatchedMeshes += batch.meshesAdded;
        c.dynamicBatchTicks += ReadPerformanceCounter() - batch.startTicks;
        c.dynamicBatchPrimitives += uint32_t(primitives);
        c.dynamicBatchVertices += batch.verticesWritten;
    }
    batch.active = 0;
    return primitives;
}
