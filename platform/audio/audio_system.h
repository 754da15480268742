#pragma once
// The audio engine layer: our own mixing graph behind the operations the audio module calls.
// A System owns its outputs, channel groups, units and channels. It is configured while not
// initialised (output type, driver, speaker mode, block size, software format, real channel
// count), then Init starts the output: the device output (SDL2) and the no-sound output mix on
// threads of their own, the memory and scripted outputs on the caller's thread in MixFrames.
// The mixing clock counts the frames mixed since Init, as a 64-bit number.
//
// Threads: configuration, graph changes and Update run on the owner's (main) thread. A block
// mix takes the graph lock (audio_graph.h); the clock and the block length are atomics, so any
// thread may read them. The system callback runs on the thread that calls Update.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/audio/audio_graph.h"
#include "platform/audio/audio_memory.h"
#include "platform/audio/audio_output.h"
#include "platform/audio/audio_sound.h"
#include "platform/audio/audio_types.h"
#include "platform/audio/output_history.h"

namespace AudioEngine {

class Reverb3D;

constexpr uint32_t LayerVersion = 0x00010000;

// The library-wide diagnostic level, which exists before any system. Bits 0 to 3 are levels;
// any other bit is refused with PluginOrDiagnostic.
int32_t GetDiagnosticLevel(uint32_t* level);
int32_t SetDiagnosticLevel(uint32_t level);

class System final : private OutputMixer {
public:
    static int32_t Create(System** system);
    // Made by Create and freed by Release only.
    System() = default;
    ~System();
    // Closes when initialised, releases every group, unit and channel, and frees the system.
    int32_t Release();

    // ---- Before Init -----------------------------------------------------------------------
    int32_t SetFileCallbacks(FileOpenCallback open, FileCloseCallback close, FileReadCallback read,
                             FileSeekCallback seek, FileAsyncReadCallback asyncRead,
                             FileAsyncCancelCallback asyncCancel, int32_t blockAlign);
    int32_t GetVersion(uint32_t* version) const;
    // unit: 8 = bytes (the only unit the layer streams in).
    int32_t SetStreamBufferSize(uint32_t size, uint32_t unit);
    int32_t SetCallback(SystemCallback callback);
    int32_t Set3DRolloffCallback(DistanceCallback callback);
    int32_t SetOutput(OutputType type);
    int32_t GetOutput(OutputType* type) const;
    int32_t GetNumDrivers(int32_t* count);
    // name: size bytes (at most DriverNameSize are written); either out may be null.
    int32_t GetDriverInfo(int32_t index, char* name, int32_t size, AudioGuid* guid);
    int32_t GetDriverCaps(int32_t index, uint32_t* caps, int32_t* sampleRate, int32_t* speakerMode);
    int32_t GetDriver(int32_t* index) const;
    // Also while initialised: the output restarts on the new driver (DriverFailed: it could not,
    // and the output is stopped until a driver starts).
    int32_t SetDriver(int32_t index);
    int32_t SetSpeakerMode(int32_t mode);
    int32_t GetSpeakerMode(int32_t* mode) const;
    int32_t SetDSPBufferSize(uint32_t length, int32_t count);
    int32_t GetDSPBufferSize(uint32_t* length, int32_t* count) const;
    // Before Init the rate is the driver's; outChannels 0 follows the speaker mode.
    int32_t SetSoftwareFormat(int32_t sampleRate, int32_t format, int32_t outChannels, int32_t maxInputChannels,
                              int32_t resampler);
    int32_t GetSoftwareFormat(int32_t* sampleRate, int32_t* format, int32_t* outChannels, int32_t* maxInputChannels,
                              int32_t* resampler, int32_t* bits);
    int32_t SetSoftwareChannels(int32_t count);
    int32_t GetSoftwareChannels(int32_t* count) const;

    // ---- Running ---------------------------------------------------------------------------
    // maxChannels: the virtual channels; flags and extra are unused (0 and null).
    int32_t Init(int32_t maxChannels, uint32_t flags, void* extra);
    // Stops the output and every channel; the groups and units survive for another Init.
    int32_t Close();
    // Main thread, once a frame: raises the system callback for a changed driver list;
    // UpdateRefused while the running device is lost.
    int32_t Update();
    int32_t GetDSPClock(uint64_t* clock) const;
    int32_t GetMasterChannelGroup(ChannelGroup** group);
    int32_t CreateChannelGroup(const char* name, ChannelGroup** group);
    int32_t CreateUnit(const UnitDescription* description, Unit** unit);
    int32_t CreateUnitByType(UnitType type, Unit** unit);
    // Plays unit on a free real channel in group (the master group when null).
    int32_t PlayUnit(Unit* unit, ChannelGroup* group, bool paused, Channel** channel);
    int32_t Set3DSettings(float dopplerScale, float distanceFactor, float rolloffScale);
    int32_t Get3DSettings(float* dopplerScale, float* distanceFactor, float* rolloffScale) const;
    int32_t Set3DListenerAttributes(int32_t listener, const float* position, const float* velocity,
                                    const float* forward, const float* up);
    // name: a path, or with Mode::OpenMemory the file's bytes (info->length of them; they must
    // outlive a non-blocking open). info: null or a record of size 136.
    int32_t CreateSound(const char* name, uint32_t mode, const SoundCreateInfo* info, Sound** sound);
    // Plays sound on a free channel (index -1: any) of the master group. NotReady while the
    // sound opens; NoChannelForSound when every channel, real and virtual, plays.
    int32_t PlaySound(int32_t index, Sound* sound, bool paused, Channel** channel);
    // A 3D reverb (audio_reverb3d.h); the first also makes the reverbs' shared unit.
    int32_t CreateReverb3D(Reverb3D** reverb);
    // The unit all 3D reverbs share, or null while there are none.
    Unit* GetReverb3DUnit() const { return reverbUnit; }
    // The sample rate the system mixes at (0 before Init).
    int32_t MixingRate() const { return initialised ? sampleRate : 0; }
    // Memory and scripted outputs: mixes frames on the calling thread in blocks of the DSP
    // buffer length into out (frames x output channels floats; null discards).
    int32_t MixFrames(uint32_t frames, float* out);

    // The latest count frames mixed for one output channel, oldest first (at most
    // OutputHistory::Capacity).
    int32_t GetWaveData(float* wave, int32_t count, int32_t channel);
    // count bins (a power of two, 64 to 8192) of the spectrum of the latest 2 x count frames
    // of one output channel under a SpectrumWindow; bin k is at k x rate / (2 x count) hertz.
    int32_t GetSpectrum(float* spectrum, int32_t count, int32_t channel, int32_t window);

    // ---- Recording (record_driver.h) --------------------------------------------------------
    int32_t GetRecordNumDrivers(int32_t* count) const;
    // name: size bytes (at most 256 are written); either out may be null.
    int32_t GetRecordDriverInfo(int32_t index, char* name, int32_t size, AudioGuid* guid) const;
    int32_t GetRecordDriverCaps(int32_t index, uint32_t* caps, int32_t* minFrequency, int32_t* maxFrequency) const;
    // Records the driver's input into sound, a mono user sample, from its start at the sound's
    // rate; loop wraps at its end, otherwise the recording stops there. Update pulls the input.
    int32_t RecordStart(int32_t index, Sound* sound, bool loop);
    int32_t RecordStop(int32_t index);
    int32_t IsRecording(int32_t index, bool* recording) const;
    // The frame the next captured sample goes to.
    int32_t GetRecordPosition(int32_t index, uint32_t* position) const;
    // A sound going away ends the recordings into it.
    void EndRecordingsInto(const Sound* sound);

    // The graph lock (audio_graph.h); the graph's own calls take it.
    std::mutex& GraphLock() { return graphLock; }
    int32_t OutputChannels() const { return outputChannels; }
    bool IsInitialised() const { return initialised; }

private:
    friend class Unit;
    friend class ChannelGroup;
    friend class Channel;
    friend class Sound;
    friend class Reverb3D;

    void MixBlock(float* out, uint32_t frames) override;
    void MixBlockLocked(float* out, uint32_t frames);
    Output* CurrentOutput();
    int32_t ResolveOutput();
    int32_t StartOutput();
    Unit* NewUnit();
    void ForgetUnit(Unit* unit);
    void ForgetGroup(ChannelGroup* group);
    void StopChannelLocked(Channel* channel);
    // After StopChannelLocked, outside the lock: frees a sound channel's voice and tells its
    // callback that it ended.
    void FinishSoundChannel(Channel* channel);
    // After StopChannelLocked, outside the lock: tells a unit channel's callback that it ended.
    void FinishUnitChannel(Channel* channel);
    // Under the graph lock: which sound channels are real this block.
    void RankVoices();
    // The update's sound work: attenuations, ended channels, virtual changes.
    void UpdateSounds();
    // The update's reverb work: the shared unit's properties and the channels' sends.
    void UpdateReverbs();
    void UpdateRecordings();
    struct Recording {
        int32_t driver = 0;
        Sound* sound = nullptr;
        bool loop = false;
        uint64_t lastClock = 0;
        uint64_t remainder = 0;  // clock frames x rate not yet a whole captured frame
        uint32_t position = 0;
    };
    Recording* FindRecording(int32_t driver);
    const Recording* FindRecording(int32_t driver) const;
    std::vector<Recording, LayerAllocator<Recording>> recordings;
    int32_t ReleaseReverb3D(Reverb3D* reverb);
    static int32_t ProcessVoice(UnitState* state, const float* input, float* output, uint32_t length,
                                int32_t inChannels, int32_t outChannels);

    std::mutex graphLock;
    Output* output = nullptr;
    OutputType outputType = OutputType::AutoDetect;
    bool initialised = false;
    bool outputRunning = false;
    int32_t driver = 0;
    int32_t speakerMode = SpeakerMode::Stereo;
    int32_t sampleRate = 0;  // 0: the driver's until set
    int32_t outputChannels = 0;  // 0: as the speaker mode
    int32_t maxInputChannels = 8;
    int32_t resampler = 1;
    uint32_t blockLength = 1024;
    int32_t blockCount = 4;
    int32_t softwareChannels = 64;
    int32_t virtualChannels = 0;
    uint32_t streamBufferSize = 16384;
    float dopplerScale = 1.0f, distanceFactor = 1.0f, rolloffScale = 1.0f;
    float listener[4][3] = {};
    SystemCallback callback = nullptr;
    DistanceCallback distanceCallback = nullptr;
    FileOpenCallback fileOpen = nullptr;
    FileCloseCallback fileClose = nullptr;
    FileReadCallback fileRead = nullptr;
    FileSeekCallback fileSeek = nullptr;
    std::atomic<uint64_t> clock{0};
    uint64_t blockNumber = 0;
    ChannelGroup* master = nullptr;
    Unit* outputUnit = nullptr;
    std::vector<Unit*, LayerAllocator<Unit*>> units;
    std::vector<ChannelGroup*, LayerAllocator<ChannelGroup*>> groups;
    std::vector<Channel*, LayerAllocator<Channel*>> channels;  // softwareChannels slots once initialised
    std::vector<float, LayerAllocator<float>> scratch;
    // Under the graph lock: where a unit with one output processes its block, added into its
    // consumer at once. One buffer for all of them stays in the cache block after block.
    std::vector<float, LayerAllocator<float>> processScratch;
    OutputHistory history;  // under the graph lock
    std::vector<Reverb3D*, LayerAllocator<Reverb3D*>> reverbs;
    Unit* reverbUnit = nullptr;
};

}  // namespace AudioEngine
