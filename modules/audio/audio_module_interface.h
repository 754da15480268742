#pragma once
// The audio module's side of the core's AudioModuleInterface: each operation forwards to the
// audio manager and answers its default without one. The behaviour host's filter keys keep
// the core's defaults until script filter units exist. Main thread.

#include "core/services/module_interface_slots.h"

class AudioModuleOperations final : public AudioModuleInterface {
public:
    // Scene changes reach video textures once they exist.
    void PrepareForSceneChange() override {}
    void SetPaused(bool paused) override;
    void SetApplicationPaused(bool paused) override;
    void FixedUpdate() override;
    void Update() override;
    // Video textures advance here once they exist.
    void UpdateVideoTextures() override {}
    void ManagerAfterLoad(int32_t mode) override;
    bool SelectOutputDriver(const uint32_t* guidWords) override;
    int32_t HasOutputDriver() override;
    bool IsAudioDisabled() override;
    // An AudioClip (label 50) reading the source through an adapter of its own.
    NativeObject* CreateClipFromStream(StreamSource* source, const char* url, bool stream, bool compressed,
                                       int32_t clipType) override;
};
