// The frame nodes of sprite renderers: the node of one renderer (PrepareRenderNode) and the
// two builders of kind 3 that node preparation runs over a run of visible sprite renderers, in
// jobs and on the main thread. Each node's payload holds a counted reference to the sprite's
// geometry until the node's clean-up.

#include <cstdint>
#include <new>

#include "core/log/report.h"
#include "core/memory/block_bump_buffer.h"
#include "core/text/format_string.h"
#include "objects/entity.h"
#include "render/pipeline/render_node_preparation.h"
#include "render/pipeline/renderer_scene.h"
#include "render/render_node.h"
#include "render/renderers/renderer_node_run.h"
#include "render/renderers/sprite_renderer.h"
#include "render/renderers/sprite_renderer_draw.h"

namespace {

// One visible entry of the run: a node at the chunk's output slot, nothing (an entry whose
// removal is pending, a renderer without a sprite), or (in a job) a deferral to the main thread.
template <NodeBuildThread Thread>
void BuildEntry(NodePreparationChunk& chunk, const RendererSceneEntry& entry)
{
    constexpr bool OnMainThread = Thread == NodeBuildThread::Main;
    if ((entry.flags & RendererSceneEntry::RemovalPending) != 0)
        return;
    RendererNode& part = *entry.node;
    Renderer& owner = part.GetRenderer();
    if (!owner.IsDerivedFrom(SpriteRenderer::typeRecord))
        return;
    auto& renderer = static_cast<SpriteRenderer&>(owner);
    Sprite* sprite = renderer.GetCachedSprite();
    if (sprite == nullptr)
        return;
    if constexpr (OnMainThread) {
        if (part.transformDirty != 0 || part.boundsDirty != 0) {
            renderer.UpdateBounds();
            part.transformDirty = 0;
            part.boundsDirty = 0;
        }
        sprite->RefreshUVsIfDirty();
    } else {
        // Texture coordinates and node refreshes are main-thread work.
        if (sprite->RenderDataRef().IsUVDirty() || part.transformDirty != 0 || part.boundsDirty != 0) {
            chunk.DeferToMainThread();
            return;
        }
    }
    BuildNodeAtOutput<Thread>(chunk, entry, part, renderer.propertyBlock,
                              [&](RenderNode& node) { return renderer.FillSpriteNode(node, *chunk.bumpBuffer); });
}

}  // namespace

bool SpriteRenderer::FillSpriteNode(RenderNode& node, BlockBumpBuffer& allocator) const
{
    SpriteGeometry* geometry = AcquireRenderData();
    if (geometry == nullptr)
        return false;
    SpriteNodePayload* payload = BumpAligned<SpriteNodePayload>(allocator);
    if (payload == nullptr) {
        geometry->Release();
        return false;
    }
    payload->geometry = geometry;
    payload->flipX = flipX;
    payload->flipY = flipY;
    payload->color = color;
    node.customData = payload;
    node.draw = &DrawSpriteNode;
    node.batchedDraw = &DrawSpriteNodesBatched;
    node.cleanup = &ReleaseSpriteNode;
    return true;
}

int32_t SpriteRenderer::PrepareRenderNode(RenderNodeQueue& queue, const RenderNodeBuildContext& context)
{
    if (GetMaterialCount() > 1) {
        const Entity* entity = GetEntity();
        ReportAt(FormatString("Sprite renderer of '%s' has more than one material: it is not drawn",
                              entity != nullptr ? entity->GetName() : "")
                     .c_str(),
                 ReportMode::Warning, GetInstanceId());
        return -1;
    }
    if (cachedSprite == nullptr)
        return -1;
    cachedSprite->RefreshUVsIfDirty();
    return FillPreparedNode(queue, context, BuildRenderNode(queue, context),
                            [this](RenderNode& node, BlockBumpBuffer& allocator) { return FillSpriteNode(node, allocator); });
}

void SpriteRenderer::CollectRenderNodes(NodePreparationChunk& chunk)
{
    CollectKindRun(chunk, RendererKind, &BuildEntry<NodeBuildThread::Main>);
}

void SpriteRenderer::CollectRenderNodesOffThread(NodePreparationChunk& chunk)
{
    CollectKindRun(chunk, RendererKind, &BuildEntry<NodeBuildThread::Job>);
}
