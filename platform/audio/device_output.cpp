#include <SDL2/SDL.h>

#include <algorithm>
#include <cstring>

#include "platform/audio/audio_memory.h"
#include "platform/audio/audio_output.h"

namespace AudioEngine {

namespace {

// The sound device through SDL2's audio subsystem, mixed in SDL's own audio thread. SDL's
// dummy and disk drivers write nowhere anyone hears: with either, the output has no drivers.
class DeviceOutput : public Output {
public:
    DeviceOutput()
    {
        // The engine handles its own signals: SDL's events subsystem would otherwise take
        // SIGINT and SIGTERM for itself.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (SDL_InitSubSystem(SDL_INIT_AUDIO | SDL_INIT_EVENTS) != 0)
            return;
        subsystemStarted = true;
        const char* backend = SDL_GetCurrentAudioDriver();
        usable = backend != nullptr && std::strcmp(backend, "dummy") != 0 && std::strcmp(backend, "disk") != 0;
    }
    ~DeviceOutput() override
    {
        Stop();
        if (subsystemStarted)
            SDL_QuitSubSystem(SDL_INIT_AUDIO | SDL_INIT_EVENTS);
    }

    int32_t GetNumDrivers(int32_t* count) override
    {
        if (count == nullptr)
            return Result::InvalidParameter;
        *count = usable ? std::max(SDL_GetNumAudioDevices(0), 0) : 0;
        return Result::Ok;
    }
    int32_t GetDriver(int32_t index, DriverRecord* record) override
    {
        int32_t count = 0;
        GetNumDrivers(&count);
        if (record == nullptr || index < 0 || index >= count)
            return Result::InvalidParameter;
        const char* name = SDL_GetAudioDeviceName(index, 0);
        if (name == nullptr)
            return Result::InvalidParameter;
        CopyName(record->name, name, DriverNameSize);
        record->guid = GuidOfName(name);
        SDL_AudioSpec format{};
        if (SDL_GetAudioDeviceSpec(index, 0, &format) == 0) {
            record->sampleRate = format.freq > 0 ? format.freq : 48000;
            record->speakerMode = SpeakerModeOfChannels(format.channels);
        }
        record->caps = record->speakerMode > 2 ? DriverCaps::OutputMultichannel : 0;
        return Result::Ok;
    }
    int32_t CheckDriver(int32_t index) override
    {
        DriverRecord record;
        return GetDriver(index, &record) == Result::Ok ? Result::Ok : Result::DriverFailed;
    }
    int32_t Start(const OutputFormat& format, OutputMixer& target) override
    {
        Stop();
        DriverRecord record;
        if (GetDriver(format.driver, &record) != Result::Ok)
            return Result::OutputFailed;
        mixer = &target;
        channels = format.channels;
        blockLength = format.blockLength;
        SDL_AudioSpec want{};
        want.freq = format.sampleRate;
        want.format = AUDIO_F32SYS;
        want.channels = static_cast<Uint8>(format.channels);
        want.samples = static_cast<Uint16>(std::min<uint32_t>(format.blockLength, 32768));
        want.callback = &DeviceOutput::Fill;
        want.userdata = this;
        SDL_AudioSpec have{};
        // No allowed changes: SDL converts to whatever the device takes.
        device = SDL_OpenAudioDevice(record.name, 0, &want, &have, 0);
        if (device == 0)
            return Result::OutputFailed;
        lost = false;
        SDL_PauseAudioDevice(device, 0);
        return Result::Ok;
    }
    void Stop() override
    {
        if (device == 0)
            return;
        SDL_CloseAudioDevice(device);
        device = 0;
    }
    bool TakeDriverListChange() override
    {
        if (!subsystemStarted)
            return false;
        SDL_PumpEvents();
        SDL_Event events[16];
        bool changed = false;
        int32_t taken = 0;
        while ((taken = SDL_PeepEvents(events, 16, SDL_GETEVENT, SDL_AUDIODEVICEADDED, SDL_AUDIODEVICEREMOVED)) > 0) {
            for (int32_t index = 0; index < taken; ++index) {
                if (events[index].adevice.iscapture != 0)
                    continue;
                changed = true;
                if (events[index].type == SDL_AUDIODEVICEREMOVED && events[index].adevice.which == device)
                    lost = true;
            }
        }
        return changed;
    }
    bool DeviceLost() const override { return device != 0 && lost; }

private:
    static int32_t SpeakerModeOfChannels(int32_t count)
    {
        switch (count) {
        case 1: return SpeakerMode::Mono;
        case 4: return SpeakerMode::Quad;
        case 5: return SpeakerMode::Surround;
        case 6: return SpeakerMode::FivePointOne;
        case 8: return SpeakerMode::SevenPointOne;
        default: return SpeakerMode::Stereo;
        }
    }
    // On SDL's audio thread.
    static void Fill(void* user, Uint8* stream, int length)
    {
        auto* self = static_cast<DeviceOutput*>(user);
        auto* out = reinterpret_cast<float*>(stream);
        const uint32_t frameBytes = static_cast<uint32_t>(self->channels) * sizeof(float);
        uint32_t frames = static_cast<uint32_t>(length) / frameBytes;
        while (frames > 0) {
            const uint32_t block = std::min(frames, self->blockLength);
            self->mixer->MixBlock(out, block);
            out += static_cast<size_t>(block) * static_cast<size_t>(self->channels);
            frames -= block;
        }
    }

    bool subsystemStarted = false;
    bool usable = false;
    bool lost = false;
    SDL_AudioDeviceID device = 0;
    OutputMixer* mixer = nullptr;
    int32_t channels = 2;
    uint32_t blockLength = 1024;
};

}  // namespace

Output* CreateDeviceOutput() { return LayerNew<DeviceOutput>(); }

}  // namespace AudioEngine
