// Engine.Core.AudioSettings, the listener's static calls and Engine.Core.Microphone: all of
// them reach the one audio manager, which exists for the whole run. Queries of the library
// report that audio is disabled (when it is) and answer 0 while there is no library system.

#include "core/log/report.h"
#include "core/text/string_utilities.h"
#include "modules/audio/audio_error_string.h"
#include "modules/audio/audio_manager.h"
#include "modules/audio/bindings/audio_binding_support.h"
#include "modules/audio/bindings/audio_bindings.h"
#include "platform/audio/audio_system.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/script_wrapper.h"

namespace {

using Binding::ToBool;

// Returns a reference so that callers can chain a call without a null test; a missing manager ends
// the script call with an exception instead.
AudioManager& Manager()
{
    AudioManager* manager = GetAudioManager();
    if (manager == nullptr)
        ScriptException::ThrowD("The audio manager is not loaded");
    return *manager;
}

// ---- Settings ---------------------------------------------------------------------------------

int32_t GetDriverSpeakerMode() { return Manager().GetDriverSpeakerMode(); }
int32_t GetSpeakerMode() { return Manager().speakerMode; }
// A fixed value scripts can read back to see that the settings calls reach the manager.
constexpr int32_t ScriptReadableValue = 1;
int32_t GetScriptReadableValue()
{
    // Called only for its check: the value is returned only if the manager exists, otherwise the
    // exception is thrown.
    Manager();
    return ScriptReadableValue;
}
double GetDSPTime() { return Manager().GetDSPTime(); }
bool GetAudioDisabled() { return Manager().disableAudio != 0; }

int32_t GetOutputSampleRate()
{
    AudioManager& manager = Manager();
    AudioEngine::System* system = SystemOrReport(manager);
    if (system == nullptr)
        return 0;
    // Only the sample rate is wanted, so the other outputs are passed as null. Starting at 0 gives
    // a defined answer even if the library call leaves the rate unwritten.
    int32_t rate = 0;
    AUDIO_CHECK(system->GetSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr));
    return rate;
}

void GetDSPBufferSize(int32_t* length, int32_t* count)
{
    AudioManager& manager = Manager();
    AudioEngine::System* system = SystemOrReport(manager);
    if (system == nullptr)
        return;
    // The library counts frames unsigned while scripts take a signed number, so both values land
    // in locals first and are converted afterwards.
    uint32_t frames = 0;
    int32_t buffers = 0;
    AUDIO_CHECK(system->GetDSPBufferSize(&frames, &buffers));
    *length = int32_t(frames);
    *count = buffers;
}

// The deprecated setters: one field of the configuration replaced and the whole applied.
struct DeprecatedSetter {
    // A pointer to member selects which configuration field a setter replaces, which lets
    // ApplyDeprecated serve all three setters.
    int32_t AudioConfiguration::*field;
    const char* deprecated;
    const char* failed;
};
constexpr DeprecatedSetter SpeakerModeSetter{&AudioConfiguration::speakerMode,
                                             "Setting the speaker mode directly is deprecated: reset the configuration instead.",
                                             "The speaker mode could not be applied."};
constexpr DeprecatedSetter SampleRateSetter{&AudioConfiguration::sampleRate,
                                            "Setting the output sample rate directly is deprecated: reset the configuration instead.",
                                            "The output sample rate could not be applied."};
constexpr DeprecatedSetter BufferSizeSetter{&AudioConfiguration::dspBufferSize,
                                            "Setting the DSP buffer size directly is deprecated: reset the configuration instead.",
                                            "The DSP buffer size could not be applied."};

// Starts from the manager's current configuration so that the fields not named by the setter keep
// their values: SetOutputSampleRate(48000) changes sampleRate alone, then the whole configuration
// is applied. The deprecation warning comes first and appears whether or not the change succeeds;
// the second warning appears only when the manager refuses the configuration.
void ApplyDeprecated(const DeprecatedSetter& setter, int32_t value)
{
    AudioManager& manager = Manager();
    ReportAt(setter.deprecated, ReportMode::Warning);
    AudioConfiguration configuration = manager.GetConfiguration();
    configuration.*setter.field = value;
    if (!manager.SetConfiguration(configuration))
        ReportAt(setter.failed, ReportMode::Warning);
}

void SetSpeakerMode(int32_t value) { ApplyDeprecated(SpeakerModeSetter, value); }
void SetOutputSampleRate(int32_t value) { ApplyDeprecated(SampleRateSetter, value); }
void SetDSPBufferSize(int32_t value) { ApplyDeprecated(BufferSizeSetter, value); }

void GetConfiguration(AudioConfiguration* result) { *result = Manager().GetConfiguration(); }
// A null configuration throws before the manager is reached. A refused one is answered with false
// and, unlike in the deprecated setters, no warning is added here.
bool Reset(const AudioConfiguration* configuration)
{
    ScriptException::ThrowIfNullArgument(configuration);
    return Manager().SetConfiguration(*configuration);
}

// The properties of hardware mixing, which no output of this platform offers.
constexpr const char* HardwareVoicesMessage = "Hardware voices are not supported: every voice is mixed in software.";
constexpr const char* Hardware3DMessage = "Hardware 3D audio is not supported: 3D voices are mixed in software.";
constexpr const char* HardwareReverbMessage = "Hardware reverb is not supported: use reverb zones and filters.";
// The comma operator makes the report first and then yields 0 as the value of the return. The
// matching setters make the same report and ignore their argument.
int32_t GetHardwareVoices() { return ReportAt(HardwareVoicesMessage, ReportMode::Error), 0; }
void SetHardwareVoices(int32_t) { ReportAt(HardwareVoicesMessage, ReportMode::Error); }
int32_t GetHardware3D() { return ReportAt(Hardware3DMessage, ReportMode::Error), 0; }
void SetHardware3D(int32_t) { ReportAt(Hardware3DMessage, ReportMode::Error); }
int32_t GetHardwareReverb() { return ReportAt(HardwareReverbMessage, ReportMode::Error), 0; }
void SetHardwareReverb(int32_t) { ReportAt(HardwareReverbMessage, ReportMode::Error); }

// ---- Listener -----------------------------------------------------------------------------------

float GetListenerVolume() { return Manager().GetAppliedListenerVolume(); }
void SetListenerVolume(float volume) { Manager().SetListenerVolume(volume); }
bool GetListenerPause() { return Manager().IsPaused(); }
void SetListenerPause(int32_t paused) { Manager().SetPaused(ToBool(paused)); }

// OutputSamples fills in the system as well as returning the elements, and it returns null when
// there is no system. A non-null result therefore means the system can be used without a second
// test. The array's length decides how many samples are requested.
void GetListenerOutputData(ScriptArrayPtr samples, int32_t channel)
{
    AudioEngine::System* system = nullptr;
    if (float* data = OutputSamples(samples, channel, system))
        AUDIO_CHECK(system->GetWaveData(data, int32_t(ScriptArray::Length(samples)), channel));
}

// Follows the same path as the output data, with the window number handed to the library as the
// script gave it.
void GetListenerSpectrumData(ScriptArrayPtr samples, int32_t channel, int32_t window)
{
    AudioEngine::System* system = nullptr;
    if (float* data = OutputSamples(samples, channel, system))
        AUDIO_CHECK(system->GetSpectrum(data, int32_t(ScriptArray::Length(samples)), channel, window));
}

// ---- Record devices -----------------------------------------------------------------------------

// The record driver of the name, or -1 (every call then does nothing).
int32_t DeviceOf(const ScriptStringArg& name) { return Manager().GetRecordDeviceIndex(name.ToStdString().c_str()); }

// The names are copied into a CoreStringVector, the container given to the converter that builds
// the script array.
ScriptArrayPtr GetRecordDevices()
{
    CoreStringVector names;
    for (const CoreString& name : Manager().GetRecordDevices())
        names.push_back(name);
    return Binding::StringVectorToArray(names);
}

// The device is looked up by name at each call, so no driver index is held between calls. An
// unknown name gives a null clip. Otherwise the manager answers with an instance id, which is
// turned into the script object of the recorded clip.
ScriptObjectPtr StartRecording(ScriptStringArg name, int32_t loop, int32_t lengthSeconds, int32_t frequency)
{
    const int32_t device = DeviceOf(name);
    if (device == -1)
        return nullptr;
    return ScriptObject::WrapperOfInstanceId(Manager().StartRecording(device, ToBool(loop), lengthSeconds, frequency));
}

void EndRecording(ScriptStringArg name)
{
    const int32_t device = DeviceOf(name);
    // The index -1 means that no device has this name, so it must not be passed on as a driver
    // number.
    if (device != -1)
        Manager().StopRecording(device);
}

bool IsRecording(ScriptStringArg name)
{
    const int32_t device = DeviceOf(name);
    // The test for -1 comes first, so the manager is never asked about a device that was not
    // found; such a device simply counts as not recording.
    return device != -1 && Manager().IsRecording(device);
}

int32_t GetRecordPosition(ScriptStringArg name)
{
    const int32_t device = DeviceOf(name);
    // An unknown device answers 0, the same number as a position at the very start, so a script
    // tells the two apart by other means, such as the device list.
    return device != -1 ? int32_t(Manager().GetRecordPosition(device)) : 0;
}

void GetRecordDeviceCaps(ScriptStringArg name, int32_t* minFrequency, int32_t* maxFrequency)
{
    const int32_t device = DeviceOf(name);
    if (device != -1)
        Manager().GetRecordDeviceCaps(device, minFrequency, maxFrequency);
}

// The function's own name becomes part of the call name: SETTINGS_CALL(Reset) registers
// "Engine.Core.AudioSettings::Reset". Renaming such a function therefore also changes the name
// under which scripts find it.
#define SETTINGS_CALL(function) BindNativeCall<&function>(AUDIO_SETTINGS_CLASS #function)
// The listener and record calls give their script name separately, because their functions are
// named differently here: GetListenerVolume is registered as
// "Engine.Core.AudioListener::GetVolume".
#define LISTENER_CALL(function, name) BindNativeCall<&function>(AUDIO_LISTENER_CLASS name)
#define RECORD_CALL(function, name) BindNativeCall<&function>(AUDIO_RECORD_CLASS name)

// The end mark has to stay last. MainEntries copies this table entry by entry and stops at the
// first one without a name, so a call placed after the mark would not be registered.
const NativeCallBinding Entries[] = {
    SETTINGS_CALL(GetDriverSpeakerMode),
    SETTINGS_CALL(GetSpeakerMode),
    SETTINGS_CALL(SetSpeakerMode),
    SETTINGS_CALL(GetOutputSampleRate),
    SETTINGS_CALL(SetOutputSampleRate),
    SETTINGS_CALL(SetDSPBufferSize),
    SETTINGS_CALL(GetScriptReadableValue),
    SETTINGS_CALL(GetDSPTime),
    SETTINGS_CALL(GetAudioDisabled),
    SETTINGS_CALL(GetConfiguration),
    SETTINGS_CALL(Reset),
    SETTINGS_CALL(GetDSPBufferSize),
    SETTINGS_CALL(GetHardwareVoices),
    SETTINGS_CALL(SetHardwareVoices),
    SETTINGS_CALL(GetHardware3D),
    SETTINGS_CALL(SetHardware3D),
    SETTINGS_CALL(GetHardwareReverb),
    SETTINGS_CALL(SetHardwareReverb),
    LISTENER_CALL(GetListenerVolume, "GetVolume"),
    LISTENER_CALL(SetListenerVolume, "SetVolume"),
    LISTENER_CALL(GetListenerPause, "GetPause"),
    LISTENER_CALL(SetListenerPause, "SetPause"),
    LISTENER_CALL(GetListenerOutputData, "GetOutputData"),
    LISTENER_CALL(GetListenerSpectrumData, "GetSpectrumData"),
    RECORD_CALL(GetRecordDevices, "GetDevices"),
    RECORD_CALL(StartRecording, "Start"),
    RECORD_CALL(EndRecording, "End"),
    RECORD_CALL(IsRecording, "IsRecording"),
    RECORD_CALL(GetRecordPosition, "GetPosition"),
    RECORD_CALL(GetRecordDeviceCaps, "GetDeviceCaps"),
    NativeCallBinding::EndMark(),
};

}  // namespace

// The span covers the whole array with its end mark, and stays valid because the array has static
// storage.
std::span<const NativeCallBinding> AudioBindings::SettingsEntries() { return Entries; }
