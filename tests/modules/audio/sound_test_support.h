#pragma once
// Sounds for the audio module's tests: WAV and FLAC files written by the test through
// libsndfile into the working folder (the layer's file callbacks take relative names only),
// a started audio manager with its sound manager, and the layer's call log.

#include <sndfile.h>

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "files/file_system.h"
#include "modules/audio/audio_channel.h"
#include "objects/entity.h"
#include "objects/object_destruction.h"
#include "objects/transform/transform.h"
#include "runtime/time_manager.h"
#include "modules/audio/sound_handle.h"
#include "platform/audio/call_log.h"
#include "tests/modules/audio/audio_test_support.h"

// Reports of one mode (ReportMode::Error or ReportMode::Warning).
inline size_t CountMode(const ReportCapture& reports, uint32_t mode)
{
    size_t count = 0;
    for (const ReportCapture::Entry& entry : reports.Reports())
        count += entry.mode == mode ? 1 : 0;
    return count;
}

// Writes samples (interleaved) as a file of format at path.
inline std::string WriteSoundFile(const std::string& path, int format, const std::vector<float>& samples,
                                  int32_t channels, int32_t rate)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
    if (file != nullptr) {
        sf_writef_float(file, samples.data(), sf_count_t(samples.size() / size_t(channels)));
        sf_close(file);
    }
    return path;
}

// A rising sine sweep from 300 Hz, at most 0.5.
inline std::vector<float> SineSweep(uint32_t frames, int32_t rate)
{
    std::vector<float> samples(frames);
    for (uint32_t frame = 0; frame < frames; ++frame) {
        const double t = double(frame) / rate;
        samples[frame] = float(0.5 * std::sin(6.283185307179586 * (300.0 + 600.0 * t) * t));
    }
    return samples;
}

class SoundFixture : public AudioManagerFixture {
protected:
    void SetUp() override
    {
        std::string pattern = ::testing::TempDir();
        if (pattern.empty() || pattern.back() != '/')
            pattern += '/';
        pattern += "audio_sound_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        // Up to the message matrix with the runtime's classes: sources and listeners live on
        // entities with transforms, and read the time manager's step.
        EngineTestStartupOptions options;
        options.libraries = {SerializeTestLibrary(), RuntimeTestLibrary(), AudioTestLibrary()};
        ExtendStartup(options);
        startup.Start(EngineTestStage::MessageMatrix, std::move(options));
        AudioEngine::SetDefaultOutputType(AudioEngine::OutputType::Memory);
        time = static_cast<TimeManager*>(ProduceObject(&TimeManager::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        time->ResetToDefaults();
        time->Reset(true);
        SetGlobalManager(TimeManager::GlobalManagerSlot, time);
        // Clip paths resolve against the file system's current directory, as data paths do.
        FileSystem::Create();
        FileSystem::Get().SetCurrentDirectory(folder.c_str());
        AudioManager& audio = Make();
        audio.OnLoaded(LoadMode::AfterRead);
        ASSERT_NE(audio.GetSoundManager(), nullptr);
        AudioEngine::SetCallLog(&log);
    }
    void TearDown() override
    {
        log.holdOpens = false;
        AudioEngine::SetCallLog(nullptr);
        // Latest first: a child made under an earlier entity goes before its parent.
        for (auto entity = entities.rbegin(); entity != entities.rend(); ++entity)
            DestroyEntityHierarchy(*entity);
        entities.clear();
        AudioManagerFixture::TearDown();
        FileSystem::Destroy();
        for (const std::string& file : files)
            std::remove((folder + "/" + file).c_str());
        rmdir(folder.c_str());
    }
    // Test classes of a derived fixture join the start-up here.
    virtual void ExtendStartup(EngineTestStartupOptions&) {}
    SoundManager& Sounds() { return *manager->GetSoundManager(); }
    std::string Wav(const char* stem, uint32_t frames = 4410, int32_t rate = 44100)
    {
        return File(std::string(stem) + ".wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, SineSweep(frames, rate), rate);
    }
    // A mono file in the folder; its relative name.
    std::string File(const std::string& name, int format, const std::vector<float>& samples, int32_t rate)
    {
        WriteSoundFile(folder + "/" + name, format, samples, 1, rate);
        files.push_back(name);
        return name;
    }
    SoundResource Resource(const std::string& path)
    {
        SoundResource resource;
        resource.path = path.c_str();
        return resource;
    }
    // Waits for the layer's worker to finish an open, then runs one sound-manager update.
    void UpdateWhenOpened(SoundEntry* entry)
    {
        AudioEngine::Sound* sound = entry->container != nullptr ? entry->container : entry->playable;
        int32_t state = AudioEngine::OpenState::Loading;
        for (int32_t tries = 0; tries < 5000 && state == AudioEngine::OpenState::Loading; ++tries) {
            sound->GetOpenState(&state, nullptr, nullptr, nullptr);
            if (state == AudioEngine::OpenState::Loading)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        Sounds().Update();
    }

    // An active entity at the position with a transform and the components.
    Entity* MakeEntity(const char* name, const Vector3f& position, std::initializer_list<const char*> components)
    {
        Entity* entity = Entity::CreateWithComponents(name, {"Transform"});
        entity->GetTransform()->SetPosition(position);
        Entity::AddComponentsByName(entity, components);
        entities.push_back(entity);
        return entity;
    }
    template <class T>
    static T* Get(Entity* entity)
    {
        return static_cast<T*>(entity->QueryComponentByTypeRange(T::typeRecord));
    }

    // Whether unit is in group's chain: the group's head feeds it, directly or through the
    // units before it.
    static bool InChain(AudioEngine::ChannelGroup* group, AudioEngine::Unit* unit)
    {
        AudioEngine::Unit* at = nullptr;
        group->GetHead(&at);
        for (int32_t steps = 0; at != nullptr && steps < 64; ++steps) {
            if (at == unit)
                return true;
            AudioEngine::Unit* next = nullptr;
            int32_t outputs = 0;
            at->GetNumOutputs(&outputs);
            if (outputs == 0)
                return false;
            at->GetOutput(0, &next, nullptr);
            at = next;
        }
        return false;
    }

    AudioEngine::CallLog log;
    TimeManager* time = nullptr;
    std::vector<Entity*> entities;
    std::string folder;
    std::vector<std::string> files;
};
