// AudioManager: the output driver choice, the layer's system events and the
// configuration-changed event.

#include "core/log/report.h"
#include "core/startup/global_callbacks.h"
#include "core/text/format_string.h"
#include "modules/audio/audio_error_string.h"
#include "modules/audio/audio_manager.h"

using namespace AudioEngine;

namespace {

// The callback lives in a function-local static, so it is ready on first use, whatever order
// static initialisers run in. It stays null until set, and DispatchConfigurationChanged tests for
// that.
AudioScriptConfigurationChanged& ScriptCall()
{
    static AudioScriptConfigurationChanged call = nullptr;
    return call;
}

}  // namespace

void SetAudioScriptConfigurationChanged(AudioScriptConfigurationChanged call) { ScriptCall() = call; }

int32_t AudioManager::GetOutputDriverCount()
{
    if (system == nullptr)
        return 0;
    int32_t count = 0;
    if (AUDIO_CHECK(system->GetNumDrivers(&count)) != Result::Ok)
        return 0;
    return count;
}

// Picks the output driver by identifier, because indices shift when devices come and go. A null or
// zero guid clears the stored choice and takes driver 0. True means the wanted device is in use.
// SystemCallback passes the stored guid itself, so guid may point at outputDriverGuid.
bool AudioManager::SelectOutputDriver(const AudioGuid* guid)
{
    if (system == nullptr)
        return false;
    if (guid == nullptr || guid->IsZero()) {
        outputDriverGuid = AudioGuid{};
        return system->SetDriver(0) == Result::Ok;
    }
    int32_t count = 0;
    int32_t current = -1;
    if (system->GetNumDrivers(&count) != Result::Ok || system->GetDriver(&current) != Result::Ok)
        return false;
    char name[DriverNameSize];
    AudioGuid found;
    // The device already in use needs no SetDriver, and this path raises no change flags.
    if (system->GetDriverInfo(current, name, sizeof(name), &found) == Result::Ok && found == *guid)
        return true;
    for (int32_t index = 0; index < count; ++index) {
        if (system->GetDriverInfo(index, name, sizeof(name), &found) != Result::Ok || !(found == *guid))
            continue;
        const int32_t result = system->SetDriver(index);
        // A driver that matches but fails to start ends the search, and the previous driver is put
        // back. After other errors the loop goes on to later indices.
        if (result == Result::DriverFailed) {
            system->SetDriver(current);
            return false;
        }
        if (result == Result::Ok) {
            configurationChanged = 1;
            deviceChanged = 1;
            outputDriverGuid = *guid;
            return true;
        }
    }
    return false;
}

int32_t AudioManager::SystemCallback(System* system, int32_t kind, void* data1, void* data2)
{
    (void)data1;
    switch (kind) {
    case SystemCallbackKind::DriverListChanged: {
        int32_t count = 0;
        const int32_t result = system != nullptr ? system->GetNumDrivers(&count) : Result::InvalidHandle;
        // With a failed count or an empty driver list, the current choice and the flags stay as
        // they are.
        if (result != Result::Ok || count == 0)
            return result;
        AudioManager* manager = Get();
        if (manager == nullptr)
            return result;
        if (manager->SelectOutputDriver(&manager->outputDriverGuid)) {
            // Both flags are set here because SelectOutputDriver raises them only when it switches
            // by index, not when the device is already current or driver 0 is taken.
            manager->configurationChanged = 1;
            manager->deviceChanged = 1;
        } else {
            const CoreString message = FormatString("The audio output device was lost (%s); audio restarts on the "
                                                    "next frame.",
                                                    AudioErrorString(Result::Ok));
            ReportAt(message.c_str(), ReportMode::Warning);
            manager->reloadRequested = 1;
        }
        return result;
    }
    case SystemCallbackKind::BadUnitConnection:
        return data2 != nullptr ? Result::InvalidParameter : Result::Ok;
    default:
        return Result::Ok;
    }
}

void AudioManager::DispatchConfigurationChanged()
{
    if (configurationChanged == 0)
        return;
    // The flags are copied and cleared before the handlers run. A handler that calls
    // SetConfiguration sets them again through Reload and re-enters this method, which eventDepth
    // bounds. An event past the limit is lost, not delayed, since its flags are already cleared.
    const bool device = deviceChanged != 0;
    configurationChanged = 0;
    deviceChanged = 0;
    if (++eventDepth > MaximumEventDepth) {
        ReportAt("The audio configuration-changed event recursed; the nested event is dropped.", ReportMode::Error);
        --eventDepth;
        return;
    }
    GlobalCallbacks::Get().Invoke<GlobalList::AudioConfigurationChanged>(device);
    if (AudioScriptConfigurationChanged call = ScriptCall())
        call(device);
    --eventDepth;
}
