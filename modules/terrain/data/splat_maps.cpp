/*
 * Keeps a terrain's alphamap textures in step with its splat layers and blends both into two
 * generated base maps. The setters change layers, a resolution or weights, then either rebuild at
 * once or set baseMapsDirty for a later UpdateBaseMapsIfDirty. Rebuild checks the alphamaps,
 * obtains both target textures, samples the layers, gathers the weights as bytes, blends into mip
 * 0 and refreshes the smaller mips. A loading thread runs the same steps with preparation set; the
 * results then wait in two raw pointers until OnLoaded registers them. Apart from those pointers,
 * textures are held by instance id and looked up at each use, so a lookup may give null.
 */
#include "modules/terrain/data/splat_maps.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "core/log/report.h"
#include "graphics/image/image_reference.h"
#include "graphics/image/texture_format.h"
#include "graphics/texture/texture2d.h"
#include "math/color_space.h"
#include "modules/terrain/data/base_map_blend.h"
#include "modules/terrain/data/heightmap.h"
#include "modules/terrain/data/prepared_textures.h"
#include "modules/terrain/data/terrain_change_flags.h"
#include "objects/load_mode.h"

namespace {

constexpr TextureFormatCode AlphamapFormat = 5;  // bytes alpha, red, green, blue
constexpr TextureFormatCode BaseMapFormat = 4;   // bytes red, green, blue, alpha
constexpr int32_t ClampWrapMode = 1;
// Largest side of an alphamap or base map: the largest 2D texture.
constexpr int32_t LargestSide = Texture2D::MaximumSize;

// With red at 1 in texture 0 and zero in all other channels, the weights of a fresh set add up to
// 1 at each texel.
const ColorRGBAf FirstAlphamapColour(1.0f, 0.0f, 0.0f, 0.0f);
const ColorRGBAf LaterAlphamapColour(0.0f, 0.0f, 0.0f, 0.0f);

bool SideInRange(int32_t side) { return side >= 1 && side <= LargestSide; }

// Channels of alphamap texture k that carry a layer.
int32_t LayerChannels(size_t layerCount, uint32_t k) { return int32_t(std::min<size_t>(4, layerCount - 4 * size_t(k))); }

// An index outside 0 to 2 selects alpha; callers keep c below 4.
float Channel(const ColorRGBAf& colour, int32_t c) { return c == 0 ? colour.r : c == 1 ? colour.g : c == 2 ? colour.b : colour.a; }
// The conditional gives an lvalue here, so the assignment reaches the chosen field itself and not
// a copy.
void SetChannel(ColorRGBAf& colour, int32_t c, float value)
{
    (c == 0 ? colour.r : c == 1 ? colour.g : c == 2 ? colour.b : colour.a) = value;
}
uint8_t Channel(const ColorRGBA32& colour, int32_t c) { return c == 0 ? colour.r : c == 1 ? colour.g : c == 2 ? colour.b : colour.a; }

// The type check guards the static cast: an id may lead to an object of another type, which then
// counts as missing, just like null.
Texture2D* AsTexture2D(NativeObject* object)
{
    return object != nullptr && object->IsDerivedFrom(Texture2D::typeRecord) ? static_cast<Texture2D*>(object) : nullptr;
}

}  // namespace

SplatMaps::~SplatMaps() { DestroyBaseMaps(); }

void SplatMaps::ExtendAlphamapIds()
{
    // Five layers need (5 + 3) / 4 = 2 ids, so a list of one gains one empty entry. A list that is
    // too long is left as it is.
    while (alphamapTextures.Size() < AlphamapTexturesNeeded())
        alphamapTextures.PushBack(ObjectRef{});
}

void SplatMaps::FreeArrays()
{
    // This drops the ids and the layer list; the alphamap textures themselves are not destroyed.
    alphamapTextures.ClearAndFree();
    splatPrototypes.clear();
    // clear() keeps the capacity, so the memory has to be given back by a separate request.
    splatPrototypes.shrink_to_fit();
}

int32_t SplatMaps::OwnerId() const { return owner != nullptr ? owner->OwnerInstanceId() : 0; }

void SplatMaps::Report(const char* message, uint32_t mode) const
{
    char text[384];
    // snprintf cuts the text at 383 characters and still terminates it, so a very long owner name
    // costs the end of the message, not memory beyond the buffer.
    std::snprintf(text, sizeof(text), "Terrain data '%s': %s", owner != nullptr ? owner->OwnerName() : "", message);
    ReportAt(text, mode, OwnerId());
}

// ---- alphamaps

Texture2D* SplatMaps::GetAlphamapTexture(uint32_t index) const
{
    // An index past the end gives null, the same answer as a missing object or one of another
    // type.
    return index < alphamapTextures.Size() ? AsTexture2D(alphamapTextures[index].Dereference()) : nullptr;
}

bool SplatMaps::FillAlphamap(Texture2D& texture, const ColorRGBAf& initial)
{
    ImageReference image;
    if (!texture.GetWritableImage(image, 0, 0)) {
        Report("a new alphamap texture cannot be filled: its pixels cannot be written", ReportMode::Error);
        return false;
    }
    // The bytes follow the order of AlphamapFormat, alpha first, so red is byte 1 of a texel.
    // Writing them in the order of ColorRGBAf would move each weight to another layer.
    const uint8_t pixel[4] = {UnitToByte(initial.a), UnitToByte(initial.r), UnitToByte(initial.g), UnitToByte(initial.b)};
    for (int32_t y = 0; y < image.height; ++y) {
        // Rows are stepped by rowBytes and not by 4 * width, in case they are padded. The 64-bit
        // product keeps the offset of a large image from overflowing.
        uint8_t* row = image.data + int64_t(y) * image.rowBytes;
        for (int32_t x = 0; x < image.width; ++x)
            std::copy(pixel, pixel + 4, row + 4 * x);
    }
    texture.Apply(false, false);
    return true;
}

// Null means that no texture could be made. Both callers then store id 0, which keeps the slot, so
// that later textures still line up with their layers.
Texture2D* SplatMaps::CreateAlphamapTexture(const ColorRGBAf& initial)
{
    if (!SideInRange(alphamapResolution)) {
        char message[160];
        std::snprintf(message, sizeof(message), "no alphamap texture can be made at resolution %d", int(alphamapResolution));
        Report(message, ReportMode::Error);
        return nullptr;
    }
    Texture2D* texture = Texture2D::CreateRuntime(LoadMode::InPlace, Label50);
    if (texture == nullptr)
        return nullptr;
    if (!texture->InitTexture(alphamapResolution, alphamapResolution, AlphamapFormat, 0, 1, 1)) {
        NativeObject::Destroy(texture);
        Report("an alphamap texture cannot be made", ReportMode::Error);
        return nullptr;
    }
    texture->SetWrapMode(ClampWrapMode);
    FillAlphamap(*texture, initial);
    char name[64];
    // When SetPrototypes appends, the current size is the index of the new texture, which gives
    // the names numbers 0, 1, 2 and so on.
    std::snprintf(name, sizeof(name), AlphamapNamePattern, unsigned(alphamapTextures.Size()));
    texture->SetName(name);
    return texture;
}

void SplatMaps::RecreateMissingAlphamaps()
{
    // The ids must be extended first, since the loop writes to alphamapTextures[k] for each
    // texture the layers need.
    ExtendAlphamapIds();
    for (uint32_t k = 0; k < AlphamapTexturesNeeded(); ++k) {
        // A texture that is found keeps its painted weights. A slot holding an object of another
        // type counts as empty and gets a new id.
        if (GetAlphamapTexture(k) != nullptr)
            continue;
        Texture2D* texture = CreateAlphamapTexture(k == 0 ? FirstAlphamapColour : LaterAlphamapColour);
        alphamapTextures[k].instanceId = texture != nullptr ? texture->GetInstanceId() : 0;
        baseMapsDirty = 1;
    }
}

void SplatMaps::SetPrototypes(const SplatPrototype* prototypes, uint32_t count)
{
    // Taken from the new count, because AlphamapTexturesNeeded() still describes the old layers
    // until the assignment below. Five layers give 2 textures, four give 1, none gives 0.
    const uint32_t needed = (count + 3) / 4;
    while (alphamapTextures.Size() < needed) {
        // A texture added after the first starts at zero, so its layers have no weight and the
        // existing painting looks the same.
        Texture2D* texture = CreateAlphamapTexture(alphamapTextures.Size() == 0 ? FirstAlphamapColour : LaterAlphamapColour);
        alphamapTextures.PushBack(ObjectRef{texture != nullptr ? texture->GetInstanceId() : 0});
    }
    // Surplus textures are destroyed while their ids are still in the list. Going from 9 layers to
    // 4 destroys textures 1 and 2. Going from 6 to 5 destroys nothing, and the dropped layer's
    // weights stay in green of texture 1.
    if (alphamapTextures.Size() > needed) {
        for (uint32_t k = needed; k < alphamapTextures.Size(); ++k)
            if (NativeObject* surplus = alphamapTextures[k].Dereference())
                NativeObject::Destroy(surplus);
        alphamapTextures.Resize(needed);
    }
    // The given range must not lie inside splatPrototypes itself: vector::assign does not allow
    // iterators into the same vector.
    splatPrototypes.assign(prototypes, prototypes + count);
    RebuildBaseMaps();
}

void SplatMaps::SetAlphamapResolution(int32_t resolution)
{
    // Stored before any texture is resized. If 0 is asked for while texture 0 is 512 wide, the
    // resize is refused and reported; the rebuild below, given a base map resolution in range,
    // then finds the mismatch in ValidateAlphamaps and sets the value back to 512.
    alphamapResolution = resolution;
    for (uint32_t k = 0; k < alphamapTextures.Size(); ++k) {
        Texture2D* texture = GetAlphamapTexture(k);
        if (texture == nullptr)
            continue;
        // The range test comes first, so Resize is not called with a side that is out of range.
        if (!SideInRange(resolution) || !texture->Resize(resolution, resolution, AlphamapFormat, false)) {
            char message[160];
            std::snprintf(message, sizeof(message), "alphamap texture %u cannot be resized to %d", unsigned(k), int(resolution));
            Report(message, ReportMode::Error);
            continue;
        }
        FillAlphamap(*texture, k == 0 ? FirstAlphamapColour : LaterAlphamapColour);
    }
    RebuildBaseMaps();
}

void SplatMaps::SetBaseMapResolution(int32_t resolution)
{
    // A value out of range is kept; Rebuild reports it and stops before it resizes or writes a
    // map.
    baseMapResolution = resolution;
    RebuildBaseMaps();
}

void SplatMaps::GetAlphamaps(int32_t x, int32_t y, int32_t width, int32_t height, float* out)
{
    const size_t layers = splatPrototypes.size();
    // With an empty region or no layers, out is left untouched, so the caller must not read it as
    // weights.
    if (width <= 0 || height <= 0 || layers == 0)
        return;
    const size_t texels = size_t(width) * size_t(height);
    DynamicArray<ColorRGBAf> region(LabelTempThread);
    if (!region.Resize(uint32_t(texels)))
        return;
    for (uint32_t k = 0; k < AlphamapTexturesNeeded(); ++k) {
        Texture2D* texture = GetAlphamapTexture(k);
        if (texture == nullptr || !texture->GetPixels(x, y, width, height, 0, region.Data(), 0)) {
            if (texture == nullptr) {
                char message[96];
                std::snprintf(message, sizeof(message), "alphamap texture %u is missing", unsigned(k));
                Report(message, ReportMode::Error);
            }
            // The buffer is shared by all the textures. Without this fill, a texture that cannot
            // be read would repeat the weights of the one before it.
            std::fill(region.begin(), region.end(), ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f));
        }
        // With 6 layers, texture 1 carries min(4, 6 - 4) = 2 of them. Copying all four channels
        // would write past this texel's six values into those of the next texel.
        const int32_t channels = LayerChannels(layers, k);
        for (size_t t = 0; t < texels; ++t)
            for (int32_t c = 0; c < channels; ++c)
                out[t * layers + 4 * k + size_t(c)] = Channel(region[uint32_t(t)], c);
    }
}

void SplatMaps::SetAlphamaps(int32_t x, int32_t y, int32_t width, int32_t height, const float* in)
{
    const size_t layers = splatPrototypes.size();
    if (width <= 0 || height <= 0 || layers == 0)
        return;
    const size_t texels = size_t(width) * size_t(height);
    DynamicArray<ColorRGBAf> region(LabelTempThread);
    if (!region.Resize(uint32_t(texels)))
        return;
    for (uint32_t k = 0; k < AlphamapTexturesNeeded(); ++k) {
        Texture2D* texture = GetAlphamapTexture(k);
        if (texture == nullptr) {
            char message[96];
            std::snprintf(message, sizeof(message), "alphamap texture %u is missing", unsigned(k));
            Report(message, ReportMode::Error);
            // A missing texture loses only its own layers' weights; the other textures are still
            // written.
            continue;
        }
        const int32_t channels = LayerChannels(layers, k);
        for (size_t t = 0; t < texels; ++t) {
            // Channels that carry no layer are written as zero.
            ColorRGBAf texel(0.0f, 0.0f, 0.0f, 0.0f);
            for (int32_t c = 0; c < channels; ++c)
                SetChannel(texel, c, in[t * layers + 4 * k + size_t(c)]);
            region[uint32_t(t)] = texel;
        }
        texture->SetPixels(x, y, width, height, int32_t(texels), region.Data(), 0, 0);
        texture->Apply(false, false);
    }
    // The base maps are marked and not rebuilt, so several edits can share one rebuild through
    // UpdateBaseMapsIfDirty.
    baseMapsDirty = 1;
}

Texture2D* SplatMaps::AlphamapTexture(uint32_t index, bool preparation) const
{
    if (!preparation)
        return GetAlphamapTexture(index);
    return index < alphamapTextures.Size() ? FindLiveTexture2D(alphamapTextures[index].instanceId) : nullptr;
}

void SplatMaps::ValidateAlphamaps(bool preparation)
{
    for (uint32_t k = 0; k < alphamapTextures.Size(); ++k) {
        Texture2D* texture = AlphamapTexture(k, preparation);
        char message[192];
        if (texture == nullptr) {
            std::snprintf(message, sizeof(message), "alphamap texture %u is missing", unsigned(k));
            Report(message, ReportMode::Error);
        } else if (texture->GetDataWidth() != alphamapResolution) {
            // Texture 0 comes first in the loop, so the others are compared with the width it
            // sets. With a resolution of 512 and two textures 256 wide, texture 0 gives one
            // warning and changes the resolution to 256, and texture 1 then matches.
            if (k == 0) {
                std::snprintf(message, sizeof(message), "alphamap texture 0 is %d wide, not %d: the alphamap resolution becomes %d",
                              int(texture->GetDataWidth()), int(alphamapResolution), int(texture->GetDataWidth()));
                Report(message, ReportMode::Warning);
                alphamapResolution = texture->GetDataWidth();
            } else {
                std::snprintf(message, sizeof(message), "alphamap texture %u is %d wide, not %d", unsigned(k),
                              int(texture->GetDataWidth()), int(alphamapResolution));
                Report(message, ReportMode::Error);
            }
        }
    }
}

bool SplatMaps::GatherWeights(DynamicArray<uint8_t>& weights, bool preparation)
{
    const size_t layers = splatPrototypes.size();
    // The sizes are worked out in 64 bits because the product can pass 32: 4096 x 4096 texels
    // times 256 layers is exactly 2^32, which would wrap to 0 and pass the test below.
    const uint64_t texels = uint64_t(alphamapResolution) * uint64_t(alphamapResolution);
    if (!SideInRange(alphamapResolution) || texels * layers > UINT32_MAX || !weights.Resize(uint32_t(texels * layers))) {
        Report("the layer weights of the base map do not fit in memory", ReportMode::Error);
        return false;
    }
    // A texture that is skipped below leaves its entries alone, so they must already be zero.
    std::fill(weights.begin(), weights.end(), uint8_t(0));
    DynamicArray<ColorRGBA32> pixels(Label68);
    for (uint32_t k = 0; k < AlphamapTexturesNeeded(); ++k) {
        Texture2D* texture = AlphamapTexture(k, preparation);
        // Both sides must match, as the read fills a square of alphamapResolution and a different
        // shape would put weights at the wrong texels.
        const bool fits = texture != nullptr && texture->GetDataWidth() == alphamapResolution &&
                          texture->GetDataHeight() == alphamapResolution;
        if (!fits || !pixels.Resize(uint32_t(texels)) || !texture->ReadPixelsRGBA32(0, pixels.Data(), uint32_t(texels))) {
            char message[96];
            std::snprintf(message, sizeof(message), "alphamap texture %u cannot be read: its weights count as zero", unsigned(k));
            Report(message, ReportMode::Error);
            continue;
        }
        const int32_t channels = LayerChannels(layers, k);
        // All the layers of one texel lie together. With 6 layers, layer 5 at texel 2 comes from
        // green of texture 1 and goes to entry 2 * 6 + 4 * 1 + 1 = 17.
        for (uint64_t t = 0; t < texels; ++t)
            for (int32_t c = 0; c < channels; ++c)
                weights[uint32_t(t * layers + 4 * k + uint64_t(c))] = Channel(pixels[uint32_t(t)], c);
    }
    return true;
}

// ---- base maps

Texture2D* SplatMaps::PrepareBaseTexture(Texture2D* existing, int32_t side, const char* what, bool preparation)
{
    char message[160];
    if (existing == nullptr) {
        Texture2D* texture =
            preparation ? CreateUnregisteredTexture2D(Label50) : Texture2D::CreateRuntime(LoadMode::InPlace, Label50);
        if (texture == nullptr || !texture->InitTexture(side, side, BaseMapFormat, Texture2D::CreateMipmapped, 1, -1)) {
            if (texture != nullptr)
                NativeObject::DestroyWithoutStore(texture);
            std::snprintf(message, sizeof(message), "the %s cannot be made at %d x %d", what, int(side), int(side));
            Report(message, ReportMode::Error);
            return nullptr;
        }
        // A prepared texture gets its hide flags and wrap mode when it is registered: the
        // wrap mode reaches the device.
        if (!preparation) {
            texture->SetHideFlags(NativeObject::EngineMadeHideFlags);
            texture->SetWrapMode(ClampWrapMode);
        }
        return texture;
    }
    // A texture that already fits is handed back with its old pixels; Rebuild overwrites them
    // later. Testing the mipmaps too makes sure there are smaller levels to refresh.
    if (existing->GetDataWidth() == side && existing->GetDataHeight() == side && existing->GetFormat() == BaseMapFormat &&
        existing->HasMipMap())
        return existing;
    if (!existing->Resize(side, side, BaseMapFormat, true)) {
        std::snprintf(message, sizeof(message), "the %s cannot be resized to %d x %d", what, int(side), int(side));
        Report(message, ReportMode::Error);
        return nullptr;
    }
    return existing;
}

bool SplatMaps::TexturesInMemory() const
{
    // One absent texture is enough to turn preparation down, which leaves the build to OnLoaded.
    for (const SplatPrototype& prototype : splatPrototypes)
        if (FindLiveTexture2D(prototype.texture.instanceId) == nullptr)
            return false;
    // The ids can still be fewer than the layers need, as OnLoaded extends them later, so the
    // index is tested before it is used.
    for (uint32_t k = 0; k < AlphamapTexturesNeeded(); ++k)
        if (k >= alphamapTextures.Size() || FindLiveTexture2D(alphamapTextures[k].instanceId) == nullptr)
            return false;
    return true;
}

Texture2D* SplatMaps::LayerTexture(const SplatPrototype& prototype, bool preparation) const
{
    return preparation ? FindLiveTexture2D(prototype.texture.instanceId) : AsTexture2D(prototype.texture.Dereference());
}

void SplatMaps::RebuildBaseMaps() { Rebuild(false); }

void SplatMaps::PrepareBaseMaps()
{
    // A registered base map belongs to the main thread; the load callback rebuilds it.
    if (baseMap.instanceId != 0 || specularBaseMap.instanceId != 0 || !TexturesInMemory())
        return;
    // A build that stopped half-way is dropped: the load callback's normal rebuild makes
    // both maps and reports what stopped it.
    if (!Rebuild(true))
        DestroyPreparedBaseMaps();
}

void SplatMaps::RegisterBaseMaps()
{
    const std::pair<Texture2D**, ObjectRef*> pairs[2] = {{&preparedBaseMap, &baseMap},
                                                         {&preparedSpecularBaseMap, &specularBaseMap}};
    for (const auto& [prepared, reference] : pairs) {
        // Empty slots are skipped, so a normal Rebuild can call this each time, whether or not
        // anything was prepared.
        if (*prepared == nullptr)
            continue;
        // On failure the pointer is kept: the texture stays owned here, and a later call may try
        // again or DestroyPreparedBaseMaps may remove it.
        if (!RegisterPreparedTexture(**prepared)) {
            Report("a prepared base map cannot be registered: the run-time ids are used up", ReportMode::Error);
            continue;
        }
        // The id is read after registration, which assigns it. Once the pointer is cleared, the id
        // alone leads to the texture and DestroyPreparedBaseMaps no longer reaches it.
        reference->instanceId = (*prepared)->GetInstanceId();
        (*prepared)->OnLoaded(LoadMode::InPlace);
        *prepared = nullptr;
    }
}

void SplatMaps::DestroyPreparedBaseMaps()
{
    for (Texture2D** prepared : {&preparedBaseMap, &preparedSpecularBaseMap}) {
        NativeObject::DestroyWithoutStore(*prepared);
        *prepared = nullptr;
    }
}

// Returns false at the first step that cannot go on and leaves baseMapsDirty as it was. A layer or
// alphamap that cannot be read does not stop the build: a missing layer texture counts as white,
// unreadable layer pixels and weights as zero.
bool SplatMaps::Rebuild(bool preparation)
{
    // Base maps prepared after loading join the normal ones before they are rebuilt.
    if (!preparation)
        RegisterBaseMaps();
    if (!SideInRange(baseMapResolution)) {
        char message[128];
        std::snprintf(message, sizeof(message), "the base map cannot be made at resolution %d", int(baseMapResolution));
        Report(message, ReportMode::Error);
        return false;
    }
    // This must come before the specular size and the weights are worked out, since it may change
    // alphamapResolution.
    ValidateAlphamaps(preparation);
    Texture2D* base = PrepareBaseTexture(preparation ? preparedBaseMap : AsTexture2D(baseMap.Dereference()),
                                         baseMapResolution, "base map", preparation);
    if (base == nullptr)
        return false;
    // The texture is stored at once, so that it still has an owner if a later step fails; a
    // prepared one has no other handle.
    if (preparation)
        preparedBaseMap = base;
    else
        baseMap.instanceId = base->GetInstanceId();
    // The specular map is a quarter of the base map's side but no larger than the alphamap, and at
    // least 1. A base of 1024 with alphamaps of 512 gives 256; a base of 2 gives 2 / 4 = 0, raised
    // to 1.
    const int32_t specularSide = std::max(1, std::min(alphamapResolution, baseMapResolution / 4));
    Texture2D* specular =
        PrepareBaseTexture(preparation ? preparedSpecularBaseMap : AsTexture2D(specularBaseMap.Dereference()),
                           specularSide, "specular base map", preparation);
    if (specular == nullptr)
        return false;
    if (preparation)
        preparedSpecularBaseMap = specular;
    else
        specularBaseMap.instanceId = specular->GetInstanceId();

    const int32_t layerCount = int32_t(splatPrototypes.size());
    const Vector3f size = heightmap != nullptr ? heightmap->GetSize() : Vector3f(0.0f, 0.0f, 0.0f);
    std::vector<LayerSampler, StlAllocator<LayerSampler, Label68>> samplers;
    samplers.resize(size_t(layerCount));
    bool anySRGB = false;
    for (int32_t l = 0; l < layerCount; ++l) {
        LayerSampler& sampler = samplers[size_t(l)];
        const SplatPrototype& prototype = splatPrototypes[size_t(l)];
        Texture2D* texture = LayerTexture(prototype, preparation);
        char message[128];
        if (texture == nullptr) {
            std::snprintf(message, sizeof(message), "splat layer %d has no 2D texture: it counts as white", int(l));
            Report(message, ReportMode::Error);
            sampler.MakeWhite();
            continue;
        }
        const LayerTiling tiling{size.x, size.z, prototype.tileSize.x, prototype.tileSize.y, prototype.tileOffset.x,
                                 prototype.tileOffset.y};
        const TextureFormatCode format = texture->GetEffectiveFormat();
        const int32_t mip = ChooseLayerMip(tiling, texture->GetDataWidth(), texture->GetDataHeight(),
                                           texture->GetDataMipCount(), baseMapResolution);
        // Each mip halves the sides, and the shift can reach zero: 4 >> 3 is 0. The floor is 1 or
        // the format's smallest level, whichever is larger, so the buffer has room for a real
        // level.
        const int32_t smallest = std::max(1, TextureFormat::MinimumLevelDimension(format));
        sampler.width = std::max(texture->GetDataWidth() >> mip, smallest);
        sampler.height = std::max(texture->GetDataHeight() >> mip, smallest);
        const uint32_t pixelCount = uint32_t(sampler.width) * uint32_t(sampler.height);
        if (!sampler.pixels.Resize(pixelCount)) {
            sampler.MakeWhite();
            continue;
        }
        if (!texture->ReadPixelsRGBA32(mip, sampler.pixels.Data(), pixelCount)) {
            std::snprintf(message, sizeof(message), "the pixels of splat layer %d cannot be read", int(l));
            Report(message, ReportMode::Error);
            // Zeroes stand in for pixels that could not be read, so the blend does not use
            // whatever the buffer held.
            std::fill(sampler.pixels.begin(), sampler.pixels.end(), ColorRGBA32(0, 0, 0, 0));
        }
        // A texture with no alpha of its own takes the layer's smoothness there. The value is
        // clamped to fit a byte and cut, not rounded: 0.5 * 255 = 127.5 is stored as 127.
        if (hasSmoothness != 0 && !TextureFormat::HasAlpha(format)) {
            const uint8_t alpha = uint8_t(std::clamp(prototype.smoothness, 0.0f, 1.0f) * 255.0f);
            for (ColorRGBA32& pixel : sampler.pixels)
                pixel.a = alpha;
        }
        PlaceLayerSampler(sampler, tiling, baseMapResolution);
        anySRGB = anySRGB || texture->GetSRGB() != 0;
    }
    base->SetSRGBWord(anySRGB ? 1 : 0);
    const bool linear = anySRGB && ColorSpace::GetActive() == ColorSpace::Linear;
    if (linear) {
        for (LayerSampler& sampler : samplers) {
            // Four floats are kept for each pixel. They are the stored bytes divided by 255, with
            // no colour space conversion at this point: 51 becomes 0.2.
            if (!sampler.linearPixels.Resize(4 * sampler.pixels.Size()))
                return false;
            for (uint32_t p = 0; p < sampler.pixels.Size(); ++p)
                for (int32_t c = 0; c < 4; ++c)
                    sampler.linearPixels[4 * p + uint32_t(c)] = float(Channel(sampler.pixels[p], c)) / 255.0f;
        }
    }

    DynamicArray<uint8_t> weights(Label68);
    if (!GatherWeights(weights, preparation))
        return false;
    ImageReference baseImage, specularImage;
    // Both images are obtained before either is blended, so a failure on one does not leave the
    // other already overwritten.
    if (!base->GetWritableImage(baseImage, 0, 0) || !specular->GetWritableImage(specularImage, 0, 0)) {
        Report("the base maps cannot be written", ReportMode::Error);
        return false;
    }
    // The cast relies on BaseMapFormat storing red, green, blue, alpha, the order in which
    // ColorRGBA32 is written.
    BlendBaseMap(samplers.data(), layerCount, weights.Data(), alphamapResolution, baseMapResolution, linear,
                 reinterpret_cast<ColorRGBA32*>(baseImage.data));
    DynamicArray<ColorRGBA32> layerColours(LabelTempThread);
    if (!layerColours.Resize(uint32_t(layerCount)))
        return false;
    for (int32_t l = 0; l < layerCount; ++l) {
        const float* value = splatPrototypes[size_t(l)].specularMetallic;
        // The fourth value is the metallic one and is spread over red, green and blue; the first
        // three are a specular colour. For {0.1, 0.2, 0.3, 0.8} the layer is a grey of 0.8 with
        // hasMetallic set, else the colour 0.1, 0.2, 0.3.
        layerColours[uint32_t(l)] = hasMetallic != 0
                                        ? ColorRGBA32(UnitToByte(value[3]), UnitToByte(value[3]), UnitToByte(value[3]), 255)
                                        : ColorRGBA32(UnitToByte(value[0]), UnitToByte(value[1]), UnitToByte(value[2]), 255);
    }
    BlendSpecularBaseMap(layerColours.Data(), layerCount, weights.Data(), alphamapResolution, specularSide,
                         reinterpret_cast<ColorRGBA32*>(specularImage.data));
    if (preparation) {
        // Uploaded when the load callback registers them, on the main thread.
        base->RebuildMipMap();
        specular->RebuildMipMap();
    } else {
        base->Apply(true, false);
        specular->Apply(true, false);
    }
    // Reached only by a complete build. After a failed one the recorded colour space still differs
    // from the active one, if it did before, so GetBaseMap tries again on its next call.
    baseMapColorSpace = ColorSpace::GetActive();
    baseMapsDirty = 0;
    return true;
}

Texture2D* SplatMaps::GetBaseMap()
{
    // This rebuilds for a change of colour space alone and does not look at baseMapsDirty: after
    // SetAlphamaps, call UpdateBaseMapsIfDirty first to see the new weights. With no base map yet,
    // nothing is built.
    if (baseMap.Dereference() != nullptr && ColorSpace::GetActive() != baseMapColorSpace)
        RebuildBaseMaps();
    // Looked up again, because the rebuild may have stored another id.
    return AsTexture2D(baseMap.Dereference());
}

Texture2D* SplatMaps::GetSpecularBaseMap() const { return AsTexture2D(specularBaseMap.Dereference()); }

void SplatMaps::UpdateBaseMapsIfDirty()
{
    if (baseMapsDirty != 0)
        RebuildBaseMaps();
}

void SplatMaps::SetHasMetallic(bool value)
{
    // The comparison comes before the store, so setting the same value again causes no rebuild.
    if (uint8_t(value) != hasMetallic)
        baseMapsDirty = 1;
    hasMetallic = uint8_t(value);
}

void SplatMaps::SetHasSmoothness(bool value)
{
    // The flag decides whether layers without an alpha channel get their smoothness as alpha, so a
    // change makes the base map's alpha out of date.
    if (uint8_t(value) != hasSmoothness)
        baseMapsDirty = 1;
    hasSmoothness = uint8_t(value);
}

void SplatMaps::OnLoaded()
{
    // Missing alphamaps are made first, or the rebuild would report them and count their weights
    // as zero.
    RecreateMissingAlphamaps();
    // Testing one pointer is enough: PrepareBaseMaps drops both maps when its build does not
    // finish.
    if (preparedBaseMap != nullptr)
        RegisterBaseMaps();
    else
        RebuildBaseMaps();
}

void SplatMaps::DestroyBaseMaps()
{
    // Unregistered textures cannot be reached through an id, so they are destroyed through their
    // pointers here or they would leak.
    DestroyPreparedBaseMaps();
    for (ObjectRef* generated : {&baseMap, &specularBaseMap}) {
        if (NativeObject* texture = generated->Dereference())
            NativeObject::Destroy(texture);
        // With the id cleared, a second call, such as the destructor's after an explicit one,
        // finds nothing left to destroy.
        generated->instanceId = 0;
    }
}
