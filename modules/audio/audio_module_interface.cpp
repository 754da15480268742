#include "modules/audio/audio_module_interface.h"

#include "modules/audio/audio_manager.h"

void AudioModuleOperations::SetPaused(bool paused)
{
    if (AudioManager* manager = GetAudioManager())
        manager->SetPaused(paused);
}

void AudioModuleOperations::SetApplicationPaused(bool paused)
{
    if (AudioManager* manager = GetAudioManager())
        manager->SetApplicationPaused(paused);
}

void AudioModuleOperations::FixedUpdate()
{
    if (AudioManager* manager = GetAudioManager())
        manager->FixedUpdate();
}

void AudioModuleOperations::Update()
{
    if (AudioManager* manager = GetAudioManager())
        manager->Update();
}

void AudioModuleOperations::ManagerAfterLoad(int32_t mode)
{
    if (AudioManager* manager = GetAudioManager())
        manager->OnLoaded(static_cast<LoadMode>(mode));
}

bool AudioModuleOperations::SelectOutputDriver(const uint32_t* guidWords)
{
    AudioManager* manager = GetAudioManager();
    if (manager == nullptr)
        return false;
    if (guidWords == nullptr)
        return manager->SelectOutputDriver(nullptr);
    AudioEngine::AudioGuid guid;
    for (int32_t word = 0; word < 4; ++word)
        guid.words[word] = guidWords[word];
    return manager->SelectOutputDriver(&guid);
}

int32_t AudioModuleOperations::HasOutputDriver()
{
    AudioManager* manager = GetAudioManager();
    return manager != nullptr ? manager->GetOutputDriverCount() : 0;
}

bool AudioModuleOperations::IsAudioDisabled()
{
    AudioManager* manager = GetAudioManager();
    return manager == nullptr || manager->disableAudio != 0;
}
