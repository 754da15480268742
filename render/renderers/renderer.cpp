#include "render/renderers/renderer.h"

#include <algorithm>

#include "core/log/report.h"
#include "core/startup/global_callbacks.h"
#include "core/memory/block_bump_buffer.h"
#include "core/memory/memory_manager.h"
#include "graphics/materials/material.h"
#include "graphics/shaders/property_sheet.h"
#include "core/text/format_string.h"
#include "objects/entity.h"
#include "objects/message_catalogue.h"
#include "objects/message_descriptor.h"
#include "objects/message_table.h"
#include "objects/tag_layer_manager.h"
#include "objects/native_class_registration.h"
#include "objects/transform/transform.h"
#include "render/hidden_entity_handling.h"
#include "render/render_node.h"
#include "render/pipeline/renderer_scene.h"
#include "render/renderers/renderer_animation_bindings.h"
#include "render/renderers/lod_group.h"

namespace {

// The renderers waiting for their scene update, and those that asked again during a pass.
PendingRendererList& ActiveList()
{
    static PendingRendererList list;
    return list;
}

PendingRendererList& DeferredList()
{
    static PendingRendererList list;
    return list;
}

Transform* defaultRenderTransform = nullptr;

constexpr const char* DefaultRenderTransformName = "Default render transform";
// The hidden entity refuses destruction until the teardown begins.
constexpr uint32_t KeptHiddenEntityHandling = HiddenEntityHandling | NativeObject::HandlingDestructionRefused;
// The entity flag of a component that asks for the per-camera visibility message.
constexpr uint32_t VisibilityMessageEntityFlag = 1u << 4;

// A renderer whose transform (or an ancestor's) moved draws at its new place from the next
// update of the pending renderers on.
void HandleTransformChanged(NativeObject* receiver, int32_t messageId, MessageData* data)
{
    (void)messageId;
    (void)data;
    static_cast<Renderer*>(receiver)->MarkTransformDirty();
}

}  // namespace

void Renderer::RegisterClass()
{
    RegisterAbstractClass<Renderer, Component>("Renderer", {.initialise = &InitializeClass,
                                                            .postInitialise = &CreateDefaultRenderTransform,
                                                            .cleanup = &ReleaseDefaultTransform});
}

void Renderer::InitializeClass()
{
    MessageTable::Get().RegisterHandler(typeRecord, TransformChangedMessage, &HandleTransformChanged, nullptr);
    GlobalCallbacks::Get().Register<GlobalList::ObjectTeardownBegins>(&RestoreHiddenEntityFlags);
    RendererBindings::Install();
}

void Renderer::CreateDefaultRenderTransform()
{
    Entity* entity = Entity::CreateWithComponentsAndFlags(DefaultRenderTransformName, false, KeptHiddenEntityHandling, {});
    if (entity == nullptr)
        return;
    auto* transform = static_cast<Transform*>(ProduceObject(&Transform::typeRecord, 0, Label50, CreateMode::Normal));
    if (transform == nullptr)
        return;
    transform->Reset();
    transform->OnLoaded(LoadMode::MadeByCode);
    entity->AddComponentInternal(transform);
    // Again, so that the transform shares the entity's handling.
    entity->SetHandlingFlags(KeptHiddenEntityHandling);
    defaultRenderTransform = transform;
}

void Renderer::RestoreHiddenEntityFlags()
{
    if (defaultRenderTransform != nullptr && defaultRenderTransform->GetEntity() != nullptr)
        defaultRenderTransform->GetEntity()->SetHandlingFlags(HiddenEntityHandling);
}

void Renderer::ReleaseDefaultTransform()
{
    defaultRenderTransform = nullptr;
    GlobalCallbacks::Get().Unregister<GlobalList::ObjectTeardownBegins>(&RestoreHiddenEntityFlags);
    RendererBindings::Release();
}

Transform* Renderer::GetDefaultRenderTransform() { return defaultRenderTransform; }

Renderer::Renderer(MemoryLabel label, CreateMode mode, uint32_t rendererKind)
    : Component(label, mode), materials(&firstMaterialSlot, 1, label), node(*this, rendererKind)
{
    // Borrowed over the slot: no material until a count is set.
    materials.Resize(0);
    node.flags |= DefaultProbeFlags;
    pendingLink.owner = this;
}

Renderer::~Renderer()
{
    ReleasePropertyBlock();
    // Nothing is told any more: the entity may already be gone.
    RemoveFromScene(false);
    pendingLink.Unlink();
    if (lodGroup != nullptr)
        lodGroup->RemoveRenderer(this);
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

void Renderer::SetSortingLayerName(const char* name)
{
    const TagLayerManager* layers = TagLayerManager::Get();
    SetSortingLayerId(layers != nullptr ? int32_t(layers->SortingLayerIdFromName(name)) : 0);
}

LabelledString Renderer::GetSortingLayerName() const
{
    const TagLayerManager* layers = TagLayerManager::Get();
    return layers != nullptr ? layers->SortingLayerNameFromId(uint32_t(sortingLayerId)) : LabelledString(Label66);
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

void Renderer::AddToScene()
{
    if (sceneIndex < 0 && RendererScene::Get() != nullptr)
        sceneIndex = RendererScene::Get()->AddRenderer(*this);
}

void Renderer::SetEnabled(bool value)
{
    enabled = value ? 1 : 0;
    SetDrawable(drawable != 0);
}

void Renderer::SetDrawable(bool flag)
{
    drawable = flag ? 1 : 0;
    const bool wanted = BelongsInScene();
    if (wanted == (sceneIndex >= 0))
        return;
    if (!wanted) {
        RemoveFromScene(true);
        pendingLink.Unlink();
        SendEvent(1);
        return;
    }
    if (!pendingLink.IsLinked())
        ActiveList().PushFront(pendingLink);
}

void Renderer::SetPendingUpdate(bool pending)
{
    if (!pending)
        pendingLink.Unlink();
    else if (!pendingLink.IsLinked())
        ActiveList().PushFront(pendingLink);
}

namespace {

// The pass jumps between renderers scattered over memory, and each update follows its renderer
// to the entity. Asking for those lines ahead overlaps the misses: the link two renderers on,
// the renderer after the next one (its head and node), and the next renderer's entity, whose
// renderer head was asked for one step earlier. The head link has no owner and ends the
// look-ahead.
void PrefetchAhead(const PendingRendererLink& next)
{
    if (next.owner == nullptr)
        return;
    __builtin_prefetch(next.owner->GetEntity());
    const PendingRendererLink* after = next.next;
    if (after == nullptr || after->owner == nullptr)
        return;
    __builtin_prefetch(after->owner);
    __builtin_prefetch(&after->owner->GetNode());
    __builtin_prefetch(&after->owner->GetNode().transformDirty);
    __builtin_prefetch(after->next);
}

}  // namespace

void Renderer::ProcessPendingUpdates(bool includeDeferred)
{
    PendingRendererList& active = ActiveList();
    if (includeDeferred)
        active.AppendAll(DeferredList());
    // The pass takes the list as it stands, so that a renderer linking itself again during
    // its own update lands in the emptied active list and is not visited twice.
    PendingRendererList pass;
    pass.AppendAll(active);
    while (PendingRendererLink* link = pass.PopFront()) {
        if (const PendingRendererLink* next = pass.Front())
            PrefetchAhead(*next);
        link->owner->UpdateRenderer();
    }
    DeferredList().AppendAll(active);
}

void Renderer::Deactivate(DeactivateMode)
{
    RemoveFromScene(true);
    pendingLink.Unlink();
}

void Renderer::RefreshSceneEntry()
{
    RendererScene* scene = RendererScene::Get();
    if (sceneIndex < 0 || scene == nullptr)
        return;
    RendererSceneEntry& entry = scene->EntryAt(uint32_t(sceneIndex));
    node.GetWorldAABB(scene->BoundsAt(uint32_t(sceneIndex)));
    const Entity* entity = GetEntity();
    const bool wantsMessage = entity != nullptr && (entity->GetComponentFlags() & VisibilityMessageEntityFlag) != 0;
    entry.flags &= uint8_t(~(RendererSceneEntry::BoundsQueued | RendererSceneEntry::WantsVisibilityMessage));
    if (wantsMessage)
        entry.flags |= RendererSceneEntry::WantsVisibilityMessage;
    entry.layer = GetLayer();
    RefreshSceneEntryLod();
}

void Renderer::RefreshSceneEntryLod()
{
    RendererScene* scene = RendererScene::Get();
    if (sceneIndex < 0 || scene == nullptr)
        return;
    RendererSceneEntry& entry = scene->EntryAt(uint32_t(sceneIndex));
    entry.lodManagerIndex = 0;
    entry.lodGroupIndex = lodGroup != nullptr ? uint16_t(std::max(lodGroup->GetRecordIndex(), 0)) : 0;
    entry.lodMask = lodGroup != nullptr ? lodGroup->GetRendererLodMask(this) : 0;
}

void Renderer::OnEntityFlagsChanged(uint32_t flags)
{
    RendererScene* scene = RendererScene::Get();
    if (sceneIndex < 0 || scene == nullptr)
        return;
    RendererSceneEntry& entry = scene->EntryAt(uint32_t(sceneIndex));
    entry.flags &= uint8_t(~RendererSceneEntry::WantsVisibilityMessage);
    if ((flags & VisibilityMessageEntityFlag) != 0)
        entry.flags |= RendererSceneEntry::WantsVisibilityMessage;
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

void Renderer::MarkTransformDirty()
{
    node.transformDirty = 1;
    MarkDirty();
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

Material* Renderer::GetInstancedMaterial(int32_t index, bool quiet)
{
    Material* shared = index >= 0 && uint32_t(index) < materials.Size()
                           ? Material::FromInstanceId(materials[uint32_t(index)].instanceId)
                           : nullptr;
    Material* instance = Material::GetInstanceForOwner(shared, this, quiet);
    // A material that could not be made leaves the slot as it was.
    if (instance == nullptr || instance == shared || index < 0)
        return instance;
    SetMaterialCount(std::max(materials.Size(), uint32_t(index) + 1));
    if (uint32_t(index) < materials.Size())
        materials[uint32_t(index)].instanceId = instance->GetInstanceId();
    return instance;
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
        RemoveFromScene(true);
        return;
    }
    AddToScene();
    RefreshSceneEntry();
}

Transform* Renderer::GetRenderTransform() const
{
    if (node.staticBatch.submeshCount != 0) {
        NativeObject* root = staticBatchRoot.Dereference();
        if (root != nullptr && root->IsDerivedFrom(Transform::typeRecord))
            return static_cast<Transform*>(root);
        return defaultRenderTransform;
    }
    const Entity* entity = GetEntity();
    return entity != nullptr ? entity->GetTransform() : nullptr;
}

uint32_t Renderer::BuildRenderNode(RenderNodeQueue& queue, const RenderNodeBuildContext& context)
{
    const uint32_t index = context.index;
    RendererNode& source = context.part != nullptr ? *context.part : node;
    AABB refreshed;
    source.GetWorldAABB(refreshed);
    RenderNode& renderNode = queue.Node(index);
    // A fresh node: no callbacks, nothing held.
    renderNode = RenderNode{};
    source.CopyToRenderNode(context.value, renderNode);
    source.PrepareLighting(renderNode);
    if (context.allocator != nullptr)
        source.PrepareMaterials(*context.allocator, renderNode);
    renderNode.perDrawSheet = propertyBlock;
    return index;
}

int32_t Renderer::AppendRenderNode(RenderNodeQueue& queue)
{
    const uint32_t index = queue.ReserveNodes(1);
    if (index == UINT32_MAX)
        return -1;
    const RenderNodeBuildContext context{&node, 0, index, &queue.AppendedNodesBumpBuffer()};
    const int32_t built = PrepareRenderNode(queue, context);
    // The convenience form gives the unused node back.
    if (built < 0)
        queue.Truncate(index);
    return built;
}

void Renderer::OnLoaded(LoadMode mode)
{
    if (!HasAnyLoadBit(mode, LoadMode::Bit1))
        SetDrawable(drawable != 0);
    // After a read, a copy or an activation the stored layer id may name a layer whose value
    // moved since it was stored.
    if (HasAnyLoadBit(mode, LoadMode(int32_t(LoadMode::Bit1) | int32_t(LoadMode::MadeByCode) |
                                     int32_t(LoadMode::Activated)))) {
        if (const TagLayerManager* layers = TagLayerManager::Get())
            sortingLayerValue = int16_t(layers->SortingLayerValueFromId(uint32_t(sortingLayerId)));
    }
    Entity* entity = GetEntity();
    SetPendingUpdate(entity != nullptr && entity->IsActive());
    node.sortKey = PackSortKey(sortingLayerValue, sortingOrder);
    SetVisibleListMembership(true);
}
