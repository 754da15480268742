#pragma once
// The fixture of the player tests that start the engine inside the test process as the player
// does, on the OpenGL device: a temporary folder of the test's own, the start-up through phase
// 2 with the back buffer at the screen's size, and the shut-down of whatever was started.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "core/startup/command_line.h"
#include "core/startup/global_run_flag.h"
#include "core/startup/module_static_initialisers.h"
#include "graphics/gl/gl_graphics_device.h"
#include "graphics/graphics_api_selection.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/texture/screen_manager.h"
#include "platform/gl/egl_context.h"
#include "runtime/application_lifecycle.h"
#include "shell/application_shell.h"

class PlayerStartFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(mkdtemp(folderBuffer), nullptr);
        folder = folderBuffer;
        PrepareOpenGLTestEnvironment();
    }
    void TearDown() override
    {
        if (started) {
            EXPECT_TRUE(Quit(true));
            FinalTeardown();
            SetGlobalFlag(false);
            CommandLine::Parse(0, nullptr);
        }
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }

    // Empty when an OpenGL context can be made, else why not.
    static std::string OpenGLContextFailure()
    {
        char failure[256] = {};
        EglContext* probe = EglContext::Create(failure, sizeof(failure));
        if (probe == nullptr)
            return failure;
        EglContext::Destroy(probe);
        return std::string();
    }

    // Start-up as the player's on the OpenGL device, through phase 2, with the back buffer at
    // the screen's size; an animation initialiser, when given, takes the animation module's
    // place. The device made, or null after a failed assertion.
    GraphicsDevice* StartOnOpenGL(const std::string& dataFolder, const std::string& applicationFolder,
                                  void (*animationInitialiser)() = nullptr)
    {
        // The command line keeps the texts and their array by reference: they live until it is
        // parsed again.
        static const std::string openGL = std::string("-") + GraphicsCommandLineOption::CoreLatest[0];
        static const char* arguments[] = {"player_tests", openGL.c_str()};
        CommandLine::Parse(2, arguments);
        InstallShell();
        if (animationInitialiser != nullptr)
            SetModuleStaticInitialiser(ModuleStaticInitialiser::Animation, animationInitialiser);
        RuntimeStartup();
        started = true;
        const bool phase1 = EnginePhase1(dataFolder.c_str(), applicationFolder.c_str());
        EXPECT_TRUE(phase1) << GetLastPhaseError().c_str();
        const bool phase2 = phase1 && EnginePhase2(0);
        EXPECT_TRUE(phase2) << GetLastPhaseError().c_str();
        GraphicsDevice* device = phase2 ? GetRealGraphicsDevice() : nullptr;
        EXPECT_NE(device, nullptr);
        if (device == nullptr || device->GetDeviceType() != GraphicsDeviceType::OpenGLCore)
            return device;
        ApplyStartupScreenSettings();
        const ScreenManager* screen = ScreenManager::Get();
        EXPECT_NE(screen, nullptr);
        if (screen != nullptr)
            ResizeOpenGLBackBuffer(device, screen->GetWidth(), screen->GetHeight());
        return device;
    }

    char folderBuffer[64] = "/tmp/player_start_test_XXXXXX";
    std::string folder;
    bool started = false;
};
