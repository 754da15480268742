/*
 * Collects the shadow-casting lights, each with the same receiver box, then sets up their shadow
 * jobs and prepares the maps. The entries point into the caller's light list, which must stay in
 * place while they are used.
 */
#include "render/deferred/deferred_light_list.h"

#include "math/minmax_aabb.h"
#include "render/lighting/active_light.h"
#include "render/shadows/shadow_settings.h"

bool DeferredLightList::Build(const ActiveLightList& lights, CameraCullingResults& results, Camera& camera,
                              const MinMaxAABB& receivers, GlobalShaderProperties& globals)
{
    // Gives back what an earlier build held, so an early return leaves no old maps behind.
    Release();
    // The classification found no receiver when the box is still empty (min above max).
    if (CurrentQualityShadowSettings().shadows == 0 || receivers.min.x > receivers.max.x)
        return false;
    const uint32_t first = lights.hasMainLight != 0 ? 1u : 0u;
    const bool localShadows = CurrentShadowSwitches().localLightShadows != 0;
    const auto shadowed = [localShadows](const ActiveLight& light) {
        return CastsShadows(light) && (localShadows || light.type == int32_t(LightType::Directional));
    };
    if (first != 0 && lights.Size() != 0 && shadowed(lights[0]))
        shadows.main.entry = ForwardShadowEntry{&lights[0], receivers};
    // The main light is skipped even when it casts no shadow, so it never lands among the others.
    for (uint32_t index = first; index < lights.Size(); ++index) {
        if (!shadowed(lights[index]))
            continue;
        ForwardShadowMap map;
        map.entry = ForwardShadowEntry{&lights[index], receivers};
        shadows.others.PushBack(map);
    }
    SetupForwardShadowJobs(shadows, results, camera);
    return PrepareForwardShadows(shadows, camera, globals);
}
