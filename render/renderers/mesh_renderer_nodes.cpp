// The frame nodes of mesh renderers: the node of one renderer (PrepareRenderNode) and the two
// builders of kind 1 that node preparation runs over a run of visible mesh renderers, in jobs
// and on the main thread.

#include <cstdint>
#include <new>

#include "core/memory/block_bump_buffer.h"
#include "graphics/mesh/mesh_render_data.h"
#include "render/batched_node_draw.h"
#include "render/mesh_node_draw.h"
#include "render/pipeline/render_node_preparation.h"
#include "render/pipeline/renderer_scene.h"
#include "render/render_node.h"
#include "render/renderers/mesh_renderer.h"
#include "render/renderers/mesh_node_records.h"
#include "render/renderers/renderer_node_run.h"

namespace {

constexpr uint32_t MeshDirtyBits = MeshFlag::VerticesDirty | MeshFlag::IndicesDirty;

// What the main thread would upload for the mesh, found without writing it: a worker only
// reads, since renderers sharing one mesh are walked by several workers at once.
bool NeedsUpload(const Mesh& mesh)
{
    const uint32_t flags = mesh.GetFlags();
    if ((flags & MeshDirtyBits) != 0)
        return true;
    if ((flags & MeshFlag::Dynamic) == 0)
        return false;
    const MeshGpuBuffers& buffers = mesh.GetGpuBuffers();
    for (const MeshGpuBuffers::Stream& stream : buffers.streams) {
        if (stream.vertexBuffer == nullptr)
            break;
        if (stream.vertexBuffer->lost != 0)
            return true;
    }
    return buffers.indexBuffer != nullptr && buffers.indexBuffer->lost != 0;
}

bool IsShadowCaster(const RendererNode& node)
{
    return RendererFlags::Field(node.flags, RendererFlags::ShadowCastingShift) != 0;
}

// One visible entry of the run: a node at the chunk's output slot, nothing, or (in a job) a
// deferral to the main thread.
template <NodeBuildThread Thread>
void BuildEntry(NodePreparationChunk& chunk, const RendererSceneEntry& entry)
{
    const NodePreparationContext& context = *chunk.context;
    constexpr bool OnMainThread = Thread == NodeBuildThread::Main;
    if ((entry.flags & RendererSceneEntry::RemovalPending) != 0)
        return;
    RendererNode& part = *entry.node;
    if ((context.flags & NodePreparationFlag::ShadowCastersOnly) != 0 && !IsShadowCaster(part))
        return;
    Renderer& owner = part.GetRenderer();
    if (!owner.IsDerivedFrom(MeshRenderer::typeRecord)) {
        // Another class of the kind builds through its own node function, on the main thread.
        if constexpr (OnMainThread) {
            const float fade = ComputeEntryLodFade(context.input->lodResults, context.input->lodResultCount, entry);
            const RenderNodeBuildContext build{&part, fade, uint32_t(chunk.outputIndex), chunk.bumpBuffer};
            const int32_t written = owner.PrepareRenderNode(*context.queue, build);
            if (written >= 0)
                chunk.outputIndex = written + 1;
        } else {
            chunk.DeferToMainThread();
        }
        return;
    }
    auto& renderer = static_cast<MeshRenderer&>(owner);
    Mesh* mesh = renderer.cachedMesh;
    if (mesh == nullptr)
        return;
    Mesh* extra = renderer.cachedExtraStreamsMesh;
    if constexpr (OnMainThread) {
        UploadMeshIfDirty(*mesh);
        if (extra != nullptr)
            UploadMeshIfDirty(*extra);
        AABB refreshed;
        part.GetWorldAABB(refreshed);  // the world-data update when either byte is set
    } else {
        if (NeedsUpload(*mesh) || (extra != nullptr && NeedsUpload(*extra)) || part.transformDirty != 0 ||
            part.boundsDirty != 0) {
            chunk.DeferToMainThread();
            return;
        }
    }

    BuildNodeAtOutput<Thread>(chunk, entry, part, renderer.propertyBlock,
                              [&](RenderNode& node) { return renderer.FillMeshNode(node, *chunk.bumpBuffer); });
}

}  // namespace

MeshRenderData* BumpMeshRenderData(BlockBumpBuffer& allocator) { return BumpAligned<MeshRenderData>(allocator); }

void UploadMeshIfDirty(Mesh& mesh)
{
    mesh.CheckGpuBuffersLost();
    if ((mesh.GetFlags() & MeshDirtyBits) != 0)
        mesh.UploadGpuBuffers();
}

bool FillMeshDrawNode(RenderNode& node, BlockBumpBuffer& allocator, Mesh& mesh, Mesh* extraStreams,
                      int32_t instanceId, uint32_t batchWord)
{
    MeshRenderData* record = BumpMeshRenderData(allocator);
    if (record == nullptr)
        return false;
    record->Init(mesh, extraStreams, instanceId);
    node.meshDrawRecord = record;
    node.meshKey = mesh.GetRegistryId();
    node.batchWord = batchWord;
    node.draw = &DrawMeshNode;
    node.batchedDraw = &DrawMeshNodesBatched;
    node.cleanup = &MeshRenderData::ReleaseNode;
    return true;
}

uint32_t MeshRenderer::NodeBatchWord() const
{
    uint32_t word = 0;
    if (externalPropertiesFlag == 0)
        word |= RenderNodeBatchWord::Batchable;
    if (GetStaticBatchSubmeshCount() == 0)
        word |= RenderNodeBatchWord::Instanceable;
    return word;
}

bool MeshRenderer::FillMeshNode(RenderNode& node, BlockBumpBuffer& allocator) const
{
    return FillMeshDrawNode(node, allocator, *cachedMesh, cachedExtraStreamsMesh, GetInstanceId(), NodeBatchWord());
}

int32_t MeshRenderer::PrepareRenderNode(RenderNodeQueue& queue, const RenderNodeBuildContext& context)
{
    if (cachedMesh == nullptr)
        return -1;
    UploadMeshIfDirty(*cachedMesh);
    return FillPreparedNode(queue, context, BuildRenderNode(queue, context),
                            [this](RenderNode& node, BlockBumpBuffer& allocator) { return FillMeshNode(node, allocator); });
}

void MeshRenderer::CollectRenderNodes(NodePreparationChunk& chunk)
{
    CollectKindRun(chunk, RendererKind, &BuildEntry<NodeBuildThread::Main>);
}

void MeshRenderer::CollectRenderNodesOffThread(NodePreparationChunk& chunk)
{
    CollectKindRun(chunk, RendererKind, &BuildEntry<NodeBuildThread::Job>);
}
