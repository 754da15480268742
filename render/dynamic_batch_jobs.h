#pragma once
// Dynamic batches of node runs: small meshes whose vertices job threads transform into one
// dynamic geometry chunk. DynamicBatchPlanner lays the meshes of a run out into job records
// (each writing its own part of the chunk, so records run in parallel without locks) and
// DynamicBatchJob is the job-thread body of one record. Indices stay 16-bit: a submission holds
// at most 65535 vertices and each record stays below 32000 indices.

#include <cstdint>

#include "graphics/geometry_job_table.h"
#include "graphics/vertex_transform.h"
#include "math/matrix4x4.h"

constexpr uint32_t DynamicBatchMaxMeshesPerRecord = 64;
constexpr uint32_t DynamicBatchMaxRecords = 88;
constexpr uint32_t DynamicBatchIndexLimit = 32000;
constexpr uint32_t DynamicBatchVertexLimit = 65535;
constexpr uint32_t DynamicBatchMaxMeshVertices = 300;
constexpr uint32_t DynamicBatchMaxVertexChannelUnits = 900;

// A mesh's flags word: the channels to generate (the fill options of TransformVertices) and the
// inverse-transpose normals of a non-uniformly scaled node whose pass reads normals.
namespace DynamicBatchMeshFlag {
constexpr uint32_t GenerateNormal = VertexFill::FillNormal;
constexpr uint32_t GenerateColor = VertexFill::FillColor;
constexpr uint32_t GenerateTexCoord0 = VertexFill::FillTexCoord;
constexpr uint32_t GenerateTangent = VertexFill::FillTangent;
constexpr uint32_t NonUniformScale = VertexFill::InverseTransposeNormals;
}  // namespace DynamicBatchMeshFlag

// One mesh of a job record. The source pointers belong to mesh data the caller keeps referenced
// until the jobs are done.
struct DynamicBatchMesh {
    uint32_t flags = 0;
    Matrix4x4f matrix;
    VertexSourceDescriptor source;
    uint32_t firstVertex = 0;
    uint32_t indexCount = 0;  // as the mesh stores them (quads: 4 per quad)
    const uint16_t* indices = nullptr;
    uint32_t vertexCount = 0;
};

struct DynamicBatchJobRecord {
    DynamicBatchMesh meshes[DynamicBatchMaxMeshesPerRecord];
    int32_t topology = 0;
    uint32_t baseVertex = 0;  // of the record's first vertex in the submission
    uint32_t copiedChannelMask = 0;
    uint32_t meshCount = 0;
    uint32_t stride = 0;  // destination vertex bytes
    // Strips: the last index of the record before, joined to this record's first piece.
    uint8_t joinsPrevious = 0;
    uint16_t previousLastIndex = 0;
};

// Where a record writes is a DynamicGeometryRequest: the planner fills the counts and the
// stride, the device's geometry write (or the caller) the pointers into the chunk.

// Each record's vertex budget: 32000 divided by the job workers (0 workers count as 1), never
// below 4000.
uint32_t DynamicBatchVertexBudget(int32_t workerCount);

// True when the mesh keeps a CPU copy of its vertices, has at most 300 vertices and at most 900
// vertex-channel units (vertices times the channels of the mask).
bool CanBatchDynamically(uint32_t channelMask, uint32_t vertexCount, bool keepsCpuVertices);

// The indices a mesh takes in the chunk: quads as two triangles each; strips with their
// joining indices (two when appended to a piece before, one more after an odd count).
uint32_t DynamicBatchIndexCount(int32_t topology, uint32_t indexCount, bool appended);

// Lays meshes out into at most 88 job records of one submission.
class DynamicBatchPlanner {
public:
    // records and ranges hold DynamicBatchMaxRecords entries each.
    DynamicBatchPlanner(DynamicBatchJobRecord* records, DynamicGeometryRequest* ranges, uint32_t vertexBudget,
                        int32_t topology, uint32_t copiedChannelMask, uint32_t stride);
    // Adds a mesh, closing the open record first when its index total would reach 32000 or the
    // submission's vertices would pass 65535. False (nothing added) when the submission is full:
    // the caller runs it and starts another.
    bool Add(const DynamicBatchMesh& mesh);
    // Closes the open record; answers the submission's record count.
    uint32_t Finish();
    uint32_t VertexTotal() const { return vertexTotal; }
    uint32_t IndexTotal() const { return indexTotal; }

private:
    void Close();

    DynamicBatchJobRecord* records;
    DynamicGeometryRequest* ranges;
    uint32_t vertexBudget;
    int32_t topology;
    uint32_t copiedChannelMask;
    uint32_t stride;
    uint32_t recordCount = 0;
    uint32_t recordVertices = 0;
    uint32_t recordIndices = 0;
    uint32_t vertexTotal = 0;
    uint32_t indexTotal = 0;
    uint8_t open = 0;
    uint16_t lastIndex = 0;  // of the last mesh added, in the submission's numbering
    uint8_t anyIndex = 0;
};

// Fills one record's part of the chunk: per mesh its indices rebased on the record's running
// vertex (quads as triangles, strips joined) and its vertices transformed. Safe on job threads.
void DynamicBatchJob(const DynamicBatchJobRecord& record, const DynamicGeometryRequest& range);
