// AudioManager: starting, configuring, releasing and reloading the audio engine layer's system,
// and the frame update.

#include <cstring>

#include "core/log/report.h"
#include "core/memory/labelled_new.h"
#include "core/text/format_string.h"
#include "modules/audio/audio_dsp_host_clock.h"
#include "modules/audio/audio_effect_plugin.h"
#include "modules/audio/audio_error_string.h"
#include "modules/audio/audio_filter_base.h"
#include "modules/audio/audio_manager.h"
#include "modules/audio/audio_middleware.h"
#include "modules/audio/audio_system_file.h"
#include "modules/audio/audio_labels.h"
#include "modules/audio/audio_listener.h"
#include "modules/audio/audio_source.h"
#include "modules/audio/mixer/mixer_asset.h"
#include "modules/audio/reverb_zone.h"
#include "modules/audio/script_filter_unit.h"
#include "modules/audio/script_sample_buffers.h"
#include "modules/audio/sound_handle.h"
#include "objects/global_manager_table.h"
#include "objects/instance_id_map.h"
#include "runtime/frame_flags.h"
#include "runtime/time_manager.h"

using namespace AudioEngine;

namespace {

// Outlives single starts, so reloads on a machine without a device do not repeat the message.
bool noSoundLogged = false;

// Refreshes the host clock's rate and block length from the running system.
void RefreshHostClock(System& system, bool restartTick)
{
    AudioDspHostClock& clock = GetAudioDspHostClock();
    int32_t rate = 0;
    AUDIO_CHECK(system.GetSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr));
    clock.sampleRate.store(static_cast<uint32_t>(rate), std::memory_order_relaxed);
    // The frame update passes false and refreshes only the rate, leaving the tick and block length
    // alone. StartSystem passes true, because a newly started system has its own clock and perhaps
    // another block length.
    if (!restartTick)
        return;
    uint32_t length = 0;
    AUDIO_CHECK(system.GetDSPBufferSize(&length, nullptr));
    clock.bufferLength.store(length, std::memory_order_relaxed);
    uint64_t tick = 0;
    AUDIO_CHECK(system.GetDSPClock(&tick));
    clock.tick.store(tick, std::memory_order_relaxed);
}

}  // namespace

// Turns a layer result into a yes or no. Anything but Ok is stored as the last error and logged
// with the step's text in front. Some callers ignore the answer and use this only to log.
bool AudioManager::CheckResult(int32_t result, const char* step)
{
    if (result == Result::Ok)
        return true;
    lastErrorText = CoreString(AudioErrorString(result));
    lastErrorCode = result;
    const CoreString message = FormatString("%s %s", step, AudioErrorString(result));
    ReportAt(message.c_str(), ReportMode::Error);
    return false;
}

// ---- Start ---------------------------------------------------------------------------------

bool AudioManager::StartSystem()
{
    // InitSystem failure sets this flag, so later starts stop here instead of trying again.
    if (disableAudio != 0)
        return false;
    uint32_t level = 0;
    // The calls run left to right as part of the condition: the level is changed only if it could
    // be read and differs, and only the one refusal code is logged.
    if (GetDiagnosticLevel(&level) == Result::Ok && level != BuiltDiagnosticLevel &&
        SetDiagnosticLevel(BuiltDiagnosticLevel) == Result::PluginOrDiagnostic)
        ReportAt("The audio engine refused its diagnostic level.", ReportMode::Error);

    // Runs only for the first start. A reload closes the system but keeps the object, so creation
    // and the file callbacks are not repeated. The memory callbacks are set before Create, so that
    // the layer's allocations go through them from the beginning.
    if (system == nullptr) {
        SetMemoryCallbacks(nullptr, 0, &AudioMiddleware::Alloc, &AudioMiddleware::Realloc, &AudioMiddleware::Free,
                           0xFFFFFFFFu);
        System* created = nullptr;
        if (!CheckResult(System::Create(&created), "Creating the audio system failed:"))
            return false;
        system = created;
        system->SetFileCallbacks(&AudioSystemFile::Open, &AudioSystemFile::Close, &AudioSystemFile::Read,
                                 &AudioSystemFile::Seek, nullptr, nullptr, -1);
    }
    uint32_t version = 0;
    AUDIO_CHECK(system->GetVersion(&version));
    // The stream buffer size is set before InitSystem starts the output, as are the two callbacks
    // that follow.
    if (!CheckResult(system->SetStreamBufferSize(StreamFileBufferSize, StreamFileBufferUnit),
                     "Setting the audio stream buffer failed:"))
        return false;
    if (!CheckResult(system->SetCallback(&AudioManager::SystemCallback), "Setting the audio system callback failed:"))
        return false;
    if (!CheckResult(system->Set3DRolloffCallback(&AudioSource::RolloffCallback), "Setting the audio distance callback failed:"))
        return false;
    // Without a working output, not even the silent one, the system is released and audio is
    // switched off for good. Callers see this as a null system. Failures further down return false
    // but keep the system object.
    if (!InitSystem()) {
        ReleaseSystemResources();
        system->Release();
        system = nullptr;
        disableAudio = 1;
        return false;
    }
    if (!CheckResult(system->GetMasterChannelGroup(&masterGroup), "Getting the audio master group failed:"))
        return false;
    // The clock gets its rate, length and tick before the unit that is given the clock joins the
    // master group.
    RefreshHostClock(*system, true);

    AudioEffectPluginDefinition definition{};
    // The definition describes itself by its structure sizes. The rest starts as zeros, so the
    // fields not set here are null or 0.
    definition.structureSize = sizeof(AudioEffectPluginDefinition);
    definition.parameterStructureSize = sizeof(AudioEffectPluginParameter);
    std::memcpy(definition.name, HostClockUnitName, sizeof(HostClockUnitName));
    definition.process = &AudioManager::HostClockProcess;
    AudioEffectPluginHandle* handle = AudioEffectPluginHandle::Create(definition);
    // The shared clock is handed to the unit as its user data. The handle is needed only to make
    // the unit and is released below on both the good and the bad path.
    hostClockUnit = handle->Instantiate(system, nullptr, &GetAudioDspHostClock());
    if (hostClockUnit != nullptr)
        AUDIO_CHECK(masterGroup->AddUnit(hostClockUnit, nullptr));
    // BuildGroups is skipped when the unit could not be made. That case is logged just below,
    // while BuildGroups logs its own failures.
    const bool built = hostClockUnit != nullptr && BuildGroups();
    if (hostClockUnit == nullptr)
        CheckResult(Result::PluginOrDiagnostic, "Creating the audio host clock unit failed:");
    handle->Release();
    if (!built)
        return false;
    // Raw memory and placement new are used here, so ReleaseSystemResources must call the
    // destructor and MemFree itself. If the allocation fails, soundManager stays null, which
    // Update tests for.
    if (soundManager == nullptr) {
        void* storage = MemAlloc(sizeof(SoundManager), alignof(SoundManager), AudioLabels::Module, 0);
        if (storage != nullptr)
            soundManager = new (storage) SoundManager();
    }
    // InitSystem may have lowered active.speakerMode to suit the driver. Here active goes back to
    // the requested settings, because OnLoaded compares against them. With the lowered mode left
    // in place, each load on such a device would cause a needless reload.
    active = AudioActiveConfiguration{speakerMode,       sampleRate,     dspBufferSize,
                                      virtualVoiceCount, realVoiceCount, deactivateVirtualEffects};
    // Comes last because it walks the unit graph from the master group's head.
    RewireReverbUnits();
    return true;
}

// Builds two branches under the master group: effects holding main, and bypass holding bypass
// volume. All four groups are made before the first link, since a link needs both ends. If a step
// fails, the groups made so far stay in their members, where ReleaseSystemResources finds them.
bool AudioManager::BuildGroups()
{
    struct Made {
        const char* name;
        ChannelGroup** group;
    };
    const Made made[] = {{EffectsGroupName, &effectsGroup},
                         {MainGroupName, &mainGroup},
                         {BypassGroupName, &bypassGroup},
                         {BypassVolumeGroupName, &bypassVolumeGroup}};
    for (const Made& entry : made)
        if (!CheckResult(system->CreateChannelGroup(entry.name, entry.group), "Creating an audio channel group failed:"))
            return false;
    return CheckResult(masterGroup->AddGroup(effectsGroup), "Linking the audio effects group failed:") &&
           CheckResult(effectsGroup->AddGroup(mainGroup), "Linking the audio main group failed:") &&
           CheckResult(masterGroup->AddGroup(bypassGroup), "Linking the audio bypass group failed:") &&
           CheckResult(bypassGroup->AddGroup(bypassVolumeGroup), "Linking the audio bypass volume group failed:");
}

// Chooses the output and sets the speaker mode, buffer size, sample format and voice count, then
// calls Init. The settings must come before Init, which opens the output with them. Some failures
// here are only logged, and the start goes on with what the layer has.
bool AudioManager::InitSystem()
{
    CheckConsistency();
    int32_t count = 0;
    // A failed count is treated as no drivers, so the start goes on with the silent output.
    if (!CheckResult(system->GetNumDrivers(&count), "Counting the audio output drivers failed:"))
        count = 0;
    if (count == 0 || disableAudio != 0) {
        if (!CheckResult(system->SetOutput(OutputType::NoSound), "Choosing the no-sound audio output failed:"))
            return false;
        if (!noSoundLogged) {
            noSoundLogged = true;
            LogInfo("No audio output device was found: the no-sound output is used.");
        }
    }
    int32_t driver = 0;
    if (!CheckResult(system->GetDriver(&driver), "Querying the audio output driver failed:") ||
        !CheckResult(system->GetDriverCaps(driver, &driverCaps, nullptr, &driverSpeakerMode),
                     "Querying the audio driver's capabilities failed:"))
        return false;

    active = AudioActiveConfiguration{speakerMode,       sampleRate,     dspBufferSize,
                                      virtualVoiceCount, realVoiceCount, deactivateVirtualEffects};
    // The matrix-encoded mode plays on any stereo device, so it is never lowered.
    if (driverSpeakerMode < active.speakerMode && active.speakerMode != SpeakerMode::MatrixStereo)
        active.speakerMode = driverSpeakerMode;
    // A refused mode is not fatal: stereo is tried next, and only its failure ends the start.
    int32_t result = system->SetSpeakerMode(active.speakerMode);
    if (result != Result::Ok) {
        const CoreString message = FormatString("The audio output refused speaker mode %d (%s); stereo is used.",
                                                active.speakerMode, AudioErrorString(result));
        ReportAt(message.c_str(), ReportMode::Warning);
        result = system->SetSpeakerMode(SpeakerMode::Stereo);
    }
    if (!CheckResult(result, "Setting the audio speaker mode failed:"))
        return false;

    // The layer's own buffer length is read once, before the first SetDSPBufferSize changes it. If
    // it is 1024, and a game picks 256 and later goes back to 0, the stored 1024 is used; a fresh
    // query could return the 256.
    if (defaultDspBufferLength == 0) {
        uint32_t length = 0;
        system->GetDSPBufferSize(&length, nullptr);
        defaultDspBufferLength = static_cast<int32_t>(length);
    }
    // Only the length is configurable. The buffer count is read and passed back unchanged.
    int32_t buffers = 0;
    CheckResult(system->GetDSPBufferSize(nullptr, &buffers), "Querying the audio buffer count failed:");
    CheckResult(system->SetDSPBufferSize(static_cast<uint32_t>(dspBufferSize != 0 ? dspBufferSize
                                                                                   : defaultDspBufferLength),
                                         buffers),
                "Setting the audio buffer size failed:");

    int32_t queriedRate = 0;
    int32_t format = 0;
    int32_t resampler = 0;
    CheckResult(system->GetSoftwareFormat(&queriedRate, &format, nullptr, nullptr, &resampler, nullptr),
                "Querying the audio software format failed:");
    // A sample rate of 0 means the rate the layer reports. If a configured rate is rejected as
    // invalid, the next lines try again with the reported one, so a bad setting alone does not
    // stop audio.
    result = system->SetSoftwareFormat(active.sampleRate != 0 ? active.sampleRate : queriedRate, format, 0, 8,
                                       resampler);
    if (result == Result::InvalidParameter)
        result = system->SetSoftwareFormat(queriedRate, format, 0, 8, resampler);
    CheckResult(result, "Setting the audio software format failed:");
    CheckResult(system->SetSoftwareChannels(realVoiceCount), "Setting the audio real voice count failed:");

    // The virtual voice count is the number of channels Init gets, while the real voice count was
    // set just above. If the device cannot be opened, a second Init with the silent output keeps
    // the system running without sound.
    result = system->Init(virtualVoiceCount, 0, nullptr);
    if (result != Result::Ok) {
        const CoreString message = FormatString("The audio output failed to start (%s); trying the no-sound output.",
                                                AudioErrorString(result));
        ReportAt(message.c_str(), ReportMode::Error);
        system->SetOutput(OutputType::NoSound);
        result = system->Init(virtualVoiceCount, 0, nullptr);
    }
    // Both returns give the same answer for the same result; only the logged text differs.
    if (result == Result::OutputFailed)
        return CheckResult(result, "The audio output failed to start:");
    return CheckResult(result, "Initialising the audio system failed:");
}

// ---- Release and reload ----------------------------------------------------------------------

namespace {

// Every live source, found through the instance-id map: a reload reaches the sources that are
// in none of the manager's lists too.
template <class Visit>
void ForEachLiveAudioSource(Visit visit)
{
    // The objects are collected into an array first, and the visits walk that array instead of the
    // map.
    DynamicArray<NativeObject*> sources(LabelTempThread);
    InstanceIdMap::FindObjectsOfType(AudioSource::typeRecord, sources, false);
    for (NativeObject* object : sources)
        visit(*static_cast<AudioSource*>(object));
}

}  // namespace

// Takes down everything built on the system, users first: filters, sources, mixers and zones, then
// the sound manager, the groups and the clock unit, and last Close. Reload, Shutdown and a failed
// start share this method, so members may still be null. The manager's lists stay filled, for
// Reload walks them again.
void AudioManager::ReleaseSystemResources()
{
    if (system == nullptr)
        return;
    // The objects that hold library units, channels and sounds (script filters, sources,
    // listeners, reverb zones, mixers, clips) release theirs here once their classes exist.
    // A script filter's bypass outlives its unit.
    ScriptFilterUnit::ForEach([](ScriptFilterUnit& filter) {
        // The bypass state must be saved while the unit still exists. Reload puts it back with
        // RestoreBypassAfterReload.
        filter.KeepBypassForReload();
        filter.ReleaseUnit();
    });
    // Every live source, listed or not, lets its channels, units and groups go; the next play
    // makes them with the new system.
    ForEachLiveAudioSource([](AudioSource& source) { source.ReleaseAudioResources(); });
    ForEachMixer([](MixerAsset& mixer) { mixer.ReleaseRuntime(); });
    filterUnits.ForEach([](void* owner) { static_cast<AudioFilterBase*>(owner)->ReleaseUnit(); });
    reverbZones.ForEach([](void* owner) { static_cast<ReverbZone*>(owner)->ReleaseReverb(); });
    // The sound manager ends every channel it knows and releases every sound.
    if (soundManager != nullptr) {
        // Matches the placement new in StartSystem. The null afterwards makes the next start build
        // a new manager.
        soundManager->~SoundManager();
        MemFree(soundManager, AudioLabels::Module);
        soundManager = nullptr;
    }
    // Each member becomes null even if Release reports an error, so no later code uses a group of
    // the closed system.
    for (ChannelGroup** group : {&effectsGroup, &bypassGroup, &mainGroup, &bypassVolumeGroup}) {
        if (*group != nullptr)
            AUDIO_CHECK((*group)->Release());
        *group = nullptr;
    }
    if (hostClockUnit != nullptr)
        AUDIO_CHECK(hostClockUnit->Release());
    hostClockUnit = nullptr;
    // The master group was obtained from the system, not created here, so it is only forgotten and
    // not released.
    masterGroup = nullptr;
    // Close ends the output but keeps the system object, so StartSystem can initialise it again.
    // Shutdown alone goes on to release it.
    AUDIO_CHECK(system->Close());
}

// Restarts the layer with the current settings and gives the surviving objects their units and
// sounds back. Callers must test system afterwards, because a failed start can leave it null.
void AudioManager::Reload()
{
    if (system == nullptr)
        return;
    ReleaseSystemResources();
    StartSystem();
    // These steps need the new system and undo the release: sources load again, listeners apply
    // their filters, script filters regain their bypass and zones make their reverb.
    ForEachLiveAudioSource([](AudioSource& source) { source.OnLoaded(LoadMode::InPlace); });
    listeners.ForEach([](void* owner) { static_cast<AudioListener*>(owner)->ApplyFilters(); });
    ScriptFilterUnit::ForEach([](ScriptFilterUnit& filter) { filter.RestoreBypassAfterReload(); });
    reverbZones.ForEach([](void* owner) { static_cast<ReverbZone*>(owner)->ActivateReverb(); });
    // Only the general flag is raised. The event names a device change only if deviceChanged was
    // already set, for example by SelectOutputDriver. It is sent at once, before Reload returns.
    configurationChanged = 1;
    DispatchConfigurationChanged();
}

// Starts audio on the first load and applies changed settings on later ones. After a successful
// start the settings equal active, so the comparison below does not cause a second start.
void AudioManager::OnLoaded(LoadMode mode)
{
    (void)mode;
    if (disableAudio != 0)
        return;
    if (system == nullptr) {
        StartSystem();
        paused = 0;
        if (system == nullptr)
            return;
    }
    if (speakerMode != active.speakerMode || sampleRate != active.sampleRate ||
        dspBufferSize != active.dspBufferSize || virtualVoiceCount != active.virtualVoiceCount ||
        realVoiceCount != active.realVoiceCount) {
        Reload();
        if (system == nullptr)
            return;
    } else if (deactivateVirtualEffects != active.deactivateVirtualEffects) {
        // This setting is only recorded. Unlike the five above, it does not need a reload.
        active.deactivateVirtualEffects = deactivateVirtualEffects;
    }
    // These values are applied on each load, since a started or reloaded system does not have them
    // yet.
    appliedListenerVolume = volume;
    ApplyListenerVolume();
    AUDIO_CHECK(system->Set3DSettings(0.0f, UnitLevel, rolloffScale));
}

// Ends audio for good and runs once; further calls return at the flag.
void AudioManager::Shutdown()
{
    if (shutDown)
        return;
    shutDown = true;
    activeSources.Clear();
    pendingSources.Clear();
    listeners.Clear();
    ReleaseSystemResources();
    // These three lists are emptied only now because ReleaseSystemResources walks them to release
    // units and reverbs.
    mixers.Clear();
    reverbZones.Clear();
    filterUnits.Clear();
    if (system != nullptr)
        system->Release();
    system = nullptr;
    // The units made from these definitions went with the system, so the plugin handles can go
    // now.
    ReleaseEffectPlugins();
    // After the system: its stream threads, which fill generated clips through the buffers,
    // are gone.
    if (ScriptSampleBuffers* buffers = scriptSampleBuffers.exchange(nullptr, std::memory_order_acq_rel))
        DeleteLabelled(buffers, AudioLabels::Plain);
    GlobalManagerTable::RemoveManager(this);
    // Another manager may have become the instance, and that one must stay registered.
    if (instance == this)
        instance = nullptr;
}

// Created on first use. The release store pairs with the acquire load, so a thread that sees the
// pointer also sees the finished object. Shutdown takes the pointer out and deletes it.
ScriptSampleBuffers* AudioManager::GetScriptSampleBuffers()
{
    ScriptSampleBuffers* buffers = scriptSampleBuffers.load(std::memory_order_acquire);
    if (buffers == nullptr) {
        buffers = NewLabelled<ScriptSampleBuffers>(AudioLabels::Plain);
        scriptSampleBuffers.store(buffers, std::memory_order_release);
    }
    return buffers;
}

// Reports what is running, not just what was asked for. Without a system it returns the default
// values.
AudioConfiguration AudioManager::GetConfiguration()
{
    AudioConfiguration configuration;
    if (system == nullptr)
        return configuration;
    configuration.speakerMode = active.speakerMode;
    configuration.realVoiceCount = active.realVoiceCount;
    configuration.virtualVoiceCount = active.virtualVoiceCount;
    uint32_t length = 0;
    AUDIO_CHECK(system->GetDSPBufferSize(&length, nullptr));
    // The length comes from the layer, so a setting of 0, meaning the default, reads back as the
    // real number.
    configuration.dspBufferSize = static_cast<int32_t>(length);
    // The configured rate is written first and then replaced by the layer's real rate, so a
    // setting of 0 also reads back as a number.
    configuration.sampleRate = active.sampleRate;
    AUDIO_CHECK(system->GetSoftwareFormat(&configuration.sampleRate, nullptr, nullptr, nullptr, nullptr, nullptr));
    return configuration;
}

// Stores the settings and always reloads, even if nothing changed, so all playing sounds are
// released. The configuration event fires inside Reload, before this returns. False means there is
// no system, before or after the reload, or that the layer refused the first update.
bool AudioManager::SetConfiguration(const AudioConfiguration& configuration)
{
    if (system == nullptr)
        return false;
    speakerMode = configuration.speakerMode;
    dspBufferSize = configuration.dspBufferSize;
    sampleRate = configuration.sampleRate;
    realVoiceCount = configuration.realVoiceCount;
    virtualVoiceCount = configuration.virtualVoiceCount;
    CheckConsistency();
    Reload();
    return system != nullptr && system->Update() != Result::UpdateRefused;
}

// ---- The frame update ------------------------------------------------------------------------

void AudioManager::AdvanceMixers()
{
    // Without a time manager both deltas are 0, so mixers still update but do not advance. Update
    // mode 0 follows game time, and other modes follow unscaled time.
    const TimeManager* time = TimeManager::Get();
    const float gameDelta = time != nullptr ? time->GetActiveDelta() : 0.0f;
    const float realDelta = time != nullptr ? float(time->GetUnscaledDelta()) : 0.0f;
    ForEachMixer([&](MixerAsset& mixer) { mixer.Update(mixer.updateMode == 0 ? gameDelta : realDelta); });
}

void AudioManager::RerouteSources()
{
    activeSources.ForEach([](void* owner) { static_cast<AudioManagedSource*>(owner)->Reroute(); });
}

// One frame of audio. Mixers and pending sources go first, then listeners, sources and zones, so
// that their changes reach the layer in the same system->Update call. Reloading and the event come
// last, when no list is being walked.
void AudioManager::Update()
{
    if (system == nullptr)
        return;
    AdvanceMixers();
    ProcessPendingSources();
    // Listeners update before the sources, reverb zones after them.
    listeners.ForEach([](void* owner) { static_cast<AudioListener*>(owner)->FrameUpdate(); });
    activeSources.ForEach([](void* owner) { static_cast<AudioManagedSource*>(owner)->FrameUpdate(); });
    reverbZones.ForEach([](void* owner) { static_cast<ReverbZone*>(owner)->FrameUpdate(); });
    RefreshHostClock(*system, false);
    AudioDspHostClock& clock = GetAudioDspHostClock();
    // Despite its name, this holds the not-running bit when the application is in any state other
    // than Running, and 0 otherwise.
    const uint32_t running = GetApplicationState() != ApplicationState::Running ? AudioDspHostClock::FlagNotRunning : 0;
    // The old not-running bit is masked out before the new value is added, so it clears again once
    // the application resumes. Other bits are kept.
    clock.flags.store((clock.flags.load(std::memory_order_relaxed) & ~AudioDspHostClock::FlagNotRunning) |
                          AudioDspHostClock::FlagAlwaysSet | running,
                      std::memory_order_relaxed);
    AUDIO_CHECK(system->Update());
    if (soundManager != nullptr)
        soundManager->Update();
    // SystemCallback only requests the reload, because a reload closes the system that is making
    // the call. The flag is cleared first, so a request raised during the reload is handled on the
    // next frame.
    if (reloadRequested != 0) {
        reloadRequested = 0;
        Reload();
    }
    // Sends changes flagged by SystemCallback or SelectOutputDriver. After a reload the flags are
    // normally clear already, and this does nothing.
    DispatchConfigurationChanged();
}

// ---- Reverb zones ----------------------------------------------------------------------------

void AudioManager::AddReverbZone(ReverbZone& zone) { reverbZones.PushFront(zone.managerNode); }

// The zone carries its own list node, so no search is needed.
void AudioManager::RemoveReverbZone(ReverbZone& zone) { zone.managerNode.Unlink(); }

// Moves the 3D reverb units to a later point in the graph. From the master group's head it finds
// the head's first input, and the unit two steps downstream through first outputs. Reverb units
// fed by that input are then connected to the downstream unit.
void AudioManager::RewireReverbUnits()
{
    if (system == nullptr || masterGroup == nullptr)
        return;
    AUDIO_CHECK(system->Update());
    Unit* head = nullptr;
    AUDIO_CHECK(masterGroup->GetHead(&head));
    if (head == nullptr)
        return;
    Unit* input = nullptr;
    Unit* first = nullptr;
    Unit* second = nullptr;
    int32_t count = 0;
    // Each count is checked before index 0 is asked for. If any link of the chain is missing, the
    // graph is left untouched.
    if (head->GetNumInputs(&count) != Result::Ok || count == 0 || head->GetInput(0, &input, nullptr) != Result::Ok)
        return;
    if (head->GetNumOutputs(&count) != Result::Ok || count == 0 || head->GetOutput(0, &first, nullptr) != Result::Ok)
        return;
    if (first->GetNumOutputs(&count) != Result::Ok || count == 0 || first->GetOutput(0, &second, nullptr) != Result::Ok)
        return;
    int32_t outputs = 0;
    AUDIO_CHECK(input->GetNumOutputs(&outputs));
    for (int32_t index = 0; index < outputs; ++index) {
        Unit* unit = nullptr;
        if (AUDIO_CHECK(input->GetOutput(index, &unit, nullptr)) != Result::Ok || unit == nullptr)
            continue;
        char name[32] = {};
        AUDIO_CHECK(unit->GetInfo(name, nullptr, nullptr));
        if (std::memcmp(name, Reverb3DUnitName, sizeof(Reverb3DUnitName)) != 0)
            continue;
        // Only the unit's outputs are cut. Its connection from input stays, so it is still fed,
        // and the output list this loop walks by index does not shrink.
        AUDIO_CHECK(unit->DisconnectAll(false, true));
        AUDIO_CHECK(second->AddInput(unit, nullptr));
    }
}
