#pragma once
// The render-pass dispatcher: after culling and node preparation the camera's render sequence
// makes the render loop (CameraRenderLoop::Create) and calls RenderCameraPasses once, which
// runs the camera's passes in one fixed order: the opaque pass of its rendering path, the
// forward leftovers, the sky, the motion pass (motion_pass.h), the opaque image effects, the
// transparent forward pass and its depth steps; then the device gets the camera's matrices back
// and keeps its full-screen flag.
//
// Path 3 (deferred) draws its opaque items through the deferred shading pass and path 2 through
// the light pre-pass (render/deferred/light_prepass.h), each its leftovers forward; every other
// path takes the forward opaque pass. The replacement draws into the depth textures of the
// transparent items are built with their own passes. Main thread.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "render/pipeline/camera_render_loop.h"

class CameraCullingResults;
class CameraPassState;
class RenderTexture;

// Rendering paths: 0 vertex-lit, 1 forward, 2 light pre-pass, 3 deferred; any other value
// takes the forward opaque pass.
namespace RenderingPathValue {
constexpr int32_t VertexLit = 0;
constexpr int32_t Forward = 1;
constexpr int32_t LightPrePass = 2;
constexpr int32_t Deferred = 3;
}  // namespace RenderingPathValue

// The camera's passes with the pass state's current loop (see the top of this file).
void RenderCameraPasses(CameraPassState& passState, int32_t renderingPath, CameraCullingResults& cullResults,
                        bool skipNodeCallbacks);

// The leftovers of a pre-pass or deferred opaque pass, drawn forward (fog off on path 3 while
// they draw); nothing, and no fog change, for an empty list. Drawing them into the depth
// textures is a replacement loop, which comes with those passes.
void RenderForwardLeftovers(CameraRenderLoop& loop, const DynamicArray<RenderPassItem>& leftovers, int32_t renderingPath,
                            CameraCullingResults& cullResults);

// Camera events 12/13 (opaqueOnly) or 18/19 around a run of the camera's image-effect chain
// into finalTarget.
void RunCameraImageEffects(CameraPassState& passState, RenderTexture* finalTarget, bool opaqueOnly);
// For a camera without an intermediate target whose chain has effects of the phase: the phase's
// source temporary, holding the camera's picture (a copy of its pixel rect of the current target,
// rows flipped, when the camera drew elsewhere). Null otherwise.
RenderTexture* PrepareImageEffectSource(CameraPassState& passState, bool intermediate, bool opaqueOnly);

// The camera's projection (useProjection) or its alternate projection, then its view, loaded
// into the device.
void LoadCameraViewProjection(Camera& camera, bool useProjection);
