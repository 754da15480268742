#pragma once
// The deferred path's screen-space reflections: RenderDeferredReflections fills a temporary
// reflections buffer with pass 0 of the reflections material, first with the default reflection
// over the whole screen, then with each registered probe's box in draw order (a full-screen quad
// when the box spans both clip planes, the cube's back faces when it reaches the near plane, the
// cube marked by a stencil volume first when it lies wholly between the planes);
// ComposeDeferredReflections then adds the buffer into the lighting buffer with pass 1.
// Both read the geometry buffers the pass set as global textures. Main thread.
//
// The probe values each draw reads are global shader properties: the probe's cube texture and
// its decode values, the box minimum and maximum, the probe position with the box-projection
// flag, and the blend value.

#include <cstdint>

class GlobalShaderProperties;
class Material;
class RenderTexture;
class DeferredShadingData;

namespace DeferredReflectionName {
inline constexpr const char* Buffer = "_DeferredReflectionsBuffer";
inline constexpr const char* ProbeTexture = "_DeferredProbeTexture";
inline constexpr const char* ProbeDecode = "_DeferredProbeDecode";
inline constexpr const char* BoxMin = "_DeferredProbeBoxMin";
inline constexpr const char* BoxMax = "_DeferredProbeBoxMax";
inline constexpr const char* ProbePosition = "_DeferredProbePosition";  // w: box projection 1 or 0
inline constexpr const char* BlendValue = "_DeferredProbeBlend";  // w: the blend value
inline constexpr const char* BlendSource = "_DeferredReflectionsBlendSource";
inline constexpr const char* BlendDestination = "_DeferredReflectionsBlendDestination";
}  // namespace DeferredReflectionName

// The buffer (the pass state's slot 14), or null with a warning naming the format when none can
// be made. Events 21 and 22 are the caller's.
RenderTexture* RenderDeferredReflections(DeferredShadingData& data, Material& material, RenderTexture* cameraTarget,
                                         bool highDynamicRange, GlobalShaderProperties& globals);
// Nothing without a buffer or while the material's active sub-shader has fewer than 2 passes.
void ComposeDeferredReflections(DeferredShadingData& data, Material& material, RenderTexture* reflections,
                                RenderTexture* lightingBuffer, bool highDynamicRange, GlobalShaderProperties& globals);

// What the deferred shading pass draws between events 21 and 22: the buffer, then its
// composition into the lighting buffer; the buffer goes back to the temporary pool with the pass
// state's targets.
void DrawDeferredReflections(DeferredShadingData& data, Material& material, RenderTexture* cameraTarget,
                             RenderTexture* lightingBuffer, bool highDynamicRange, GlobalShaderProperties& globals);
