// DrawDynamicBatch: the meshes of a run laid out into job records, their vertices and indices
// written into one chunk by jobs, and the chunk drawn once per submission.

#include <optional>

#include "core/containers/dynamic_array.h"
#include "core/log/report.h"
#include "core/memory/memory_manager.h"
#include "core/threads/job_queue.h"
#include "graphics/graphics_caps.h"
#include "graphics/graphics_device.h"
#include "graphics/mesh/vertex_format_cache.h"
#include "render/batched_node_draw.h"
#include "render/dynamic_batch_jobs.h"

namespace {

// One submission: its header, range entries and job records in one block (LabelTempShared, the
// job-shared temporary memory), reused by the submissions of one draw. The block is about 1 MB
// and an aggregate: it is not cleared, since the planner writes every field a job reads.
struct DynamicBatchSubmission {
    DynamicGeometryBatch header;
    DynamicGeometryRequest ranges[DynamicBatchMaxRecords];
    DynamicBatchJobRecord records[DynamicBatchMaxRecords];
};

void RunDynamicBatchRecord(void* header, uint32_t entryIndex)
{
    const auto* batch = static_cast<const DynamicGeometryBatch*>(header);
    const auto* submission = static_cast<const DynamicBatchSubmission*>(batch->callerData);
    const DynamicGeometryRequest& range = batch->requests[entryIndex];
    // A chunk that could not be reserved gives its entries no pointers: nothing is written.
    if ((range.vertexCount != 0 && range.vertices == nullptr) || (range.indexCount != 0 && range.indices == nullptr))
        return;
    DynamicBatchJob(submission->records[entryIndex], range);
}

// The channels a mesh lacks that the pass reads and the device must be fed: generated in the
// batch's vertices.
uint32_t GenerationFlags(uint32_t passMask, uint32_t requiredChannels, uint32_t copiedMask)
{
    struct Generated {
        int32_t channel;
        uint32_t flag;
    };
    static constexpr Generated Channels[] = {
        {VertexChannel::Normal, DynamicBatchMeshFlag::GenerateNormal},
        {VertexChannel::Color, DynamicBatchMeshFlag::GenerateColor},
        {VertexChannel::TexCoord0, DynamicBatchMeshFlag::GenerateTexCoord0},
        {VertexChannel::Tangent, DynamicBatchMeshFlag::GenerateTangent},
    };
    uint32_t flags = 0;
    for (const Generated& generated : Channels) {
        const uint32_t bit = 1u << generated.channel;
        if ((passMask & bit) != 0 && (requiredChannels & bit) != 0 && (copiedMask & bit) == 0)
            flags |= generated.flag;
    }
    return flags;
}

class DynamicBatchDraw {
public:
    DynamicBatchDraw(GraphicsDevice& device, const RenderNode* nodes, const RenderNodeRunItem* items,
                     const InstancedPassState& pass, uint32_t copiedMask, int32_t topology)
        : device(device), nodes(nodes), items(items), pass(pass), copiedMask(copiedMask), topology(topology)
    {
    }

    ~DynamicBatchDraw()
    {
        // Every kept mesh data goes back through the device, which drops the reference once
        // nothing it queued reads the block.
        for (SharedMeshData* data : kept)
            device.ReleaseSharedMeshData(data);
        if (submission != nullptr)
            MemFree(submission, LabelTempShared);
    }

    void Draw(uint32_t itemCount)
    {
        buffer = device.GetDynamicGeometryBuffer();
        if (buffer == nullptr)
            return;
        // The layout of the destination vertices follows the first mesh with data.
        const SharedMeshData* firstData = nullptr;
        for (uint32_t i = 0; i < itemCount && firstData == nullptr; ++i) {
            const SharedMeshData* second = nullptr;
            GetNodeMeshData(nodes[items[i].nodeIndex], firstData, second);
        }
        if (firstData == nullptr)
            return;
        generationFlags = GenerationFlags(pass.channelMask, GetGraphicsCaps().requiredChannels, copiedMask);
        ChannelInfo layout[VertexChannel::Count];
        stride = BuildDestinationLayout(firstData->GetVertexSource(), copiedMask, generationFlags, layout);
        VertexFormat* format = GetVertexFormatCache().GetFormat(layout);
        layoutMask = format->GetChannelMask();
        declaration = format->GetDeclaration(layoutMask);
        vertexBudget = DynamicBatchVertexBudget(JobQueue::GetWorkerCount());
        submission = static_cast<DynamicBatchSubmission*>(
            MemAlloc(sizeof(DynamicBatchSubmission), 16, LabelTempShared, AllocOptionAllowFailure));
        if (submission == nullptr) {
            ReportAt("A dynamic batch could not allocate its job records; it is not drawn", ReportMode::Error);
            return;
        }

        StartSubmission();
        for (uint32_t i = 0; i < itemCount; ++i) {
            DynamicBatchMesh mesh;
            SharedMeshData* data = MeshOf(items[i], mesh);
            if (data == nullptr)
                continue;
            if (!planner->Add(mesh)) {
                RunSubmission();
                StartSubmission();
                if (!planner->Add(mesh))
                    continue;  // a mesh no submission can take (never above the run's own limits)
            }
            data->Retain();
            if (!kept.PushBack(data))
                data->Release();
        }
        RunSubmission();
    }

private:
    // The item's mesh for a job record, or null (skipped) when it has no mesh data or its
    // submesh reaches past the vertices or indices of the data.
    SharedMeshData* MeshOf(const RenderNodeRunItem& item, DynamicBatchMesh& mesh) const
    {
        const RenderNode& node = nodes[item.nodeIndex];
        const SharedMeshData* data = nullptr;
        const SharedMeshData* second = nullptr;
        GetNodeMeshData(node, data, second);
        const SubMesh* subMesh = data != nullptr ? data->GetSubMeshClamped(item.submesh) : nullptr;
        if (subMesh == nullptr)
            return nullptr;
        const uint32_t vertexCount = data->vertexData.vertexCount;
        uint64_t firstVertex = uint64_t(subMesh->firstVertex) + data->vertexRangeStart;
        if (firstVertex + subMesh->vertexCount > vertexCount)
            firstVertex = 0;
        const uint32_t subMeshIndex = uint32_t(subMesh - data->subMeshes.Data());
        if (firstVertex + subMesh->vertexCount > vertexCount ||
            uint64_t(subMesh->firstByte / 2) + subMesh->indexCount > data->IndexCount())
            return nullptr;
        mesh.flags = generationFlags;
        if ((node.transformType & 2) != 0 && (pass.channelMask & (1u << VertexChannel::Normal)) != 0)
            mesh.flags |= DynamicBatchMeshFlag::NonUniformScale;
        mesh.matrix = node.worldMatrix;
        mesh.source = data->GetVertexSource();
        mesh.firstVertex = uint32_t(firstVertex);
        mesh.indexCount = subMesh->indexCount;
        mesh.indices = data->GetSubMeshIndexData(subMeshIndex);
        mesh.vertexCount = subMesh->vertexCount;
        return const_cast<SharedMeshData*>(data);
    }

    void StartSubmission()
    {
        planner.emplace(submission->records, submission->ranges, vertexBudget, topology, copiedMask, stride);
    }

    void RunSubmission()
    {
        const uint32_t recordCount = planner->Finish();
        if (recordCount == 0)
            return;
        submission->header.requests = submission->ranges;
        submission->header.callerData = submission;
        submission->header.batchId = device.GetHandleAllocator().Allocate();
        const int32_t chunkTopology = topology == GeometryTopology::Quads ? GeometryTopology::Triangles : topology;
        ChunkHandle chunk;
        device.ScheduleGeometryWriteJobs(&RunDynamicBatchRecord, nullptr, &submission->header, int32_t(recordCount),
                                         chunkTopology, &chunk);
        device.FinishGeometryWriteJob(submission->header.batchId);
        const RenderNode& first = nodes[items[0].nodeIndex];
        if (first.perDrawSheet != nullptr)
            device.ApplyPropertySheet(first.perDrawSheet);
        Matrix4x4f identity;
        identity.SetIdentity();
        device.SetWorldMatrixWithType(&identity, 0);
        const ChunkSubRange range{stride, 0, planner->VertexTotal(), 0, planner->IndexTotal()};
        buffer->DrawChunk(chunk, pass.channelMask, layoutMask, declaration, &range, 1);
    }

    GraphicsDevice& device;
    const RenderNode* nodes;
    const RenderNodeRunItem* items;
    const InstancedPassState& pass;
    uint32_t copiedMask;
    int32_t topology;
    DynamicGeometryBuffer* buffer = nullptr;
    uint32_t generationFlags = 0;
    uint32_t stride = 0;
    uint32_t layoutMask = 0;
    VertexDeclaration* declaration = nullptr;
    uint32_t vertexBudget = 0;
    DynamicBatchSubmission* submission = nullptr;
    std::optional<DynamicBatchPlanner> planner;
    DynamicArray<SharedMeshData*> kept{LabelTempThread};
};

}  // namespace

void DrawDynamicBatch(GraphicsDevice& device, const RenderNode* nodes, const RenderNodeRunItem* items,
                      uint32_t itemCount, const InstancedPassState& pass, uint32_t copiedChannelMask,
                      int32_t topology)
{
    if (nodes == nullptr || items == nullptr || itemCount == 0)
        return;
    device.SetBatchDrawState(2);
    {
        DynamicBatchDraw draw(device, nodes, items, pass, copiedChannelMask, topology);
        draw.Draw(itemCount);
    }
    device.SetBatchDrawState(0);
}
