#pragma once
// Node preparation: the visible renderers of a culled camera (or of a shadow-casting light)
// become one contiguous run of render nodes in a RenderNodeQueue, followed by one node per
// projector. StartNodePreparation sizes the node array for one node per visible renderer,
// splits the five visible lists (taken as one concatenated list) into job ranges and runs one
// job per range: a job hands each run of entries of one renderer kind to that kind's job
// function (render_node_kind_table.h), which writes nodes into its own range's slots or defers
// renderers to the main thread. The combine step closes the gaps between the ranges' outputs.
// FinishNodePreparation waits for the jobs, builds the deferred renderers' nodes on the main
// thread in list order, appends the projectors' nodes and frees the context.
//
// Threads: each job writes only its own chunk and the node slots of its own range, so nothing
// is locked; side data comes from each chunk's own bump buffer over the queue's block
// allocator (which hands out blocks to several threads at once). The main-thread pass, the
// projectors and the release of the context run on the main thread after the fence. Kind
// functions that touch shared objects do so on the main thread (by deferring from the job).

#include <cstdint>
#include <optional>

#include "core/containers/dynamic_array.h"
#include "core/memory/block_bump_buffer.h"
#include "core/threads/job_fence.h"
#include "core/threads/job_ranges.h"
#include "math/aabb.h"
#include "render/pipeline/render_job_slices.h"
#include "render/pipeline/scene_lighting_context.h"

class Projector;
class RenderNodeQueue;
class StandaloneRenderNode;
struct CameraLodResult;
struct RenderNode;
struct RendererSceneEntry;

constexpr uint32_t NodePreparationListCount = 5;
// The jobs are cut by the render job slice table (render_job_slices.h).
constexpr int32_t MaxNodePreparationJobs = RenderJobSlices::MaximumSlices;
// The fade of a renderer outside any LOD group (or of an empty mask): drawn whole.
constexpr float NoLodFade = 0.0f;

namespace NodePreparationFlag {
constexpr uint32_t AppendProjectors = 1u << 0;
// Set by the camera's own preparation; only kind functions read it.
constexpr uint32_t CameraMain = 1u << 1;
constexpr uint32_t ShadowCastersOnly = 1u << 2;
// What a camera render and a shadow pass pass.
constexpr uint32_t CameraRender = AppendProjectors | CameraMain;
constexpr uint32_t ShadowPass = ShadowCastersOnly;
}  // namespace NodePreparationFlag

// One renderable list as preparation reads it: count scene entries with their bounds.
struct NodeSceneList {
    const AABB* bounds = nullptr;
    const RendererSceneEntry* entries = nullptr;
    int32_t count = 0;
};

// One visible-index list: size indices into the scene list of the same number.
struct NodeVisibleList {
    const int32_t* indices = nullptr;
    int32_t size = 0;
    int32_t capacity = 0;
};

// What a preparation reads of a culling: the five scene lists, their five visible lists and the
// camera's LOD results, one per LOD manager (an entry's lodManagerIndex picks one). Everything
// must stay unchanged until FinishNodePreparation.
struct NodePreparationInput {
    NodeSceneList sceneLists[NodePreparationListCount];
    NodeVisibleList visibleLists[NodePreparationListCount];
    const CameraLodResult* lodResults = nullptr;
    uint32_t lodResultCount = 0;
    // Standalone nodes that passed the cull; their frame nodes follow the scene's, before the
    // projectors'.
    StandaloneRenderNode* const* standaloneNodes = nullptr;
    uint32_t standaloneCount = 0;
};

struct NodePreparationContext;

// A renderer handed to the main thread: its list and its position in that visible list.
struct DeferredNodeEntry {
    int32_t listIndex = 0;
    int32_t position = 0;
};

// The argument of every kind function. A kind function starts at position, handles the run of
// consecutive entries of its own kind up to end, advances position past them (at least one)
// and either writes nodes at outputIndex (advancing it, never to outputEnd) or defers
// renderers with DeferToMainThread.
struct NodePreparationChunk {
    RenderNode* nodes = nullptr;
    int32_t outputIndex = 0;
    // The first slot this chunk must not write.
    int32_t outputEnd = 0;
    int32_t listIndex = 0;
    int32_t position = 0;
    BlockBumpBuffer* bumpBuffer = nullptr;
    const int32_t* indices = nullptr;
    int32_t end = 0;
    int32_t capacity = 0;
    NodeSceneList sceneList;
    DynamicArray<DeferredNodeEntry> deferred{LabelTempShared};
    NodePreparationContext* context = nullptr;

    void DeferToMainThread() { deferred.PushBack(DeferredNodeEntry{listIndex, position}); }
    // The scene entry at a position of the walked visible list; null for an index outside the
    // scene list or an empty static slot (such entries get no node).
    const RendererSceneEntry* EntryAt(int32_t at) const;
    // The renderer kind of the entry at a position; -1 for no entry.
    int32_t KindAt(int32_t at) const;
};

struct NodePreparationContext {
    RenderNodeQueue* queue = nullptr;
    int32_t startCount = 0;
    const NodePreparationInput* input = nullptr;
    int32_t jobCount = 0;
    NodePreparationChunk chunks[MaxNodePreparationJobs];
    JobFence jobFence;
    JobRange ranges[MaxNodePreparationJobs] = {};
    uint32_t flags = 0;
    uintptr_t kindUserData[16] = {};
    SceneLightingContext lighting;
    // The visible renderers, and the slots that follow them for projectors.
    int32_t total = 0;
    int32_t projectorSlots = 0;
    std::optional<BlockBumpBuffer> bumpBuffers[MaxNodePreparationJobs];
};

// The LOD fade of one scene entry for the camera: NoLodFade outside a group, with an empty mask
// or with a manager or group index the results do not hold.
float ComputeEntryLodFade(const CameraLodResult* lodResults, uint32_t lodResultCount, const RendererSceneEntry& entry);

// Creates the context and schedules the jobs; null when the visible lists are empty (the queue
// untouched) or memory runs out (the queue then empty). Nodes the queue held are released
// first: the new ones are written over their slots.
NodePreparationContext* StartNodePreparation(RenderNodeQueue& queue, const NodePreparationInput& input,
                                             uint32_t flags);
// Waits, runs the main-thread pass, the standalone nodes and the projectors, frees the
// context; true when the node count differs from the prepared count the queue had at the
// start. False for null.
bool FinishNodePreparation(NodePreparationContext* context);
// Both steps at once.
bool PrepareRenderNodes(const NodePreparationInput& input, uint32_t flags, RenderNodeQueue& queue);

// The combine step: with each range's output ending at its chunk's outputIndex, the gaps
// between the ranges are filled with the last nodes of the highest later ranges, so that the
// queue's preparedCount nodes run from slot 0 on. Order across ranges is not kept.
void CompactJobOutputs(NodePreparationContext& context);

// The default kind functions: the job defers each renderer whose removal is not pending; the
// main thread builds each one through its renderer (skipping non-casters in shadow-casters-only
// mode).
void DefaultJobPrepare(NodePreparationChunk& chunk);
void DefaultMainThreadPrepare(NodePreparationChunk& chunk);

// Builds a projector's node at index of the queue (side data from allocator); false when it
// builds none. Filled by the projector component; without it projectors add no node.
using ProjectorNodeBuilder = bool (*)(Projector& projector, RenderNodeQueue& queue, uint32_t index,
                                      BlockBumpBuffer& allocator);
void SetProjectorNodeBuilder(ProjectorNodeBuilder builder);
ProjectorNodeBuilder GetProjectorNodeBuilder();

// Where a preparation captures its lighting: the render settings' ambient and the lighting
// data's probes. Filled by the lighting data's owner; without it the capture has no ambient
// and no probes.
using SceneLightingCaptureFunction = SceneLightingContext (*)();
void SetSceneLightingCapture(SceneLightingCaptureFunction capture);
