/*
 * Manages the buffers, queries and jobs behind one camera cull, from sizing the visible lists to
 * tearing everything down. SetUpVisibilityList comes first and may hand list 0 to a visibility
 * query; AllocateVisibleLists makes room for the rest once the renderable lists are filled. After
 * the cull has written the visible lists, GetPreparedRenderNodes turns them into a render queue
 * with its lights and keeps the result for later calls. The destructor waits on the record's
 * fences before it frees what the jobs write to.
 */
#include "render/camera/camera_culling_results.h"

#include <algorithm>

#include "core/memory/memory_manager.h"
#include "core/services/module_interface_slots.h"
#include "core/services/visibility_interface.h"
#include "render/camera/prepared_render_nodes.h"
#include "render/pipeline/render_node_preparation.h"
#include "render/pipeline/scene_cull_jobs.h"
#include "render/renderers/lod_group_manager.h"
#include "render/shadows/object_light_lists.h"
#include "render/shadows/shadow_culling_context.h"

CameraCullingResults::CameraCullingResults() = default;

CameraCullingResults::~CameraCullingResults()
{
    // A cull that never finished may still have jobs writing into the record.
    SyncJobs();
    WaitForSceneCull(*this);
    notificationFence.Sync();
    ReleaseRefCounted(preparedNodes);
    preparedNodes = nullptr;
    VisibilityInterface* runtime = GetVisibilityInterface();
    // The query context writes into visible list 0, so it is destroyed before that list is freed
    // further down.
    if (visibilityQuery != nullptr && runtime != nullptr)
        runtime->DestroyContext(visibilityQuery, false, LabelTempShared);
    visibilityQuery = nullptr;
    for (ShadowedLightCullRecord& record : shadowedLights) {
        for (VisibleIndexList& list : record.casterLists)
            list.Free();
        if (record.visibilityQuery != nullptr && runtime != nullptr)
            runtime->DestroyLightVolumeQuery(record.visibilityQuery);
    }
    for (VisibleIndexList& list : visibleLists)
        list.Free();
    // Given back as raw memory under the label it was allocated with. No destructor runs, so a
    // member that owned something would leak.
    if (shadowCullingContext != nullptr)
        MemFree(shadowCullingContext, LabelTempShared);
    shadowCullingContext = nullptr;
    // The arrays free their own buffers (never a borrowed one) as they go; the visible lights
    // release their references.
}

bool CameraCullingResults::SetUpVisibilityList(const uint8_t* block, int32_t entryCount)
{
    visibleLights.Clear();
    usesVisibilityRuntime = 0;
    VisibilityInterface* runtime = GetVisibilityInterface();
    if (block == nullptr || runtime == nullptr)
        return true;
    // A failed partial query culls every entry of list 0 by planes into this same buffer, so it
    // must hold the entries as well as what the runtime can return.
    const int32_t capacity = std::max(runtime->GetObjectCount(block), std::max(entryCount, 0));
    VisibleIndexList& list = visibleLists[CullingList::Static];
    // For 300 runtime objects and 420 static entries the list gets room for 420.
    if (!list.Allocate(capacity))
        return false;
    visibilityQuery = runtime->CreateContext(block, list.data, LabelTempShared);
    usesVisibilityRuntime = visibilityQuery != nullptr ? 1 : 0;
    return visibilityQuery != nullptr;
}

bool CameraCullingResults::AllocateVisibleLists()
{
    bool allocated = true;
    for (int32_t index = 0; index < CullingList::Count; ++index) {
        // The query context already holds this buffer's address, so list 0 must not be allocated a
        // second time.
        if (index == CullingList::Static && visibilityQuery != nullptr)
            continue;
        // Allocate stands to the left of the &&, so one failed list does not keep the later ones
        // from being allocated.
        allocated = visibleLists[index].Allocate(parameters.lists[index].count) && allocated;
    }
    return allocated;
}

// The scene-cull and notification fences are not waited on here; the destructor does that
// separately.
void CameraCullingResults::SyncJobs()
{
    visibilityQueryFence.Sync();
    shadowCullFence.Sync();
    for (ShadowedLightCullRecord& record : shadowedLights)
        record.casterCullFence.Sync();
}

PreparedRenderNodes* CameraCullingResults::GetPreparedRenderNodes()
{
    if (preparedNodes != nullptr)
        return preparedNodes;
    preparedNodes = CreateRefCounted<PreparedRenderNodes>(LabelTempShared);
    if (preparedNodes == nullptr)
        return nullptr;
    NodePreparationInput input;
    for (int32_t index = 0; index < CullingList::Count; ++index) {
        const RenderableList& list = parameters.lists[index];
        input.sceneLists[index] = NodeSceneList{list.bounds, list.entries, list.count};
        const VisibleIndexList& visible = visibleLists[index];
        // The size is copied as it stands now, so the cull has to be finished before the first
        // call.
        input.visibleLists[index] = NodeVisibleList{visible.data, visible.size, visible.capacity};
    }
    input.lodResults = parameters.lodResults;
    input.lodResultCount = parameters.lodResultCount;
    input.standaloneNodes = visibleStandaloneNodes.Data();
    input.standaloneCount = visibleStandaloneNodes.Size();
    PrepareRenderNodes(input, NodePreparationFlag::CameraRender, preparedNodes->mainQueue);
    CopyVisibleLights(visibleLights, preparedNodes->visibleLights);
    // Reads the queue and the copied lights that the two calls before it fill, so it comes last.
    ScheduleObjectLightLists(parameters.renderingPath, preparedNodes->mainQueue, preparedNodes->visibleLights,
                             preparedNodes->objectLights);
    return preparedNodes;
}
