#pragma once
// Sounds of the audio engine layer as the engine holds them: every layer sound is wrapped in a
// SoundEntry owned by the SoundManager and reached only through counted SoundHandle slots.
// The manager shares entries between requests for the same resource, opens sounds without
// blocking, starts the channels asked for while a sound still opened, opens a fresh entry for
// sounds that drive one channel at a time, and releases an entry once no handle and no channel
// needs it.
//
// Main thread only (every operation asserts it), except the box counts, which are atomic
// because channel wrappers holding handles end inside the layer's update.

#include <cstdint>

#include "core/containers/core_string.h"
#include "core/memory/ref_counted_object.h"
#include "modules/audio/audio_manager.h"
#include "modules/audio/library_user_data_tag.h"
#include "platform/audio/audio_sound.h"

class AudioChannel;
class AudioChannelHandle;
class SoundEntry;
class SoundHandle;

// Reports (mode 1, no context) when called off the main thread, breaks into an attached
// debugger, and goes on.
void AssertMainThread(const char* operation);

// What the sound manager asks of the clip that wanted a sound; the audio clip implements it.
class SoundClient {
public:
    AudioListNode pendingClipNode;  // in the manager's pending-clip list

    virtual int32_t ReportContext() const = 0;  // instance id for reports
    virtual int32_t SoundCompressionFormat() const = 0;
    virtual float SoundFrequency() const = 0;
    virtual float SoundLengthSeconds() const = 0;
    // A stream channel of the clip ended; slot is a new reference to its sound.
    virtual void OnSoundChannelEnded(SoundHandle& slot) = 0;
    // The pending-clip step (preloading or not).
    virtual void PendingStep() = 0;

protected:
    SoundClient() = default;
    ~SoundClient() = default;
};

// Where a sound's data lies.
struct SoundResource {
    CoreString path;
    uint64_t offset = 0;
    uint64_t size = 0;
    bool operator==(const SoundResource& other) const
    {
        return offset == other.offset && size == other.size && path == other.path;
    }
};

// The counted box of one entry; it outlives the entry as an empty handle.
class SoundHandleBox final : public RefCountedObject {
public:
    SoundHandleBox(MemoryLabel label, SoundEntry* owner) : RefCountedObject(label), entry(owner) {}
    SoundEntry* entry;
};

// Sharing bits.
namespace SoundSharing {
constexpr uint32_t Shareable = 0x1;   // later requests for the same resource share it; no writes
constexpr uint32_t OneChannel = 0x2;  // drives one channel at a time
}  // namespace SoundSharing

// Load states.
namespace SoundLoadState {
constexpr int32_t None = 0;
constexpr int32_t Opening = 1;
constexpr int32_t OpeningSubSound = 2;
constexpr int32_t Ready = 3;
constexpr int32_t Failed = 4;
}  // namespace SoundLoadState

class SoundEntry {
public:
    static constexpr const char* TagText = "SoundEntry";

    AudioListNode managerLink;
    SoundEntry* owner = this;
    LibraryUserDataTag tag;
    int32_t subSoundIndex = -1;
    AudioList channels;  // AudioChannel wrappers that play it
    AudioEngine::Sound* container = nullptr;
    AudioEngine::Sound* playable = nullptr;
    int32_t loadState = SoundLoadState::Opening;
    uint32_t mode = 0;
    SoundClient* clip = nullptr;
    uint32_t sharing = 0;
    SoundResource resource;
    AudioList pendingChannels;
    SoundEntry* clonePrevious = this;
    SoundEntry* cloneNext = this;
    uint32_t updateCount = 0;
    uint8_t released = 0;
    SoundHandleBox* box = nullptr;

    SoundEntry();
    ~SoundEntry();
    SoundEntry(const SoundEntry&) = delete;
    SoundEntry& operator=(const SoundEntry&) = delete;

    // The layer sound that plays, or null.
    static AudioEngine::Sound* GetSubSound(AudioEngine::Sound* sound, int32_t index);
    void Destroy();
    void ForceRelease();
    void CheckRelease();
    void LeaveCloneRing();
    void JoinCloneRing(SoundEntry& other);
    void ApplyLoopPointsForType7();
    // Destroy, then free.
    static void Delete(SoundEntry* entry);
};

// A handle slot: one pointer to a box, null when empty. Copies share the box (Assign); the
// destructor releases.
class SoundHandle {
public:
    SoundHandle() = default;
    SoundHandle(const SoundHandle& other) { Assign(*this, other); }
    SoundHandle& operator=(const SoundHandle& other)
    {
        Assign(*this, other);
        return *this;
    }
    ~SoundHandle() { Release(*this); }

    SoundEntry* Entry() const { return box != nullptr ? box->entry : nullptr; }
    bool IsEmpty() const { return Entry() == nullptr; }
    SoundHandleBox* Box() const { return box; }

    // A new entry for the sound (library result; 37 with a null out pointer). info: a
    // caller-filled creation record, or null for the default one.
    static int32_t Create(SoundEntry** out, const char* name, uint32_t mode, SoundClient* clip, uint32_t length,
                          uint32_t fileOffset, const AudioEngine::SoundCreateInfo* info);
    static void Assign(SoundHandle& destination, const SoundHandle& source);
    static void Release(SoundHandle& slot);
    static void Reset(SoundHandle& slot);
    static void FromEntry(SoundHandle& out, SoundEntry* entry);
    static void UpdateLoadState(SoundEntry& entry);
    // A channel wrapper for the entry's sound in out; requester is the requester's own slot.
    static void CreateChannel(SoundEntry* entry, AudioChannelHandle& out, SoundHandle& requester, bool paused);
    static void CreateChannel(SoundHandle& slot, AudioChannelHandle& out, bool paused);
    static int32_t GetLoadState(const SoundEntry* entry);
    static uint32_t GetLengthSamples(const SoundEntry* entry);
    static float GetLengthMs(const SoundEntry* entry);
    static float GetDefaultFrequency(const SoundEntry* entry);
    static bool GetData(const SoundEntry* entry, float* out, uint32_t frames, uint32_t offsetFrames);
    static bool SetData(const SoundEntry* entry, const float* in, uint32_t frames, uint32_t offsetFrames);
    static bool IsStreamWithSize(const SoundHandle& slot);
    static void NotifyClipChannelEnded(const SoundHandle& slot);

private:
    friend class SoundManager;
    SoundHandleBox* box = nullptr;
};

class SoundManager {
public:
    AudioList channelList;  // every live channel wrapper
    AudioList openingList;
    AudioList loadedList;
    AudioList releasedList;
    uint32_t processedAtLastUpdate = 0;
    uint32_t loadedCount = 0;
    uint32_t releasedCount = 0;
    uint32_t releasedOpeningCount = 0;
    AudioList pendingClips;

    SoundManager();
    ~SoundManager();
    SoundManager(const SoundManager&) = delete;
    SoundManager& operator=(const SoundManager&) = delete;

    static SoundManager* GetFromAudioManager();

    void GetOrCreate(SoundHandle& out, const SoundResource& resource, int32_t subSoundIndex, uint32_t mode,
                     uint32_t sharing, SoundClient* clip, bool forceNew);
    void Register(SoundHandle& out, SoundEntry& entry, const SoundResource& resource, uint32_t sharing,
                  int32_t subSoundIndex, int32_t requestedState);
    void Adopt(SoundHandle& out, SoundEntry* entry, uint32_t sharing, SoundClient* clip);
    int32_t CreateUserSound(SoundHandle& slot, const char* name, uint32_t mode, const AudioEngine::SoundCreateInfo& info,
                            uint32_t sharing, SoundClient* clip);
    void Update();
    void Flush();
    void UnloadClip(SoundClient& clip, const SoundResource& resource);
    void Shutdown();
    void MoveToReleased(SoundEntry& entry);
    void AddPendingClip(SoundClient& clip);
    void ProcessPendingClips();

private:
    // Plays the entry's sound for a pending wrapper; false when it stays pending.
    bool StartPending(SoundEntry& entry, AudioChannel& wrapper);
};
