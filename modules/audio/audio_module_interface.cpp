/*
 * Carries the core's audio calls to the objects that hold the state: the manager, the video
 * texture list and the script filter units. The operations object has no fields, so it looks the
 * manager up on every call and copes with its absence. Script filters are handed out as integer
 * keys, with 0 meaning none. Creating a clip from a stream is the path where ownership needs care,
 * and the adapter class below exists for it.
 */
#include "modules/audio/audio_module_interface.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "files/stream_source.h"
#include "modules/audio/audio_clip.h"
#include "modules/audio/audio_manager.h"
#include "modules/audio/script_filter_unit.h"
#include "modules/audio/video/video_texture.h"
#include "modules/audio/video/video_texture_list.h"
#include "scripting/behaviour.h"

namespace {

// A download's bytes as the clip reads them. The clip's reads take 32-bit sizes: a download
// beyond 4 GiB reads as its first 4 GiB.
class DownloadAudioSource final : public AudioStreamSource {
public:
    explicit DownloadAudioSource(StreamSource* download) : source(download) {}
    // After Give the field is null and deleting null does nothing, so the download outlives the
    // adapter.
    ~DownloadAudioSource() override { delete source; }

    bool IsComplete() override { return source->IsComplete(); }
    void Lock() override { source->Lock(); }
    void Unlock() override { source->Unlock(); }
    // Asked of the source on every call and not cached, so a download still under way shows its
    // current sizes.
    uint32_t TotalSize() override { return Narrow(source->GetTotalSize()); }
    const uint8_t* Data() override { return source->GetData(); }
    uint32_t AvailableSize() override { return Narrow(source->GetAvailableSize()); }

    // Hands the source back undeleted.
    StreamSource* Give() { return std::exchange(source, nullptr); }

private:
    static uint32_t Narrow(uint64_t size)
    {
        // Clamps where a plain cast would wrap: 4294967296 bytes come out as 4294967295, not as 0.
        return uint32_t(std::min<uint64_t>(size, std::numeric_limits<uint32_t>::max()));
    }

    // Owned until Give empties it. The forwarding methods use it without a test, so after Give the
    // adapter is fit only for deletion.
    StreamSource* source;
};

}  // namespace

NativeObject* AudioModuleOperations::CreateClipFromStream(StreamSource* source, const char* url, bool stream,
                                                          bool compressed, int32_t clipType)
{
    // A null result, here or further down, means the caller still owns the source; a clip means
    // the source now belongs to the adapter passed to LoadStream.
    if (source == nullptr)
        return nullptr;
    auto* clip = static_cast<AudioClip*>(ProduceObject(&AudioClip::typeRecord, 0, Label50, CreateMode::Normal));
    if (clip == nullptr)
        return nullptr;
    NativeObject::ResetAndAwake(clip);
    // Wrapped only once the clip exists, so the earlier returns have no adapter to undo.
    auto* adapter = new DownloadAudioSource(source);
    if (!clip->LoadStream(adapter, url, nullptr, stream, compressed, clipType)) {
        // Refused (reported by the clip): the source stays the caller's.
        adapter->Give();
        delete adapter;
        NativeObject::DestroyWithoutStore(clip);
        return nullptr;
    }
    return clip;
}

void AudioModuleOperations::PauseVideoTextures() { VideoTextureList::PauseAll(); }
void AudioModuleOperations::UpdateVideoTextures() { VideoTextureList::UpdateAll(); }
void AudioModuleOperations::VideoTexturesSceneLoaded() { VideoTextureList::SceneLoadedAll(); }
void AudioModuleOperations::StopAndRefreshVideoTextures() { VideoTextureList::StopAndRefreshAll(); }
void AudioModuleOperations::VideoTexturesDeviceLost() { VideoTextureList::DeviceLostAll(); }

NativeObject* AudioModuleOperations::CreateVideoTexture(StreamSource* download)
{
    if (download == nullptr)
        return nullptr;
    return VideoTexture::CreateFromRequest(download);
}

void AudioModuleOperations::SetPaused(bool paused)
{
    // The value is not kept here, so a pause requested while there is no manager is not applied to
    // one created later.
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
    // The caller must pass a number that is a LoadMode value, as the cast does not test it.
    if (AudioManager* manager = GetAudioManager())
        manager->OnLoaded(static_cast<LoadMode>(mode));
}

bool AudioModuleOperations::SelectOutputDriver(const uint32_t* guidWords)
{
    AudioManager* manager = GetAudioManager();
    if (manager == nullptr)
        return false;
    // Null is passed on as null and not as a guid of zeros, so the manager can tell the two apart.
    if (guidWords == nullptr)
        return manager->SelectOutputDriver(nullptr);
    // Needs four readable words from the caller. The manager receives the address of this local,
    // which is valid only during the call.
    AudioEngine::AudioGuid guid;
    for (int32_t word = 0; word < 4; ++word)
        guid.words[word] = guidWords[word];
    return manager->SelectOutputDriver(&guid);
}

int32_t AudioModuleOperations::HasOutputDriver()
{
    AudioManager* manager = GetAudioManager();
    // The answer is a count and not a flag: three drivers give 3, while no drivers and no manager
    // both give 0.
    return manager != nullptr ? manager->GetOutputDriverCount() : 0;
}

bool AudioModuleOperations::IsAudioDisabled()
{
    AudioManager* manager = GetAudioManager();
    // A missing manager counts as disabled, and testing it first keeps the field read off a null
    // pointer.
    return manager == nullptr || manager->disableAudio != 0;
}

uint32_t AudioModuleOperations::CreateBehaviourFilter(void* behaviour)
{
    if (behaviour == nullptr)
        return 0;
    // The pointer must have been a Behaviour* when it became void*, because this cast neither
    // checks nor adjusts it.
    ScriptFilterUnit* filter = ScriptFilterUnit::Create(static_cast<Behaviour*>(behaviour));
    return filter != nullptr ? filter->Key() : 0;
}

void* AudioModuleOperations::FilterOfKey(uint32_t key) { return ScriptFilterUnit::OfKey(key); }

void AudioModuleOperations::ReleaseFilterKey(uint32_t key) { ScriptFilterUnit::Destroy(ScriptFilterUnit::OfKey(key)); }

bool AudioModuleOperations::QueryFilterKey(uint32_t key) { return ScriptFilterUnit::OfKey(key) != nullptr; }

void AudioModuleOperations::SetFilterBypass(uint32_t key, int32_t mode)
{
    // Any mode other than FilterOn switches the unit off, and a key without a unit is ignored.
    if (ScriptFilterUnit* filter = ScriptFilterUnit::OfKey(key))
        filter->SetOn(mode == FilterOn);
}
