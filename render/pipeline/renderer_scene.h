#pragma once
// RendererScene: every renderer that can be drawn, the culling input of every camera. It
// keeps three parallel arrays of the same size N, one entry (the renderer's node, layer, baked
// index, LOD fields and flag bits), its world bounds and a visibility byte per renderer, so
// that culling streams each apart.
//
// Entries 0 to S-1 are bound to the baked visibility data (entry k holds the renderer of
// baked index k, or an empty placeholder); entries S to N-1 are dynamic and always have a
// node. S is the static renderer count of the bound block, 0 when nothing is bound.
//
// While code walks the entries (the iteration guard is non-zero) the scene refuses additions
// and defers removals to the next flush (at the end of each camera render and of the frame's
// visibility upkeep), which removes from the highest index down so that a swap never moves
// an entry still waiting. Bounds are refreshed only for entries queued dirty.
//
// Visibility byte: bit 0 seen this frame, bit 1 seen the frame before, bit 2 the
// became-visible notification sent this frame. A renderer hears became-visible in the first
// frame any camera sees it (once, however many cameras do) and became-invisible at the
// visibility upkeep of the second frame after the last one it was seen in. A camera's cull
// marks what it saw through GlobalCallbacks list 35, which the scene listens to while it exists.
//
// Beside the arrays the scene keeps the renderers whose bounds follow them every frame (the
// bounds-update list), and the one-frame renderers and standalone render nodes that every camera
// draws this frame (OneFrameRendererList, StandaloneNodeList), emptied by ClearOneFrameRenderers
// once the frame is drawn. One process-wide scene, created at the start of the render library
// (Create) and destroyed at its stop. Main thread; culling jobs only read the arrays while a
// camera culls.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "core/services/visibility_records.h"
#include "math/aabb.h"

class OneFrameRendererList;
class StandaloneNodeList;
class Renderer;
class RendererNode;
struct RenderableList;
struct VisibleIndexList;

// The frame's step before any camera renders: the renderers that changed join, refresh or
// leave the scene (Renderer::ProcessPendingUpdates, the deferred ones included).
void PrepareSceneForRendering();

struct RendererSceneEntry {
    // Bit 0: the entity wants the per-camera visibility message; bit 1: queued for a bounds
    // refresh; bit 2: its removal waits for the flush.
    static constexpr uint8_t WantsVisibilityMessage = 1;
    static constexpr uint8_t BoundsQueued = 2;
    static constexpr uint8_t RemovalPending = 4;

    RendererNode* node = nullptr;  // null marks an empty static slot
    int32_t layer = 0;
    int32_t bakedIndex = -1;
    uint16_t lodManagerIndex = 0;
    uint16_t lodGroupIndex = 0;
    uint32_t lodMask = 0;
    uint8_t flags = 0;
};

namespace SceneVisibility {
inline constexpr uint8_t SeenNow = 1;
inline constexpr uint8_t SeenBefore = 2;
inline constexpr uint8_t Notified = 4;
}  // namespace SceneVisibility

class RendererScene {
public:
    static void Create();
    static void Destroy();
    static RendererScene* Get();

    // The new entry's index, or -1 with an error while the scene is iterated.
    int32_t AddRenderer(Renderer& renderer);
    // The entry's node; null with an error for an index outside [0, N). While iterated the
    // removal waits for the flush; a static entry keeps its slot, empty; a dynamic one takes
    // the last entry in its place (whose renderer is told, and re-queued when dirty).
    RendererNode* RemoveEntry(int32_t index);
    void MarkEntryDirty(int32_t index);
    void UpdateDirtyBounds();
    // +1 or -1 on the iteration guard; the step.
    int32_t SetIterating(bool iterating);
    int32_t GetIterationDepth() const { return iterationDepth; }
    void FlushPendingRemovals();
    // One culled camera's visible entries (static indices count from 0, dynamic ones from S):
    // marks them seen and sends became-visible to the newly seen.
    void MarkVisibleAndNotify(const int32_t* staticVisible, int32_t staticCount, const int32_t* dynamicVisible,
                              int32_t dynamicCount);
    // Became-invisible for renderers seen the frame before but not in the last one, then each
    // byte moves on a frame, then the flush.
    void UpdateVisibilityStates();
    void BeginCameraRender();
    void EndCameraRender() { FlushPendingRemovals(); }
    void InvalidateBakedVisibility();
    // Binds the baked block: its query context and the open state of its portals.
    void BindBakedVisibility();
    // Opens or closes one portal of the bound block; nothing while unbound or for a negative
    // index (a portal the binding no longer knows).
    void SetPortalOpen(int32_t portal, bool open);
    void ReleaseBakedVisibility();
    // The end-of-frame update of every entry's node.
    void RunEndOfFrameNodeUpdates();
    // Every entry dropped (its renderer keeps no membership) and the binding released.
    void Clear();

    uint32_t Count() const { return entries.Size(); }
    const RendererSceneEntry* GetEntries() const { return entries.Data(); }
    RendererSceneEntry& EntryAt(uint32_t index) { return entries[index]; }
    const AABB* GetBounds() const { return bounds.Data(); }
    AABB& BoundsAt(uint32_t index) { return bounds[index]; }
    const uint8_t* GetVisibility() const { return visibility.Data(); }
    int32_t GetStaticEntryCount() const;
    const RendererSceneEntry* GetDynamicEntries() const { return entries.Data() + GetStaticEntryCount(); }
    const AABB* GetDynamicBounds() const { return bounds.Data() + GetStaticEntryCount(); }
    int32_t GetDynamicEntryCount() const { return int32_t(entries.Size()) - GetStaticEntryCount(); }
    bool IsBound() const { return blockHandle != nullptr; }
    // The bound block and its portal states, which a camera's visibility query reads; null
    // while unbound.
    const uint8_t* GetBlockHandle() const { return blockHandle; }
    const Visibility::GateStateBits* GetPortalStates() const { return portalStates; }
    bool RebindRequested() const { return rebindRequested; }

    // The renderers whose bounds follow them every frame; adding twice or removing an absent
    // one does nothing. Each renderer carries its slot, so both take constant time; the last
    // renderer takes a removed one's slot.
    void AddToBoundsUpdates(Renderer* renderer);
    void RemoveFromBoundsUpdates(Renderer* renderer);
    bool InBoundsUpdates(const Renderer* renderer) const;
    uint32_t BoundsUpdateCount() const { return boundsUpdates.Size(); }

    // The renderers every camera draws this frame only.
    OneFrameRendererList& GetOneFrameRenderers() { return *oneFrameRenderers; }
    const OneFrameRendererList& GetOneFrameRenderers() const { return *oneFrameRenderers; }
    // The standalone nodes every camera draws this frame; the list owns them.
    StandaloneNodeList& GetStandaloneNodes() { return *standaloneNodes; }
    const StandaloneNodeList& GetStandaloneNodes() const { return *standaloneNodes; }
    // Both lists emptied: the renderers dropped, the nodes deleted.
    void ClearOneFrameRenderers();

    ~RendererScene();

private:
    RendererScene();
    static void OnCameraVisibleLists(const VisibleIndexList* visibleLists, const RenderableList* renderableLists);
    bool Append(const RendererSceneEntry& entry, const AABB& box);
    void SwapEntries(uint32_t a, uint32_t b);
    void Shrink();

    DynamicArray<int32_t> pendingRemovals;
    DynamicArray<RendererSceneEntry> entries;
    DynamicArray<AABB> bounds;
    DynamicArray<uint8_t> visibility;
    DynamicArray<int32_t> dirtyIndices;
    void* queryContext = nullptr;
    Visibility::GateStateBits* portalStates = nullptr;
    const uint8_t* blockHandle = nullptr;
    int32_t iterationDepth = 0;
    bool rebindRequested = false;
    DynamicArray<Renderer*> boundsUpdates;
    OneFrameRendererList* oneFrameRenderers = nullptr;
    StandaloneNodeList* standaloneNodes = nullptr;
};
