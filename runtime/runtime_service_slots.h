#pragma once
// Services of the layers above the application runtime that the project and quality
// settings call: the graphics device, the texture system, the level-of-detail manager, the
// screen manager, the VR manager and the platform cursor. Those layers fill the record when
// they start (the VR slot only while the VR module runs); an empty slot skips its step, so
// a headless run has no graphics device and sets no cursor. Tests fill it with recording
// fakes. Main thread.

#include <cstdint>

class NativeObject;

// The texture system's anisotropic filtering; the values are those a quality level stores.
enum class AnisotropicMode : int32_t {
    Off = 0,
    PerTexture = 1,
    Forced = 2,
};

struct RuntimeServiceSlots {
    // Whether a graphics device exists; empty reads as no device.
    bool (*HasGraphicsDevice)() = nullptr;
    // Texture::SetAnisotropicMode; the texture system does nothing when the mode is unchanged.
    void (*SetAnisotropicMode)(AnisotropicMode mode) = nullptr;
    // Texture::SetGlobalMipLimit; with reupload, mipmapped textures are uploaded again when
    // the limit changed.
    void (*SetGlobalMipLimit)(int32_t limit, bool reupload) = nullptr;
    // Whether the level-of-detail manager exists, and its bias and maximum level.
    bool (*HasLodManager)() = nullptr;
    void (*SetLodBias)(float bias) = nullptr;
    void (*SetLodMaximumLevel)(int32_t level) = nullptr;
    // The display reconfiguration after a change of multisampling or vertical sync, of the
    // screen manager and of the VR manager (empty while no VR manager exists).
    void (*ReconfigureScreen)() = nullptr;
    void (*ReconfigureVR)() = nullptr;
    // SetPlatformCursor: the cursor image (a texture, or null for the system cursor) and its
    // hotspot in pixels.
    void (*SetPlatformCursor)(NativeObject* texture, float hotspotX, float hotspotY) = nullptr;
};

RuntimeServiceSlots& GetRuntimeServiceSlots();

// The record's answers with the empty-slot rules applied.
bool RuntimeHasGraphicsDevice();
bool RuntimeHasLodManager();
