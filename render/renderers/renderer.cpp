#include "render/renderers/renderer.h"

#include "core/log/report.h"
#include "core/memory/block_bump_buffer.h"
#include "core/memory/memory_manager.h"
#include "graphics/shaders/property_sheet.h"
#include "core/text/format_string.h"
#include "objects/entity.h"
#include "objects/message_catalogue.h"
#include "objects/message_descriptor.h"
#include "objects/tag_layer_manager.h"
#include "objects/native_class_registration.h"
#include "objects/transform/transform.h"
#include "render/render_node.h"
#include "render/pipeline/renderer_scene.h"

void Renderer::RegisterClass()
{
    RegisterAbstractClass<Renderer, Component>("Renderer");
}

Renderer::Renderer(MemoryLabel label, CreateMode mode, uint32_t rendererKind)
    : Component(label, mode), materials(label), node(*this, rendererKind)
{
    node.flags |= DefaultProbeFlags;
}

Renderer::~Renderer()
{
    ReleasePropertyBlock();
    // Nothing is told any more: the entity may already be gone.
    RemoveFromScene(false);
    if (RendererScene::Get() != nullptr)
        RendererScene::Get()->RemoveFromBoundsUpdates(this);
}

int32_t Renderer::GetLayer() const
{
    const Entity* entity = GetEntity();
    return entity != nullptr ? entity->GetLayer() : 0;
}

void Renderer::OnBecameVisible()
{
    node.SetVisibleBit();
    SendEvent(0);
    MessageData empty;
    SendMessage(BecameVisibleMessage, &empty);
}

void Renderer::OnBecameInvisible()
{
    node.ClearVisibleBit();
    MessageData empty;
    SendMessage(BecameInvisibleMessage, &empty);
    SendEvent(1);
}

void Renderer::RemoveFromScene(bool notify)
{
    RendererScene* scene = RendererScene::Get();
    if (sceneIndex < 0 || scene == nullptr)
        return;
    const bool wasVisible = IsVisible();
    scene->RemoveEntry(sceneIndex);
    sceneIndex = -1;
    if (wasVisible && notify)
        OnBecameInvisible();
}

uint32_t Renderer::PackSortKey(int16_t layerValue, int16_t order)
{
    const uint32_t high = uint16_t(int32_t(layerValue) + 0x8000);
    const uint32_t low = uint16_t(int32_t(order) + 0x8000);
    return (high << 16) | low;
}

void Renderer::SetSortingLayerId(int32_t id)
{
    if (id == sortingLayerId)
        return;
    const TagLayerManager* layers = TagLayerManager::Get();
    if (layers == nullptr || !layers->IsValidSortingLayerId(uint32_t(id))) {
        ReportAt(FormatString("Sorting layer id %d names no sorting layer", id).c_str(), ReportMode::Error);
        return;
    }
    sortingLayerId = id;
    sortingLayerValue = int16_t(layers->SortingLayerValueFromId(uint32_t(id)));
    node.sortKey = PackSortKey(sortingLayerValue, sortingOrder);
}

void Renderer::SetSortingOrder(int16_t order)
{
    if (order == sortingOrder)
        return;
    sortingOrder = order;
    node.sortKey = PackSortKey(sortingLayerValue, sortingOrder);
}

bool Renderer::SetLightmapIndex(int32_t value, int32_t which)
{
    uint16_t stored = NoLightmap;
    if (value > LargestLightmapIndex)
        ReportAt(FormatString("Lightmap index %d is above the largest, %d; the renderer keeps no lightmap", value,
                              LargestLightmapIndex)
                     .c_str(),
                 ReportMode::Error, GetInstanceId());
    else if (value >= 0)
        stored = uint16_t(value);
    uint16_t& slot = node.lightmapIndices[which & 1];
    const bool changed = slot != stored;
    slot = stored;
    return changed;
}

int32_t Renderer::GetLightmapIndex(int32_t which) const { return node.GetLightmapIndex(which); }

void Renderer::ReleasePropertyBlock()
{
    PropertySheet* sheet = propertyBlock;
    propertyBlock = nullptr;
    if (sheet != nullptr)
        sheet->Release();
}

PropertySheet* Renderer::GetPropertyBlockForWrite()
{
    if (propertyBlock == nullptr) {
        propertyBlock = PropertySheet::Construct(Label20);
    } else if (propertyBlock->GetRefCount() != 1) {
        PropertySheet* copy = PropertySheet::CopyConstruct(Label20, *propertyBlock);
        if (copy == nullptr)
            return nullptr;
        propertyBlock->Release();
        propertyBlock = copy;
    }
    return propertyBlock;
}

void Renderer::SetPropertyBlock(const PropertySheet& sheet)
{
    if (propertyBlock != nullptr && propertyBlock->GetFullHash() == sheet.GetFullHash())
        return;
    if (PropertySheet* block = GetPropertyBlockForWrite())
        block->CopyFrom(sheet);
}

bool Renderer::BelongsInScene()
{
    Entity* entity = GetEntity();
    return enabled != 0 && drawable != 0 && entity != nullptr && entity->IsActive();
}

void Renderer::UpdateSceneMembership()
{
    RendererScene* scene = RendererScene::Get();
    if (scene == nullptr)
        return;
    const bool wanted = BelongsInScene();
    if (wanted && sceneIndex < 0) {
        sceneIndex = scene->AddRenderer(*this);
    } else if (!wanted && sceneIndex >= 0) {
        RemoveFromScene(true);
        SendEvent(1);
    }
}

void Renderer::SetEnabled(bool value)
{
    enabled = value ? 1 : 0;
    UpdateSceneMembership();
}

void Renderer::SetDrawable(bool flag)
{
    drawable = flag ? 1 : 0;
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
        RendererScene::Get()->MarkEntryDirty(sceneIndex);
}

void Renderer::SetMaterialCount(uint32_t count)
{
    if (count == materials.Size())
        return;
    if (!materials.ResizeZeroFilled(count, GetMemoryLabel()))
        return;
    if (node.staticBatch.submeshCount > count)
        node.staticBatch.submeshCount = uint16_t(count);
    MarkDirty();
}

void Renderer::SetStaticBatchRange(uint16_t first, uint16_t count)
{
    node.staticBatch.firstSubmesh = first;
    node.staticBatch.submeshCount = count;
}

void Renderer::ClearStaticBatchRange()
{
    node.staticBatch = StaticBatchInfo{};
    MarkDirty();
}

void Renderer::CheckConsistency()
{
    if (node.staticBatch.submeshCount > materials.Size())
        node.staticBatch.submeshCount = uint16_t(materials.Size());
}

void Renderer::SetLightmapScaleOffset(const Vector4f& value, int32_t which)
{
    Vector4f& stored = node.lightmapScaleOffsets[which & 1];
    // Written so that a NaN on either side counts as a change.
    if (!(stored.x == value.x && stored.y == value.y && stored.z == value.z && stored.w == value.w))
        stored = value;
}

void Renderer::TakeStoredOptions()
{
    using namespace RendererFlags;
    storedOptions.castShadows = uint8_t(Field(node.flags, ShadowCastingShift));
    storedOptions.receiveShadows = uint8_t(Field(node.flags, ReceiveShadowsShift, 1));
    storedOptions.motionVectors = uint8_t(Field(node.flags, MotionVectorShift));
    storedOptions.lightProbeUsage = uint8_t(Field(node.flags, LightProbeShift));
    storedOptions.reflectionProbeUsage = uint8_t(Field(node.flags, ReflectionProbeShift));
}

void Renderer::AfterFieldsRead()
{
    using namespace RendererFlags;
    uint32_t flags = node.flags;
    flags = WithField(flags, ShadowCastingShift, storedOptions.castShadows);
    flags = WithField(flags, ReceiveShadowsShift, storedOptions.receiveShadows, 1);
    flags = WithField(flags, MotionVectorShift, storedOptions.motionVectors);
    flags = WithField(flags, LightProbeShift, storedOptions.lightProbeUsage);
    flags = WithField(flags, ReflectionProbeShift, storedOptions.reflectionProbeUsage);
    node.flags = flags;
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
        RendererScene::Get()->MarkEntryDirty(sceneIndex);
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
    renderNode.rendererKind = int32_t(node.GetKind());
    renderNode.staticBatchSubmeshCount = node.staticBatch.submeshCount;
    renderNode.firstSubmesh = node.staticBatch.firstSubmesh;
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
    // After a read, a copy or an activation the stored layer id may name a layer whose value
    // moved since it was stored.
    if (HasAnyLoadBit(mode, LoadMode(int32_t(LoadMode::Bit1) | int32_t(LoadMode::MadeByCode) |
                                     int32_t(LoadMode::Activated)))) {
        if (const TagLayerManager* layers = TagLayerManager::Get())
            sortingLayerValue = int16_t(layers->SortingLayerValueFromId(uint32_t(sortingLayerId)));
    }
    node.sortKey = PackSortKey(sortingLayerValue, sortingOrder);
    SetVisibleListMembership(true);
}
