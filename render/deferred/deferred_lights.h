#pragma once
// The deferred light pass: every visible light of the camera is drawn into the lighting buffer
// with pass 0 of the deferred shading material, reading the geometry buffers and the depth. The
// stencil bits the geometry pass wrote restrict each light to the pixels it may light
// (deferred_stencil_states.h): the passes of its lighting mode, and its excluded layers' bits.
//
// Lights are drawn as screen quads over their screen rectangle (directional lights over the whole
// screen): the light volumes are drawn as meshes, with a stencil volume marking them first,
// once the built-in light meshes exist; until then every light takes the quad, which the light
// pass allows for any light whose volume cannot be drawn as a mesh.

#include <cstdint>

class ActiveLightList;
class Camera;
class Material;
class RenderTexture;
struct ActiveLight;
struct LayerStencilSlots;

// What the pass reads besides the lights.
struct DeferredLightPassInputs {
    Camera* camera = nullptr;
    Material* material = nullptr;  // the deferred shading material
    RenderTexture* lightingBuffer = nullptr;
    RenderTexture* cameraTarget = nullptr;
    const LayerStencilSlots* layerSlots = nullptr;
    bool highDynamicRange = false;
};

// Events 6 and 7 around the lights, every visible light drawn, then the main light; the material's
// blend factors are set once for all lights, and the stencil state is disabled again afterwards.
void RenderDeferredLights(const DeferredLightPassInputs& inputs, const ActiveLightList& lights);

// One light (the passes of its lighting mode, with the blend factors RenderDeferredLights set);
// false when the material gave no pass.
bool RenderDeferredLight(const DeferredLightPassInputs& inputs, const ActiveLight& light);

// The lighting mode a light is drawn in: its lightmap state (area lights 2).
int32_t DeferredLightingModeOf(const ActiveLight& light);
