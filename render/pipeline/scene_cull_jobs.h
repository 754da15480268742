#pragma once
// The scene-cull jobs of one camera: each non-empty renderable list is cut into slices (one job
// each) that keep the entries passing the layer mask, the LOD selection and the skip flag, then
// the culling planes (or the visibility runtime's occlusion test), then the per-layer distance
// and the user callback; a combine step packs the slices into one contiguous visible list.
//
// With the visibility runtime, the query jobs run first (ScheduleVisibilityQueryJobs) and merge
// their results straight into visible list 0, which then gets one slice that only filters the
// merged indices. A failed partial query switches the camera back to planes for list 0 in the
// same frame: its slice then culls the whole list.
//
// Every slice writes only its own region of its visible list (which was sized for the whole
// list beforehand) and its own range record, so nothing allocates or locks inside a slice. The
// job data blocks are per-frame memory that their combine step frees.

#include <cstdint>

#include "core/services/visibility_records.h"
#include "core/threads/job_ranges.h"
#include "render/camera/culling_parameters.h"
#include "render/camera/visible_index_list.h"
#include "render/pipeline/render_job_slices.h"

class CameraCullingResults;

// The scene-cull jobs of the results' five lists, after its visibility query, into its
// scene-cull fence (one fence per non-empty list).
void ScheduleSceneCullJobs(CameraCullingResults& results);
// The visibility runtime's query of the camera into its visibility-query fence: one job, or six
// partial ones when the queue has three workers or more and option word 0 is clear.
void ScheduleVisibilityQueryJobs(CameraCullingResults& results);
// Waits for the scene-cull jobs and frees their fence record.
void WaitForSceneCull(CameraCullingResults& results);
// What the visibility runtime reads of the camera for its queries: the culling matrix and
// position, the data block and the gate states.
Visibility::CameraCullingInput MakeVisibilityInput(const CullingParameters& parameters);

// ---- Kernels: each keeps, in order, the indices that pass ------------------------------------
bool PassesLayerAndLod(const CullingParameters& parameters, const RendererSceneEntry& entry);
bool PassesLayerDistance(const CullingParameters& parameters, int32_t layer, const AABB& box);
// Writes into list the indices first .. end - 1 that pass the layer mask, the LOD selection and
// the skip flag.
void FilterByLayerAndLod(const CullingParameters& parameters, const RendererSceneEntry* entries, int32_t first,
                         int32_t end, VisibleIndexList& list);
// The plane path of a slice in one pass: writes into list the indices first .. end - 1 that
// pass the layer mask, LOD and skip flag, the culling planes and the layer distance.
void CullRangeByPlanes(const CullingParameters& parameters, const RendererSceneEntry* entries, const AABB* bounds,
                       int32_t first, int32_t end, VisibleIndexList& list);
void CullIndicesByLayerDistance(const CullingParameters& parameters, const RendererSceneEntry* entries,
                                const AABB* bounds, VisibleIndexList& list);
// The runtime's verdict on the indices' boxes against the camera's occlusion buffer.
void CullIndicesWithVisibilityRuntime(const AABB* bounds, const void* queryResult, VisibleIndexList& list);
// The runtime's merged indices of list 0, filtered by layer, LOD, flags and distance only;
// indices beyond the list's entries are dropped.
void FilterVisibilityRuntimeResults(const CullingParameters& parameters, const RenderableList& renderables,
                                    VisibleIndexList& list);
// Moves each slice's kept indices (its count, at its start) after the previous slices'; the
// total, which becomes the list's size.
int32_t CompactJobSlices(const JobRange* slices, int32_t sliceCount, VisibleIndexList& list);
