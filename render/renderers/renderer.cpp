#include "render/renderers/renderer.h"

#include "core/memory/block_bump_buffer.h"
#include "core/memory/memory_manager.h"
#include "graphics/shaders/property_sheet.h"
#include "objects/entity.h"
#include "objects/native_class_registration.h"
#include "objects/transform/transform.h"
#include "render/render_node.h"
#include "render/pipeline/renderer_scene.h"

void Renderer::RegisterClass()
{
    RegisterAbstractClass<Renderer, Component>("Renderer");
}

Renderer::Renderer(MemoryLabel label, CreateMode mode, int32_t rendererKind)
    : Component(label, mode), materials(label), node(*this, rendererKind)
{
}

Renderer::~Renderer()
{
    ReleasePropertyBlock();
    if (sceneIndex >= 0 && RendererScene::Get() != nullptr)
        RendererScene::Get()->Remove(sceneIndex);
    if (RendererScene::Get() != nullptr)
        RendererScene::Get()->RemoveFromBoundsUpdates(this);
}

void Renderer::ReleasePropertyBlock()
{
    PropertySheet* sheet = propertyBlock;
    propertyBlock = nullptr;
    if (sheet != nullptr)
        sheet->Release();
}

void Renderer::SetPropertyBlock(PropertySheet* sheet)
{
    if (sheet != nullptr)
        sheet->AddRef();
    ReleasePropertyBlock();
    propertyBlock = sheet;
}

bool Renderer::BelongsInScene()
{
    Entity* entity = GetEntity();
    return enabled != 0 && visible != 0 && entity != nullptr && entity->IsActive();
}

void Renderer::UpdateSceneMembership()
{
    RendererScene* scene = RendererScene::Get();
    if (scene == nullptr)
        return;
    const bool wanted = BelongsInScene();
    if (wanted && sceneIndex < 0) {
        sceneIndex = scene->Add(this);
    } else if (!wanted && sceneIndex >= 0) {
        scene->Remove(sceneIndex);
        sceneIndex = -1;
    }
}

void Renderer::SetEnabled(bool value)
{
    enabled = value ? 1 : 0;
    UpdateSceneMembership();
}

void Renderer::SetVisibleFlag(bool flag)
{
    visible = flag ? 1 : 0;
    UpdateSceneMembership();
}

void Renderer::SetVisibleListMembership(bool flag)
{
    RendererScene* scene = RendererScene::Get();
    if (scene == nullptr)
        return;
    if (flag)
        scene->AddToBoundsUpdates(this);
    else
        scene->RemoveFromBoundsUpdates(this);
}

void Renderer::MarkDirty()
{
    node.boundsDirty = 1;
    if (sceneIndex >= 0 && RendererScene::Get() != nullptr)
        RendererScene::Get()->MarkDirty(sceneIndex);
}

void Renderer::UpdateSceneNodeIfActive()
{
    if (!BelongsInScene()) {
        UpdateSceneMembership();
        return;
    }
    UpdateBounds();
    node.transformDirty = 0;
    node.boundsDirty = 0;
    UpdateSceneMembership();
    if (sceneIndex >= 0)
        RendererScene::Get()->MarkDirty(sceneIndex);
}

Transform* Renderer::GetRenderTransform() const
{
    const Entity* entity = GetEntity();
    return entity != nullptr ? entity->GetTransform() : nullptr;
}

uint32_t Renderer::BuildRenderNode(RenderNodeQueue& queue, const RenderNodeBuildContext& context)
{
    const uint32_t index = context.index;
    RenderNode& renderNode = queue.Node(index);
    renderNode = RenderNode{};
    renderNode.rendererNode = &node;
    node.GetWorldAABB(renderNode.worldAABB);
    renderNode.worldMatrix = node.worldMatrix;
    renderNode.rendererKind = node.rendererKind;
    renderNode.staticBatchSubmeshCount = staticBatchSubmeshCount;
    renderNode.firstSubmesh = staticBatchFirstSubmesh;
    renderNode.perDrawSheet = propertyBlock;
    return index;
}

int32_t Renderer::AppendRenderNode(RenderNodeQueue& queue)
{
    const uint32_t index = queue.ReserveNodes(1);
    if (index == UINT32_MAX)
        return -1;
    BlockBumpBuffer allocator(queue.GetBlockAllocator());
    const RenderNodeBuildContext context{&node, 0, index, &allocator};
    const int32_t built = PrepareRenderNode(queue, context);
    // The convenience form gives the unused node back.
    if (built < 0)
        queue.Truncate(index);
    return built;
}

void Renderer::OnLoaded(LoadMode mode)
{
    if (!HasAnyLoadBit(mode, LoadMode::Bit1))
        UpdateSceneMembership();
    SetVisibleListMembership(true);
}
