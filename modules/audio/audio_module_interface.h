#pragma once
// The audio module's side of the core's AudioModuleInterface: each operation forwards to the
// audio manager and answers its default without one; the behaviour host's filter keys name
// script filter units (script_filter_unit.h). Main thread.

#include "core/services/module_interface_slots.h"

class AudioModuleOperations final : public AudioModuleInterface {
public:
    // The video textures hear of a scene only once it is loaded (VideoTexturesSceneLoaded).
    void PrepareForSceneChange() override {}
    void SetPaused(bool paused) override;
    void SetApplicationPaused(bool paused) override;
    void FixedUpdate() override;
    void Update() override;
    // The broadcasts over VideoTextureList.
    void PauseVideoTextures() override;
    void UpdateVideoTextures() override;
    void VideoTexturesSceneLoaded() override;
    void StopAndRefreshVideoTextures() override;
    void VideoTexturesDeviceLost() override;
    // VideoTexture::CreateFromRequest.
    NativeObject* CreateVideoTexture(StreamSource* download) override;
    void ManagerAfterLoad(int32_t mode) override;
    bool SelectOutputDriver(const uint32_t* guidWords) override;
    int32_t HasOutputDriver() override;
    bool IsAudioDisabled() override;
    // An AudioClip (label 50) reading the source through an adapter of its own.
    NativeObject* CreateClipFromStream(StreamSource* source, const char* url, bool stream, bool compressed,
                                       int32_t clipType) override;

    // A ScriptFilterUnit for the behaviour (a Behaviour); FilterOfKey answers the unit.
    uint32_t CreateBehaviourFilter(void* behaviour) override;
    void* FilterOfKey(uint32_t key) override;
    void ReleaseFilterKey(uint32_t key) override;
    bool QueryFilterKey(uint32_t key) override;
    void SetFilterBypass(uint32_t key, int32_t mode) override;
};
