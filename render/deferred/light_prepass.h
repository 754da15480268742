#pragma once
// The light pre-pass of rendering path 2. The opaque items are sorted as the deferred path sorts
// them; every item whose shader has a pre-pass sub-shader draws its geometry passes into a
// normals target of the camera's size (pass-state slot 7) over the camera's depth, writing the
// deferred path's stencil bits per node (deferred_stencil_states.h); the visible lights are then
// drawn into a light buffer (slot 8) with the built-in pre-pass light material, restricted by
// those bits as the deferred lights are (deferred_lights.h); and the same items draw again with
// their final passes into the camera's target, reading the light buffer. Items without a
// pre-pass sub-shader come back in the leftovers for the forward pass, once each.
//
// A pre-pass sub-shader is the one of rendering slot 3, whose passes are of the "LegacyDeferred"
// type: those whose deferred tag names the lighting word are its final passes, the others its
// geometry passes. Main thread.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "render/pipeline/camera_render_loop.h"

class CameraCullingResults;
class DeferredShadingData;
class RenderTexture;
class ShaderPassRuntime;
struct DeferredLightList;

// The built-in pre-pass light shader's slot (pass 0 lights a byte buffer, pass 1 a
// high-dynamic-range one).
namespace PrePassShaderSlot {
constexpr uint32_t Lights = 2;
constexpr int32_t LightsPasses = 2;
}  // namespace PrePassShaderSlot

// The global textures the passes publish: the normals target and the light buffer.
inline constexpr const char* PrePassNormalsTextureName = "_PrePassNormalsTexture";
inline constexpr const char* LightBufferTextureName = "_LightBuffer";
// The buffer the final pass reads when no light was drawn, and the values it holds: no light
// added (0) into a high-dynamic-range buffer, no light multiplied (1) into a byte one.
inline constexpr int32_t EmptyLightBufferSize = 16;

bool IsPrePassGeometryPass(const ShaderPassRuntime& pass);
bool IsPrePassFinalPass(const ShaderPassRuntime& pass);
// The item's pre-pass sub-shader (its own when chosen), -1 without one.
int32_t PrePassSubShader(const RenderPassItem& item);

struct LightPrePassOutputs {
    // The normals target, or on device kind 8 the separate depth target.
    RenderTexture* firstTexture = nullptr;
    RenderTexture* depthNormals = nullptr;
    // Set on device kind 8, where the lights read the separate depth target.
    bool combinedDepth = false;
};

// Renders the opaque items (sorted in place) through the pre-pass and appends the items without
// a pre-pass sub-shader to leftovers. False, drawing nothing and leaving nothing in leftovers,
// without a device, a node queue or a normals target from the pool: the caller then draws the
// items forward.
bool RenderLightPrePass(CameraRenderLoop& loop, DynamicArray<RenderPassItem>& opaqueItems,
                        DynamicArray<RenderPassItem>& leftovers, CameraCullingResults& cullResults,
                        LightPrePassOutputs& outputs);

// The geometry passes into a new normals target (answered; null when the pool gives none, and
// then nothing is drawn), between camera events 4 and 5. The data's receiver box grows by every
// item within its distance that receives shadows.
RenderTexture* RenderPrePassGeometry(DeferredShadingData& data, RenderTexture* cameraTarget,
                                     DynamicArray<RenderPassItem>& leftovers);

// The lights into the light buffer (answered), between camera events 6 and 7: a buffer of the
// camera's size made when a light is to be drawn, else one of 16 x 16 holding no light. Null
// without the pre-pass light material. depthSource: the target whose depth the lights test.
RenderTexture* RenderPrePassLights(DeferredShadingData& data, const DeferredLightList& lightList,
                                   RenderTexture* depthSource, RenderTexture* normals);

// The final passes into the camera target, between camera events 8 and 9, reading the light
// buffer (a built-in default texture without one).
void RenderPrePassFinal(DeferredShadingData& data, RenderTexture* cameraTarget, RenderTexture* lightBuffer,
                        bool highDynamicRange);
