#pragma once
// The texture fixtures with the OpenGL device of headless Mesa in place of the recording device:
// the real and current device, its back buffer width x height. A test skips, naming the failed
// step, only when no context can be made. The device goes while the engine still runs (before
// the base's objects), and the process-wide state it touched is put back: the capability record,
// the property ids, the once-only reports and Mesa's variables.

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/log/report_once.h"
#include "graphics/gl/gl_graphics_device.h"
#include "graphics/graphics_backends.h"
#include "graphics/graphics_caps.h"
#include "tests/graphics/golden_image.h"
#include "tests/graphics/texture/texture_test_support.h"
#include "tests/support/environment_snapshot.h"

template <class Base, int32_t Width, int32_t Height>
class GLTextureDeviceTest : public Base {
protected:
    static constexpr int32_t FrameWidth = Width;
    static constexpr int32_t FrameHeight = Height;

    void SetUp() override
    {
        Base::SetUp();
        this->DestroyDevice();
        setenv("MESA_SHADER_CACHE_DIR", ENGINE_SHADER_CACHE_DIR, 1);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        gl = CreateGraphicsDeviceOfType(GraphicsDeviceType::OpenGLCore, 0);
        if (gl == nullptr)
            GTEST_SKIP() << "no OpenGL context could be made: " << GetOpenGLContextFailure();
        SetRealGraphicsDevice(gl);
        ResizeOpenGLBackBuffer(gl, FrameWidth, FrameHeight);
    }
    // Objects the test made on the device go here; it runs while the device still exists.
    virtual void ReleaseDeviceObjects() {}
    void BeforeStop() override
    {
        if (gl != nullptr)
            ReleaseDeviceObjects();
        Base::BeforeStop();
        if (gl == nullptr)
            return;
        SetRealGraphicsDevice(nullptr);
        SetThreadGraphicsDevice(nullptr);
        DestroyGraphicsDevice(gl);
        gl = nullptr;
        CleanupShaderPropertyIds();
        // What the device reported once stays reported for the process: forgotten here, so that
        // the next test's device reports it again.
        ReportOnce::Clear();
        GetGraphicsCaps() = savedCaps;
    }

    // The back buffer's frame, top row first.
    GoldenFrame ReadFrame()
    {
        GoldenFrame frame;
        frame.width = FrameWidth;
        frame.height = FrameHeight;
        frame.pixels.assign(size_t(FrameWidth) * FrameHeight * 4, 0);
        EXPECT_TRUE(gl->ReadPixels(0, 0, FrameWidth, FrameHeight, frame.pixels.data()));
        return frame;
    }

    GraphicsDevice* gl = nullptr;
    const GraphicsCaps savedCaps = GetGraphicsCaps();
    const EnvironmentSnapshot environment{"MESA_SHADER_CACHE_DIR", "LIBGL_ALWAYS_SOFTWARE"};
};
