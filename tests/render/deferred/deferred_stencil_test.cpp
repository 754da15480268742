/*
 * Checks the stencil arithmetic of deferred shading on plain values, without a device. Nodes write
 * bit 7 for geometry, bit 6 for no baked lighting, bit 5 for lying beyond the shadow distance and
 * bits 3 to 0 for layers some light excludes; bit 4 belongs to the light volumes. Culling masks of
 * the visible lights decide which layers get one of the four low bits, nodes write those bits, and
 * light passes test them. Both sides have to agree on this layout, so a change to one bit affects
 * several of these tests.
 */
#include <gtest/gtest.h>

#include "graphics/shaders/pass_render_state.h"
#include "render/deferred/deferred_stencil_states.h"
#include "render/deferred/layer_stencil_slots.h"
#include "render/lighting/active_light.h"

namespace {

// All four parameters have the same type, so swapping two would compile; the order is compare,
// stencil fail, depth fail, pass.
StencilFaceDescriptor Face(uint8_t compare, uint8_t fail, uint8_t depthFail, uint8_t pass)
{
    return StencilFaceDescriptor{compare, fail, depthFail, pass};
}

// Four stencil bits serve 32 layers, so slots are handed out from the lowest excluded layer
// upwards, and from slot 3 downwards.
TEST(LayerStencilSlots, OnlyTheFourLowestExcludedLayersGetSlotsFromThreeDown)
{
    LayerStencilSlots slots;
    // Six layers: 1, 4, 5, 9, 20, 31.
    const uint32_t mask = (1u << 1) | (1u << 4) | (1u << 5) | (1u << 9) | (1u << 20) | (1u << 31);
    slots.Build(mask);
    // Counts all the excluded layers, including the two that no longer get a slot.
    EXPECT_EQ(slots.setBitCount, 6);
    EXPECT_EQ(slots.slots[1], 3);
    EXPECT_EQ(slots.slots[4], 2);
    EXPECT_EQ(slots.slots[5], 1);
    EXPECT_EQ(slots.slots[9], 0);
    EXPECT_EQ(slots.slots[20], LayerStencilSlots::NoSlot);
    EXPECT_EQ(slots.slots[31], LayerStencilSlots::NoSlot);
    EXPECT_EQ(slots.slots[0], LayerStencilSlots::NoSlot);

    struct Case {
        uint32_t cullingMask;
        uint32_t bits;
    };
    // A cleared bit in a culling mask is an excluded layer. Leaving out layers 4 and 9 gives slots
    // 2 and 0, so 4 + 1 = 0x5.
    const Case cases[] = {
        {0xFFFFFFFFu, 0},                       // lights every layer
        {~(1u << 1), 1u << 3},                  // excludes layer 1: slot 3
        {~((1u << 4) | (1u << 9)), 0x5},        // slots 2 and 0
        {~(1u << 20), 0},                       // a layer past the fourth is lit like any layer
        {~0x2u & ~(1u << 31) & ~(1u << 7), 8},  // layer 7 has no slot, 31 neither
    };
    for (const Case& test : cases)
        EXPECT_EQ(slots.BitsForExcludedLayers(test.cullingMask), test.bits) << std::hex << test.cullingMask;
    // Layer 5 has slot 1, and the result is the bit of that slot, 2, not the slot number.
    EXPECT_EQ(slots.BitForLayer(5), 1u << 1);
    EXPECT_EQ(slots.BitForLayer(20), 0u);
    EXPECT_EQ(slots.BitForLayer(40), 0u) << "a layer past 31 has no slot";
}

// Starts with an empty list and then adds three lights to see which layers their masks contribute.
TEST(LayerStencilSlots, WithoutVisibleLightsNoLayerIsExcludedAndNoSlotGiven)
{
    ActiveLightList lights;
    EXPECT_EQ(CollectLightExcludedLayers(lights), 0u);
    LayerStencilSlots slots;
    slots.Build(CollectLightExcludedLayers(lights));
    for (int32_t layer = 0; layer < LayerStencilSlots::LayerCount; ++layer)
        EXPECT_EQ(slots.slots[layer], LayerStencilSlots::NoSlot);
    // The mask excludes layers 16 to 31, but with no slots given out there is no bit to return.
    EXPECT_EQ(slots.BitsForExcludedLayers(0x0000FFFFu), 0u);

    ActiveLight* first = lights.Push();
    *first = ActiveLight();
    first->cullingMask = ~(1u << 3);
    ActiveLight* second = lights.Push();
    *second = ActiveLight();
    // Taken literally, a zero mask would exclude all 32 layers and use up every slot.
    second->cullingMask = 0;  // a zero mask takes no part
    ActiveLight* third = lights.Push();
    *third = ActiveLight();
    third->cullingMask = ~(1u << 8);
    // The union of the two remaining exclusions: 0x8 + 0x100 = 0x108.
    EXPECT_EQ(CollectLightExcludedLayers(lights), (1u << 3) | (1u << 8));
}

// The state is the same for all nodes; what tells them apart is the reference built from their
// bits.
TEST(DeferredStencil, TheGeometryPassStateAndItsReferenceBits)
{
    const StencilStateDescriptor state = GeometryBufferStencilState();
    EXPECT_EQ(state.enabled, 1);
    EXPECT_EQ(state.readMask, 0xFF);
    // 0xEF leaves out bit 4, so drawing geometry cannot disturb the light volumes' bit.
    EXPECT_EQ(state.writeMask, 0xEF);
    const StencilFaceDescriptor face = Face(DeviceCompare::Always, DeviceStencilOperation::Keep,
                                            DeviceStencilOperation::Keep, DeviceStencilOperation::Replace);
    EXPECT_EQ(state.front, face);
    EXPECT_EQ(state.back, face);

    struct Case {
        bool unlit;
        bool beyond;
        uint32_t layerBit;
        uint32_t bits;
    };
    // The bits simply add up: 0x80 + 0x40 + 0x20 + 0x04 = 0xE4 for a node with no baked lighting,
    // beyond the distance and in the layer of slot 2.
    const Case cases[] = {
        {false, false, 0, 0x80},
        {true, false, 0, 0xC0},
        {false, true, 0, 0xA0},
        {true, true, 1u << 2, 0xE4},
        {false, false, 0x10, 0x80},  // the volume bit is never written by a node
    };
    for (const Case& test : cases)
        EXPECT_EQ(GeometryStencilBits(test.unlit, test.beyond, test.layerBit), test.bits);
}

// Layer bits go into the read mask but not into the reference, so a pixel passes only if none of
// the light's excluded layers is marked on it.
TEST(DeferredStencil, LightPassesPerLightingMode)
{
    using namespace DeviceStencilOperation;
    struct Case {
        int32_t mode;
        uint32_t layerBits;
        bool volume;
        int32_t passes;
        uint32_t readMask;
        uint32_t references[2];
        uint8_t writeMask;
        StencilFaceDescriptor face;
    };
    const StencilFaceDescriptor keep = Face(DeviceCompare::Equal, Keep, Keep, Keep);
    // With write mask 0x10 this zeroes bit 4 alone, whatever the outcome of the test, so the next
    // light's volume starts from a clean bit.
    const StencilFaceDescriptor zero = Face(DeviceCompare::Equal, Zero, Zero, Zero);
    // Layers 0x5 give read mask 0x80 + 0x05 = 0x85. With a volume and layer bit 0x2 it is 0x80 +
    // 0x10 + 0x02 = 0x92, and the reference 0x90 demands the volume bit too.
    const Case cases[] = {
        {DeferredLightingMode::Realtime, 0, false, 1, 0x80, {0x80, 0}, 0xFF, keep},
        {DeferredLightingMode::RealtimeAndBaked, 0, false, 1, 0xC0, {0xC0, 0}, 0xFF, keep},
        // Both passes of mode 2 test bit 6: the first covers the nodes without baked lighting,
        // the second those with it, so no pixel is lit twice.
        {DeferredLightingMode::Baked, 0, false, 2, 0xC0, {0xC0, 0x80}, 0xFF, keep},
        {DeferredLightingMode::Realtime, 0x5, false, 1, 0x85, {0x80, 0}, 0xFF, keep},
        {DeferredLightingMode::Realtime, 0x2, true, 1, 0x92, {0x90, 0}, 0x10, zero},
    };
    for (const Case& test : cases) {
        LightStencilPass passes[2];
        // The count has to be right before the loop, which reads that many entries of both arrays.
        ASSERT_EQ(BuildLightStencilPasses(test.mode, test.layerBits, test.volume, passes), test.passes) << test.mode;
        for (int32_t pass = 0; pass < test.passes; ++pass) {
            const StencilStateDescriptor& state = passes[pass].state;
            EXPECT_EQ(state.enabled, 1);
            EXPECT_EQ(state.readMask, test.readMask) << test.mode << " pass " << pass;
            EXPECT_EQ(state.writeMask, test.writeMask) << test.mode;
            EXPECT_EQ(state.front, test.face) << test.mode;
            EXPECT_EQ(state.back, test.face) << test.mode;
            EXPECT_EQ(passes[pass].reference, test.references[pass]) << test.mode << " pass " << pass;
        }
    }
}

// Tries all 256 stencil values, since a pixel that passed both tests would be lit twice.
TEST(DeferredStencil, NoStencilValueIsLitByBothPassesOfABakedLight)
{
    LightStencilPass passes[2];
    ASSERT_EQ(BuildLightStencilPasses(DeferredLightingMode::Baked, 0, false, passes), 2);
    for (uint32_t value = 0; value < 256; ++value) {
        int32_t lit = 0;
        // The equality test as the device does it: both the stored value and the reference are
        // masked first.
        for (const LightStencilPass& pass : passes)
            lit += (value & pass.state.readMask) == (pass.reference & pass.state.readMask) ? 1 : 0;
        EXPECT_LE(lit, 1) << "stencil " << value;
        // For example 0xE4 masks to 0xC0 and takes the first pass, 0xA0 masks to 0x80 and takes
        // the second. Values without bit 7 hold no geometry and match neither.
        if ((value & 0x80) != 0 && (value & 0x10) == 0) {
            EXPECT_EQ(lit, 1) << "every geometry pixel once, stencil " << value;
        }
    }
}

TEST(DeferredStencil, TheVolumePassTheRasterAndTheBlendFactors)
{
    using namespace DeviceStencilOperation;
    const LightStencilPass open = LightStencilVolumePass(0);
    EXPECT_EQ(open.state.readMask, 0xFF);
    EXPECT_EQ(open.state.writeMask, 0x10);
    // Inverting under write mask 0x10 flips only bit 4, on each depth failure: an odd number of
    // failures leaves it changed, an even number restores it.
    EXPECT_EQ(open.state.front, Face(DeviceCompare::Always, Keep, Invert, Keep));
    EXPECT_EQ(open.reference, 0xC0u);
    const LightStencilPass layered = LightStencilVolumePass(0x3);
    // With layer bits the compare changes from Always to NotEqual, and the bits join the
    // reference: 0xC0 + 0x3 = 0xC3.
    EXPECT_EQ(layered.state.front.compare, DeviceCompare::NotEqual);
    EXPECT_EQ(layered.reference, 0xC3u);

    struct Case {
        bool inside;
        bool clipped;
        bool local;
        uint32_t cull;
        uint8_t depth;
    };
    // From inside a light's volume only its back faces are visible, so the front ones are culled
    // and the depth test is reversed. Clipping, or a light that is not local, brings back the
    // ordinary choice.
    const Case cases[] = {
        {true, false, true, DeviceCullMode::Front, DeviceCompare::Greater},
        {false, false, true, DeviceCullMode::Back, DeviceCompare::LessEqual},
        {true, true, true, DeviceCullMode::Back, DeviceCompare::LessEqual},
        {true, false, false, DeviceCullMode::Back, DeviceCompare::LessEqual},
    };
    for (const Case& test : cases) {
        const LightRasterChoice raster = ChooseLightRaster(test.inside, test.clipped, test.local);
        EXPECT_EQ(raster.cullMode, test.cull) << test.inside << test.clipped << test.local;
        EXPECT_EQ(raster.depthCompare, test.depth) << test.inside << test.clipped << test.local;
    }
    // Each of the three refusals differs from this accepted call in a single argument.
    EXPECT_TRUE(LightUsesStencilVolume(false, false, DeferredLightingMode::Realtime, true));
    EXPECT_FALSE(LightUsesStencilVolume(false, false, DeferredLightingMode::RealtimeAndBaked, true));
    EXPECT_FALSE(LightUsesStencilVolume(true, false, DeferredLightingMode::Realtime, true));
    EXPECT_FALSE(LightUsesStencilVolume(false, false, DeferredLightingMode::Realtime, false));

    // Factors 1 and 1 add the light to the target. Destination colour with 0 multiplies the target
    // by the light instead.
    EXPECT_EQ(DeferredLightBlendFactors(true).source, 1.0f);
    EXPECT_EQ(DeferredLightBlendFactors(true).destination, 1.0f);
    EXPECT_EQ(DeferredLightBlendFactors(false).source, float(BlendFactorCode::DestinationColor));
    EXPECT_EQ(DeferredLightBlendFactors(false).destination, 0.0f);

    const StencilStateDescriptor disabled = DisabledStencilState();
    EXPECT_EQ(disabled.enabled, 0);
    EXPECT_EQ(disabled.readMask, 0xFF);
    EXPECT_EQ(disabled.writeMask, 0xFF);
}

}  // namespace
