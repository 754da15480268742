/*
 * Runs the parts of the manager that work while sound plays: the rings of listeners and sources,
 * the range checks on settings, queued starts, pausing, and the listener's volume and position. A
 * play request is only queued; ProcessPendingSources later turns its time into a mixing-clock
 * tick, makes the source active and starts it. Pausing moves the clock origin forward by the
 * paused span, and absolute start times and the reported time count from that origin.
 */
#include "modules/audio/audio_manager.h"

#include "modules/audio/audio_listener.h"

#include <algorithm>
#include <cstring>

#include "core/log/report.h"
#include "core/text/format_string.h"
#include "modules/audio/audio_dsp_host_clock.h"
#include "modules/audio/audio_effect_plugin.h"
#include "modules/audio/audio_error_string.h"
#include "objects/entity.h"
#include "objects/global_manager_table.h"
#include "objects/native_class_registration.h"
#include "serialize/class_transfer_routines.h"
#include "serialize/class_transfer_table.h"

using namespace AudioEngine;

namespace {


constexpr int32_t RigidBody3DClassId = 54;

}  // namespace


// ---- Lists -----------------------------------------------------------------------------------

void AudioListNode::Unlink()
{
    // A null next marks a node that is in no list, so unlinking twice is harmless. A linked node
    // has two real neighbours, since an empty ring's head points at itself.
    if (next == nullptr)
        return;
    next->previous = previous;
    previous->next = next;
    next = previous = nullptr;
}

void AudioList::PushFront(AudioListNode& node)
{
    // Unlinked first, so a node already in a list is moved, not linked twice. The old front must
    // be read from head.next before the last line overwrites it.
    node.Unlink();
    node.next = head.next;
    node.previous = &head;
    head.next->previous = &node;
    head.next = &node;
}

void AudioList::Clear()
{
    while (!IsEmpty())
        head.next->Unlink();
}

// ---- Registration ----------------------------------------------------------------------------

void AudioManager::RegisterClass()
{
    RegisterNativeClass<AudioManager, GlobalManager>(GlobalManagerTable::SlotClassNames[GlobalManagerSlot]);
}

void AudioManager::RegisterTransfers()
{
    ClassTransferTable::Register(typeRecord, ClassTransferRoutines<AudioManager>::routines);
}

AudioManager::AudioManager(MemoryLabel label, CreateMode mode) : GlobalManager(label, mode) { instance = this; }

AudioManager::~AudioManager()
{
    Shutdown();
}

AudioManager* AudioManager::Get() { return instance; }

AudioManager* GetAudioManager()
{
    NativeObject* object = GetGlobalManager(AudioManager::GlobalManagerSlot);
    return object != nullptr && object->GetTypeRecord() == &AudioManager::typeRecord ? static_cast<AudioManager*>(object)
                                                                                       : nullptr;
}

// ---- Settings --------------------------------------------------------------------------------

void AudioManager::CheckConsistency()
{
    volume = std::clamp(volume, 0.0f, UnitLevel);
    rolloffScale = std::clamp(rolloffScale, 0.0f, RolloffLimit);
    dopplerFactor = std::clamp(dopplerFactor, 0.0f, RolloffLimit);
    // NaN fails every comparison and stays: make it the default.
    if (!(volume == volume))
        volume = UnitLevel;
    if (!(rolloffScale == rolloffScale))
        rolloffScale = UnitLevel;
    if (!(dopplerFactor == dopplerFactor))
        dopplerFactor = UnitLevel;
    // Out-of-range values move to the nearest bound: 300 real voices become 255 and 0 becomes 1.
    // Sample rate and buffer size may stay 0, which is also what Reset gives them.
    speakerMode = std::clamp(speakerMode, 1, 7);
    sampleRate = std::clamp(sampleRate, 0, 96000);
    dspBufferSize = std::clamp(dspBufferSize, 0, 8192);
    virtualVoiceCount = std::clamp(virtualVoiceCount, 1, 4095);
    realVoiceCount = std::clamp(realVoiceCount, 1, 255);
}

void AudioManager::Reset()
{
    GlobalManager::Reset();
    volume = rolloffScale = dopplerFactor = UnitLevel;
    speakerMode = 2;
    sampleRate = 0;
    dspBufferSize = 0;
    virtualVoiceCount = 512;
    realVoiceCount = 32;
    spatializerPluginName = CoreString();
    disableAudio = 0;
    deactivateVirtualEffects = 1;
    outputDriverGuid = AudioGuid{};
}

int32_t AudioManager::GetUpdateMode(const Entity* entity)
{
    return entity != nullptr && entity->GetComponentInParents(RigidBody3DClassId) != nullptr ? 1 : 2;
}

// ---- Frames ----------------------------------------------------------------------------------

void AudioManager::AddListener(AudioListener& listener)
{
    listener.managerNode.owner = &listener;
    listeners.PushFront(listener.managerNode);
}

void AudioManager::RemoveListener(AudioListener& listener) { listener.managerNode.Unlink(); }

AudioListener* AudioManager::GetFirstListener() const
{
    // Linking is at the front, so head.next is the listener added last, the one ForEach visits
    // last.
    return listeners.IsEmpty() ? nullptr : static_cast<AudioListener*>(listeners.head.next->owner);
}

void AudioManager::FixedUpdate()
{
    if (system == nullptr)
        return;
    listeners.ForEach([](void* owner) { static_cast<AudioListener*>(owner)->FixedUpdate(); });
    activeSources.ForEach([](void* owner) { static_cast<AudioManagedSource*>(owner)->FixedUpdate(); });
}

uint64_t AudioManager::StartTickOf(double time, uint64_t origin, uint64_t now, uint32_t rate)
{
    // At 48000 Hz with origin 1000, time 0.5 gives 1000 + 24000 = 25000; time -0.25 gives now +
    // 12000. The sign is removed before the cast because converting a negative double such as
    // -12000 to an unsigned integer is undefined.
    const double frames = static_cast<double>(rate) * time;
    if (time > 0.0)
        return origin + static_cast<uint64_t>(frames);
    return now + static_cast<uint64_t>(-frames);
}

void AudioManager::ProcessPendingSources()
{
    const uint64_t now = GetDSPClock();
    pendingSources.ForEach([this, now](void* owner) {
        auto* source = static_cast<AudioManagedSource*>(owner);
        if (source->startTime != 0.0 && system != nullptr) {
            int32_t rate = 0;
            AUDIO_CHECK(system->GetSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr));
            source->ScheduleStart(StartTickOf(source->startTime, clockOrigin, now, static_cast<uint32_t>(rate)));
        }
        // A source has separate active and pending nodes, so it can join the active list while
        // this walk still holds it in the queue.
        AddActiveSource(*source);
        source->BeginPlay();
        source->UpdatePause();
    });
    pendingSources.Clear();
}

void AudioManager::QueuePlay(AudioManagedSource& source, double time)
{
    // Queuing a source again moves its node and replaces its time, so it starts once, by the
    // latest request.
    source.startTime = time;
    // The pointer must be stored as AudioManagedSource, the type the void pointer is cast back to;
    // a pointer to the derived object could have another address.
    source.pendingNode.owner = &source;
    pendingSources.PushFront(source.pendingNode);
}

void AudioManager::AddActiveSource(AudioManagedSource& source)
{
    source.activeNode.owner = &source;
    activeSources.PushFront(source.activeNode);
}

void AudioManager::RemoveSource(AudioManagedSource& source)
{
    source.activeNode.Unlink();
    source.pendingNode.Unlink();
}

// ---- Pause and the mixing clock --------------------------------------------------------------

void AudioManager::SetPaused(bool value)
{
    if (value == (paused != 0))
        return;
    paused = value ? 1 : 0;
    UpdatePauseState();
}

void AudioManager::SetApplicationPaused(bool value)
{
    if (value == (applicationPaused != 0))
        return;
    applicationPaused = value ? 1 : 0;
    UpdatePauseState();
}

void AudioManager::UpdatePauseState()
{
    if (system == nullptr)
        return;
    const uint64_t now = GetDSPClock();
    // Either flag holds the clock, and only the first of overlapping pauses records its start.
    // Paused at 48000 and resumed at 96000, the origin grows by 48000, so the reported time goes
    // on from where it stopped.
    if (paused != 0 || applicationPaused != 0) {
        if (pauseStart == 0)
            pauseStart = now;
    } else if (pauseStart != 0) {
        clockOrigin += now - pauseStart;
        pauseStart = 0;
    }
    activeSources.ForEach([](void* owner) { static_cast<AudioManagedSource*>(owner)->UpdatePause(); });
}

bool AudioManager::IsPausedFor(bool ignoreListenerPause) const
{
    // ignoreListenerPause lifts the pause set by SetPaused, not the application's.
    return applicationPaused != 0 || (paused != 0 && !ignoreListenerPause);
}

uint64_t AudioManager::GetDSPClock()
{
    if (system == nullptr)
        return 0;
    uint64_t clock = 0;
    AUDIO_CHECK(system->GetDSPClock(&clock));
    return clock;
}

double AudioManager::GetDSPTime()
{
    if (system == nullptr)
        return 0.0;
    int32_t rate = 0;
    AUDIO_CHECK(system->GetSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr));
    if (rate <= 0)
        return 0.0;
    // While paused the end is the moment the pause began, so the time stands still.
    const uint64_t end = pauseStart != 0 ? pauseStart : GetDSPClock();
    return static_cast<double>(end - clockOrigin) / static_cast<double>(rate);
}

// ---- Groups and listener ---------------------------------------------------------------------

void AudioManager::SetListenerVolume(float value)
{
    if (system == nullptr)
        return;
    appliedListenerVolume = value;
    ApplyListenerVolume();
}

void AudioManager::ApplyListenerVolume()
{
    // Main and bypass volume sit on separate branches below the master group, so neither passes
    // its volume to the other.
    if (mainGroup != nullptr)
        AUDIO_CHECK(mainGroup->SetVolume(appliedListenerVolume));
    if (bypassVolumeGroup != nullptr)
        AUDIO_CHECK(bypassVolumeGroup->SetVolume(appliedListenerVolume));
}

void AudioManager::SetListenerAttributes(const float* position, const float* velocity, const float* up,
                                         const float* forward)
{
    if (system == nullptr)
        return;
    // The layer takes forward before up, the reverse of this method's parameters.
    AUDIO_CHECK(system->Set3DListenerAttributes(0, position, velocity, forward, up));
}

// ---- The host clock unit ---------------------------------------------------------------------

AudioDspHostClock& GetAudioDspHostClock()
{
    static AudioDspHostClock clock;
    return clock;
}

int32_t AudioManager::HostClockProcess(AudioEffectPluginState* state, const float* input, float* output,
                                       uint32_t length, int32_t inChannels, int32_t outChannels)
{
    (void)outChannels;
    AudioDspHostClock& clock = state != nullptr && state->hostClock != nullptr ? *state->hostClock
                                                                               : GetAudioDspHostClock();
    // Counts frames, not samples: 512 stereo frames add 512 to the tick, and the copy below moves
    // 512 x 2 x 4 = 4096 bytes. The addition is atomic because this runs on the layer's threads.
    clock.tick.fetch_add(length, std::memory_order_relaxed);
    std::memcpy(output, input, static_cast<size_t>(length) * static_cast<size_t>(inChannels) * sizeof(float));
    return 0;
}
