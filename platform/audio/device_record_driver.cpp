#include "platform/audio/device_record_driver.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "platform/audio/audio_output.h"
#include "platform/audio/record_driver.h"

namespace AudioEngine {

namespace {

constexpr int32_t LowestFrequency = 8000;
constexpr int32_t HighestFrequency = 192000;

// SDL's audio subsystem for as long as the object lives (SDL counts its users).
class AudioSubsystem {
public:
    AudioSubsystem()
    {
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
            return;
        started = true;
        const char* backend = SDL_GetCurrentAudioDriver();
        usable = backend != nullptr && std::strcmp(backend, "dummy") != 0 && std::strcmp(backend, "disk") != 0;
    }
    ~AudioSubsystem()
    {
        if (started)
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    AudioSubsystem(const AudioSubsystem&) = delete;
    AudioSubsystem& operator=(const AudioSubsystem&) = delete;
    bool Usable() const { return started && usable; }

private:
    bool started = false;
    bool usable = false;
};

// One capture device, opened mono float at the recording's frequency; SDL converts from what
// the device gives.
class DeviceRecordDriver final : public RecordDriver {
public:
    explicit DeviceRecordDriver(const char* deviceName) : name(deviceName), guid(GuidOfName(deviceName)) {}
    ~DeviceRecordDriver() override { Close(); }

    const char* Name() const override { return name.c_str(); }
    AudioGuid Guid() const override { return guid; }
    uint32_t Caps() const override { return RecordCaps::Pcm16 | RecordCaps::Float; }
    int32_t MinFrequency() const override { return LowestFrequency; }
    int32_t MaxFrequency() const override { return HighestFrequency; }
    bool Open(int32_t frequency) override
    {
        Close();
        if (frequency < LowestFrequency || frequency > HighestFrequency)
            return false;
        subsystem = std::make_unique<AudioSubsystem>();
        if (!subsystem->Usable()) {
            subsystem.reset();
            return false;
        }
        SDL_AudioSpec want{};
        want.freq = frequency;
        want.format = AUDIO_F32SYS;
        want.channels = 1;
        want.samples = 1024;
        SDL_AudioSpec have{};
        device = SDL_OpenAudioDevice(name.c_str(), 1, &want, &have, 0);
        if (device == 0) {
            subsystem.reset();
            return false;
        }
        SDL_PauseAudioDevice(device, 0);
        return true;
    }
    void Close() override
    {
        if (device != 0)
            SDL_CloseAudioDevice(device);
        device = 0;
        subsystem.reset();
    }
    bool IsDevice() const override { return true; }
    uint32_t Take(float* out, uint32_t frames) override
    {
        if (device == 0 || out == nullptr || frames == 0)
            return 0;
        const uint32_t bytes = SDL_DequeueAudio(device, out, frames * uint32_t(sizeof(float)));
        return bytes / uint32_t(sizeof(float));
    }

private:
    std::string name;
    AudioGuid guid;
    std::unique_ptr<AudioSubsystem> subsystem;
    SDL_AudioDeviceID device = 0;
};

}  // namespace

int32_t RefreshDeviceRecordDrivers()
{
    RemoveDeviceRecordDrivers();
    const AudioSubsystem subsystem;
    if (!subsystem.Usable())
        return 0;
    const int32_t count = std::max(SDL_GetNumAudioDevices(1), 0);
    int32_t listed = 0;
    for (int32_t index = 0; index < count; ++index) {
        const char* deviceName = SDL_GetAudioDeviceName(index, 1);
        if (deviceName == nullptr)
            continue;
        AddRecordDriver(std::make_unique<DeviceRecordDriver>(deviceName));
        ++listed;
    }
    return listed;
}

}  // namespace AudioEngine
