#pragma once
// The shadows of the deferred pass's lights: every visible light that casts shadows (the main
// light in the entry of its own) with the receiver box the classification gathered, its map
// taken from the camera's shadow map cache or rendered by a shadow map job, and the maps the pass
// made stored in that cache, so that the forward leftovers drawn after the pass reuse them. The
// maps are rendered before the first light is drawn; each light binds its own as it is drawn.
// Main thread.

#include "render/shadows/forward_shadows.h"

class ActiveLightList;
class Camera;
class CameraCullingResults;
class GlobalShaderProperties;
struct ActiveLight;
struct MinMaxAABB;

struct DeferredLightList {
    ForwardShadows shadows;

    // Nothing is shadowed when the quality level has shadows off, when the receiver box is empty,
    // for a light whose shadow type is 0, or for a light that is not directional while the build
    // configuration's local-light-shadows switch is off. Renders the maps that are not cached (their
    // targets and views replace the camera's: answers whether any map was made or found, and
    // then the caller sets its camera up again).
    bool Build(const ActiveLightList& lights, CameraCullingResults& results, Camera& camera,
               const MinMaxAABB& receivers, GlobalShaderProperties& globals);
    // The light's map, or null.
    const ForwardShadowMap* Find(const ActiveLight& light) const { return shadows.Find(&light); }
    // Hands the pass's own maps back to the pool (not the cache's) and releases the jobs.
    void Release() { FinishForwardShadows(shadows); }
};
