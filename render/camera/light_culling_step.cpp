// The light part of a camera's culling step: the scene's lights collected by type, the
// directional records, the local lights culled in jobs, and the shadowed-light records of the
// visible lights that cast shadows.

#include <algorithm>

#include "core/startup/global_callbacks.h"
#include "render/camera/camera.h"
#include "render/camera/camera_culling_results.h"
#include "render/camera/camera_culling_step.h"
#include "render/camera_culling_state.h"
#include "render/camera/frustum_planes.h"
#include "render/lighting/active_light.h"
#include "render/lighting/light_culling.h"
#include "render/lighting/light_list.h"
#include "render/shadows/shadow_caster_culling.h"
#include "runtime/quality_level.h"
#include "runtime/quality_settings.h"

namespace {

// Missing settings or a missing current level count as shadows off.
bool QualityAllowsShadows()
{
    const QualitySettings* settings = QualitySettings::Get();
    const QualityLevel* level = settings != nullptr ? settings->CurrentLevel() : nullptr;
    return level != nullptr && level->shadowMode != 0;
}

// The camera's shadow distance: the quality level's, within the far clip; 0 without settings.
float ShadowDistanceOf(const Camera& camera)
{
    const QualitySettings* settings = QualitySettings::Get();
    const QualityLevel* level = settings != nullptr ? settings->CurrentLevel() : nullptr;
    return level != nullptr ? std::min(level->shadowDistance, camera.GetFarClipPlane()) : 0.0f;
}

// What the light code reads of the camera's cull.
CameraCullingState LightCullingStateOf(Camera& camera, const CullingParameters& parameters)
{
    CameraCullingState state;
    // The state has its own plane array, so the count is capped at that array's size before the
    // copy.
    state.planeCount = std::min(parameters.planeCount, CameraCullingState::MaximumPlanes);
    std::copy(parameters.planes, parameters.planes + state.planeCount, state.planes);
    state.cullingMask = parameters.layerMask;
    state.position = parameters.cameraPosition;
    // The far plane's normal points back towards the camera, so its negation is the view
    // direction.
    state.forward = -parameters.farPlaneNormal;
    state.nearDistance = camera.GetNearClipPlane();
    state.farDistance = camera.GetFarClipPlane();
    state.shadowDistance = ShadowDistanceOf(camera);
    state.stereo = parameters.cullForTwoEyes;
    state.worldToClip = parameters.cullingMatrix;
    return state;
}

}  // namespace

// Gives each visible light in [first, end) that casts shadows a record, and links the two both
// ways: the record holds the light's index, the light's slot the record's index. The range is
// clamped to the list.
void AddShadowedLightRecords(CameraCullingResults& results, int32_t first, int32_t end)
{
    ActiveLightList& lights = results.visibleLights;
    end = std::min(end, int32_t(lights.Size()));
    for (int32_t index = std::max(first, 0); index < end; ++index) {
        ActiveLight& light = lights[uint32_t(index)];
        const bool casts = light.onScreen != 0 && light.shadowCandidate != 0 && light.sharedData != nullptr &&
                           light.sharedData->shadows.shadowType != 0;
        // Reset before the test, so a light that casts no shadow, or whose record found no memory,
        // keeps -1.
        light.slot = -1;
        if (!casts)
            continue;
        DynamicArray<ShadowedLightCullRecord>& records = results.shadowedLights;
        // Grows by doubling, 0 to 1 to 2 to 4, and only when full. Growth can move the existing
        // records, which matters once caster jobs point at them.
        if (records.Size() == records.Capacity() && !records.Reserve(std::max(records.Capacity() * 2, 1u)))
            continue;
        ShadowedLightCullRecord record;
        record.lightIndex = index;
        light.slot = int32_t(records.Size());
        records.PushBack(record);
    }
}

// The list holds the directional lights first, then the visible spots and points: with 1, 2 and 3
// of them the range is 1 to 6, end excluded.
void AddLocalShadowedLightRecords(CameraCullingResults& results)
{
    if (results.parameters.renderingPath == 0)
        return;
    const ActiveLightList& lights = results.visibleLights;
    const int32_t first = lights.directionalCount;
    AddShadowedLightRecords(results, first, first + lights.visibleSpotCount + lights.visiblePointCount);
}

void CullLights(Camera& camera, CameraCullingResults& results)
{
    ActiveLightList& visible = results.visibleLights;
    // An empty light list alone is not enough to stop, as a registered callback may still add
    // lights for this camera.
    if (LightList::Count() == 0 && GlobalCallbacks::Get()[GlobalList::AddCameraLights].Count() == 0) {
        visible.hasMainLight = 0;
        visible.directionalShadows = 0;
        return;
    }
    const CameraCullingState state = LightCullingStateOf(camera, results.parameters);
    CameraLightWork work;
    CollectSceneLights(work.directionalLights, work.localLights, work.spheres, work.shadowFlags, state);

    // An upper bound for both lists, since each collected light yields at most one visible light
    // and one shadow record.
    const uint32_t total = work.directionalLights.Size() + work.localLights.Size();
    visible.lights.Reserve(total);
    AddDirectionalLights(work.directionalLights.Data(), int32_t(work.directionalLights.Size()), visible);
    // Caster jobs hold their records' addresses: the records are reserved for every light up
    // front so that adding the local ones never moves them.
    const bool recordsReserved = results.shadowedLights.Reserve(total);
    AddShadowedLightRecords(results, 0, visible.directionalCount);
    // Taken before local records are added, it splits the array: with 2 directional and 3 local
    // casters, the first scheduling covers records 0 and 1, the second 2 to 4.
    const int32_t directionalRecords = int32_t(results.shadowedLights.Size());
    ScheduleDirectionalCasterCulling(directionalRecords, results.parameters, results);

    JobFence localFence;
    ScheduleLightCulling(localFence, results.visibilityQueryFence, state, work, state);
    // The jobs work on the local state and work objects, so they must finish before their results
    // are read here and before this function returns.
    localFence.Sync();
    AddLocalLightsForCamera(&camera, state, work, visible);
    if (QualityAllowsShadows()) {
        // Without the reservation, adding local records may reallocate the array under running
        // directional caster jobs, so each of those is waited for first.
        if (!recordsReserved)
            for (ShadowedLightCullRecord& record : results.shadowedLights)
                record.casterCullFence.Sync();
        AddLocalShadowedLightRecords(results);
        ScheduleLocalCasterCulling(directionalRecords, int32_t(results.shadowedLights.Size()), results);
    }
}
