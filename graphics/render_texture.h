#pragma once
// RenderTexture and Texture as far as the device layer needs them before the texture layer
// exists: binding the back buffer as the active target, and the restore steps that find no
// texture to work on. The classes themselves come with the texture layer and grow here.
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

class Texture {
public:
    // Uploads every loaded texture to the device again; nothing while none exists.
    static void UploadAllAgain();
};
