// The frame nodes of mesh renderers: the node of one renderer (PrepareRenderNode) and the two
// builders of kind 1 that node preparation runs over a run of visible mesh renderers, in jobs
// and on the main thread.

#include <cstdint>
#include <new>
#include <optional>

#include "core/memory/block_bump_buffer.h"
#include "graphics/mesh/mesh_render_data.h"
#include "render/batched_node_draw.h"
#include "render/mesh_node_draw.h"
#include "render/pipeline/render_node_preparation.h"
#include "render/pipeline/renderer_scene.h"
#include "render/render_node.h"
#include "render/renderers/mesh_renderer.h"
#include "render/renderers/mesh_node_records.h"

namespace {

constexpr uint32_t MeshDirtyBits = MeshFlag::VerticesDirty | MeshFlag::IndicesDirty;

// The main thread's upload of what a node of the mesh needs: buffers lost with the device
// become dirty, dirty ones are filled again.
void UploadIfDirty(Mesh& mesh)
{
    mesh.CheckGpuBuffersLost();
    if ((mesh.GetFlags() & MeshDirtyBits) != 0)
        mesh.UploadGpuBuffers();
}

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

enum class BuildThread { Main, Job };

// One visible entry of the run: a node at the chunk's output slot, nothing, or (in a job) a
// deferral to the main thread.
template <BuildThread Thread>
void BuildEntry(NodePreparationChunk& chunk, const RendererSceneEntry& entry)
{
    const NodePreparationContext& context = *chunk.context;
    constexpr bool OnMainThread = Thread == BuildThread::Main;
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
        UploadIfDirty(*mesh);
        if (extra != nullptr)
            UploadIfDirty(*extra);
        AABB refreshed;
        part.GetWorldAABB(refreshed);  // the world-data update when either byte is set
    } else {
        if (NeedsUpload(*mesh) || (extra != nullptr && NeedsUpload(*extra)) || part.transformDirty != 0 ||
            part.boundsDirty != 0) {
            chunk.DeferToMainThread();
            return;
        }
    }

    const float fade = ComputeEntryLodFade(context.input->lodResults, context.input->lodResultCount, entry);
    RenderNode& node = *new (&chunk.nodes[chunk.outputIndex]) RenderNode();
    part.CopyToRenderNode(fade, node);
    if ((context.flags & NodePreparationFlag::CameraMain) != 0)
        part.PrepareLighting(node);
    node.perDrawSheet = renderer.propertyBlock;
    const bool materials = OnMainThread ? part.PrepareMaterials(*chunk.bumpBuffer, node)
                                        : part.PrepareMaterialsFromJob(*chunk.bumpBuffer, node);
    if (!materials || !renderer.FillMeshNode(node, *chunk.bumpBuffer)) {
        ReleaseNodeReferences(node);
        // The main thread's material fill fails only when the frame's memory is gone: the
        // renderer is not drawn this frame.
        if constexpr (!OnMainThread)
            chunk.DeferToMainThread();
        return;
    }
    ++chunk.outputIndex;
}

template <BuildThread Thread>
void CollectRun(NodePreparationChunk& chunk)
{
    while (chunk.position < chunk.end && chunk.outputIndex < chunk.outputEnd) {
        const RendererSceneEntry* entry = chunk.EntryAt(chunk.position);
        // Entries of one kind are contiguous: the run ends at the first of another.
        if (entry == nullptr || entry->node->GetKind() != MeshRenderer::RendererKind)
            return;
        BuildEntry<Thread>(chunk, *entry);
        ++chunk.position;
    }
}

}  // namespace

MeshRenderData* BumpMeshRenderData(BlockBumpBuffer& allocator)
{
    constexpr uintptr_t Alignment = alignof(MeshRenderData);
    void* room = allocator.Bump(uint32_t(sizeof(MeshRenderData) + Alignment - 1));
    if (room == nullptr)
        return nullptr;
    const uintptr_t aligned = (reinterpret_cast<uintptr_t>(room) + Alignment - 1) & ~(Alignment - 1);
    return new (reinterpret_cast<void*>(aligned)) MeshRenderData();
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
    MeshRenderData* record = BumpMeshRenderData(allocator);
    if (record == nullptr)
        return false;
    record->Init(*cachedMesh, cachedExtraStreamsMesh, GetInstanceId());
    node.meshDrawRecord = record;
    node.meshKey = cachedMesh->GetRegistryId();
    node.batchWord = NodeBatchWord();
    node.draw = &DrawMeshNode;
    node.batchedDraw = &DrawMeshNodesBatched;
    node.cleanup = &MeshRenderData::ReleaseNode;
    return true;
}

int32_t MeshRenderer::PrepareRenderNode(RenderNodeQueue& queue, const RenderNodeBuildContext& context)
{
    if (cachedMesh == nullptr)
        return -1;
    UploadIfDirty(*cachedMesh);
    const uint32_t index = BuildRenderNode(queue, context);
    RenderNode& node = queue.Node(index);
    BlockBumpBuffer* allocator = context.allocator;
    std::optional<BlockBumpBuffer> own;
    if (allocator == nullptr)
        allocator = &own.emplace(queue.GetBlockAllocator());
    if (!FillMeshNode(node, *allocator)) {
        ReleaseNodeReferences(node);
        return -1;
    }
    return int32_t(index);
}

void MeshRenderer::CollectRenderNodes(NodePreparationChunk& chunk) { CollectRun<BuildThread::Main>(chunk); }

void MeshRenderer::CollectRenderNodesOffThread(NodePreparationChunk& chunk) { CollectRun<BuildThread::Job>(chunk); }
