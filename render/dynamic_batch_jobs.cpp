/*
 * Packs small meshes into shared vertex and index ranges: a planner divides the meshes into
 * records, and one job per record writes that record's range. The planner settles each record's
 * base vertex and, for strips, the index it joins to, so no job reads what another writes and they
 * may run in any order. Index counts are reserved while planning and must match what the job
 * writes. Add is called per mesh, and Finish once before the records are used.
 */
#include "render/dynamic_batch_jobs.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "core/memory/memory_manager.h"
#include "graphics/dynamic_geometry_buffer.h"

// Shares the limit among the workers, but not below 4000 vertices, where a job would be too small
// to pay off. A worker count of zero or less is taken as 1.
uint32_t DynamicBatchVertexBudget(int32_t workerCount)
{
    return std::max(DynamicBatchIndexLimit / uint32_t(std::max(workerCount, 1)), 4000u);
}

bool CanBatchDynamically(uint32_t channelMask, uint32_t vertexCount, bool keepsCpuVertices)
{
    // The cost is vertices times channels, so 100 vertices with three channels count 300 units.
    // The product is 64-bit and cannot wrap.
    return keepsCpuVertices && vertexCount <= DynamicBatchMaxMeshVertices &&
           uint64_t(vertexCount) * uint32_t(std::popcount(channelMask)) <= DynamicBatchMaxVertexChannelUnits;
}

uint32_t DynamicBatchIndexCount(int32_t topology, uint32_t indexCount, bool appended)
{
    // Each whole quad becomes two triangles and a remainder is dropped: 10 indices hold two quads
    // and give 12.
    if (topology == GeometryTopology::Quads)
        return (indexCount / 4) * 6;
    if (topology != GeometryTopology::TriangleStrip || indexCount == 0)
        return indexCount;
    // Two extra indices join a strip to the one before, and an odd count is padded to even so the
    // next strip keeps its winding: 5 indices take 6 at the start and 8 when appended.
    return indexCount + (appended ? 2 : 0) + (indexCount & 1u);
}

// ---- Planning ----------------------------------------------------------------------------

DynamicBatchPlanner::DynamicBatchPlanner(DynamicBatchJobRecord* recordArray, DynamicGeometryRequest* rangeArray,
                                         uint32_t budget, int32_t batchTopology, uint32_t copiedMask,
                                         uint32_t vertexStride)
    : records(recordArray),
      ranges(rangeArray),
      vertexBudget(budget),
      topology(batchTopology),
      copiedChannelMask(copiedMask),
      stride(vertexStride)
{
}

// On false the mesh has not been added, though the open record may have been closed. The caller
// finishes this submission and offers the mesh again to a new planner.
bool DynamicBatchPlanner::Add(const DynamicBatchMesh& mesh)
{
    const bool strip = topology == GeometryTopology::TriangleStrip;
    // A mesh without index data writes no indices, so it reserves none: a reservation the job leaves
    // unwritten would draw whatever the chunk held before.
    const uint32_t indices =
        mesh.indices != nullptr ? DynamicBatchIndexCount(topology, mesh.indexCount, strip && anyIndex) : 0;
    // Indices are 16-bit: the submission's vertices must stay addressable.
    if (uint64_t(vertexTotal) + mesh.vertexCount > DynamicBatchVertexLimit)
        return false;
    // The index count computed above stays right after closing, because anyIndex spans records: a
    // new record's first strip still joins the previous one.
    if (open && recordIndices + indices >= DynamicBatchIndexLimit)
        Close();
    if (!open) {
        if (recordCount == DynamicBatchMaxRecords)
            return false;
        DynamicBatchJobRecord& record = records[recordCount];
        record.topology = topology;
        record.baseVertex = vertexTotal;
        record.copiedChannelMask = copiedChannelMask;
        record.meshCount = 0;
        record.stride = stride;
        record.joinsPrevious = strip && anyIndex ? 1 : 0;
        record.previousLastIndex = lastIndex;
        open = 1;
    }
    DynamicBatchJobRecord& record = records[recordCount];
    record.meshes[record.meshCount++] = mesh;
    if (mesh.indexCount != 0 && mesh.indices != nullptr) {
        // Rebased before vertexTotal grows: a last index of 130 with firstVertex 100 and 500
        // vertices already planned gives 530.
        lastIndex = static_cast<uint16_t>(mesh.indices[mesh.indexCount - 1] - mesh.firstVertex + vertexTotal);
        anyIndex = 1;
    }
    recordVertices += mesh.vertexCount;
    recordIndices += indices;
    vertexTotal += mesh.vertexCount;
    indexTotal += indices;
    // The budget is tested after adding, so it may be passed: at a budget of 4000, a record of
    // 3900 taking a mesh of 300 closes at 4200.
    if (record.meshCount == DynamicBatchMaxMeshesPerRecord || recordVertices >= vertexBudget)
        Close();
    return true;
}

void DynamicBatchPlanner::Close()
{
    // The range shares its record's index. Its pointers stay null until the chunk is reserved.
    ranges[recordCount] = DynamicGeometryRequest{nullptr, nullptr, recordVertices, recordIndices, stride};
    ++recordCount;
    open = 0;
    recordVertices = 0;
    recordIndices = 0;
}

uint32_t DynamicBatchPlanner::Finish()
{
    // Closes the last, partly filled record; without it those meshes would have no range. Returns
    // 0 when nothing was added.
    if (open)
        Close();
    return recordCount;
}

// ---- The job -----------------------------------------------------------------------------

void DynamicBatchJob(const DynamicBatchJobRecord& record, const DynamicGeometryRequest& range)
{
    const bool quads = record.topology == GeometryTopology::Quads;
    const bool strip = record.topology == GeometryTopology::TriangleStrip;
    uint16_t* triangles = nullptr;
    if (quads) {
        // One scratch block sized for the largest mesh serves them all. Below 4 indices there is
        // no whole quad, so none is allocated.
        uint32_t largest = 0;
        for (uint32_t k = 0; k < record.meshCount; ++k)
            largest = std::max(largest, record.meshes[k].indexCount);
        if (largest >= 4)
            triangles = static_cast<uint16_t*>(MemAlloc((largest / 4) * 6 * sizeof(uint16_t), 16, LabelTempThread, 0));
    }
    uint8_t* vertexOut = static_cast<uint8_t*>(range.vertices);
    uint16_t* indexOut = static_cast<uint16_t*>(range.indices);
    // Indices address the whole submission, so counting starts at the record's base vertex and not
    // at 0.
    uint32_t running = record.baseVertex;
    for (uint32_t k = 0; k < record.meshCount; ++k) {
        const DynamicBatchMesh& mesh = record.meshes[k];
        uint32_t written = 0;
        if (mesh.indices != nullptr && mesh.indexCount != 0) {
            if (quads) {
                if (triangles != nullptr) {
                    const uint32_t count = QuadIndicesToTriangles(mesh.indices, mesh.indexCount, triangles);
                    written = CopyIndicesWithOffset(indexOut, triangles, count, mesh.firstVertex, running,
                                                    IndexJoin::List);
                }
            } else if (!strip) {
                written = CopyIndicesWithOffset(indexOut, mesh.indices, mesh.indexCount, mesh.firstVertex, running,
                                                IndexJoin::List);
            } else if (k == 0 && record.joinsPrevious) {
                // The record before is written by another job: its last index comes with the record.
                indexOut[0] = record.previousLastIndex;
                // Repeating the last index and the first one makes triangles without area, which
                // link the strips invisibly.
                indexOut[1] = static_cast<uint16_t>(mesh.indices[0] - mesh.firstVertex + running);
                written = 2 + CopyIndicesWithOffset(indexOut + 2, mesh.indices, mesh.indexCount, mesh.firstVertex,
                                                    running, IndexJoin::StripFirst);
            } else {
                written = CopyIndicesWithOffset(indexOut, mesh.indices, mesh.indexCount, mesh.firstVertex, running,
                                                k == 0 ? IndexJoin::StripFirst : IndexJoin::StripAppend);
            }
        }
        const uint64_t vertexBytes = uint64_t(mesh.vertexCount) * record.stride;
        if (mesh.vertexCount != 0 &&
            TransformVertices(vertexOut, mesh.matrix, mesh.source, mesh.firstVertex, mesh.vertexCount,
                              record.copiedChannelMask, mesh.flags, record.stride) != mesh.vertexCount)
            std::memset(vertexOut, 0, vertexBytes);  // a layout the kernel refuses draws as zeros, never stale memory
        // The three positions advance together, even for a mesh without indices or one zeroed
        // above, so later meshes still land where they were planned.
        vertexOut += vertexBytes;
        indexOut += written;
        running += mesh.vertexCount;
    }
    if (triangles != nullptr)
        MemFree(triangles, LabelTempThread);
}
