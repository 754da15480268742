#pragma once
// The audio module's test fixture: the engine started to its class transfers with the audio
// manager's class, the layer's outputs set to the memory or scripted output (no test opens a
// device), and a manager in global manager slot 3 that the test starts itself.

#include <gtest/gtest.h>

#include <vector>

#include "core/startup/global_callbacks.h"
#include "graphics/texture/texture_classes.h"
#include "modules/audio/audio_dsp_host_clock.h"
#include "modules/audio/audio_manager.h"
#include "modules/audio/audio_module.h"
#include "objects/global_manager_table.h"
#include "objects/native_object.h"
#include "platform/audio/scripted_output.h"
#include "tests/support/callback_list_snapshot.h"
#include "tests/support/engine_test_libraries.h"
#include "tests/support/report_capture.h"

// The audio module's classes with the texture classes its video textures derive from.
inline EngineTestLibrary AudioTestLibrary()
{
    EngineTestLibrary library;
    library.registerClasses = [] {
        RegisterGraphicsClasses();
        AudioModule::RegisterClasses();
    };
    library.registerTransfers = [] {
        RegisterGraphicsClassTransfers();
        AudioModule::RegisterTransfers();
    };
    return library;
}

class AudioManagerFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        EngineTestStartupOptions options;
        options.libraries = {SerializeTestLibrary(), AudioTestLibrary()};
        startup.Start(EngineTestStage::ClassTransfers, std::move(options));
        AudioEngine::SetDefaultOutputType(AudioEngine::OutputType::Memory);
    }
    void TearDown() override
    {
        if (manager != nullptr)
            NativeObject::Destroy(manager);
        manager = nullptr;
        startup.Stop();
        AudioEngine::SetOutputScript(nullptr);
        AudioEngine::SetDefaultOutputType(AudioEngine::OutputType::AutoDetect);
        AudioEngine::ResetMemoryCallbacks();
    }
    // A manager with its defaults in slot 3, not started.
    AudioManager& Make()
    {
        manager = static_cast<AudioManager*>(
            ProduceObject(&AudioManager::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        manager->Reset();
        SetGlobalManager(AudioManager::GlobalManagerSlot, manager);
        return *manager;
    }
    // Scripted drivers for the next start.
    void Script(AudioEngine::OutputScript& script)
    {
        AudioEngine::SetOutputScript(&script);
        AudioEngine::SetDefaultOutputType(AudioEngine::OutputType::Scripted);
    }
    // Mixes frames on the memory output into a buffer of frames x channels floats.
    std::vector<float> Mix(uint32_t frames)
    {
        std::vector<float> out(size_t(frames) * size_t(manager->GetSystem()->OutputChannels()));
        EXPECT_EQ(manager->GetSystem()->MixFrames(frames, out.data()), AudioEngine::Result::Ok);
        return out;
    }

    EngineTestStartup startup;
    CallbackListSnapshot configurationListeners{GlobalCallbacks::Get()[GlobalList::AudioConfigurationChanged]};
    AudioManager* manager = nullptr;
};
