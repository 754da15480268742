#pragma once
// The deferred light pass: every visible light of the camera is drawn into the lighting buffer
// with pass 0 of the deferred shading material, reading the geometry buffers and the depth. The
// stencil bits the geometry pass wrote restrict each light to the pixels it may light
// (deferred_stencil_states.h): the passes of its lighting mode, and its excluded layers' bits.
//
// Point lights are drawn as spheres and spot lights as cones (deferred_light_meshes.h); a light
// of lighting mode 0 with the camera outside its volume marks the pixels inside the volume in
// stencil bit 4 first, with the built-in stencil-marking shader, and its lighting pass clears the
// mark again as it draws. Directional lights, lights whose volume holds the camera and crosses
// the near plane, and lights whose mesh is missing are drawn as screen quads over their screen
// rectangle (directional lights over the whole screen), which mark no volume.

#include <cstdint>

class ActiveLightList;
class Camera;
class GlobalShaderProperties;
class GraphicsDevice;
class Material;
class RenderTexture;
struct ActiveLight;
struct DeferredLightList;
struct LayerStencilSlots;
struct ShaderPassBoundState;

// The global float the lighting and reflection passes read: 1 when the draw covers the whole
// screen, 0 for a volume mesh.
inline constexpr const char* DeferredLightAsQuadName = "_DeferredLightAsQuad";

// The hidden shader whose pass 0 marks a light's volume in the stencil (its colour writes are
// turned off by the pass).
inline constexpr const char* StencilMarkingShaderName = "Hidden/Internal-StencilWrite";

// What the pass reads besides the lights.
struct DeferredLightPassInputs {
    Camera* camera = nullptr;
    Material* material = nullptr;  // the deferred shading material
    RenderTexture* lightingBuffer = nullptr;
    RenderTexture* cameraTarget = nullptr;
    const LayerStencilSlots* layerSlots = nullptr;
    // The lights' shadow maps; null draws every light unshadowed.
    const DeferredLightList* lightList = nullptr;
    bool highDynamicRange = false;
    // The material pass the lights draw with.
    uint32_t lightingPass = 0;
    // Each stencil pass stores its own shadow-fade and shadow values (SplitShadowFadeValues).
    bool splitShadowFade = false;
};

// The shadow-fade (built-in vector 80) and shadow (81) values of stencil pass `pass` of a light of
// the lighting mode, from the fade values p of its shadow map (1 - strength, far / distance,
// 1 / band, -start / band): shadow-fade p, shadow (1 - strength, p.y, p.z, p.w); the second
// pass of mode 2 zeroes the last two components of the shadow value, every other pass those of
// the shadow-fade value.
void SplitShadowFadeValues(const float (&fade)[4], float strength, int32_t lightingMode, int32_t pass,
                           float (&shadowFade)[4], float (&shadow)[4]);

// Events 6 and 7 around the lights, every visible light drawn, then the main light; the material's
// blend factors are set once for all lights, and afterwards the stencil state is disabled again
// and the shadow keywords are cleared.
void RenderDeferredLights(const DeferredLightPassInputs& inputs, const ActiveLightList& lights);

// One light (the passes of its lighting mode, with the blend factors RenderDeferredLights set):
// its light-type keywords, light matrix, colour and cookie, and its shadow map (the shadow
// keywords cleared without one); false when the material gave no pass.
bool RenderDeferredLight(const DeferredLightPassInputs& inputs, const ActiveLight& light);

// One quad over the rectangle (viewport units) under a unit orthographic projection, each corner
// carrying its world point on the near plane as the texture coordinate; the device's matrices
// are as they were afterwards.
void DrawDeferredScreenQuad(GraphicsDevice& device, Camera& camera, float x0, float y0, float x1, float y1);

// One vector of the global properties by name, as the deferred passes hand their values to
// their shaders.
void SetDeferredGlobalVector(GlobalShaderProperties& globals, const char* name, float x, float y, float z, float w);

// Binds the pass of the material with the global properties for drawing; false without one.
bool BindDeferredMaterialPass(GraphicsDevice& device, Material& material, uint32_t pass,
                              GlobalShaderProperties& globals, ShaderPassBoundState& bound);

// Binds the pass of the material and draws one quad over the whole screen; false, drawing
// nothing, without the pass.
bool DrawDeferredFullScreenPass(GraphicsDevice& device, Camera& camera, Material& material, uint32_t pass,
                                GlobalShaderProperties& globals);

// Binds pass 0 of the stencil-marking material and the volume's states: colour writes off, no
// culling, depth test less-or-equal without writes, and the volume's stencil state with its
// reference (LightStencilVolumePass). False, setting nothing, while the shader is missing.
bool BeginLightStencilVolume(uint32_t layerBits, ShaderPassBoundState& bound);

// The lighting mode a light is drawn in: its lightmap state (area lights 2).
int32_t DeferredLightingModeOf(const ActiveLight& light);
