#pragma once
// The engine playing the sample in this benchmark process as the player does, on the OpenGL
// device at 640 x 360: without scripts, the player's folder as the application folder (where
// the built-in resources lie), no vertical sync and no frame-rate cap, the first scene started.
// Started once per process and shared by every benchmark of the binary.

#include <string>

#include "core/startup/command_line.h"
#include "core/startup/global_run_flag.h"
#include "graphics/gl/gl_graphics_device.h"
#include "graphics/graphics_api_selection.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/texture/screen_manager.h"
#include "runtime/application_lifecycle.h"
#include "runtime/frame_flags.h"
#include "runtime/quality_level.h"
#include "runtime/quality_settings.h"
#include "shell/application_shell.h"

inline constexpr int32_t FrameWidth = 640;
inline constexpr int32_t FrameHeight = 360;

// The device the engine plays on; null when it did not start on OpenGL.
inline GraphicsDevice* StartSampleEngineOnce()
{
    static bool started = false;
    static GraphicsDevice* device = nullptr;
    if (started)
        return device;
    started = true;
    // The OpenGL core device, as the player asks for it; the command line keeps the texts.
    static const std::string openGL = std::string("-") + GraphicsCommandLineOption::CoreLatest[0];
    static const char* arguments[] = {"lit_frame_bench", openGL.c_str()};
    CommandLine::Parse(2, arguments);
    InstallShell();
    RuntimeStartup();
    if (!EnginePhase1(ENGINE_SAMPLE_FOLDER, ENGINE_PLAYER_FOLDER) || !EnginePhase2(0))
        return nullptr;
    GraphicsDevice* real = GetRealGraphicsDevice();
    if (real == nullptr || real->GetDeviceType() != GraphicsDeviceType::OpenGLCore)
        return nullptr;
    if (QualitySettings* quality = QualitySettings::Get())
        if (QualityLevel* level = quality->CurrentLevel())
            level->vSyncCount = 0;
    SetTargetFrameRate(-1);
    ApplyStartupScreenSettings();
    if (ScreenManager* screen = ScreenManager::Get())
        screen->RequestResolution(FrameWidth, FrameHeight, false, 0);
    ResizeOpenGLBackBuffer(real, FrameWidth, FrameHeight);
    SetGlobalFlag(true);
    StartFirstScene(false);
    SetGraphicsActive(true);
    device = real;
    return device;
}
