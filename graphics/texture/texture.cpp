/*
 * Keeps the state that the texture kinds share and the passes that push a global change to the
 * live ones. Each sampler setter stores a changed value and sends it to the device through
 * ApplySettings, which a kind may override. The global mip limit takes effect at upload, so
 * changing it means unloading and reloading textures, while an anisotropic change only applies the
 * settings again. Texture ids are looked up in a map that exists between InitialiseClass and
 * CleanupClass. The size helpers at the end work out what the device can take before an upload.
 */
#include "graphics/texture/texture.h"

#include <algorithm>
#include <map>
#include <new>

#include "core/log/report.h"
#include "core/memory/memory_manager.h"
#include "core/memory/stl_allocator.h"
#include "graphics/graphics_caps.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/texture/texture_image_data.h"
#include "graphics/texture/texture_service_slots.h"
#include "math/color_space.h"
#include "objects/native_class_registration.h"
#include "objects/instance_id_map.h"
#include "objects/object_ref.h"
#include "serialize/object_store.h"

namespace {

using TextureIdMap = std::map<uint32_t, Texture*, std::less<uint32_t>,
                              StlAllocator<std::pair<const uint32_t, Texture*>, Label19>>;

// Null before InitialiseClass and after CleanupClass; the lookup, insert and erase functions test
// it, so ids can be released after the class is cleaned up.
TextureIdMap* textureIdMap = nullptr;

int32_t globalMipLimit = 0;
int32_t anisotropicMode = 1;
// The forced minimum of mode 2 and the maximum of modes 1 and 2; -1 asks for these.
constexpr int32_t DefaultForcedAnisoMinimum = 9;
constexpr int32_t DefaultAnisoMaximum = 16;
int32_t forcedAnisoMinimum = DefaultForcedAnisoMinimum;
int32_t anisoMaximum = DefaultAnisoMaximum;

constexpr int32_t AnisotropicOff = 0;
constexpr int32_t AnisotropicForced = 2;

// The non-power-of-two levels of the capability record.
constexpr int32_t NpotRestricted = 1;
// Mipmapped textures need this level; the level below covers only those without mips.
constexpr int32_t NpotFull = 2;

// Clearing the lowest set bit leaves 0 only for a power of two: 12 & 11 is 8, 16 & 15 is 0. Zero
// and negative values answer false.
bool IsPowerOfTwo(int32_t value) { return value > 0 && (value & (value - 1)) == 0; }

int32_t NextPowerOfTwo(int32_t value)
{
    if (value <= 1)
        return 1;
    // Unsigned, because for a value above 2^30 the doubling reaches 2^31, which int32_t cannot
    // hold; the result is then capped at 2^30. For 100 it stops at 128.
    uint32_t power = 1;
    while (power < uint32_t(value))
        power <<= 1;
    return int32_t(std::min<uint32_t>(power, 1u << 30));
}

bool IsGeneratedTexture(const NativeObject& object)
{
    const TypeRecord* record = object.GetTypeRecord();
    return record != nullptr && record->persistentId == Texture::GeneratedTexturePersistentId;
}

// Runs after a pass over the live textures. Both slots are optional function pointers, and one
// that is not set is skipped.
void RunUpwardPasses(bool unload, bool reload)
{
    const TextureServiceSlots& slots = GetTextureServiceSlots();
    if (slots.ReloadGeneratedTextures != nullptr)
        slots.ReloadGeneratedTextures(unload, reload);
    if (slots.MarkSpriteRenderDataDirty != nullptr)
        slots.MarkSpriteRenderDataDirty();
}

void CollectTextures(DynamicArray<NativeObject*>& out, bool sorted)
{
    // Without the instance map the list stays as it was passed in, so the callers' loops simply
    // have nothing to visit.
    if (InstanceIdMap::Get() != nullptr)
        InstanceIdMap::FindObjectsOfType(Texture::typeRecord, out, sorted);
}

void ApplySettingsOf(std::span<NativeObject* const> textures)
{
    for (NativeObject* object : textures)
        static_cast<Texture*>(object)->ApplySettings();
}

// Resolves the -1 defaults and keeps the limits; false when they are the ones kept already.
bool StoreAnisotropicLimits(int32_t forcedMinimum, int32_t maximum)
{
    // Resolved before the comparison, so that asking for -1 and -1 while 9 and 16 are kept counts
    // as no change and spares a pass over the textures.
    if (forcedMinimum == -1)
        forcedMinimum = DefaultForcedAnisoMinimum;
    if (maximum == -1)
        maximum = DefaultAnisoMaximum;
    if (forcedMinimum == forcedAnisoMinimum && maximum == anisoMaximum)
        return false;
    forcedAnisoMinimum = forcedMinimum;
    anisoMaximum = maximum;
    return true;
}

// The device-wide limits the current mode gives.
void SetGlobalLimitsOfMode()
{
    // Off pins both limits to 1, forced raises the minimum as well as the maximum, and any other
    // mode value leaves the minimum at 1 and sets only the maximum.
    if (anisotropicMode == AnisotropicOff)
        TextureSettings::SetGlobalAnisoLimits(1, 1);
    else if (anisotropicMode == AnisotropicForced)
        TextureSettings::SetGlobalAnisoLimits(forcedAnisoMinimum, anisoMaximum);
    else
        TextureSettings::SetGlobalAnisoLimits(1, anisoMaximum);
}

}  // namespace

TextureServiceSlots& GetTextureServiceSlots()
{
    // Built on the first call, so the slots can be filled or read whatever the order in which
    // other static objects are initialised.
    static TextureServiceSlots slots;
    return slots;
}

// ---- Class ------------------------------------------------------------------------------------

void Texture::RegisterClass()
{
    RegisterAbstractClass<Texture, NamedObject>(
        "Texture", {.initialise = [] { InitialiseClass(); }, .cleanup = &CleanupClass});
}

bool Texture::InitialiseClass()
{
    // A second call keeps the map and its entries.
    if (textureIdMap != nullptr)
        return true;
    void* storage = MemAlloc(sizeof(TextureIdMap), alignof(TextureIdMap), Label19, 0);
    if (storage == nullptr)
        return false;
    textureIdMap = new (storage) TextureIdMap();
    return true;
}

void Texture::CleanupClass()
{
    if (textureIdMap == nullptr)
        return;
    // The map was built by placement new in memory from MemAlloc, so its destructor is called by
    // hand and the memory goes back under the same label.
    textureIdMap->~TextureIdMap();
    MemFree(textureIdMap, Label19);
    textureIdMap = nullptr;
}

// ---- Construction and identity ----------------------------------------------------------------

Texture::Texture(MemoryLabel label, CreateMode mode) : NamedObject(label, mode) { textureId = CreateTextureId(); }

// Drops only the pixel block. The texture id is not given back here: that is ReleaseTextureId's
// work, which Texture2D calls from WillDestroy.
Texture::~Texture() { ReleaseRefCounted(pixelData); }

// Takes over the caller's reference: the block is not retained here, so a caller that wants to go
// on using it needs a reference of its own.
void Texture::SetPixelData(TextureImageData* block)
{
    // Setting the block already held must not reach the release below, which could free the very
    // block being kept.
    if (block == pixelData)
        return;
    ReleaseRefCounted(pixelData);
    pixelData = block;
}

uint32_t Texture::CreateTextureId()
{
    uint32_t id = 0;
    // Without a device the ids still come from the process-wide counter of operation 112.
    if (GraphicsDevice* device = GetMainGraphicsDevice())
        device->NewTextureId(&id);
    else
        GraphicsDevice::AllocateTextureId(&id);
    return id;
}

void Texture::FreeTextureId(uint32_t id)
{
    if (id == 0)
        return;
    if (GraphicsDevice* device = GetMainGraphicsDevice())
        device->FreeTextureId(id);
}

void Texture::ReleaseTextureId()
{
    // The map entry goes first, while textureId still holds the key. With the id set to 0
    // afterwards a second call does nothing, since 0 is never registered and FreeTextureId ignores
    // it.
    EraseTextureId(textureId);
    FreeTextureId(textureId);
    textureId = 0;
}

Texture* Texture::FindById(uint32_t id)
{
    if (textureIdMap == nullptr)
        return nullptr;
    const auto found = textureIdMap->find(id);
    return found != textureIdMap->end() ? found->second : nullptr;
}

void Texture::RegisterTextureId(uint32_t id, Texture* texture)
{
    if (textureIdMap != nullptr && id != 0)
        textureIdMap->emplace(id, texture);
}

void Texture::EraseTextureId(uint32_t id)
{
    if (textureIdMap != nullptr)
        textureIdMap->erase(id);
}

uintptr_t Texture::GetNativeTexturePtr() const
{
    GraphicsDevice* device = GetMainGraphicsDevice();
    return device != nullptr ? reinterpret_cast<uintptr_t>(device->GetNativeTexture(textureId)) : 0;
}

void Texture::Reset()
{
    NamedObject::Reset();
    usageMode = 0;
    sRGB = 0;
    settings.Reset();
}

// A shared block is replaced by another one here, so pointers into the pixels that were taken
// earlier must be fetched again.
void Texture::UnshareData() { pixelData = UnshareRefCounted(pixelData); }

// ---- Sampler settings ---------------------------------------------------------------------------

int32_t Texture::GetDeviceSRGB() const { return ColorSpace::GetActive() == ColorSpace::Linear ? sRGB : 0; }

void Texture::ApplySettings()
{
    // Judged on the device sides, and one side that is not a power of two is enough: 256 x 100
    // counts as npot.
    const bool npot = !IsPowerOfTwo(GetGLWidth()) || !IsPowerOfTwo(GetGLHeight());
    settings.ApplyCurrentDevice(textureId, GetDimension(), HasMipMap(), GetDeviceSRGB(), GetSamplerHint(), npot);
}

void Texture::SetFilterMode(int32_t mode)
{
    // This early return, repeated in the other setters, saves a device call when scripts set the
    // same value again and again.
    if (settings.filterMode == mode)
        return;
    settings.filterMode = mode;
    ApplySettings();
}

void Texture::SetAnisoLevel(int32_t level)
{
    if (settings.anisoLevel == level)
        return;
    settings.anisoLevel = level;
    ApplySettings();
}

void Texture::SetMipMapBias(float bias)
{
    if (settings.mipMapBias == bias)
        return;
    settings.mipMapBias = bias;
    ApplySettings();
}

void Texture::SetWrapMode(int32_t mode)
{
    if (settings.wrapMode == mode)
        return;
    settings.wrapMode = mode;
    ApplySettings();
}

void Texture::SetUsageMode(int32_t mode)
{
    if (usageMode == mode)
        return;
    usageMode = mode;
    ApplySettings();
}

void Texture::SetSRGBSampling(int32_t value)
{
    if (sRGB == value)
        return;
    sRGB = value;
    ApplySettings();
}

// ---- Global state -------------------------------------------------------------------------------

int32_t Texture::GetGlobalMipLimit() { return globalMipLimit; }

void Texture::SetGlobalMipLimit(int32_t limit, bool reupload)
{
    if (limit == globalMipLimit)
        return;
    globalMipLimit = limit;
    // Without reupload the new limit reaches only textures uploaded from now on; those on the
    // device keep their levels.
    if (!reupload)
        return;
    DynamicArray<NativeObject*> textures(Label19);
    CollectTextures(textures, false);
    for (NativeObject* object : textures) {
        if (IsGeneratedTexture(*object))
            continue;
        Texture& texture = static_cast<Texture&>(*object);
        // Asked before the unload: a texture that cannot get its pixels back would be left without
        // device storage.
        if (texture.IsReloadable()) {
            texture.UnloadFromGfxDevice(false);
            texture.ReloadToGfxDevice();
        }
    }
    RunUpwardPasses(true, true);
}

int32_t Texture::GetAnisotropicFilteringMode() { return anisotropicMode; }

void Texture::SetAnisotropicFilteringMode(int32_t mode) { ApplyAnisotropicFilteringMode(mode, false); }

void Texture::ApplyAnisotropicFilteringMode(int32_t mode, bool force)
{
    // force lets a change of the limits alone go through, where the mode is the one already set.
    if (mode == anisotropicMode && !force)
        return;
    anisotropicMode = mode;
    // The global limits are set before the textures are visited, so that each texture's settings
    // are applied with the new limits in place.
    SetGlobalLimitsOfMode();
    DynamicArray<NativeObject*> textures(Label19);
    CollectTextures(textures, false);
    ApplySettingsOf(textures);
}

void Texture::SetAnisotropicLimits(int32_t forcedMinimum, int32_t maximum)
{
    if (StoreAnisotropicLimits(forcedMinimum, maximum))
        ApplyAnisotropicFilteringMode(anisotropicMode, true);
}

void Texture::SetAnisotropicLimitsOn(int32_t forcedMinimum, int32_t maximum, std::span<NativeObject* const> textures)
{
    if (!StoreAnisotropicLimits(forcedMinimum, maximum))
        return;
    SetGlobalLimitsOfMode();
    ApplySettingsOf(textures);
}

void Texture::GetAnisotropicLimits(int32_t& forcedMinimum, int32_t& maximum)
{
    forcedMinimum = forcedAnisoMinimum;
    maximum = anisoMaximum;
}

void Texture::ReloadAll(bool unload, bool reload, bool forceUnloadAll)
{
    DynamicArray<NativeObject*> textures(Label19);
    CollectTextures(textures, true);
    DynamicArray<int32_t> ids(Label19);
    for (NativeObject* object : textures)
        ids.PushBack(object->GetInstanceId());
    // An unload or reload may destroy or replace other textures: each is found again by id.
    for (const int32_t instanceId : ids) {
        NativeObject* object = ObjectRef::Dereference(instanceId);
        // By now the id may lead to nothing or to an object of another type, so the type is tested
        // again before the cast. Generated textures are left to the slot called at the end.
        if (object == nullptr || !object->IsDerivedFrom(typeRecord) || IsGeneratedTexture(*object))
            continue;
        Texture& texture = static_cast<Texture&>(*object);
        if (unload)
            texture.UnloadFromGfxDevice(forceUnloadAll);
        if (reload)
            texture.ReloadToGfxDevice();
    }
    RunUpwardPasses(unload, reload);
}

// ---- Storage ------------------------------------------------------------------------------------

bool Texture::IsReloadable() const
{
    if (!IsPersistent())
        return false;
    ObjectStore* store = ObjectStore::Get();
    // A persistent object alone is not enough: the store must also be able to read it again.
    return store != nullptr && store->CanReload(GetInstanceId());
}

bool Texture::ReloadFromStorage(bool readable)
{
    if (pixelData != nullptr || readable)
        return false;
    // Reading the object again overwrites the settings with the stored ones, so values set at run
    // time are copied out first and put back afterwards. For a texture that is not persistent
    // nothing is read, but the answer is still true and the caller does not upload.
    const TextureSettings saved = settings;
    if (IsPersistent()) {
        if (ObjectStore* store = ObjectStore::Get())
            store->ReloadObject(*this);
    }
    settings = saved;
    ApplySettings();
    return true;
}

// ---- Sizes on the device ------------------------------------------------------------------------

bool Texture::IsNPOTSupported(bool mipmapped)
{
    const int32_t level = GetGraphicsCaps().npotLevel;
    return mipmapped ? level == NpotFull : level >= NpotRestricted;
}

int32_t Texture::GetGPUSize(int32_t size, bool mipmapped, TextureFormatCode format)
{
    const int32_t alignment = TextureFormat::BlockAlignment(format);
    // With an alignment of 4, a side of 10 becomes (10 + 3) / 4 * 4 = 12. The sum is made in 64
    // bits because it could overflow for a side near INT32_MAX.
    if (alignment > 1 && size > 0)
        size = int32_t(std::min<int64_t>((int64_t(size) + alignment - 1) / alignment * alignment, INT32_MAX));
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Works on the aligned size, so the 12 from a side of 10 becomes 16 where compressed textures
    // need a power of two.
    if (TextureFormat::IsCompressed(format) && caps.npotLevel <= NpotRestricted &&
        caps.compressedTexturesNeedPowerOfTwo != 0 && !IsPowerOfTwo(size))
        size = NextPowerOfTwo(size);
    if (!IsNPOTSupported(mipmapped) && !IsPowerOfTwo(size))
        size = NextPowerOfTwo(size);
    return size;
}

bool Texture::ComputeMipSkip(int32_t limit, TextureFormatCode format, int32_t levels, uint64_t& dataOffset,
                             int32_t& width, int32_t& height, int32_t& skipped)
{
    // Lowers the limit until both sides keep at least 8 pixels. For 64 x 16 and a limit of 3, the
    // height gives 2, then 4, then 8, so the limit ends at 1 and the result is 32 x 8.
    while (limit > 0 && ((width >> limit) < 8 || (height >> limit) < 8))
        --limit;
    // At least one level always stays, and a negative limit or a level count of 0 gives no skip.
    skipped = std::max(0, std::min(limit, levels - 1));
    auto skipLevel = [&] {
        // Adds the size of the level being left, so it must come before the sides are halved. The
        // sides stop at 1, as in a chain of a long, narrow texture.
        dataOffset += TextureFormat::LevelSizeInBytes64(width, height, format);
        width = std::max(width / 2, 1);
        height = std::max(height / 2, 1);
    };
    for (int32_t level = 0; level < skipped; ++level)
        skipLevel();
    const int32_t maximum = GetGraphicsCaps().maxTextureSize;
    // Goes on past the global limit, and past the 8-pixel floor, because the device cannot take
    // the texture otherwise. With a maximum of 4096, a full chain from 16384 x 16384 loses two
    // levels; a texture with a single level loses none and the answer is false.
    while (skipped < levels - 1 && (width > maximum || height > maximum)) {
        skipLevel();
        ++skipped;
    }
    return width <= maximum && height <= maximum;
}
