#pragma once
// CameraCullingResults: everything one camera render keeps of its cull, on the stack of the
// code that renders the camera (once per render, or per eye). The cull fills the parameters and
// the renderable lists (Camera::CullWithRequest), the visible lists, the renderers that asked to
// hear of their visibility, the visible lights and the shadowed-light records
// (RunCameraCulling); the passes then ask for the prepared render nodes, built once.
//
// Ownership: every buffer is per-frame memory (LabelTempShared) that the record frees when it
// goes, whether or not the cull finished; a borrowed array buffer (capacity bit 31) is never
// freed. The prepared nodes are a counted block of which the record holds one reference.
//
// Threads: the record belongs to the main thread. Jobs write into it only behind its fences,
// and every reader waits on the matching fence first; SyncJobs and the destructor wait on
// every fence still pending.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "core/services/visibility_records.h"
#include "core/threads/job_fence.h"
#include "core/threads/job_fence_array.h"
#include "math/aabb.h"
#include "render/camera/culling_parameters.h"
#include "render/camera/visible_index_list.h"
#include "render/lighting/active_light.h"
#include "render/pipeline/renderer_scene.h"
#include "render/renderers/lod_group_manager.h"

class PreparedRenderNodes;
class RendererNode;
class Shader;
class StandaloneRenderNode;
struct ShadowCullingContext;

// The caster culling of one visible light that casts shadows.
struct ShadowedLightCullRecord {
    int32_t lightIndex = 0;  // into the visible lights
    VisibleIndexList casterLists[CullingList::Count];
    uint8_t flags = 0;
    int32_t word = 0;
    JobFence casterCullFence;
    CullingParameters parameters;
    // The visibility runtime's light volume query, null when none.
    void* visibilityQuery = nullptr;
};

class alignas(16) CameraCullingResults {
public:
    static constexpr int32_t RendererKindCount = 10;

    CameraCullingResults();
    ~CameraCullingResults();
    CameraCullingResults(const CameraCullingResults&) = delete;
    CameraCullingResults& operator=(const CameraCullingResults&) = delete;

    // Clears the visible lights' counts. With a baked visibility block: visible list 0 gets room
    // for the larger of what the runtime can return and entryCount (the static entries that a
    // failed query culls by planes into the same buffer), and the camera's query context writes
    // into it. False when the list or the context could not be made (the cull then uses planes).
    bool SetUpVisibilityList(const uint8_t* block, int32_t entryCount);
    // Visible lists 1 to 4 sized by their renderable lists, list 0 too unless the visibility
    // query sized it. False when memory ran out (those lists stay empty).
    bool AllocateVisibleLists();
    // Waits on the visibility query, the shadow-cull fence and every shadowed light's fence.
    void SyncJobs();
    // The prepared nodes, built on the first call of a render; later calls answer the same
    // block. Null when memory ran out.
    PreparedRenderNodes* GetPreparedRenderNodes();

    JobFence visibilityQueryFence;
    // The scene-cull jobs of the five lists, one fence each, behind one combined fence.
    JobFenceArrayHolder sceneCullFence;
    VisibleIndexList visibleLists[CullingList::Count];
    uint8_t usesVisibilityRuntime = 0;
    // The camera's own query context of the visibility runtime; null when none.
    Visibility::VisibilityContext* visibilityQuery = nullptr;
    JobFence notificationFence;
    DynamicArray<RendererNode*> messageReceivers{LabelTempShared};
    DynamicArray<RendererNode*> perKindNodes[RendererKindCount] = {
        DynamicArray<RendererNode*>(LabelTempShared), DynamicArray<RendererNode*>(LabelTempShared),
        DynamicArray<RendererNode*>(LabelTempShared), DynamicArray<RendererNode*>(LabelTempShared),
        DynamicArray<RendererNode*>(LabelTempShared), DynamicArray<RendererNode*>(LabelTempShared),
        DynamicArray<RendererNode*>(LabelTempShared), DynamicArray<RendererNode*>(LabelTempShared),
        DynamicArray<RendererNode*>(LabelTempShared), DynamicArray<RendererNode*>(LabelTempShared)};
    ActiveLightList visibleLights;
    DynamicArray<ShadowedLightCullRecord> shadowedLights{LabelTempShared};
    CullingParameters parameters;
    DynamicArray<CameraLodResult> lodData{LabelTempShared};
    DynamicArray<AABB> terrainBounds{LabelTempShared};
    DynamicArray<RendererSceneEntry> terrainEntries{LabelTempShared};
    // The camera's standalone nodes that passed its cull; the camera's list owns them.
    DynamicArray<StandaloneRenderNode*> visibleStandaloneNodes{LabelTempShared};
    ShadowCullingContext* shadowCullingContext = nullptr;
    // While the visibility runtime culls the camera: the boxes of the visible entries of lists 1
    // to 4, as minimum and maximum corners, which the directional lights' caster queries take as
    // receivers. Written by one job on the shadow-cull fence.
    DynamicArray<Vector3f> dynamicReceiverCorners{LabelTempShared};
    JobFence shadowCullFence;
    int32_t cameraKind = 0;
    Shader* replacementShader = nullptr;
    int32_t replacementTag = -1;
    // Set when the cull completed; a render of a record left at 0 draws nothing.
    uint8_t culled = 0;

private:
    PreparedRenderNodes* preparedNodes = nullptr;
};

static_assert(alignof(ShadowedLightCullRecord) == 16, "the records' parameters hold plane blocks");
