#pragma once
// The fixture of the tests that download pictures into textures: the serialize and graphics
// libraries started on the null device, a main job queue (a decoded texture is finished by a
// main-thread job), the web module and the loopback server.

#include <gtest/gtest.h>

#include "graphics/graphics_device_access.h"
#include "graphics/null_graphics_device.h"
#include "graphics/texture/texture_classes.h"
#include "tests/modules/web/served_pictures.h"
#include "tests/modules/web/web_module_test_scope.h"
#include "tests/support/engine_test_libraries.h"

class ServedPictureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EngineTestStartupOptions options;
        EngineTestLibrary graphics;
        graphics.registerClasses = &RegisterGraphicsClasses;
        graphics.registerTransfers = &RegisterGraphicsClassTransfers;
        options.libraries = {SerializeTestLibrary(), graphics};
        startup.Start(EngineTestStage::ClassTransfers, std::move(options));
        device = CreateNullGraphicsDevice();
        SetRealGraphicsDevice(device);
        // The decoded texture is finished by a main-thread job while the request's job thread
        // waits.
        if (JobQueue::Get() == nullptr) {
            CreateMainJobQueue();
            mainQueueMadeHere = true;
        }
        web.Start();
        ASSERT_TRUE(server.Started());
    }
    void TearDown() override
    {
        web.Stop();
        if (mainQueueMadeHere)
            DestroyMainJobQueue();
        startup.Stop();
        SetRealGraphicsDevice(nullptr);
        DestroyGraphicsDevice(device);
    }

    EngineTestStartup startup;
    GraphicsDevice* device = nullptr;
    bool mainQueueMadeHere = false;
    WebModuleTestScope web;
    HttpTest::Server server;
};
