#pragma once
// Test fixture of the VR module: the render library's start-up (cameras), the plugin interface
// registry, a build configuration whose VR device names the test sets, the headless screen, a
// recording graphics device of a kind the test picks as the real device, and the recording
// providers reset; everything the module installs is taken out again in TearDown.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/startup/command_line.h"
#include "graphics/graphics_device_access.h"
#include "graphics/recording_graphics_device.h"
#include "graphics/texture/screen_manager.h"
#include "modules/vr/vr_builtin_providers.h"
#include "modules/vr/vr_manager.h"
#include "modules/vr/vr_provider_registry.h"
#include "objects/build_configuration.h"
#include "objects/global_manager_table.h"
#include "runtime/plugin_interface_registry.h"
#include "tests/modules/vr/recording_vr_provider.h"
#include "tests/render/render_test_support.h"

class VRTest : public RenderTest {
protected:
    static constexpr int32_t ScreenWidth = 1280;
    static constexpr int32_t ScreenHeight = 720;

    void SetUp() override
    {
        RenderTest::SetUp();
        PluginInterfaceRegistry::Init();
        configuration = Produce<BuildConfiguration>();
        SetGlobalManager(BuildConfiguration::Slot, configuration);
        ScreenManager::Create(ScreenWidth, ScreenHeight);
        RecordingVRProvider::Reset();
        UseGraphicsKind(GraphicsDeviceType::OpenGLFamilyLevel1);
    }

    void TearDown() override
    {
        VRManager::Destroy();
        VRProviderRegistry::Clear();
        SetRealGraphicsDevice(nullptr);
        if (realDevice != nullptr)
            DestroyGraphicsDevice(realDevice);
        ScreenManager::Destroy();
        SetGlobalManager(BuildConfiguration::Slot, nullptr);
        NativeObject::Destroy(configuration);
        PluginInterfaceRegistry::Shutdown();
        static const char* const program[] = {"program"};
        CommandLine::Parse(1, program);
        RenderTest::TearDown();
    }

    // A fresh recording device of that kind becomes the real device (the old one goes).
    void UseGraphicsKind(GraphicsDeviceType type)
    {
        SetRealGraphicsDevice(nullptr);
        if (realDevice != nullptr)
            DestroyGraphicsDevice(realDevice);
        realDevice = CreateRecordingGraphicsDevice(type);
        SetRealGraphicsDevice(realDevice);
    }

    void Configure(std::vector<std::string> names)
    {
        configuration->vrDeviceNames.clear();
        for (const std::string& name : names)
            configuration->vrDeviceNames.push_back(CoreString(name.c_str()));
    }

    void ParseCommandLine(std::vector<std::string> arguments)
    {
        commandLine = std::move(arguments);
        commandLine.insert(commandLine.begin(), "program");
        pointers.clear();
        for (const std::string& text : commandLine)
            pointers.push_back(text.c_str());
        CommandLine::Parse(int32_t(pointers.size()), pointers.data());
    }

    // The manager made, the providers registered as the module's initialise and list 11 would,
    // with the recording providers registered beside the built-ins.
    void StartManager(const std::vector<VRProviderRecord>& records)
    {
        VRManager::Create();
        for (const VRProviderRecord& record : records)
            VRProviderRegistry::Interface().addProvider(record);
    }

    // The device of the named provider, loaded as the module's start-up loads it with the
    // built-in providers registered; UnloadDevice takes it and the providers out again.
    VRDevice* LoadDevice(const char* providerName)
    {
        Configure({providerName});
        StartManager({});
        VRProviders::RegisterBuiltIns();
        VRManager::EnsureDeviceLoaded();
        return VRManager::GetCurrentDevice();
    }
    static void UnloadDevice()
    {
        VRManager::Destroy();
        VRProviderRegistry::Clear();
    }

    // Every byte of the file; empty when it cannot be opened.
    static std::vector<uint8_t> ReadAll(const char* path)
    {
        std::vector<uint8_t> bytes;
        if (FILE* file = std::fopen(path, "rb")) {
            int c = 0;
            while ((c = std::fgetc(file)) != EOF)
                bytes.push_back(uint8_t(c));
            std::fclose(file);
        }
        return bytes;
    }

    static std::vector<std::string> RecordNames()
    {
        std::vector<std::string> names;
        for (const VRProviderRecord& record : VRProviderRegistry::Records())
            names.emplace_back(record.name);
        return names;
    }

    BuildConfiguration* configuration = nullptr;
    RecordingGraphicsDevice* realDevice = nullptr;
    std::vector<std::string> commandLine;
    std::vector<const char*> pointers;
};
