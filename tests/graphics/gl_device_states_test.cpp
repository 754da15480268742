// The OpenGL device's state table: states are made without a context (only applying them calls
// GL), so the table is tested on its own.

#include "graphics/gl/gl_device_states.h"

#include <gtest/gtest.h>

#include "graphics/graphics_device_types.h"

namespace {

TEST(GLDeviceStates, AnEqualDescriptorOfTheSameKindGetsTheHandleAlreadyMade)
{
    GLDeviceStates states;
    BlendStateDescriptor blend;
    blend.InitDefault();
    DepthStateDescriptor depth{0, DeviceCompare::LessEqual};
    StencilStateDescriptor stencil;
    stencil.enabled = 1;
    stencil.readMask = 0xFF;
    stencil.front = StencilFaceDescriptor{DeviceCompare::Equal, 0, 0, 0};
    RasterStateDescriptor raster;
    raster.cullMode = DeviceCullMode::Front;

    const DeviceStateHandle first[4] = {states.CreateBlend(&blend), states.CreateDepth(&depth),
                                        states.CreateStencil(&stencil), states.CreateRaster(&raster)};
    EXPECT_EQ(states.StateCount(), 4);
    for (int32_t index = 0; index < 4; ++index)
        for (int32_t other = 0; other < index; ++other)
            EXPECT_NE(first[index], first[other]);
    EXPECT_EQ(states.CreateBlend(&blend), first[0]);
    EXPECT_EQ(states.CreateDepth(&depth), first[1]);
    EXPECT_EQ(states.CreateStencil(&stencil), first[2]);
    EXPECT_EQ(states.CreateRaster(&raster), first[3]);
    EXPECT_EQ(states.StateCount(), 4);

    // A descriptor that differs in any field is a state of its own; so is a missing descriptor
    // when no default of its kind was made yet, and the default raster culls back faces.
    BlendStateDescriptor otherBlend = blend;
    otherBlend.targets[3].writeMask = 0;
    EXPECT_NE(states.CreateBlend(&otherBlend), first[0]);
    StencilStateDescriptor otherStencil = stencil;
    otherStencil.back.passOperation = DeviceStencilOperation::Replace;
    EXPECT_NE(states.CreateStencil(&otherStencil), first[2]);
    RasterStateDescriptor backCulled;
    backCulled.cullMode = DeviceCullMode::Back;
    const DeviceStateHandle defaultRaster = states.CreateRaster(nullptr);
    EXPECT_EQ(states.CreateRaster(&backCulled), defaultRaster);
    EXPECT_EQ(states.StateCount(), 7);
}

TEST(GLDeviceStates, DescriptorsOfEqualBytesButOtherKindsStayApart)
{
    // Zeroed depth and stencil descriptors share their leading bytes; a kind never answers
    // with another kind's handle.
    GLDeviceStates states;
    const StencilStateDescriptor stencil;
    const DepthStateDescriptor depth{0, 0};
    const DeviceStateHandle stencilHandle = states.CreateStencil(&stencil);
    EXPECT_NE(states.CreateDepth(&depth), stencilHandle);
    EXPECT_EQ(states.StateCount(), 2);
}

TEST(GLDeviceStates, ALightPassMakingItsStatesEveryFrameKeepsTheTableItsFirstFrameMade)
{
    // Each frame, each light draws two stencil passes and makes its raster and depth states,
    // and the pass ends on a disabled stencil state: the way the deferred lights draw.
    GLDeviceStates states;
    StencilStateDescriptor disabled;
    disabled.readMask = disabled.writeMask = 0xFF;
    constexpr int32_t Lights = 3;
    constexpr int32_t Frames = 200;
    int32_t afterFirstFrame = 0;
    DeviceStateHandle firstHandles[Lights][4] = {};
    for (int32_t frame = 0; frame < Frames; ++frame) {
        for (int32_t light = 0; light < Lights; ++light) {
            StencilStateDescriptor pass = disabled;
            pass.enabled = 1;
            pass.front = pass.back = StencilFaceDescriptor{DeviceCompare::Equal, 0, 0, 0};
            pass.readMask = uint8_t(0xC0 | light);
            StencilStateDescriptor second = pass;
            second.front.compare = second.back.compare = DeviceCompare::NotEqual;
            RasterStateDescriptor raster;
            raster.cullMode = light == 0 ? DeviceCullMode::None : DeviceCullMode::Back;
            const DepthStateDescriptor depth{0, light == 0 ? DeviceCompare::Always : DeviceCompare::LessEqual};
            const DeviceStateHandle handles[4] = {states.CreateStencil(&pass), states.CreateStencil(&second),
                                                  states.CreateRaster(&raster), states.CreateDepth(&depth)};
            for (int32_t index = 0; index < 4; ++index) {
                if (frame == 0)
                    firstHandles[light][index] = handles[index];
                else
                    ASSERT_EQ(handles[index], firstHandles[light][index]) << frame << " " << light << " " << index;
            }
        }
        states.CreateStencil(&disabled);
        if (frame == 0)
            afterFirstFrame = states.StateCount();
    }
    // Three pairs of stencil states, two rasters, two depths and the disabled stencil state.
    EXPECT_EQ(afterFirstFrame, 3 * 2 + 2 + 2 + 1);
    EXPECT_EQ(states.StateCount(), afterFirstFrame);
}

}  // namespace
