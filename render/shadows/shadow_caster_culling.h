#pragma once
// Shadow caster culling: for every visible light that casts shadows, the camera's culling
// fills the five caster lists of the light's ShadowedLightCullRecord with the renderers that
// may throw a shadow from that light into the view. Directional lights are culled right after
// the lights are known; the shadowed spot and point lights after them, with their range sphere
// or spot frustum as a further test.
//
// Threads: scheduling runs on the main thread. Each record gets one parallel-for over the
// slices of all its non-empty lists (at least RenderJobUse::CasterCull entries a slice) on its
// caster-cull fence; every slice writes only its own region of one caster list, and the
// combine step packs each list and frees the job data. Readers wait on the record's fence.
//
// The caster volume comes from the planes of the camera's shadow frustum. A camera that culls
// with the visibility runtime culls its directional lights' casters with the runtime's light
// volume query instead: one job gathers the visible receivers' boxes after the scene cull (on
// the shadow-cull fence), each light's query job sets its volume up from the camera's finished
// query, and the light's slices wait for it. A query that cannot be set up (or a camera query
// that failed) leaves that light's slices on the planes.

#include <cstdint>

#include "math/aabb.h"
#include "math/matrix4x4.h"
#include "math/plane.h"
#include "math/sphere.h"
#include "render/camera/culling_parameters.h"
#include "render/camera/visible_index_list.h"

class CameraCullingResults;
class LightSharedData;
struct ActiveLight;
struct RendererSceneEntry;
struct ShadowCullingContext;
struct ShadowedLightCullRecord;

// What every caster must pass beside the volume.
struct ShadowCasterTest {
    const ShadowCullingContext* context = nullptr;
    uint8_t skipLightmapped = 0;
    uint32_t casterLayerMask = 0;
};

namespace ShadowCasterCulling {
// The skip mask of a light's caster volume: every frustum plane takes part.
inline constexpr uint8_t LightSkipMask[6] = {0, 0, 0, 0, 0, 0};
// The near distance of a spot light's caster frustum.
inline constexpr float SpotNearDistance = 0.01f;
// The bake states of a light: realtime only, mixed (baked into lightmaps, realtime shadows
// from what is not lightmapped) and fully handled by the bake or not lightmapped at all.
inline constexpr int32_t BakeStateRealtime = 0;
inline constexpr int32_t BakeStateMixed = 1;
inline constexpr int32_t BakeStateOther = 2;
}  // namespace ShadowCasterCulling

// 2 for area lights, 0 without a bake result, 1 for the mixed bake mode (1), else 2.
int32_t GetLightBakeState(const LightSharedData& light);

// No lightmap: 0xFFFF, and also 0xFFFE, which marks a renderer that takes no part in the bake.
inline bool HasNoLightmap(uint16_t lightmapIndex) { return (lightmapIndex & 0xFFFEu) == 0xFFFEu; }

// Shadow casting on, not lightmapped when the test skips lightmapped renderers, on a layer
// of the caster mask, and within its layer's cull distance (0: no limit).
bool IsShadowCaster(const RendererSceneEntry& entry, const ShadowCasterTest& test, const AABB& box);

// The directional lights' slice in one pass: writes into list the indices first .. end - 1
// that pass the layer mask and LOD selection, the parameters' planes and IsShadowCaster. The
// light's parameters have no layer distances (the caster test measures its own).
void CullCastersByPlanes(const CullingParameters& parameters, const RendererSceneEntry* entries, const AABB* bounds,
                         int32_t first, int32_t end, const ShadowCasterTest& test, VisibleIndexList& list);

// Keep, in order, the indices of list that pass IsShadowCaster (and the further test).
void FilterShadowCasters(VisibleIndexList& list, const RendererSceneEntry* entries, const AABB* bounds,
                         const ShadowCasterTest& test);
void FilterShadowCastersBySphere(VisibleIndexList& list, const RendererSceneEntry* entries, const AABB* bounds,
                                 const ShadowCasterTest& test, const Sphere& sphere);
// The world box must touch the spot frustum's planes and the renderer's local box the planes
// of the frustum carried into the renderer's space.
void FilterShadowCastersBySpotFrustum(VisibleIndexList& list, const RendererSceneEntry* entries, const AABB* bounds,
                                      const ShadowCasterTest& test, const Matrix4x4f& spotWorldToClip,
                                      const Plane planes[6]);

// The number of the five renderable lists with entries.
int32_t CountNonEmptyLists(const RenderableList lists[CullingList::Count]);

// The record's five caster lists sized by the parameters' renderable lists; false when memory
// ran out (the lists that could not be made stay empty).
bool AllocateCasterLists(ShadowedLightCullRecord& record, const CullingParameters& parameters);

// The light's culling parameters (already a copy of the camera's): its caster volume, the
// camera's culling matrix and position, the view description and the camera's layer mask; and
// the record's caster lists.
void PrepareLightCullingParameters(const ActiveLight& light, const ShadowCullingContext& context,
                                   CullingParameters& parameters, ShadowedLightCullRecord& record);

// The caster culling of the results' first recordCount records (the directional lights).
void ScheduleDirectionalCasterCulling(int32_t recordCount, const CullingParameters& cameraParameters,
                                      CameraCullingResults& results);
// The caster culling of records first .. end - 1 (shadowed spot and point lights).
void ScheduleLocalCasterCulling(int32_t first, int32_t end, CameraCullingResults& results);
