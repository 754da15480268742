#pragma once
// The 3D physics fixture with the render classes (renderers, meshes) and a recording graphics
// device on the test's thread, for colliders that read renderers or meshes.

#include "graphics/graphics_device_access.h"
#include "graphics/recording_graphics_device.h"
#include "tests/modules/physics3d/physics3d_fixture.h"

class Physics3DRenderFixture : public Physics3DFixture {
protected:
    void ExtendStartup(EngineTestStartupOptions& options) override
    {
        options.libraries.push_back(RenderTestLibrary());
    }
    void SetUp() override
    {
        Physics3DFixture::SetUp();
        device = CreateRecordingGraphicsDevice();
        SetThreadGraphicsDevice(device);
    }
    void TearDown() override
    {
        Physics3DFixture::TearDown();
        DestroyGraphicsDevice(device);
    }

    GraphicsDevice* device = nullptr;
};
