// The realtime lightmap textures the library writes into: one OutputTextureRecord per output
// texture key, shared by every system of that atlas system record, with two float RGBA output
// textures and a static texture filled from the systems' static images. The library writes
// the pixels from its own threads and marks the slots dirty; the frame update re-applies them.

#include <algorithm>
#include <cstring>

#include "core/log/report.h"
#include "core/memory/labelled_new.h"
#include "core/text/format_string.h"
#include "graphics/image/image_reference.h"
#include "graphics/image/texture_format.h"
#include "graphics/texture/texture2d.h"
#include "render/lighting/lighting_settings.h"
#include "render/lighting/realtime/lighting_data_manager.h"

namespace {

// The library writes four floats a texel.
constexpr TextureFormatCode OutputFormat = 20;
constexpr int32_t StaticSlot = 2;
constexpr const char* OutputTextureName = "Realtime Lightmap Output";
constexpr const char* StaticTextureName = "Realtime Lightmap Static";

// Records keep instance ids instead of pointers, so a texture destroyed elsewhere resolves to null
// and can be made again. An id that names an object of another class gives null as well.
Texture2D* ResolveTexture(int32_t instanceId)
{
    NativeObject* object = instanceId != 0 ? ObjectRef::Dereference(instanceId) : nullptr;
    return object != nullptr && object->IsDerivedFrom(Texture2D::typeRecord) ? static_cast<Texture2D*>(object) : nullptr;
}

Texture2D* CreateOutputTexture(int32_t size, const char* name)
{
    Texture2D* texture = Texture2D::CreateRuntime(LoadMode::InPlace, MemoryLabel::Label79);
    if (texture == nullptr)
        return nullptr;
    // A texture that cannot be initialised is destroyed at once, so the caller gets a usable
    // texture or null.
    if (!texture->InitTexture(size, size, OutputFormat, 0, 1, 1)) {
        NativeObject::Destroy(texture);
        return nullptr;
    }
    ImageReference image;
    // Cleared row by row, since a row may take more bytes than its texels need. The output
    // therefore reads as zeros until the library writes to it.
    if (texture->GetWritableImage(image, 0, 0))
        for (int32_t row = 0; row < image.height; ++row)
            std::memset(image.data + size_t(row) * size_t(image.rowBytes), 0, TextureFormat::RowBytes(image.width, OutputFormat));
    texture->SetName(name);
    return texture;
}

// Copies the system's static image into the static texture at the tile's place, as floats.
void CopyStaticImage(const GIImage* source, Texture2D& texture, int32_t x, int32_t y)
{
    ImageReference image;
    if (source == nullptr || source->texels == nullptr || !texture.GetWritableImage(image, 0, 0))
        return;
    // The copy is clipped to the texture on all four sides. At x = -2 the first two source columns
    // are skipped, and columns that would pass the right edge end the loop.
    for (int32_t row = 0; row < source->height && y + row < image.height; ++row) {
        if (y + row < 0)
            continue;
        auto* target = reinterpret_cast<float*>(image.data + size_t(y + row) * size_t(image.rowBytes));
        for (int32_t column = 0; column < source->width && x + column < image.width; ++column) {
            if (x + column < 0)
                continue;
            // Four bytes a texel with tightly packed rows; each byte becomes a float from 0 to 1,
            // so 255 gives 1.0 and 51 gives 0.2.
            const uint8_t* texel = source->texels + (size_t(row) * size_t(source->width) + size_t(column)) * 4;
            for (int32_t c = 0; c < 4; ++c)
                target[size_t(x + column) * 4 + size_t(c)] = float(texel[c]) / 255.0f;
        }
    }
}

}  // namespace

// Finds or makes the shared record and the slot's texture, then returns the address of the
// system's first texel. Each call that reaches a record takes one count, so it must be called
// exactly twice for a system, once per output, to match the two counts its destructor gives back.
float* LightingDataManager::GetOutputPointer(const Hash128& systemId, GISystemObject& system, int32_t requestedSlot,
                                             int32_t& rowTexels)
{
    const int32_t slot = requestedSlot == 1 ? 1 : 0;
    LightingSettings* settings = LightingSettings::Get();
    const AtlasTileRecord* tile = settings != nullptr ? settings->GetAtlasData().FindTileById(systemId) : nullptr;
    const AtlasSystemRecord* atlasSystem = tile != nullptr ? settings->GetAtlasData().GetTileSystem(tile) : nullptr;
    // The atlas system's index value is used as the side length of the square textures, hence the
    // upper limit.
    if (atlasSystem == nullptr || atlasSystem->index <= 0 || atlasSystem->index > Texture2D::MaximumSize) {
        // With no record set, the destructor gives nothing back, which is right because no count
        // was taken.
        system.outputRecord = nullptr;
        return nullptr;
    }
    // A reference into the map, so a new record is stored by the assignment below. The count of 1
    // a record is born with stands for this first output: one system brings it to 2 and a second
    // system to 4, and destroying both brings it to 0.
    OutputTextureRecord*& record = outputTextures[atlasSystem->systemHash];
    if (record == nullptr)
        record = NewLabelled<OutputTextureRecord>(MemoryLabel::Label79);
    else
        record->referenceCount.fetch_add(1, std::memory_order_acq_rel);
    system.outputRecord = record;

    const int32_t size = atlasSystem->index;
    Texture2D* texture = ResolveTexture(record->textureIds[slot]);
    // Systems sharing the record reuse the texture; it is made when the id is 0 or no longer
    // resolves. The new slot is marked dirty so that the cleared pixels are applied too.
    if (texture == nullptr) {
        texture = CreateOutputTexture(size, OutputTextureName);
        record->textureIds[slot] = texture != nullptr ? texture->GetInstanceId() : 0;
        record->MarkDirty(slot);
    }
    // The static image is handled along with output 1, so it is copied once per system setup and
    // not twice.
    if (slot == 1) {
        Texture2D* staticTexture = ResolveTexture(record->textureIds[StaticSlot]);
        if (staticTexture == nullptr) {
            staticTexture = CreateOutputTexture(size, StaticTextureName);
            record->textureIds[StaticSlot] = staticTexture != nullptr ? staticTexture->GetInstanceId() : 0;
        }
        if (staticTexture != nullptr) {
            const SystemDataEntry* entry = store.FindSystem(tile->dataHash);
            CopyStaticImage(entry != nullptr ? entry->staticImage : nullptr, *staticTexture, tile->extra0, tile->extra1);
            record->MarkDirty(StaticSlot);
        }
    }
    ImageReference image;
    // The count has been taken by now, so null from here on still leaves a record on the system
    // for its destructor to settle. The tile's origin must lie inside the image.
    if (texture == nullptr || !texture->GetWritableImage(image, 0, 0) || tile->extra0 < 0 || tile->extra1 < 0 ||
        tile->extra0 >= image.width || tile->extra1 >= image.height)
        return nullptr;
    rowTexels = image.width;
    // For a 256 texel wide image with 4096 bytes a row, a tile at 16, 8 starts at 8 * 4096 + 16 *
    // 16 = 33024 bytes.
    auto* first = reinterpret_cast<float*>(image.data + size_t(tile->extra1) * size_t(image.rowBytes));
    return first + size_t(tile->extra0) * 4;
}

// Applies the textures written since the last call; the pair tells whether a texture was applied
// and whether probe coefficients changed.
std::pair<bool, bool> LightingDataManager::ApplyOutputs()
{
    bool applied = false;
    for (auto& [key, record] : outputTextures) {
        for (int32_t slot = 0; slot < OutputTextureRecord::SlotCount; ++slot) {
            // The mark is cleared before the texture is applied, so a write that lands meanwhile
            // sets it again and is picked up by the next call.
            if (!record->TakeDirty(slot))
                continue;
            if (Texture2D* texture = ResolveTexture(record->textureIds[slot])) {
                texture->Apply(false, false);
                applied = true;
            }
        }
    }
    bool probesChanged = false;
    // The call stands left of the || on purpose: the other way round, the first changed set would
    // stop the remaining ones from being asked, and their marks would stay set.
    for (auto& [id, probeSet] : probeSetObjects)
        probesChanged = probeSet->TakeCoefficientsChanged() || probesChanged;
    return {applied, probesChanged};
}

// Goes from data hash to system id, system object, record and texture. A break anywhere along the
// way gives null, as does a slot outside 0 to 2.
Texture2D* LightingDataManager::GetOutputTexture(const Hash128& dataHash, int32_t slot)
{
    if (slot < 0 || slot >= OutputTextureRecord::SlotCount)
        return nullptr;
    HashKeyPair* current = currentSystems.Find(dataHash);
    if (current == currentSystems.end())
        return nullptr;
    auto found = systemObjects.find(current->second);
    if (found == systemObjects.end() || found->second->outputRecord == nullptr)
        return nullptr;
    return ResolveTexture(found->second->outputRecord->textureIds[slot]);
}

void LightingDataManager::FreeUnreferencedOutputRecords()
{
    // The iterator moves on by hand, because erase invalidates the current one and returns the
    // next.
    for (auto found = outputTextures.begin(); found != outputTextures.end();) {
        OutputTextureRecord* record = found->second;
        if (record->referenceCount.load(std::memory_order_acquire) > 0) {
            ++found;
            continue;
        }
        // The textures go first, since their ids are known only through the record deleted next.
        DestroyOutputTextures(*record);
        DeleteLabelled(record, MemoryLabel::Label79);
        found = outputTextures.erase(found);
    }
}

// Refuses while systems still hold counts, because the library may be writing into the pixels of
// these textures.
bool LightingDataManager::DestroyOutputTextures(OutputTextureRecord& record)
{
    if (record.referenceCount.load(std::memory_order_acquire) > 0) {
        ReportAt("A realtime lightmap output record is still referenced; its textures stay", ReportMode::Error);
        return false;
    }
    for (int32_t& id : record.textureIds) {
        if (Texture2D* texture = ResolveTexture(id))
            NativeObject::Destroy(texture);
        // Reset even when nothing resolved, so a later setup starts from an empty slot.
        id = 0;
    }
    return true;
}

// The system objects must be gone before this runs: records are deleted whatever their count, and
// a system's destructor writes to the count of its record.
void LightingDataManager::DestroyAllOutputTextures()
{
    for (auto& [key, record] : outputTextures) {
        DestroyOutputTextures(*record);
        DeleteLabelled(record, MemoryLabel::Label79);
    }
    outputTextures.clear();
}

// True when no system has pending work and no existing texture waits to be applied; with no
// systems it is true at once. The dirty marks are just read here, and ApplyOutputs clears them.
bool LightingDataManager::IsUpToDate()
{
    for (const auto& [id, system] : systemObjects) {
        if (!system->IsOutputComplete())
            return false;
        const OutputTextureRecord* record = system->outputRecord;
        if (record == nullptr)
            continue;
        // A dirty slot without a texture is passed over, as there is nothing to apply for it.
        for (int32_t slot = 0; slot < OutputTextureRecord::SlotCount; ++slot)
            if (ResolveTexture(record->textureIds[slot]) != nullptr && record->IsDirty(slot))
                return false;
    }
    return true;
}
