#pragma once
// The deferred shading pass of rendering path 3: the opaque items' surface attributes are drawn
// into the four geometry-buffer targets (deferred_geometry_buffer.h), the visible lights are
// drawn one by one into the lighting buffer reading them (deferred_lights.h), the reflections
// are added when a reflections shader is set, and a full-screen pass composes the result into
// the camera's target. Items the path cannot draw (no geometry-buffer sub-shader, or lighting
// only the forward path gives) come back in the leftovers list for the forward pass.
//
// The pass runs on the main thread; the sort, the classification and the geometry-buffer chunk
// jobs run on workers. The deferred shading shader is slot 0 of the built-in shader settings
// (pass 0 lights, pass 1 composes), the reflections shader slot 1.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "render/pipeline/camera_render_loop.h"

class ActiveLightList;
class CameraCullingResults;
class GlobalShaderProperties;
struct DeferredDepthCopy;
class DeferredShadingData;
class RenderTexture;

// The camera's command-buffer events of the pass, in the order they run.
namespace DeferredEvent {
constexpr int32_t BeforeGeometryBuffer = 4;
constexpr int32_t AfterGeometryBuffer = 5;
constexpr int32_t BeforeLighting = 6;
constexpr int32_t AfterLighting = 7;
constexpr int32_t BeforeComposition = 8;
constexpr int32_t AfterComposition = 9;
constexpr int32_t BeforeReflections = 21;
constexpr int32_t AfterReflections = 22;
}  // namespace DeferredEvent

// The built-in shader slots and the pass counts they need.
namespace DeferredShaderSlot {
constexpr uint32_t Shading = 0;
constexpr int32_t ShadingPasses = 2;
constexpr uint32_t Reflections = 1;
constexpr int32_t ReflectionsPasses = 1;
}  // namespace DeferredShaderSlot

struct DeferredShadingOutputs {
    RenderTexture* firstGeometryBuffer = nullptr;
    RenderTexture* depthNormals = nullptr;
    bool depthCopied = false;
};

// Renders the opaque items of the loop with deferred shading (see the top of this file) and
// appends the items left to the forward pass to leftovers. Returns false at once, drawing
// nothing, without a deferred shading material of two passes, so that the caller can draw the
// items forward instead.
bool RenderDeferredShading(CameraRenderLoop& loop, const DynamicArray<RenderPassItem>& opaqueItems,
                           DynamicArray<RenderPassItem>& leftovers, CameraCullingResults& cullResults,
                           DeferredShadingOutputs& outputs);

// The lighting buffer as a global texture and pass 1 of the deferred shading material blitted
// into the target, between events 8 and 9.
void ComposeDeferredLighting(DeferredShadingData& data, RenderTexture* target, RenderTexture* lightingBuffer);

// The array holds copies of the items in [first, end): the span's bytes divided by the item's
// size. False (the array as it was) when memory runs out.
bool AssignRenderPassItems(DynamicArray<RenderPassItem>& array, const RenderPassItem* first,
                           const RenderPassItem* end);

// The depth the lights and reflections sample, under the camera depth texture's name and the
// pass's own, with its texel size: the copy when one was made, else the target's own depth
// texture; nothing without either.
void PublishDeferredDepth(GlobalShaderProperties& globals, const DeferredDepthCopy& copy, const RenderTexture* target);

// The visible main light is directional and casts shadows: the lights then read the depth of the
// leftovers too.
bool MainLightCastsDirectionalShadows(const ActiveLightList& lights);

// Nodes past this view distance get no shadows and stencil bit 5: the quality level's shadow
// distance (0 without quality settings).
float DeferredClassificationDistance();
