#pragma once
// BlitStereoScope: the stereo state of one blit. A destination that holds both eyes of a
// stereo picture (stereo-eye mode 2) is drawn in one pass per eye: the device is switched into
// the capability record's single-pass stereo mode and the single-pass stereo keyword is set for
// the blit; the destructor puts both back as they were. A plain destination leaves the device
// in mono, switching a single-pass mode left on by the caller off for the blit. Lives on the
// blit's stack, on the device's thread.

#include <cstdint>

class GlobalShaderProperties;
class GraphicsDevice;
class RenderTexture;

// The destination's stereo-eye mode whose blits draw each eye.
inline constexpr int32_t StereoEyeModeBothEyes = 2;
// The stereo-eye mode of a plain target: one picture, drawn once.
inline constexpr int32_t StereoEyeModeNone = 0;

class BlitStereoScope {
public:
    BlitStereoScope(GraphicsDevice& device, GlobalShaderProperties& globals, const RenderTexture* destination);
    ~BlitStereoScope();
    BlitStereoScope(const BlitStereoScope&) = delete;
    BlitStereoScope& operator=(const BlitStereoScope&) = delete;

    bool IsStereo() const { return stereo; }
    // 2 in stereo, else 1.
    int32_t EyeCount() const { return stereo ? 2 : 1; }
    // The unit orthographic projection over 0..1 with identity world and view: the device's own
    // matrices in mono, each eye's per-eye matrices in stereo (the device's own stay).
    void LoadOrthoMatrices();
    // Selects eye index + 1 on the device for the next draws; nothing in mono.
    void SelectEye(int32_t index);
    // The device's single-pass stereo mode while the scope is open.
    int32_t GetStereoMode() const;

private:
    GraphicsDevice& device;
    GlobalShaderProperties& globals;
    int32_t previousMode = 0;
    bool stereo = false;
    bool changedMode = false;
};
