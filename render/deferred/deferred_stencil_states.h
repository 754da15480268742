#pragma once
// The stencil bits the deferred geometry pass writes and the light pass tests, and the device
// states both build from them.
//
// The geometry pass writes per node (over the device's base reference): bit 7 always; bit 6 for a
// node with neither a lightmap nor light probes; bit 5 beyond the classification distance; the
// layer's slot bit (layer_stencil_slots.h) in bits 0-3. Bit 4 stays free: a light with a stencil
// volume marks its volume there first and clears the mark again as it draws.
//
// A light is drawn in the passes of its lighting mode (the visible record's lightmap state):
// mode 0 (realtime) one pass over every pixel with bit 7, mode 1 (realtime and baked) one pass
// over the pixels of nodes without baked lighting (bit 6 set), mode 2 (baked, and every area
// light) two passes, first the pixels without baked lighting, then those with it, each with its
// own shadow-fade values. Both passes of mode 2 test bit 6, so that no pixel is lit twice.

#include <cstdint>

#include "graphics/graphics_device_types.h"

namespace DeferredStencilBit {
constexpr uint32_t Geometry = 0x80;
constexpr uint32_t NoBakedLighting = 0x40;
constexpr uint32_t BeyondClassification = 0x20;
constexpr uint32_t LightVolume = 0x10;
constexpr uint32_t LayerSlots = 0x0F;
}  // namespace DeferredStencilBit

// The lighting modes of a light in the deferred pass (LightmapState's values).
namespace DeferredLightingMode {
constexpr int32_t Realtime = 0;
constexpr int32_t RealtimeAndBaked = 1;
constexpr int32_t Baked = 2;
}  // namespace DeferredLightingMode

// The bits a node writes: see the top of this file.
uint32_t GeometryStencilBits(bool noLightmapAndNoProbes, bool beyondClassification, uint32_t layerBit);

// Enabled, read mask 0xFF, write mask 0xEF (all but the volume bit), both faces: always, replace
// on pass, keep on failure.
StencilStateDescriptor GeometryBufferStencilState();
// Not enabled, masks 0xFF, always, keep: between lights and after the pass.
StencilStateDescriptor DisabledStencilState();

// One pass of a light: the stencil state to draw it with and its reference.
struct LightStencilPass {
    StencilStateDescriptor state;
    uint32_t reference = 0;
};
// The passes of a light of the mode (two for mode 2, else one), with the light's layer bits and
// whether a stencil volume marked the light first; answers the pass count.
int32_t BuildLightStencilPasses(int32_t lightingMode, uint32_t layerBits, bool withVolume, LightStencilPass (&out)[2]);

// The stencil-volume marking pass: read mask 0xFF, write mask 0x10, compare always (not equal
// with layer bits), reference layer bits | 0xC0, the depth-failing fragments invert the mark.
LightStencilPass LightStencilVolumePass(uint32_t layerBits);

// The light's raster: front faces culled and depth test greater for a light volume holding the
// camera that does not cross the near plane; otherwise back faces culled and less-or-equal.
struct LightRasterChoice {
    uint32_t cullMode;
    uint8_t depthCompare;
};
LightRasterChoice ChooseLightRaster(bool cameraInside, bool volumeClipped, bool spotOrPoint);

// Whether a light marks its volume in the stencil before it draws.
bool LightUsesStencilVolume(bool cameraInside, bool volumeClipped, int32_t lightingMode, bool spotOrPoint);

// The two blend-factor floats of the lighting pass, as blend factor codes: one and one,
// accumulating into a high-dynamic-range camera target; else destination colour and zero, each
// light multiplying its term into the byte target, which holds the light encoded as exp2(-light).
struct LightBlendFactors {
    float source;
    float destination;
};
LightBlendFactors DeferredLightBlendFactors(bool highDynamicRange);
