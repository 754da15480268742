#pragma once
// RenderTexturePool: the process-wide pool of temporary render textures. A request names a
// descriptor; the oldest free pooled texture with the same key is handed out again, otherwise a
// new one is made (memory label 50, object flags 61). Released textures keep their surfaces
// and contents on the free list; one ageing pass a frame (frame hook slot 21, maximum age 15)
// destroys those left unasked for longer. Created at engine start-up (CreateGlobal), emptied
// by the object teardown (DestroyAll), freed at shut-down (DestroyGlobal).
//
// In-use entries come from a block pool (32 KB blocks, Label72) made on first use and kept until
// the process ends; the free list is one array under Label72. Main thread only: no lock.
//
// A texture whose creation failed is handed out all the same (the render texture reports the
// failure, and binding it selects the back buffer); callers that need a real target check
// RenderTexture::Create.

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/containers/dynamic_array.h"

class RenderTexture;

// Bits of TemporaryTextureDescriptor::options.
namespace TemporaryTextureOption {
constexpr int32_t Cube = 1 << 0;
// Made by a script: not created at once, contents discarded when reused.
constexpr int32_t FromScript = 1 << 1;
constexpr int32_t DepthSurfaceOption = 1 << 2;
}  // namespace TemporaryTextureOption

struct TemporaryTextureDescriptor {
    // Below 1: the current camera's size, divided by the magnitude when negative.
    int32_t width = 0;
    int32_t height = 0;
    int32_t depthFormat = 0;
    int32_t colorFormat = 0;
    int32_t options = 0;
    // 1: no sRGB conversion; anything else asks for it.
    int32_t colorSpaceMode = 0;
    int32_t targetUsage = 0;
    int32_t antiAliasing = 1;
    // The RenderTexture::stereoEyeMode the texture is handed out with (2: both eyes of a stereo
    // picture); callers that follow the render pass the pool's GetStereoMode.
    int32_t stereoEyeMode = 0;
};

// The nine fields a free texture is matched on, with the granted sRGB and the final sizes.
struct TemporaryTextureKey {
    int32_t depthFormat = 0;
    int32_t colorFormat = 0;
    int32_t dimension = 2;
    uint8_t sRGB = 0;
    uint8_t depthSurfaceOption = 0;
    uint8_t unused[2] = {};
    int32_t targetUsage = 0;
    int32_t antiAliasing = 1;
    int32_t width = 0;
    int32_t height = 0;
    // All bytes at once: one well-predicted branch per free entry where field by field would
    // leave early at a different field for each.
    bool operator==(const TemporaryTextureKey& other) const { return std::memcmp(this, &other, sizeof(other)) == 0; }
};
static_assert(std::has_unique_object_representations_v<TemporaryTextureKey>, "keys compare as bytes: no padding");

class RenderTexturePool {
public:
    // Null before CreateGlobal and after DestroyGlobal.
    static RenderTexturePool* Get();
    static void CreateGlobal();
    static void DestroyGlobal();

    // Null for an impossible request (a cube without a square power-of-two size, bad
    // anti-aliasing, sizes from a missing camera); never reports.
    RenderTexture* GetTemporary(const TemporaryTextureDescriptor& descriptor);
    // Null is ignored; a texture the pool does not hold in use gets one report.
    void ReleaseTemporary(RenderTexture* texture);
    // One frame step: free textures older than maxAge frames (or from a later frame) go.
    void AgeFreeList(int32_t maxAge);
    // Destroys every texture the pool holds, in use first, then free.
    void DestroyAll();

    uint32_t FreeCount() const { return freeKeys.Size(); }
    uint32_t InUseCount() const;
    uint32_t CreatedCount() const { return createdCounter; }
    uint32_t FrameCounter() const { return frameCounter; }

    // The stereo-eye mode for temporaries of the render running now: a single-pass stereo
    // camera render and the image effects of a stereo device set it for their duration.
    int32_t GetStereoMode() const { return stereoMode; }
    void SetStereoMode(int32_t mode) { stereoMode = mode; }

    // The instance id still names a live render texture and the keys are equal.
    static bool Matches(int32_t instanceId, const TemporaryTextureKey& key, const TemporaryTextureKey& wanted);

    RenderTexturePool();
    ~RenderTexturePool();
    RenderTexturePool(const RenderTexturePool&) = delete;
    RenderTexturePool& operator=(const RenderTexturePool&) = delete;

private:
    struct FreeEntry {
        uint32_t releaseFrame;
        int32_t instanceId;
    };
    struct InUseNode;

    void RemoveFree(uint32_t index);
    InUseNode* FindInUse(int32_t instanceId) const;
    bool EnterInUse(int32_t instanceId, const TemporaryTextureKey& key);
    RenderTexture* ReuseOrMake(const TemporaryTextureKey& key, int32_t options);
    RenderTexture* Reuse(uint32_t index, int32_t options);
    RenderTexture* Make(const TemporaryTextureKey& key, int32_t options);

    // The free textures, oldest release first, in two arrays of one order: their keys alone,
    // since a request walks them all and a walk of packed keys costs little more than comparing
    // them, and the rest of each entry.
    DynamicArray<TemporaryTextureKey> freeKeys{Label72};
    DynamicArray<FreeEntry> freeEntries{Label72};
    // The in-use entries in ascending instance id: a sorted list, as a frame holds only a
    // handful of temporaries at once.
    InUseNode* inUse = nullptr;
    uint32_t createdCounter = 0;
    uint32_t frameCounter = 0;
    int32_t stereoMode = 0;
};

// Gives the pool's stereo mode a value until the scope ends, then puts the previous one back, so
// that a render nested in another leaves the outer one's mode. Nothing without a pool.
class TemporaryStereoModeScope {
public:
    explicit TemporaryStereoModeScope(int32_t mode);
    ~TemporaryStereoModeScope();
    TemporaryStereoModeScope(const TemporaryStereoModeScope&) = delete;
    TemporaryStereoModeScope& operator=(const TemporaryStereoModeScope&) = delete;

private:
    RenderTexturePool* pool;
    int32_t previous = 0;
};
