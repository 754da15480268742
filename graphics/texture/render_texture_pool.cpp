/*
 * Lends out render textures for short use and takes them back for reuse. A request becomes a key
 * with the device's real formats and any camera-based size filled in; a free texture with an equal
 * key is handed out again, otherwise a new one is made. Lent textures are in a list sorted by
 * instance id, free ones in two parallel arrays that must change together. Releasing moves a
 * record from the list to the arrays, stamped with the frame counter, and ageing destroys what
 * stayed free too long. Records hold instance ids, not pointers, so a texture destroyed elsewhere
 * shows up as a failed lookup.
 */
#include "graphics/texture/render_texture_pool.h"

#include <cstring>
#include <utility>

#include "core/containers/block_pool.h"
#include "core/log/report.h"
#include "core/memory/labelled_new.h"
#include "core/text/format_string.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/graphics_device_types.h"
#include "graphics/texture/render_texture.h"
#include "graphics/texture/texture_service_slots.h"
#include "math/color_space.h"
#include "math/rect.h"

// Record of one lent texture. It carries the key so that a release can file the texture under the
// same key it was requested with.
struct RenderTexturePool::InUseNode {
    InUseNode* next;
    int32_t instanceId;
    TemporaryTextureKey key;
};

namespace {

constexpr uint32_t NodeBlockSize = 32 * 1024;
// The object handling flags of engine-made temporaries (not saved, not shown, not unloaded).
constexpr uint32_t TemporaryObjectFlags = 61;

RenderTexturePool* pool = nullptr;

template <class Node>
BlockPool& NodePool()
{
    // Kept until the process ends: pools live across engine restarts within one process.
    static BlockPool nodes(sizeof(Node), NodeBlockSize, Label72, alignof(Node));
    return nodes;
}

template <class Node>
Node* NewNode()
{
    return static_cast<Node*>(NodePool<Node>().AllocateOne());
}

template <class Node>
void ReleaseNode(Node* node)
{
    NodePool<Node>().Free(node);
}

// A power of two has a single bit set, so clearing the lowest one leaves 0: 8 & 7 is 0, while 6 &
// 5 is 4.
constexpr bool IsPowerOfTwo(int32_t value) { return value > 0 && (value & (value - 1)) == 0; }

int32_t DeviceFormat(int32_t code)
{
    GraphicsDevice* device = GetThreadOrRealGraphicsDevice();
    if (device == nullptr)
        return code;
    if (code == static_cast<int32_t>(RenderTextureFormat::Default))
        return device->GetDefaultRenderTextureFormat();
    if (code == static_cast<int32_t>(RenderTextureFormat::DefaultHDR))
        return device->GetDefaultHighPrecisionFormat();
    return code;
}

int32_t DefaultHDRFormat()
{
    GraphicsDevice* device = GetThreadOrRealGraphicsDevice();
    // No format code is -1, so without a device the comparison in GetTemporary matches nothing.
    return device != nullptr ? device->GetDefaultHighPrecisionFormat() : -1;
}

// A requested side below 1: the camera's side divided by the magnitude of a negative request.
int32_t CameraSide(int32_t requested, int32_t cameraSide)
{
    // With a camera side of 1920, a request of -2 gives 960 and 0 gives 1920. The 64-bit step is
    // needed because negating the smallest int32_t overflows 32 bits.
    return requested < 0 ? int32_t(int64_t(cameraSide) / -int64_t(requested)) : cameraSide;
}

}  // namespace

RenderTexturePool* RenderTexturePool::Get() { return pool; }

void RenderTexturePool::CreateGlobal()
{
    if (pool == nullptr)
        pool = NewLabelled<RenderTexturePool>(Label72);
}

void RenderTexturePool::DestroyGlobal()
{
    if (pool == nullptr)
        return;
    DeleteLabelled(pool, Label72);
    pool = nullptr;
}

RenderTexturePool::RenderTexturePool() = default;

RenderTexturePool::~RenderTexturePool()
{
    // The textures are gone by now (DestroyAll ran in the object teardown); only the records stay.
    while (inUse != nullptr)
        ReleaseNode(std::exchange(inUse, inUse->next));
}

// Closes the gap in both arrays, so that an index still names the key and the entry of one
// texture. With 5 elements and index 1, three move down. The index must be below the count, or the
// unsigned length wraps round. Order is kept, which leaves the longest-free textures in front.
void RenderTexturePool::RemoveFree(uint32_t index)
{
    const uint32_t count = freeKeys.Size();
    std::memmove(static_cast<void*>(freeKeys.Data() + index), freeKeys.Data() + index + 1,
                 size_t(count - index - 1) * sizeof(TemporaryTextureKey));
    std::memmove(static_cast<void*>(freeEntries.Data() + index), freeEntries.Data() + index + 1,
                 size_t(count - index - 1) * sizeof(FreeEntry));
    freeKeys.Resize(count - 1);
    freeEntries.Resize(count - 1);
}

// The ids ascend, so the search ends at the first one above the id looked for.
RenderTexturePool::InUseNode* RenderTexturePool::FindInUse(int32_t instanceId) const
{
    for (InUseNode* node = inUse; node != nullptr && node->instanceId <= instanceId; node = node->next)
        if (node->instanceId == instanceId)
            return node;
    return nullptr;
}

// Inserts in id order, which FindInUse relies on: 5 goes between 3 and 9. Walking the links rather
// than the nodes makes the head no special case. On false nothing has changed, and the caller must
// not hand the texture out.
bool RenderTexturePool::EnterInUse(int32_t instanceId, const TemporaryTextureKey& key)
{
    auto* entry = NewNode<InUseNode>();
    if (entry == nullptr)
        return false;
    entry->instanceId = instanceId;
    entry->key = key;
    InUseNode** link = &inUse;
    while (*link != nullptr && (*link)->instanceId < instanceId)
        link = &(*link)->next;
    entry->next = *link;
    *link = entry;
    return true;
}

uint32_t RenderTexturePool::InUseCount() const
{
    uint32_t count = 0;
    for (const InUseNode* node = inUse; node != nullptr; node = node->next)
        ++count;
    return count;
}

// A free entry whose texture was destroyed elsewhere does not match; it stays in the arrays until
// AgeFreeList or DestroyAll drops it.
bool RenderTexturePool::Matches(int32_t instanceId, const TemporaryTextureKey& key, const TemporaryTextureKey& wanted)
{
    // The keys first: the instance lookup is the dearer test, and most free entries differ.
    return key == wanted && RenderTexture::FromInstanceId(instanceId) != nullptr;
}

RenderTexture* RenderTexturePool::GetTemporary(const TemporaryTextureDescriptor& descriptor)
{
    TemporaryTextureKey key;
    key.colorFormat = DeviceFormat(descriptor.colorFormat);
    key.depthFormat = descriptor.depthFormat;
    const bool cube = (descriptor.options & TemporaryTextureOption::Cube) != 0;
    key.dimension = static_cast<int32_t>(cube ? TextureDimension::Cube : TextureDimension::Tex2D);
    // sRGB applies only in linear colour space, when the request does not opt out with mode 1 and
    // the format is not the device's high-precision default. The test reads key.colorFormat, so
    // the format has to be resolved first.
    key.sRGB = descriptor.colorSpaceMode != 1 && ColorSpace::GetActive() == ColorSpace::Linear &&
                       key.colorFormat != DefaultHDRFormat()
                   ? 1
                   : 0;
    key.targetUsage = descriptor.targetUsage;
    key.antiAliasing = descriptor.antiAliasing;
    key.depthSurfaceOption = (descriptor.options & TemporaryTextureOption::DepthSurfaceOption) != 0 ? 1 : 0;
    key.width = descriptor.width;
    key.height = descriptor.height;
    if (descriptor.width < 1 || descriptor.height < 1) {
        // A cube map is not sized from the camera.
        if (cube)
            return nullptr;
        const auto rects = GetTextureServiceSlots().CurrentCameraRects;
        RectInt pixels;
        Rectf normalized;
        bool viewportFlag = false;
        if (rects == nullptr || !rects(&pixels, &normalized, &viewportFlag))
            return nullptr;
        key.width = CameraSide(descriptor.width, pixels.width);
        key.height = CameraSide(descriptor.height, pixels.height);
    } else if (cube && (!IsPowerOfTwo(key.width) || key.width != key.height)) {
        // Cube faces must be square with a power-of-two side: 256 x 256 passes, 256 x 128 and 300
        // x 300 do not.
        return nullptr;
    }
    // Leaves 1, 2, 4 and 8 samples.
    if (key.antiAliasing < 1 || key.antiAliasing > 8 || !IsPowerOfTwo(key.antiAliasing))
        return nullptr;

    RenderTexture* texture = ReuseOrMake(key, descriptor.options);
    // Not part of the key: the mode changes only how blits draw into the texture, not its surfaces.
    if (texture != nullptr)
        texture->stereoEyeMode = descriptor.stereoEyeMode;
    return texture;
}

// The first match wins, and since releases append at the end, that is the matching texture that
// has been free the longest.
RenderTexture* RenderTexturePool::ReuseOrMake(const TemporaryTextureKey& key, int32_t options)
{
    const TemporaryTextureKey* keys = freeKeys.Data();
    const uint32_t count = freeKeys.Size();
    for (uint32_t index = 0; index < count; ++index) {
        if (keys[index] == key && Matches(freeEntries[index].instanceId, keys[index], key))
            return Reuse(index, options);
    }
    return Make(key, options);
}

RenderTexture* RenderTexturePool::Reuse(uint32_t index, int32_t options)
{
    const int32_t instanceId = freeEntries[index].instanceId;
    // Not null here: Matches has just found this id.
    RenderTexture* texture = RenderTexture::FromInstanceId(instanceId);
    // Entered as in use before it leaves the free arrays. If the record cannot be allocated, the
    // texture simply stays free for a later request.
    if (!EnterInUse(instanceId, freeKeys[index]))
        return nullptr;
    RemoveFree(index);
    // Removes sampling settings left by the previous user; ApplySettings then puts the new ones
    // into effect.
    texture->GetSettings().Reset();
    texture->GetSettings().wrapMode = TextureSettings::WrapClamp;
    texture->GetSettings().anisoLevel = 0;
    texture->ApplySettings();
    const bool fromScript = (options & TemporaryTextureOption::FromScript) != 0;
    texture->createdFromScript = fromScript ? 1 : 0;
    if (fromScript) {
        // Discarding is not clearing, and for engine requests even this is skipped, so the
        // receiver must write the texture before reading it.
        texture->DiscardAll();
        texture->SetTexelHeightSign(true);
    }
    return texture;
}

RenderTexture* RenderTexturePool::Make(const TemporaryTextureKey& key, int32_t options)
{
    ++createdCounter;
    auto* texture = static_cast<RenderTexture*>(
        ProduceObject(&RenderTexture::typeRecord, 0, Label50, CreateMode::Normal));
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    texture->SetHandlingFlags(TemporaryObjectFlags);
    texture->SetName(
        FormatString("TempBuffer %u %dx%d", createdCounter, key.width, key.height).c_str());
    // These setters refuse changes once a surface exists, so all of them have to come before
    // Create.
    texture->SetWidth(key.width);
    texture->SetHeight(key.height);
    texture->SetColorFormat(key.colorFormat);
    texture->SetDepthFormat(key.depthFormat);
    texture->SetDimension(key.dimension);
    texture->SetSRGB(key.sRGB != 0);
    texture->SetTargetUsage(key.targetUsage);
    texture->SetAntiAliasing(key.antiAliasing);
    texture->depthSurfaceOption = key.depthSurfaceOption;
    texture->OnLoaded(LoadMode{});
    // Engine textures get their surfaces now. Those for scripts wait for their first use, for
    // example in SetActive, so their settings can still be changed. The result of Create is not
    // checked here; binding tries again through EnsureCreated.
    if ((options & TemporaryTextureOption::FromScript) == 0)
        texture->Create();
    else
        texture->createdFromScript = 1;
    // Without a record the texture could not be released to the pool later, so it is destroyed
    // rather than handed out.
    if (!EnterInUse(texture->GetInstanceId(), key)) {
        NativeObject::Destroy(texture);
        return nullptr;
    }
    return texture;
}

void RenderTexturePool::ReleaseTemporary(RenderTexture* texture)
{
    if (texture == nullptr)
        return;
    const int32_t instanceId = texture->GetInstanceId();
    InUseNode** link = &inUse;
    while (*link != nullptr && (*link)->instanceId != instanceId)
        link = &(*link)->next;
    // A second release ends here because the first one removed the record, which keeps a texture
    // from entering the free arrays twice.
    if (*link == nullptr) {
        ReportAt(FormatString("Render texture '%s' was not taken from the temporary pool or was already released",
                              texture->GetName())
                     .c_str(),
                 ReportMode::Error, instanceId);
        return;
    }
    InUseNode* entry = *link;
    // The free arrays grow before the record is unlinked. If memory runs out, the texture is still
    // listed as in use and nothing is lost.
    if (!freeKeys.PushBack(entry->key))
        return;
    if (!freeEntries.PushBack(FreeEntry{frameCounter, instanceId})) {
        // Takes the key back out, so both arrays keep the same length.
        freeKeys.Resize(freeKeys.Size() - 1);
        return;
    }
    *link = entry->next;
    ReleaseNode(entry);
}

// Each call counts as one frame. With maxAge 15, a texture released at counter 100 survives up to
// 115 and is destroyed at 116. The counter rises first, so every entry is at least 1 old and a
// maxAge of 0 empties the free arrays.
void RenderTexturePool::AgeFreeList(int32_t maxAge)
{
    ++frameCounter;
    uint32_t kept = 0;
    for (uint32_t index = 0; index < freeKeys.Size(); ++index) {
        const FreeEntry entry = freeEntries[index];
        const int32_t age = int32_t(frameCounter - entry.releaseFrame);
        if (age > maxAge || age < 0) {
            // The entry is dropped even when its texture is already gone.
            if (RenderTexture* texture = RenderTexture::FromInstanceId(entry.instanceId))
                NativeObject::Destroy(texture);
            continue;
        }
        // Compacts in place: kept never runs ahead of index, so no entry is overwritten before it
        // has been read.
        freeKeys[kept] = freeKeys[index];
        freeEntries[kept++] = entry;
    }
    freeKeys.Resize(kept);
    freeEntries.Resize(kept);
}

// Destroys lent textures as well as free ones, so pointers handed out by GetTemporary must not be
// used afterwards. The pool itself stays usable.
void RenderTexturePool::DestroyAll()
{
    while (inUse != nullptr) {
        // The head moves on before the entry is freed, because the next pointer is stored inside
        // it.
        InUseNode* entry = std::exchange(inUse, inUse->next);
        if (RenderTexture* texture = RenderTexture::FromInstanceId(entry->instanceId))
            NativeObject::Destroy(texture);
        ReleaseNode(entry);
    }
    for (const FreeEntry& entry : freeEntries)
        if (RenderTexture* texture = RenderTexture::FromInstanceId(entry.instanceId))
            NativeObject::Destroy(texture);
    freeKeys.Resize(0);
    freeEntries.Resize(0);
}

// Sets the pool's stereo mode for the length of a scope. The member pool hides the global one and
// is not looked up again, so the pool has to outlive the scope. Without a pool both ends do
// nothing.
TemporaryStereoModeScope::TemporaryStereoModeScope(int32_t mode) : pool(RenderTexturePool::Get())
{
    if (pool == nullptr)
        return;
    previous = pool->GetStereoMode();
    pool->SetStereoMode(mode);
}

// Puts back the mode found at the start rather than a fixed one, so scopes can be nested.
TemporaryStereoModeScope::~TemporaryStereoModeScope()
{
    if (pool != nullptr)
        pool->SetStereoMode(previous);
}
