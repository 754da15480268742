#pragma once
// RenderTexture as far as the device layer needs it before render textures exist: binding
// the back buffer as the active target, and the restore step that finds no render texture to
// work on. The class comes with the texture layer and grows here.
// Main thread.

#include <cstdint>

class RenderTexture {
public:
    // Binds one target on the main device; null binds the back buffer (the only target that
    // exists so far). Nothing while no device exists.
    static void SetActive(RenderTexture* texture, int32_t mipLevel, int32_t cubeFace, int32_t depthSlice,
                          uint32_t flags);
    // The render texture bound as colour target index; null for the back buffer.
    static RenderTexture* GetActive(int32_t index);
    // Makes the back buffer active, then re-creates every render texture (none exist yet).
    static void RecreateAll();
};
