/*
 * Keeps the scene's renderers in three parallel arrays (entries, bounds, visibility) that share
 * one index, which a renderer also holds as its scene index. While baked visibility is bound, the
 * front of the arrays is the static part, where an entry's position is its object number in the
 * baked block; the dynamic entries follow. Camera visible lists mark entries seen, and
 * UpdateVisibilityStates later turns those marks into became-invisible calls. During iteration
 * additions are refused and removals queued, so BeginCameraRender or UpdateVisibilityStates must
 * flush the queue afterwards. BeginCameraRender also carries out a rebind that
 * InvalidateBakedVisibility asked for.
 */
#include "render/pipeline/renderer_scene.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/log/report.h"
#include "core/memory/labelled_new.h"
#include "core/services/module_interface_slots.h"
#include "core/services/visibility_interface.h"
#include "core/startup/global_callbacks.h"
#include "core/text/format_string.h"
#include "objects/entity.h"
#include "objects/instance_id_map.h"
#include "render/camera/culling_parameters.h"
#include "render/camera/visible_index_list.h"
#include "render/lighting/visibility_portal.h"
#include "render/pipeline/baked_visibility_source.h"
#include "render/pipeline/one_frame_renderer_list.h"
#include "render/pipeline/standalone_node_list.h"
#include "render/renderers/renderer.h"

namespace {

// The one scene, made by Create and dropped by Destroy; null outside that span.
RendererScene* scene = nullptr;
// Borrowed: nothing here deletes it. It is read when baked visibility is bound.
BakedVisibilitySource* bakedSource = nullptr;

// The bounds of a placeholder: no extent, which the renderer bounds code reads as empty.
constexpr Vector3f EmptyBoundsVector{0.0f, 0.0f, 0.0f};

Renderer* RendererOf(RendererNode* node) { return node != nullptr ? node->owner : nullptr; }

// The renderer of an entry that is neither empty nor waiting for its removal (whose renderer
// may already be gone).
Renderer* LiveRendererOf(const RendererSceneEntry& entry)
{
    return (entry.flags & RendererSceneEntry::RemovalPending) == 0 ? RendererOf(entry.node) : nullptr;
}

}  // namespace

BakedVisibilitySource* GetBakedVisibilitySource() { return bakedSource; }

// Changes only the pointer. A scene that is already bound keeps its block until
// InvalidateBakedVisibility and the next BeginCameraRender bind again.
void SetBakedVisibilitySource(BakedVisibilitySource* source) { bakedSource = source; }

RendererScene::RendererScene()
    : pendingRemovals(Label68), entries(Label68), bounds(Label68), visibility(Label68), dirtyIndices(Label68),
      boundsUpdates(Label68), oneFrameRenderers(NewLabelled<OneFrameRendererList>(Label68)),
      standaloneNodes(NewLabelled<StandaloneNodeList>(Label68))
{
}

// The release at the end walks the entries, so it relies on the arrays, which as members outlive
// this body. After Destroy has called Clear it finds no entries left.
RendererScene::~RendererScene()
{
    DeleteLabelled(standaloneNodes, Label68);
    standaloneNodes = nullptr;
    DeleteLabelled(oneFrameRenderers, Label68);
    oneFrameRenderers = nullptr;
    ReleaseBakedVisibility();
}

void RendererScene::ClearOneFrameRenderers()
{
    oneFrameRenderers->Truncate(0);
    standaloneNodes->Clear();
}

// Every culled camera's visible lists mark their renderers seen (lists 0 and 1 are the scene's
// static and dynamic entries).
void RendererScene::OnCameraVisibleLists(const VisibleIndexList* visibleLists, const RenderableList*)
{
    // The callback is static and carries no scene pointer, so it looks the scene up itself.
    if (scene == nullptr)
        return;
    const VisibleIndexList& staticList = visibleLists[CullingList::Static];
    const VisibleIndexList& dynamicList = visibleLists[CullingList::Dynamic];
    scene->MarkVisibleAndNotify(staticList.data, staticList.size, dynamicList.data, dynamicList.size);
}

void RendererScene::Create()
{
    if (scene == nullptr) {
        // Memory and constructor are separate steps here; the label must match the one Destroy
        // passes to DeleteLabelled.
        scene = new (MemAlloc(sizeof(RendererScene), alignof(RendererScene), Label68, 0)) RendererScene();
        GlobalCallbacks::Get().Register<GlobalList::CameraVisibleLists>(&RendererScene::OnCameraVisibleLists);
    }
}

void RendererScene::Destroy()
{
    if (scene != nullptr) {
        // Unregistering comes first, so no camera can report visible lists to a scene being
        // emptied. Clear then resets the renderers' scene indices, which would otherwise point
        // into a deleted scene.
        GlobalCallbacks::Get().Unregister<GlobalList::CameraVisibleLists>(&RendererScene::OnCameraVisibleLists);
        scene->Clear();
    }
    DeleteLabelled(scene, Label68);
    scene = nullptr;
}

RendererScene* RendererScene::Get() { return scene; }

void PrepareSceneForRendering() { Renderer::ProcessPendingUpdates(true); }

// ======== Entries ========

bool RendererScene::Append(const RendererSceneEntry& entry, const AABB& box)
{
    // Adds to all three arrays or to none. If the first push fails, nothing has changed yet.
    if (!entries.PushBack(entry))
        return false;
    if (!bounds.PushBack(box) || !visibility.PushBack(0)) {
        // Visibility is pushed last, so on failure it still has the old size, and cutting the
        // other two back to it restores equal lengths.
        entries.Resize(visibility.Size());
        bounds.Resize(visibility.Size());
        return false;
    }
    return true;
}

// Returns the new entry's index, or -1 on refusal or failed allocation. The index is not written
// to the renderer here; that is left to the caller.
int32_t RendererScene::AddRenderer(Renderer& renderer)
{
    // Growing the arrays could move them under a running loop that holds references or a cached
    // count, so joining is refused rather than postponed.
    if (iterationDepth != 0) {
        const Entity* entity = renderer.GetEntity();
        const CoreString message = FormatString(
            "The renderer of '%s' cannot join the renderer scene while it is being iterated",
            entity != nullptr ? entity->GetName() : "a renderer without an entity");
        ReportAt(message.c_str(), ReportMode::Error, renderer.GetInstanceId());
        return -1;
    }
    RendererNode& node = renderer.GetNode();
    AABB box;
    node.GetWorldAABB(box);
    node.StorePreviousMatrix();
    RendererSceneEntry entry;
    entry.node = &node;
    entry.layer = renderer.GetLayer();
    const int32_t index = int32_t(entries.Size());
    return Append(entry, box) ? index : -1;
}

void RendererScene::Shrink()
{
    // The size must be at least 1: with an empty scene the unsigned subtraction would wrap.
    // RemoveEntry has checked the range before it calls this.
    const uint32_t size = entries.Size() - 1;
    entries.Resize(size);
    bounds.Resize(size);
    visibility.Resize(size);
}

// Takes an entry out in one of three ways: queued while iterating, emptied in place in the static
// part, or replaced by the last entry in the dynamic part. Returns the node that was there, or
// null for an index out of range.
RendererNode* RendererScene::RemoveEntry(int32_t index)
{
    const int32_t count = int32_t(entries.Size());
    if (index < 0 || index >= count) {
        const CoreString message =
            FormatString("Renderer scene entry %d is out of range (the scene has %d entries)", index, count);
        ReportAt(message.c_str(), ReportMode::Error);
        return nullptr;
    }
    RendererSceneEntry& entry = entries[uint32_t(index)];
    RendererNode* node = entry.node;
    if (iterationDepth != 0) {
        // The arrays keep their size and order until the flush. The flag makes loops skip the
        // entry meanwhile; removing the same index twice queues it twice, which the flush sorts
        // out.
        pendingRemovals.PushBack(index);
        entry.flags |= RendererSceneEntry::RemovalPending;
        return node;
    }
    // A static entry's position is its number in the baked block, so nothing may move into it or
    // shift it. It stays behind as an empty placeholder.
    if (index < GetStaticEntryCount()) {
        visibility[uint32_t(index)] = 0;
        entry.flags &= uint8_t(~(RendererSceneEntry::BoundsQueued | RendererSceneEntry::RemovalPending));
        entry.node = nullptr;
        return node;
    }
    const uint32_t last = uint32_t(count - 1);
    // With 6 entries, removing 2 copies entry 5 into slot 2, tells its renderer the new index and
    // shrinks to 5. When the last entry is an empty placeholder nothing is copied; the release
    // loop, which removes placeholders, then simply drops the last one and looks at the same
    // position again.
    if (uint32_t(index) != last && entries[last].node != nullptr) {
        entries[uint32_t(index)] = entries[last];
        bounds[uint32_t(index)] = bounds[last];
        visibility[uint32_t(index)] = visibility[last];
        // The dirty list still names the old last position, which is about to vanish, so the moved
        // entry is queued again under its new index. The stale index is skipped by
        // UpdateDirtyBounds.
        if ((entries[uint32_t(index)].flags & RendererSceneEntry::BoundsQueued) != 0)
            dirtyIndices.PushBack(index);
        if (Renderer* moved = RendererOf(entries[uint32_t(index)].node))
            moved->SetSceneIndex(index);
    }
    Shrink();
    return node;
}

// Queues an entry for new bounds at most once: the flag tells whether it is already waiting. An
// index of -1, a renderer outside the scene, is ignored.
void RendererScene::MarkEntryDirty(int32_t index)
{
    if (index < 0 || uint32_t(index) >= entries.Size())
        return;
    RendererSceneEntry& entry = entries[uint32_t(index)];
    if ((entry.flags & RendererSceneEntry::BoundsQueued) != 0)
        return;
    dirtyIndices.PushBack(index);
    entry.flags |= RendererSceneEntry::BoundsQueued;
}

void RendererScene::UpdateDirtyBounds()
{
    // The list may hold indices that are out of range or were queued twice after a swap-removal.
    // The range test and the flag filter both out, so an entry's bounds are computed once per
    // pass.
    for (int32_t index : dirtyIndices) {
        if (index < 0 || uint32_t(index) >= entries.Size())
            continue;
        RendererSceneEntry& entry = entries[uint32_t(index)];
        if ((entry.flags & RendererSceneEntry::BoundsQueued) == 0 || LiveRendererOf(entry) == nullptr)
            continue;
        entry.node->GetWorldAABB(bounds[uint32_t(index)]);
        entry.flags &= uint8_t(~RendererSceneEntry::BoundsQueued);
    }
    dirtyIndices.Resize(0);
}

// A depth rather than a flag, so nested iterations work: each true needs its own false. Returns
// the step applied, 1 or -1.
int32_t RendererScene::SetIterating(bool iterating)
{
    const int32_t step = iterating ? 1 : -1;
    iterationDepth += step;
    return step;
}

// Call with the iteration depth at 0; otherwise RemoveEntry puts the indices straight back into
// the queue.
void RendererScene::FlushPendingRemovals()
{
    if (pendingRemovals.Size() == 0)
        return;
    // The indices are copied and the queue emptied first, because RemoveEntry may itself push to
    // the queue.
    std::vector<int32_t> indices(pendingRemovals.begin(), pendingRemovals.end());
    pendingRemovals.ClearAndFree();
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    // Highest index first keeps the remaining ones valid. With 6 entries and 2 and 5 queued,
    // removing 5 and then 2 moves entry 4 into slot 2; the other way round, entry 5 would move
    // into slot 2 and index 5 would be out of range.
    for (auto index = indices.rbegin(); index != indices.rend(); ++index)
        RemoveEntry(*index);
}

// ======== Visibility ========

void RendererScene::MarkVisibleAndNotify(const int32_t* staticVisible, int32_t staticCount,
                                         const int32_t* dynamicVisible, int32_t dynamicCount)
{
    const int32_t count = int32_t(entries.Size());
    // Dynamic indices count from the end of the static part: with 10 static entries, dynamic index
    // 3 means entry 13.
    const int32_t firstDynamic = GetStaticEntryCount();
    for (int32_t i = 0; i < staticCount; ++i)
        if (staticVisible[i] >= 0 && staticVisible[i] < count)
            visibility[uint32_t(staticVisible[i])] |= SceneVisibility::SeenNow;
    for (int32_t i = 0; i < dynamicCount; ++i)
        if (dynamicVisible[i] >= 0 && firstDynamic + dynamicVisible[i] < count)
            visibility[uint32_t(firstDynamic + dynamicVisible[i])] |= SceneVisibility::SeenNow;
    // The callbacks may ask to remove renderers; the raised depth turns that into queueing, so
    // count and the indices stay valid. The queue is not flushed here.
    SetIterating(true);
    for (int32_t i = 0; i < count; ++i) {
        // Only an entry whose sole mark is SeenNow is new to view. One seen in the previous
        // period, or already notified by an earlier camera, carries another bit and is passed
        // over.
        if (visibility[uint32_t(i)] != SceneVisibility::SeenNow)
            continue;
        if (Renderer* renderer = LiveRendererOf(entries[uint32_t(i)])) {
            renderer->OnBecameVisible();
            visibility[uint32_t(i)] |= SceneVisibility::Notified;
        }
    }
    SetIterating(false);
}

void RendererScene::UpdateVisibilityStates()
{
    SetIterating(true);
    const uint32_t count = entries.Size();
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t state = visibility[i];
        // SeenBefore alone means seen in the last period but by no camera since, so the renderer
        // has just gone out of view.
        if (state == SceneVisibility::SeenBefore)
            if (Renderer* renderer = LiveRendererOf(entries[i]))
                renderer->OnBecameInvisible();
        // Starts the next period: the seen mark moves up one bit to become the earlier one, and
        // the rest, Notified included, is dropped.
        visibility[i] = uint8_t((state & SceneVisibility::SeenNow) << 1);
    }
    SetIterating(false);
    // Must follow the end of the iteration, since removals are only carried out at depth 0.
    FlushPendingRemovals();
}

void RendererScene::BeginCameraRender()
{
    // Removals go before the rebind, so that binding does not give positions to entries about to
    // leave.
    FlushPendingRemovals();
    if (rebindRequested) {
        rebindRequested = false;
        BindBakedVisibility();
    }
}

void RendererScene::RunEndOfFrameNodeUpdates()
{
    for (RendererSceneEntry& entry : entries)
        if (LiveRendererOf(entry) != nullptr)
            entry.node->StorePreviousMatrix();
}

// ======== Baked visibility ========

int32_t RendererScene::GetStaticEntryCount() const
{
    VisibilityInterface* runtime = GetVisibilityInterface();
    if (blockHandle == nullptr || runtime == nullptr)
        return 0;
    // The clamp keeps the result usable as an array position even if the block counts more objects
    // than there are entries: 8 objects with 5 entries give 5.
    return std::clamp(runtime->GetObjectCount(blockHandle), 0, int32_t(entries.Size()));
}

// Swaps all three arrays together and tells both renderers their new index. It does not touch the
// dirty list, which is why BindBakedVisibility works the list off before it swaps.
void RendererScene::SwapEntries(uint32_t a, uint32_t b)
{
    std::swap(entries[a], entries[b]);
    std::swap(bounds[a], bounds[b]);
    std::swap(visibility[a], visibility[b]);
    if (Renderer* renderer = RendererOf(entries[a].node))
        renderer->SetSceneIndex(int32_t(a));
    if (Renderer* renderer = RendererOf(entries[b].node))
        renderer->SetSceneIndex(int32_t(b));
}

void RendererScene::ReleaseBakedVisibility()
{
    VisibilityInterface* runtime = GetVisibilityInterface();
    if (queryContext != nullptr && runtime != nullptr)
        runtime->DestroyContext(static_cast<VisibilityInterface::VisibilityContext*>(queryContext), true,
                                LabelVisibilityRuntime);
    queryContext = nullptr;
    Visibility::GateStateBits::Free(portalStates);
    portalStates = nullptr;
    // Clearing the handle makes GetStaticEntryCount return 0, which the removal loop below depends
    // on: with a static part left, RemoveEntry would empty the placeholders again instead of
    // dropping them.
    blockHandle = nullptr;
    for (RendererSceneEntry& entry : entries)
        entry.bakedIndex = -1;
    VisibilityPortal::ForEach([](VisibilityPortal& portal) { portal.SetPortalIndex(-1); });
    // With S now 0 the empty placeholders go by swap-removal; a position is looked at again
    // after each removal, since another entry took its place.
    for (uint32_t index = 0; index < entries.Size();) {
        // During iteration RemoveEntry would only queue and the loop would never advance, so
        // placeholders are then left standing.
        if (entries[index].node == nullptr && iterationDepth == 0)
            RemoveEntry(int32_t(index));
        else
            ++index;
    }
}

void RendererScene::InvalidateBakedVisibility()
{
    // The old data goes at once, so until the next BeginCameraRender all entries count as dynamic.
    ReleaseBakedVisibility();
    rebindRequested = true;
}

// Builds a table from baked ids to renderer instance ids, tags the matching entries with their
// object number, and then moves them to those positions.
void RendererScene::BindBakedVisibility()
{
    UpdateDirtyBounds();
    ReleaseBakedVisibility();
    VisibilityInterface* runtime = GetVisibilityInterface();
    if (bakedSource == nullptr || runtime == nullptr)
        return;
    const uint8_t* block = bakedSource->GetBlockHandle();
    if (block == nullptr)
        return;

    const std::vector<BakedSceneRecord> records = bakedSource->GetSceneRecords();
    int64_t tableSize = 0;
    for (const BakedSceneRecord& record : records)
        tableSize += std::max(record.count, 0);
    // One slot per baked renderer over all recorded scenes; slots of scenes not loaded stay 0.
    // With records of 3 and 2 renderers, the second starting at 3, its renderer 1 lands in slot 4.
    std::vector<int32_t> table(size_t(tableSize), 0);
    for (const LoadedBakedScene& loaded : bakedSource->GetLoadedScenes()) {
        for (const BakedSceneRecord& record : records) {
            if (!(record.key == loaded.key))
                continue;
            // Ids beyond the record's own range are not this scene's to place.
            const int64_t first = record.firstIndex;
            const size_t count = std::min(loaded.staticRendererIds.size(), size_t(std::max(record.count, 0)));
            for (size_t i = 0; i < count; ++i)
                if (first + int64_t(i) >= 0 && first + int64_t(i) < tableSize)
                    table[size_t(first + int64_t(i))] = loaded.staticRendererIds[i];
            break;
        }
    }

    blockHandle = block;
    const int32_t staticCount = runtime->GetObjectCount(block);
    const InstanceIdMap* map = InstanceIdMap::Get();
    for (int32_t k = 0; k < staticCount; ++k) {
        const int32_t tableIndex = runtime->GetObjectUserId(block, k);
        // A block that remaps its ids answers -1: such an index names no entry of the table.
        if (tableIndex < 0 || int64_t(tableIndex) >= tableSize)
            continue;
        NativeObject* object = map != nullptr ? map->Find(table[size_t(tableIndex)]) : nullptr;
        if (object != nullptr && object->IsDerivedFrom(Renderer::typeRecord)) {
            const int32_t sceneIndex = static_cast<Renderer*>(object)->GetSceneIndex();
            if (sceneIndex >= 0 && uint32_t(sceneIndex) < entries.Size()) {
                entries[uint32_t(sceneIndex)].bakedIndex = k;
                continue;
            }
        }
        // The object has no renderer in the scene now, but its number still needs a position, so
        // an empty entry holds it.
        RendererSceneEntry placeholder;
        placeholder.bakedIndex = k;
        if (!Append(placeholder, AABB(EmptyBoundsVector, EmptyBoundsVector)))
            break;
    }
    for (uint32_t j = 0; j < entries.Size(); ++j) {
        // Repeats at j until the entry there belongs or has no baked number. With numbers 2, -1,
        // 0, swapping positions 0 and 2 gives 0, -1, 2. Each number is given to one entry only, so
        // a swap settles an entry for good and the loop ends.
        while (true) {
            const int32_t baked = entries[j].bakedIndex;
            if (baked == -1 || uint32_t(baked) == j || uint32_t(baked) >= entries.Size())
                break;
            SwapEntries(j, uint32_t(baked));
        }
    }
    queryContext = runtime->CreateContext(block, nullptr, LabelVisibilityRuntime);
    portalStates = runtime->BuildGateStates(block);
    bakedSource->AssignPortalIndices();
}

void RendererScene::SetPortalOpen(int32_t portal, bool open)
{
    VisibilityInterface* runtime = GetVisibilityInterface();
    // A negative portal is one without an index, as ReleaseBakedVisibility leaves them.
    if (blockHandle == nullptr || portalStates == nullptr || runtime == nullptr || portal < 0)
        return;
    runtime->SetGateState(blockHandle, portalStates, uint32_t(portal), open);
}

// ======== Whole scene ========

void RendererScene::Clear()
{
    ReleaseBakedVisibility();
    // Renderers outlive their entries here, so each is told it is in no scene before the arrays
    // are emptied.
    for (RendererSceneEntry& entry : entries)
        if (Renderer* renderer = RendererOf(entry.node))
            renderer->SetSceneIndex(-1);
    entries.Resize(0);
    bounds.Resize(0);
    visibility.Resize(0);
    dirtyIndices.Resize(0);
    pendingRemovals.Resize(0);
    rebindRequested = false;
}

void RendererScene::AddToBoundsUpdates(Renderer* renderer)
{
    if (InBoundsUpdates(renderer))
        return;
    // The renderer stores its own slot, which makes both the membership test and the removal
    // constant-time.
    renderer->SetBoundsUpdateIndex(int32_t(boundsUpdates.Size()));
    boundsUpdates.PushBack(renderer);
}

void RendererScene::RemoveFromBoundsUpdates(Renderer* renderer)
{
    if (!InBoundsUpdates(renderer))
        return;
    const uint32_t index = uint32_t(renderer->GetBoundsUpdateIndex());
    Renderer* last = boundsUpdates[boundsUpdates.Size() - 1];
    boundsUpdates[index] = last;
    last->SetBoundsUpdateIndex(int32_t(index));
    boundsUpdates.Resize(boundsUpdates.Size() - 1);
    // Must come last: when the renderer is itself the last in the list, the line that updates the
    // moved one has just given it a slot again.
    renderer->SetBoundsUpdateIndex(-1);
}

bool RendererScene::InBoundsUpdates(const Renderer* renderer) const
{
    // The slot is checked against the list too: a renderer that outlived an earlier scene
    // still carries that scene's slot.
    const int32_t index = renderer->GetBoundsUpdateIndex();
    return index >= 0 && uint32_t(index) < boundsUpdates.Size() && boundsUpdates[uint32_t(index)] == renderer;
}
