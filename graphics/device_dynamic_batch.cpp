/*
 * Merges many meshes into one mapped chunk and draws them with a single call. Begin reserves the
 * chunk and resets the write positions, each Add that fits moves them forward, and End closes the
 * chunk with the counts really written and draws it. The active flag ties the three together: it
 * is set only when a chunk was acquired, and End clears it.
 */
#include "graphics/device_dynamic_batch.h"

#include "core/log/report.h"
#include "core/memory/memory_manager.h"
#include "core/threads/performance_counter.h"
#include "graphics/frame_stats.h"
#include "graphics/graphics_device.h"
#include "graphics/vertex_transform.h"

namespace {

// Strips share vertices between neighbours: 6 indices make 4 triangles as a triangle strip, 5
// lines as a line strip, but only 2 triangles as a list.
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

bool DeviceDynamicBatch::Begin(GraphicsDevice& device, const uint32_t* channelMaskIn, uint32_t formatChannelMaskIn,
                               uint32_t vertexStride, VertexDeclaration* declarationIn, uint32_t vertexCountIn,
                               uint32_t indexCountIn, int32_t topologyIn)
{
    startTicks = ReadPerformanceCounter();
    channelMask = channelMaskIn != nullptr ? *channelMaskIn : 0;
    formatChannelMask = formatChannelMaskIn;
    vertexCount = vertexCountIn;
    topology = topologyIn;
    stride = vertexStride;
    declaration = declarationIn;
    // Only whole quads count: 10 quad indices hold 2 quads and reserve 12 indices, and the 2 left
    // over are dropped.
    indexCount = topology == GeometryTopology::Quads ? (indexCountIn / 4) * 6 : indexCountIn;
    verticesWritten = 0;
    indicesWritten = 0;
    meshesAdded = 0;
    chunk = ChunkHandle{};
    vertexWrite = nullptr;
    indexWrite = nullptr;
    // Cleared before the buffer is fetched, so that the early return below leaves a batch which
    // Add and End ignore.
    active = 0;

    DynamicGeometryBuffer* buffer = device.GetDynamicGeometryBuffer();
    if (buffer == nullptr)
        return false;
    // The chunk will hold triangles, so it is opened as such. The topology field stays Quads,
    // which is how Add knows that it must convert.
    const int32_t chunkTopology = topology == GeometryTopology::Quads ? GeometryTopology::Triangles : topology;
    const bool acquired = buffer->BeginChunk(vertexStride, vertexCount, indexCount, chunkTopology, chunk);
    active = acquired ? 1 : 0;
    vertexWrite = static_cast<uint8_t*>(chunk.vertices);
    indexWrite = static_cast<uint16_t*>(chunk.indices);
    return acquired;
}

void DeviceDynamicBatch::Add(const Matrix4x4f& matrix, const VertexSourceDescriptor& source, uint32_t firstVertex,
                             uint32_t meshVertexCount, const uint16_t* indices, uint32_t meshIndexCount,
                             uint32_t meshChannelMask, uint32_t options)
{
    if (!active)
        return;
    const bool quads = topology == GeometryTopology::Quads;
    // The three joining indices are asked of every strip piece, the first included: a piece of 10
    // indices needs room for 13.
    const bool strip = topology == GeometryTopology::TriangleStrip;
    // A strip piece may take three joining indices beyond its own.
    const uint64_t indexNeed = quads ? uint64_t(meshIndexCount / 4) * 6 : uint64_t(meshIndexCount) + (strip ? 3 : 0);
    // The chunk was reserved for the counts given at the start: a mesh beyond them would write
    // past its memory.
    if (uint64_t(verticesWritten) + meshVertexCount > vertexCount ||
        uint64_t(indicesWritten) + indexNeed > indexCount || (meshIndexCount != 0 && indices == nullptr)) {
        ReportAt("AddToDynamicBatch: the mesh does not fit the batch's chunk; skipped", ReportMode::Error);
        return;
    }
    // The write positions move only at the end of Add, so a mesh refused here leaves them alone
    // and the next one writes over the same place. A mesh without vertices skips the transform.
    if (meshVertexCount != 0 &&
        TransformVertices(vertexWrite, matrix, source, firstVertex, meshVertexCount, meshChannelMask, options,
                          stride) != meshVertexCount) {
        ReportAt("AddToDynamicBatch: the mesh's vertex layout does not match the batch; skipped", ReportMode::Error);
        return;
    }

    // Indices are rebased so that the mesh's first vertex lands on the vertices written so far.
    uint32_t copied = 0;
    // A quad mesh with fewer than 4 indices takes neither branch: its vertices are still added,
    // with no indices.
    if (quads && meshIndexCount >= 4) {
        const uint32_t triangles = (meshIndexCount / 4) * 6;
        auto* converted = static_cast<uint16_t*>(MemAlloc(triangles * sizeof(uint16_t), 16, LabelTempThread, 0));
        QuadIndicesToTriangles(indices, meshIndexCount, converted);
        // With firstVertex 100 and 40 vertices already written, index 103 becomes 43.
        copied = CopyIndicesWithOffset(indexWrite, converted, triangles, firstVertex, verticesWritten,
                                       IndexJoin::List);
        MemFree(converted, LabelTempThread);
    } else if (!quads) {
        // The test is on indices, not on meshesAdded, because a mesh without indices may have been
        // added earlier and leaves no strip to join to.
        const IndexJoin join = !strip ? IndexJoin::List
                               : indicesWritten == 0 ? IndexJoin::StripFirst
                                                           : IndexJoin::StripAppend;
        copied = CopyIndicesWithOffset(indexWrite, indices, meshIndexCount, firstVertex, verticesWritten, join);
    }

    indicesWritten += copied;
    indexWrite += copied;
    vertexWrite += uint64_t(meshVertexCount) * stride;
    verticesWritten += meshVertexCount;
    meshesAdded += 1;
}

int32_t DeviceDynamicBatch::End(GraphicsDevice& device, int32_t transformType, FrameStats& stats)
{
    if (!active)
        return 0;
    // The chunk came from this buffer in Begin, so the device must be the same one, and the buffer
    // is not tested for null again.
    DynamicGeometryBuffer* buffer = device.GetDynamicGeometryBuffer();
    buffer->EndChunk(chunk, verticesWritten, indicesWritten);
    Matrix4x4f identity;
    identity.SetIdentity();
    // The vertices were already transformed by their own matrices in Add, so a world matrix left
    // in place would move them a second time.
    device.SetWorldMatrixWithType(&identity, transformType);
    buffer->DrawChunk(chunk, channelMask, formatChannelMask, declaration, nullptr, 0);
    chunk = ChunkHandle{};

    const int32_t primitives = PrimitiveCount(topology, indicesWritten);
    // The ticks run from the start of Begin, so they include the time spent between the adds.
    if (stats.IsTiming()) {
        FrameStatsCounters& c = stats.counters;
        c.dynamicBatches += 1;
        c.dynamicBatchedMeshes += meshesAdded;
        c.dynamicBatchTicks += ReadPerformanceCounter() - startTicks;
        c.dynamicBatchPrimitives += uint32_t(primitives);
        c.dynamicBatchVertices += verticesWritten;
    }
    active = 0;
    return primitives;
}
