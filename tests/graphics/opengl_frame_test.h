#pragma once
// Test fixture of the frames drawn on the OpenGL device on headless Mesa: a device of type 17 as
// the real and current device, its back buffer FrameSize pixels square. A test skips, naming the
// failed step, only when no context can be made. Objects a test made on the device go in
// ReleaseDeviceObjects, which runs while the device still exists.

#include <gtest/gtest.h>

#include "graphics/gl/gl_graphics_device.h"
#include "graphics/graphics_backends.h"
#include "graphics/graphics_caps.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/null_graphics_device.h"
#include "graphics/shaders/shader_property_id.h"
#include "tests/graphics/golden_image.h"

class OpenGLFrameTest : public ::testing::Test {
protected:
    static constexpr int32_t FrameSize = 128;

    void SetUp() override
    {
        PrepareOpenGLTestEnvironment();
        device = CreateGraphicsDeviceOfType(GraphicsDeviceType::OpenGLCore, 0);
        if (device == nullptr)
            GTEST_SKIP() << "no OpenGL context could be made: " << GetOpenGLContextFailure();
        SetRealGraphicsDevice(device);
        ResizeOpenGLBackBuffer(device, FrameSize, FrameSize);
    }
    void TearDown() override
    {
        if (device == nullptr)
            return;
        ReleaseDeviceObjects();
        SetRealGraphicsDevice(nullptr);
        SetThreadGraphicsDevice(nullptr);
        DestroyGraphicsDevice(device);
        CleanupShaderPropertyIds();
        // Creating the device filled the process's capability record; it goes back as it was.
        GetGraphicsCaps() = savedCaps;
    }
    virtual void ReleaseDeviceObjects() {}

    GoldenFrame Read()
    {
        GoldenFrame frame;
        EXPECT_TRUE(ReadGoldenFrame(*device, FrameSize, FrameSize, frame));
        return frame;
    }

    GraphicsDevice* device = nullptr;
    const GraphicsCaps savedCaps = GetGraphicsCaps();
};
