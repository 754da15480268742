/*
 * Turns the properties of a node or a light into stencil, raster and blend settings by computation
 * alone, with no device calls and no shared state. The geometry pass writes the bits from
 * GeometryStencilBits, and the passes from BuildLightStencilPasses later compare them. A light
 * that LightUsesStencilVolume accepts needs LightStencilVolumePass drawn first, because its
 * lighting pass then requires the mark in bit 4.
 */
#include "render/deferred/deferred_stencil_states.h"

#include "graphics/shaders/pass_render_state.h"

namespace {

constexpr uint8_t FullMask = 0xFF;
constexpr uint8_t AllButVolume = 0xFF & ~DeferredStencilBit::LightVolume;
// The reference of the volume-marking pass beside the layer bits.
constexpr uint32_t VolumeReferenceBits = DeferredStencilBit::Geometry | DeferredStencilBit::NoBakedLighting;

StencilFaceDescriptor Face(uint8_t compare, uint8_t fail, uint8_t depthFail, uint8_t pass)
{
    return StencilFaceDescriptor{compare, fail, depthFail, pass};
}

StencilStateDescriptor BothFaces(uint8_t readMask, uint8_t writeMask, const StencilFaceDescriptor& face)
{
    StencilStateDescriptor state;
    state.enabled = 1;
    state.readMask = readMask;
    state.writeMask = writeMask;
    state.front = face;
    state.back = face;
    return state;
}

}  // namespace

uint32_t GeometryStencilBits(bool noLightmapAndNoProbes, bool beyondClassification, uint32_t layerBit)
{
    // A node without baked lighting whose layer has slot 3 gives 0x80 | 0x40 | 0x08 = 0xC8.
    // Masking the layer bit keeps it out of the flag bits.
    return DeferredStencilBit::Geometry | (noLightmapAndNoProbes ? DeferredStencilBit::NoBakedLighting : 0u) |
           (beyondClassification ? DeferredStencilBit::BeyondClassification : 0u) |
           (layerBit & DeferredStencilBit::LayerSlots);
}

StencilStateDescriptor GeometryBufferStencilState()
{
    using namespace DeviceStencilOperation;
    return BothFaces(FullMask, AllButVolume, Face(DeviceCompare::Always, Keep, Keep, Replace));
}

StencilStateDescriptor DisabledStencilState()
{
    using namespace DeviceStencilOperation;
    StencilStateDescriptor state = BothFaces(FullMask, FullMask, Face(DeviceCompare::Always, Keep, Keep, Keep));
    // BothFaces always enables the state, so this has to come after it.
    state.enabled = 0;
    return state;
}

int32_t BuildLightStencilPasses(int32_t lightingMode, uint32_t layerBits, bool withVolume, LightStencilPass (&out)[2])
{
    using namespace DeviceStencilOperation;
    // Modes 1 and 2 tell the pixels with and without baked lighting apart by bit 6.
    const uint32_t bakedTest = lightingMode == DeferredLightingMode::Realtime ? 0u : DeferredStencilBit::NoBakedLighting;
    const uint32_t volume = withVolume ? DeferredStencilBit::LightVolume : 0u;
    // Layer bits are read but left out of the reference, so Equal demands that they be zero. In
    // mode 1 with layer bit 0x08 and no volume, the read mask is 0xC8 and the reference 0xC0: a
    // stored 0xE0 passes, since bit 5 is not read, while 0xC8 fails.
    const uint32_t readMask = DeferredStencilBit::Geometry | bakedTest | layerBits | volume;
    // Zero on every outcome, with only bit 4 writable, erases the mark even where the light's own
    // test fails.
    const StencilFaceDescriptor face = withVolume ? Face(DeviceCompare::Equal, Zero, Zero, Zero)
                                                  : Face(DeviceCompare::Equal, Keep, Keep, Keep);
    const StencilStateDescriptor state = BothFaces(uint8_t(readMask), withVolume ? uint8_t(volume) : FullMask, face);
    const uint32_t base = DeferredStencilBit::Geometry | volume;
    int32_t count = 0;
    switch (lightingMode) {
    case DeferredLightingMode::Realtime:
        out[count++] = LightStencilPass{state, base};
        break;
    case DeferredLightingMode::RealtimeAndBaked:
        out[count++] = LightStencilPass{state, base | DeferredStencilBit::NoBakedLighting};
        break;
    default:
        out[count++] = LightStencilPass{state, base | DeferredStencilBit::NoBakedLighting};
        out[count++] = LightStencilPass{state, base};
        break;
    }
    return count;
}

LightStencilPass LightStencilVolumePass(uint32_t layerBits)
{
    using namespace DeviceStencilOperation;
    // Fragments failing the depth test flip bit 4, so one failing face leaves a mark and two
    // cancel out.
    const uint8_t compare = layerBits == 0 ? DeviceCompare::Always : DeviceCompare::NotEqual;
    return LightStencilPass{BothFaces(FullMask, DeferredStencilBit::LightVolume, Face(compare, Keep, Invert, Keep)),
                            layerBits | VolumeReferenceBits};
}

LightRasterChoice ChooseLightRaster(bool cameraInside, bool volumeClipped, bool spotOrPoint)
{
    // From inside a volume its back faces are the visible ones, and Greater passes where the scene
    // lies in front of them.
    if (cameraInside && !volumeClipped && spotOrPoint)
        return LightRasterChoice{DeviceCullMode::Front, DeviceCompare::Greater};
    return LightRasterChoice{DeviceCullMode::Back, DeviceCompare::LessEqual};
}

bool LightUsesStencilVolume(bool cameraInside, bool volumeClipped, int32_t lightingMode, bool spotOrPoint)
{
    return !cameraInside && !volumeClipped && lightingMode == DeferredLightingMode::Realtime && spotOrPoint;
}

LightBlendFactors DeferredLightBlendFactors(bool highDynamicRange)
{
    // Multiplying encoded terms adds the light: 0.5 for light 1 times 0.25 for light 2 gives
    // 0.125, which is exp2(-3).
    if (highDynamicRange)
        return LightBlendFactors{float(BlendFactorCode::One), float(BlendFactorCode::One)};
    return LightBlendFactors{float(BlendFactorCode::DestinationColor), float(BlendFactorCode::Zero)};
}
