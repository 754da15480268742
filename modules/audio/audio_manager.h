#pragma once
// AudioManager (persistent id 11, base GlobalManager, global manager slot 3): owns the audio
// engine layer's system, starts it from the stored settings with fallbacks (stereo for a
// refused speaker mode, the driver's rate for a refused rate, the no-sound output when no
// driver exists or the first start fails; audio disabled when the second fails too), builds
// the four channel groups under the master group (master <- effects <- main, master <- bypass
// <- bypass volume), adds the host clock unit to the master group, keeps the pause span on the
// mixing clock, starts queued sources, and reacts to driver changes.
//
// Main thread only, except the layer's callbacks (memory, files, system events, the host
// clock unit), which run on the layer's threads and touch only AudioDspHostClock and the
// memory manager.

#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

#include "core/containers/core_string.h"
#include "core/containers/dynamic_array.h"
#include "objects/manager_object.h"
#include "platform/audio/audio_system.h"

class AudioEffectPluginHandle;
class AudioListener;
struct AudioEffectPluginDefinition;
class Entity;
class MixerAsset;
class ReverbZone;
class ScriptSampleBuffers;
class SoundClient;
class SoundEntry;
class SoundManager;
struct AudioEffectPluginState;

// A link of one of the manager's object lists: a ring through the list's head. Nodes are
// linked at the front and walked from the earliest linked to the latest.
struct AudioListNode {
    AudioListNode* next = nullptr;
    AudioListNode* previous = nullptr;
    void* owner = nullptr;
    bool IsLinked() const { return next != nullptr; }
    void Unlink();
};
struct AudioList {
    AudioListNode head;
    AudioList() { head.next = head.previous = &head; }
    AudioList(const AudioList&) = delete;
    AudioList& operator=(const AudioList&) = delete;
    bool IsEmpty() const { return head.next == &head; }
    // Unlinks node from wherever it is and links it at the front.
    void PushFront(AudioListNode& node);
    // Every node unlinked.
    void Clear();
    // From the earliest linked node to the latest; the visit may unlink the node it is given.
    template <class Visit>
    void ForEach(Visit visit)
    {
        for (AudioListNode* node = head.previous; node != &head;) {
            AudioListNode* next = node->previous;
            visit(node->owner);
            node = next;
        }
    }
};

// What the manager asks of a source it keeps in its lists; the audio source implements it.
class AudioManagedSource {
public:
    AudioListNode activeNode;
    AudioListNode pendingNode;
    double startTime = 0.0;  // seconds: 0 at once, above 0 a mixing-clock time, below 0 a delay

    // The main channel starts at this mixing-clock tick (its scheduled start is pending).
    virtual void ScheduleStart(uint64_t tick) = 0;
    // Queued play has begun: the source updates its channels and its pause state.
    virtual void BeginPlay() = 0;
    virtual void UpdatePause() = 0;
    virtual void FixedUpdate() = 0;
    virtual void FrameUpdate() = 0;
    // The routing target may have changed (a mixer reconnected its output).
    virtual void Reroute() {}

protected:
    AudioManagedSource() = default;
    ~AudioManagedSource() = default;
};

// The five numbers of a running configuration, in this order.
struct AudioConfiguration {
    int32_t speakerMode = 0;
    int32_t dspBufferSize = 0;
    int32_t sampleRate = 0;
    int32_t realVoiceCount = 0;
    int32_t virtualVoiceCount = 0;
};

// The settings a running system was started with.
struct AudioActiveConfiguration {
    int32_t speakerMode = 0;
    int32_t sampleRate = 0;
    int32_t dspBufferSize = 0;
    int32_t virtualVoiceCount = 0;
    int32_t realVoiceCount = 0;
    uint8_t deactivateVirtualEffects = 0;
    friend bool operator==(const AudioActiveConfiguration&, const AudioActiveConfiguration&) = default;
};

// Where the effect definitions of native plugins come from: the loaded plugins' audio entries
// (each answers its count and hands out its array of definitions through the argument). Tests
// put a source of their own in its place and restore the default.
struct AudioEffectPluginSource {
    int32_t (*pluginCount)() = nullptr;
    // The definitions of plugin index: a count, and the array through definitions.
    int32_t (*definitions)(int32_t plugin, const AudioEffectPluginDefinition* const** definitions) = nullptr;
};
const AudioEffectPluginSource& DefaultAudioEffectPluginSource();
void SetAudioEffectPluginSource(const AudioEffectPluginSource& source);

// The configuration-changed event's script side: filled by the audio script bindings while
// their class cache exists; null otherwise, and the event skips it.
using AudioScriptConfigurationChanged = void (*)(bool deviceChanged);
void SetAudioScriptConfigurationChanged(AudioScriptConfigurationChanged call);

class AudioManager : public GlobalManager {
public:
    static constexpr int32_t PersistentId = 11;
    static constexpr int32_t GlobalManagerSlot = 3;
    static constexpr float UnitLevel = 1.0f;     // default volume and multipliers, maximum volume
    static constexpr float RolloffLimit = 10.0f; // upper bound of the rolloff scale and doppler factor
    // The four groups' names, and the clock unit's ten bytes.
    static constexpr const char* EffectsGroupName = "Effects";
    static constexpr const char* MainGroupName = "Main";
    static constexpr const char* BypassGroupName = "Bypass";
    static constexpr const char* BypassVolumeGroupName = "BypassVolume";
    static constexpr char HostClockUnitName[10] = "HostClock";
    static constexpr uint32_t StreamFileBufferSize = 64000;
    static constexpr uint32_t StreamFileBufferUnit = 8;  // bytes
    static constexpr uint32_t BuiltDiagnosticLevel = 0;
    static constexpr int32_t MaximumEventDepth = 2;

    static inline TypeRecord typeRecord{};
    static void RegisterClass();
    static void RegisterTransfers();
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }

    AudioManager(MemoryLabel label, CreateMode mode);
    ~AudioManager() override;

    // The manager in global manager slot 3, or null.
    static AudioManager* Get();

    // ---- Object callbacks ------------------------------------------------------------------
    void WillDestroy() override { Shutdown(); }
    void OnLoaded(LoadMode mode) override;
    void CheckConsistency();
    void Reset() override;

    // ---- The system ------------------------------------------------------------------------
    bool StartSystem();
    bool InitSystem();
    bool CheckResult(int32_t result, const char* step);
    void ReleaseSystemResources();
    void Reload();
    void Shutdown();
    AudioEngine::System* GetSystem() const { return system; }
    // Lives from the start of the system to the release of its resources.
    SoundManager* GetSoundManager() const { return soundManager; }
    // Made on the first call (main thread) and kept until shut-down.
    ScriptSampleBuffers* GetScriptSampleBuffers();
    // Null until made; the layer's threads read it.
    ScriptSampleBuffers* ExistingScriptSampleBuffers() const { return scriptSampleBuffers.load(std::memory_order_acquire); }
    AudioConfiguration GetConfiguration();
    bool SetConfiguration(const AudioConfiguration& configuration);
    const AudioActiveConfiguration& GetActiveConfiguration() const { return active; }

    // ---- Frames ----------------------------------------------------------------------------
    void Update();
    void FixedUpdate();
    void ProcessPendingSources();
    // The start tick of a queued source: origin + rate x time for time > 0, now + rate x -time
    // for time < 0, in 64-bit unsigned arithmetic.
    static uint64_t StartTickOf(double time, uint64_t origin, uint64_t now, uint32_t rate);

    // ---- Pause and the mixing clock --------------------------------------------------------
    void SetPaused(bool paused);
    void SetApplicationPaused(bool paused);
    void UpdatePauseState();
    bool IsPausedFor(bool ignoreListenerPause) const;
    double GetDSPTime();
    uint64_t GetDSPClock();
    uint64_t GetClockOrigin() const { return clockOrigin; }

    // ---- Groups and listener ---------------------------------------------------------------
    void SetListenerVolume(float volume);
    float GetAppliedListenerVolume() const { return appliedListenerVolume; }
    // The pause scripts set (SetPaused), apart from the application's own.
    bool IsPaused() const { return paused != 0; }
    // The speaker mode the current driver reports.
    int32_t GetDriverSpeakerMode() const { return driverSpeakerMode; }
    void SetListenerAttributes(const float* position, const float* velocity, const float* up, const float* forward);
    AudioEngine::ChannelGroup* GetMasterGroup() const { return masterGroup; }
    AudioEngine::ChannelGroup* GetEffectsGroup() const { return effectsGroup; }
    AudioEngine::ChannelGroup* GetMainGroup() const { return mainGroup; }
    AudioEngine::ChannelGroup* GetBypassGroup() const { return bypassGroup; }
    AudioEngine::ChannelGroup* GetBypassVolumeGroup() const { return bypassVolumeGroup; }
    AudioEngine::Unit* GetHostClockUnit() const { return hostClockUnit; }
    // 1 (fixed step) when the entity or an ancestor carries a 3D rigid body, else 2.
    static int32_t GetUpdateMode(const Entity* entity);

    // ---- Listeners -------------------------------------------------------------------------
    void AddListener(AudioListener& listener);
    void RemoveListener(AudioListener& listener);
    // The most recently listed listener: the one heard, and the one sources measure from.
    AudioListener* GetFirstListener() const;

    // ---- Sources ---------------------------------------------------------------------------
    void QueuePlay(AudioManagedSource& source, double time);
    void AddActiveSource(AudioManagedSource& source);
    void RemoveSource(AudioManagedSource& source);

    // ---- Mixers ----------------------------------------------------------------------------
    // Links a mixer's node (owner: the MixerAsset) at the front of the list of mixers that
    // advance every frame; a linked node is moved.
    void AddMixer(AudioListNode& node) { mixers.PushFront(node); }
    template <class Visit>
    void ForEachMixer(Visit visit)
    {
        mixers.ForEach([&visit](void* owner) { visit(*static_cast<MixerAsset*>(owner)); });
    }
    // ---- Effect plugins --------------------------------------------------------------------
    static constexpr uint32_t EffectPluginCapacity = 1024;
    // The handles of every definition the plugins offer now, plus those instantiated before;
    // null and 0 with audio disabled or none.
    AudioEffectPluginHandle* const* RefreshEffectPlugins(uint32_t* count);
    // Appends the handles whose definitions are spatializers.
    void GetSpatializerPlugins(DynamicArray<AudioEffectPluginHandle*>& handles);
    // The spatializer named by the setting, or null (at once, without a refresh, when it
    // names none).
    AudioEffectPluginHandle* FindSpatializerPlugin();
    bool HasSpatializerPlugin() const { return !spatializerPluginName.empty(); }

    // ---- Sounds for clips ------------------------------------------------------------------
    // Mode bits of a clip's sound read through the file callbacks of the creation record.
    static uint32_t ResourceSoundMode(int32_t soundType, bool stream, bool compressed);
    // An endless 16-bit user stream that reads the clip's queue.
    static constexpr uint32_t DecoderStreamMode = 33555665;
    // A sound over a download: source is what the clip's file callbacks open. Null without a
    // system or when the layer refuses; the layer's error then stays as the last error.
    SoundEntry* CreateResourceSound(void* source, int32_t soundType, int32_t sampleFormat, int32_t defaultFrequency,
                                    int32_t channelCount, bool stream, bool compressed, SoundClient* clip);
    // The raw-sample stream of a clip fed by a movie decoder, at the decoder's rate and channels.
    SoundEntry* CreateDecoderStreamSound(SoundClient* clip, int32_t decoderFrequency, int32_t decoderChannels);

    // ---- Audio input -----------------------------------------------------------------------
    // Every input operation needs this bit of the user's granted permissions (the microphone);
    // without it they answer nothing and say nothing.
    static constexpr uint32_t MicrophonePermission = 1u << 2;
    // A mono sample the recording writes into.
    static constexpr uint32_t RecordSoundMode = 0x450;
    // The name every recording's clip gets.
    static constexpr const char* RecordingClipName = "Microphone";
    // Null clears it.
    void SetRecordDeviceGuid(const AudioEngine::AudioGuid* guid);
    // The record drivers' names, made unique with " (1)", " (2)" ... suffixes.
    std::vector<CoreString> GetRecordDevices();
    // A listed name's driver; another name gives the driver with the record device id, or 0.
    // -1 when there are no devices.
    int32_t GetRecordDeviceIndex(const char* name);
    // The instance id of a new clip the device records into, or 0.
    int32_t StartRecording(int32_t device, bool loop, int32_t lengthSeconds, int32_t frequency);
    bool StopRecording(int32_t device);
    bool IsRecording(int32_t device);
    uint32_t GetRecordPosition(int32_t device);
    void GetRecordDeviceCaps(int32_t device, int32_t* minFrequency, int32_t* maxFrequency);

    // ---- Reverb zones ----------------------------------------------------------------------
    void AddReverbZone(ReverbZone& zone);
    void RemoveReverbZone(ReverbZone& zone);
    // Moves the layer's reverb units so that their output passes the master group's head.
    void RewireReverbUnits();

    // The filters that hold a unit of this system: ReleaseSystemResources releases them.
    void AddFilterUnit(AudioListNode& node) { filterUnits.PushFront(node); }

    // Every active source takes its routing target again.
    void RerouteSources();

    // ---- Drivers and events ----------------------------------------------------------------
    bool SelectOutputDriver(const AudioEngine::AudioGuid* guid);
    int32_t GetOutputDriverCount();
    static int32_t SystemCallback(AudioEngine::System* system, int32_t kind, void* data1, void* data2);
    void DispatchConfigurationChanged();
    bool IsReloadRequested() const { return reloadRequested != 0; }

    // The clock unit's process callback: adds the frames to the host clock's tick and copies
    // the input through.
    static int32_t HostClockProcess(AudioEffectPluginState* state, const float* input, float* output, uint32_t length,
                                    int32_t inChannels, int32_t outChannels);

    const CoreString& GetLastErrorText() const { return lastErrorText; }
    int32_t GetLastErrorCode() const { return lastErrorCode; }

    // ---- Stored fields ---------------------------------------------------------------------
    float volume = UnitLevel;
    float rolloffScale = UnitLevel;
    float dopplerFactor = UnitLevel;
    int32_t speakerMode = 2;
    int32_t sampleRate = 0;
    int32_t dspBufferSize = 0;
    int32_t virtualVoiceCount = 512;
    int32_t realVoiceCount = 32;
    CoreString spatializerPluginName;
    uint8_t disableAudio = 0;
    uint8_t deactivateVirtualEffects = 1;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        constexpr uint32_t NumberFlags = 4;
        constexpr uint32_t BoolFlags = 1;
        visitor.Float("volume", volume, NumberFlags);
        visitor.Float("rolloffScale", rolloffScale, NumberFlags);
        visitor.Float("dopplerFactor", dopplerFactor, NumberFlags);
        visitor.Int32("speakerMode", speakerMode, NumberFlags);
        visitor.Int32("sampleRate", sampleRate, NumberFlags);
        visitor.Int32("dspBufferSize", dspBufferSize, NumberFlags);
        visitor.Int32("virtualVoiceCount", virtualVoiceCount, NumberFlags);
        visitor.Int32("realVoiceCount", realVoiceCount, NumberFlags);
        visitor.String("spatializerPlugin", spatializerPluginName);
        visitor.Align();
        visitor.Bool("disableAudio", disableAudio, BoolFlags);
        visitor.Bool("deactivateVirtualEffects", deactivateVirtualEffects, BoolFlags);
        visitor.Align();
    }

private:
    bool BuildGroups();
    void AdvanceMixers();
    void ApplyListenerVolume();

    float appliedListenerVolume = UnitLevel;
    uint8_t paused = 0;
    uint8_t applicationPaused = 0;
    AudioList activeSources;
    AudioList pendingSources;
    AudioList listeners;
    AudioList mixers;
    AudioList filterUnits;
    AudioList reverbZones;
    DynamicArray<AudioEffectPluginHandle*> effectPlugins{Label68};
    void ReleaseEffectPlugins();
    bool MayRecord() const;
    void ReportInputFailure(const char* step, int32_t result);
    SoundEntry* CreateRecordSound(int32_t device, int32_t lengthSeconds, int32_t frequency, SoundClient* clip);
    std::map<CoreString, int32_t> recordDevices;
    AudioEngine::AudioGuid recordDeviceGuid;
    AudioEngine::System* system = nullptr;
    SoundManager* soundManager = nullptr;
    std::atomic<ScriptSampleBuffers*> scriptSampleBuffers{nullptr};
    AudioEngine::ChannelGroup* masterGroup = nullptr;
    AudioEngine::ChannelGroup* effectsGroup = nullptr;
    AudioEngine::ChannelGroup* mainGroup = nullptr;
    AudioEngine::ChannelGroup* bypassGroup = nullptr;
    AudioEngine::ChannelGroup* bypassVolumeGroup = nullptr;
    uint32_t driverCaps = 0;
    int32_t driverSpeakerMode = 2;
    AudioActiveConfiguration active;
    CoreString lastErrorText;
    int32_t lastErrorCode = 0;
    uint64_t clockOrigin = 0;
    uint64_t pauseStart = 0;
    int32_t defaultDspBufferLength = 0;
    uint8_t configurationChanged = 0;
    uint8_t deviceChanged = 0;
    uint8_t reloadRequested = 0;
    int32_t eventDepth = 0;
    AudioEngine::Unit* hostClockUnit = nullptr;
    AudioEngine::AudioGuid outputDriverGuid;
    bool shutDown = false;
    // The one manager, set by the constructor and cleared by Shutdown; the layer's callbacks
    // find it here.
    static inline AudioManager* instance = nullptr;
};

AudioManager* GetAudioManager();
