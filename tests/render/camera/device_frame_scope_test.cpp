// The device frame scope on the recording device: which frames it opens and closes, and when the
// work inside may use the device.

#include <gtest/gtest.h>

#include "graphics/graphics_device_access.h"
#include "render/camera/device_frame_scope.h"
#include "tests/render/render_test_support.h"

namespace {

constexpr int32_t BeginFrameSlot = 131;
constexpr int32_t PresentFrameSlot = 132;

using DeviceFrameScopeTest = RenderTest;

TEST_F(DeviceFrameScopeTest, OnlyAFrameItBeganIsEndedAndOnlyAReadyDeviceIsUsable)
{
    struct Case {
        const char* name;
        bool insideFrame;
        bool ready;
        bool usable;
        bool began;
    };
    const Case cases[] = {
        {"outside a frame, ready", false, true, true, true},
        {"outside a frame, not ready", false, false, false, true},
        // The frame loop's frame is the loop's to end, and the loop already knew it could use it.
        {"inside a frame, not ready", true, false, true, false},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        device->SetInsideFrame(item.insideFrame);
        device->answers.ready = item.ready;
        const size_t from = device->calls.size();
        DeviceFrameScope scope;
        scope.Begin();
        EXPECT_EQ(scope.frameUsable != 0, item.usable);
        EXPECT_EQ(scope.began != 0, item.began);
        scope.End();
        size_t begins = 0;
        size_t presents = 0;
        for (size_t i = from; i < device->calls.size(); ++i) {
            begins += device->calls[i].slot == BeginFrameSlot ? 1 : 0;
            presents += device->calls[i].slot == PresentFrameSlot ? 1 : 0;
        }
        EXPECT_EQ(begins, item.began ? 1u : 0u);
        EXPECT_EQ(presents, item.began ? 1u : 0u);
    }
    device->SetInsideFrame(false);
    device->answers.ready = true;
}

TEST_F(DeviceFrameScopeTest, WithoutADeviceNothingIsUsable)
{
    SetThreadGraphicsDevice(nullptr);
    DeviceFrameScope scope;
    scope.Begin();
    const bool usable = scope.frameUsable != 0;
    const bool began = scope.began != 0;
    scope.End();
    SetThreadGraphicsDevice(device);
    EXPECT_FALSE(usable);
    EXPECT_FALSE(began);
}

}  // namespace
