#pragma once
// RenderTexturePool: the process-wide pool of temporary render textures. A request names a
// description; a free pooled texture of the same description is handed out again, otherwise a
// new one is made (it needs the render texture class registered). Released textures stay in
// the pool until ReleaseAll. Main thread.

#include <cstdint>

#include "core/containers/dynamic_array.h"

class RenderTexture;

// Bit 0 of the request flags: a cube map.
constexpr uint32_t TemporaryTextureFlagCube = 1;

struct TemporaryTextureDescription {
    int32_t width = 0;
    int32_t height = 0;
    int32_t depthClass = 0;  // 0 none, 1 up to 16 bits, 2 more
    int32_t format = 0;
    uint32_t flags = 0;
    int32_t readWrite = 0;
    int32_t colorMode = 0;
    int32_t antiAliasing = 1;
    bool operator==(const TemporaryTextureDescription&) const = default;
};

class RenderTexturePool {
public:
    // The process-wide pool, made on first use.
    static RenderTexturePool& Get();

    // A texture for the description. A width or height below 1 divides the reference size (the
    // current camera's pixel size, which the caller gives) by its magnitude (0 counts as 1).
    // Null when the antialiasing value is not a power of two up to 8, when a cube request is not
    // square and a power of two, or when no texture can be made.
    RenderTexture* GetTemporary(const TemporaryTextureDescription& description, int32_t referenceWidth,
                                int32_t referenceHeight);
    // Returns the texture to the pool; a texture the pool did not hand out is warned about.
    void ReleaseTemporary(RenderTexture* texture);
    // Destroys every texture the pool holds and frees the pool's list; run before shut-down.
    void ReleaseAll();

    uint32_t PooledCount() const { return entries.Size(); }
    uint32_t InUseCount() const;

private:
    struct Entry {
        RenderTexture* texture;
        TemporaryTextureDescription description;
        uint8_t inUse;
    };
    DynamicArray<Entry> entries{Label68};
};
