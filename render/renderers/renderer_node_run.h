#pragma once
// The steps the renderer classes' node builders share: the walk over a run of one kind's scene
// entries, and the start of a node at the chunk's output slot (the block copy with the entry's
// LOD fade, the lighting of the main camera, the per-draw sheet and the materials) before the
// class fills its own fields. Internal to the node builders of render/renderers/.

#include <cstdint>
#include <new>
#include <optional>

#include "core/memory/block_bump_buffer.h"
#include "render/pipeline/render_node_preparation.h"
#include "render/pipeline/renderer_scene.h"
#include "render/render_node.h"
#include "render/renderers/renderer.h"
#include "render/renderers/renderer_node.h"

enum class NodeBuildThread { Main, Job };

// A record's room from the frame allocator, aligned for its pointers (pieces come unaligned),
// default-constructed; null when the allocator is full.
template <class T>
T* BumpAligned(BlockBumpBuffer& allocator)
{
    constexpr uintptr_t Alignment = alignof(T);
    void* room = allocator.Bump(uint32_t(sizeof(T) + Alignment - 1));
    if (room == nullptr)
        return nullptr;
    const uintptr_t aligned = (reinterpret_cast<uintptr_t>(room) + Alignment - 1) & ~(Alignment - 1);
    return new (reinterpret_cast<void*>(aligned)) T();
}

// Calls build (chunk, entry) for each entry of the run of kind from the chunk's position, until
// another kind, the run's end or the chunk's last output slot.
template <class BuildEntry>
void CollectKindRun(NodePreparationChunk& chunk, uint32_t kind, BuildEntry build)
{
    while (chunk.position < chunk.end && chunk.outputIndex < chunk.outputEnd) {
        const RendererSceneEntry* entry = chunk.EntryAt(chunk.position);
        // Entries of one kind are contiguous: the run ends at the first of another.
        if (entry == nullptr || entry->node->GetKind() != kind)
            return;
        build(chunk, *entry);
        ++chunk.position;
    }
}

// The node of entry at the chunk's output slot: started from part, then fill (node) for the
// class's own fields. Counted when both succeed; otherwise what it took is given back, and a
// job defers the renderer to the main thread (whose material fill fails only when the frame's
// memory is gone: the renderer is then not drawn this frame).
template <NodeBuildThread Thread, class Fill>
void BuildNodeAtOutput(NodePreparationChunk& chunk, const RendererSceneEntry& entry, RendererNode& part,
                       const PropertySheet* perDrawSheet, Fill fill)
{
    const NodePreparationContext& context = *chunk.context;
    const float fade = ComputeEntryLodFade(context.input->lodResults, context.input->lodResultCount, entry);
    RenderNode& node = *new (&chunk.nodes[chunk.outputIndex]) RenderNode();
    part.CopyToRenderNode(fade, node);
    if ((context.flags & NodePreparationFlag::CameraMain) != 0)
        part.PrepareLighting(node);
    node.perDrawSheet = perDrawSheet;
    const bool materials = Thread == NodeBuildThread::Main ? part.PrepareMaterials(*chunk.bumpBuffer, node)
                                                           : part.PrepareMaterialsFromJob(*chunk.bumpBuffer, node);
    if (!materials || !fill(node)) {
        ReleaseNodeReferences(node);
        if constexpr (Thread == NodeBuildThread::Job)
            chunk.DeferToMainThread();
        return;
    }
    ++chunk.outputIndex;
}

// The class's own fields of the node a single renderer's PrepareRenderNode reserved at index:
// fill (node, allocator), the allocator the context's or one of the queue's own. The index, or
// -1 with what the node took given back.
template <class Fill>
int32_t FillPreparedNode(RenderNodeQueue& queue, const RenderNodeBuildContext& context, uint32_t index, Fill fill)
{
    RenderNode& node = queue.Node(index);
    BlockBumpBuffer* allocator = context.allocator;
    std::optional<BlockBumpBuffer> own;
    if (allocator == nullptr)
        allocator = &own.emplace(queue.GetBlockAllocator());
    if (!fill(node, *allocator)) {
        ReleaseNodeReferences(node);
        return -1;
    }
    return int32_t(index);
}
