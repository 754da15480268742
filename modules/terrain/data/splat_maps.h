#pragma once
// SplatMaps: how the terrain surface is painted: the splat layers, the alphamap textures that
// weigh them (four layers to a texture: layer l is channel l mod 4, red first, of texture
// l div 4) and the two generated textures it owns: the base map, the blended layers for
// distant terrain, and the specular base map of the blended specular or metallic values.
//
// Alphamap textures are separate assets (format 5, one mip, wrap mode 1) and keep whatever
// weights they hold; only SetPrototypes destroys those it no longer needs. The base maps are
// rebuilt when marked dirty, when the active colour space changed, or when layers,
// resolutions or alphamaps change. Every report names the owning asset.
//
// Threads: main thread only, except PrepareBaseMaps, which a loading thread may run after the
// asset is read: it looks textures up among the objects in memory only, loads and registers
// nothing and uploads nothing; OnLoaded, on the main thread, registers and uploads what it
// built.

#include <cstdint>
#include <vector>

#include "core/containers/dynamic_array.h"
#include "core/memory/stl_allocator.h"
#include "math/vector2.h"
#include "objects/object_ref.h"

class Heightmap;
class TerrainDataOwner;
class Texture2D;
struct ColorRGBAf;

struct SplatPrototype {
    static constexpr float DefaultTileSize = 15.0f;

    ObjectRef texture;
    ObjectRef normalMap;
    Vector2f tileSize{DefaultTileSize, DefaultTileSize};
    Vector2f tileOffset;
    float specularMetallic[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float smoothness = 0.0f;

    static constexpr const char* TypeName = "SplatPrototype";
    static constexpr uint32_t MinimumStreamSize = 12 + 12 + 8 + 8 + 16 + 4;
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Ref("texture", "ObjectRef<Texture2D>", texture);
        visitor.Ref("normalMap", "ObjectRef<Texture2D>", normalMap);
        visitor.Record("tileSize", tileSize);
        visitor.Record("tileOffset", tileOffset);
        float* const values[4] = {&specularMetallic[0], &specularMetallic[1], &specularMetallic[2],
                                  &specularMetallic[3]};
        visitor.Floats("specularMetallic", "Vector4f", values, Vector4Names, FieldList::MathsValueMetaFlag);
        visitor.Float("smoothness", smoothness);
    }

private:
    static constexpr const char* Vector4Names[4] = {"x", "y", "z", "w"};
};

class SplatMaps {
public:
    SplatMaps(TerrainDataOwner* owner, const Heightmap* heightmap) : owner(owner), heightmap(heightmap) {}
    ~SplatMaps();
    SplatMaps(const SplatMaps&) = delete;
    SplatMaps& operator=(const SplatMaps&) = delete;

    // The name new alphamap textures take, with the count of textures already held.
    static constexpr const char* AlphamapNamePattern = "SplatAlpha %u";

    // Alphamap textures needed for the layers: ceil(layers / 4).
    uint32_t AlphamapTexturesNeeded() const { return uint32_t((splatPrototypes.size() + 3) / 4); }
    // A vector of alphamap ids shorter than the layers need is extended with missing (0)
    // entries, so that no layer indexes past it.
    void ExtendAlphamapIds();
    void FreeArrays();

    // ---- layers and weights
    void SetPrototypes(const SplatPrototype* prototypes, uint32_t count);
    // Every alphamap resized and reset (layer 0 full, the others zero), then the base maps.
    void SetAlphamapResolution(int32_t resolution);
    void SetBaseMapResolution(int32_t resolution);
    // out[(j * width + i) * layers + l] is layer l's weight at alphamap texel (x + i, y + j).
    void GetAlphamaps(int32_t x, int32_t y, int32_t width, int32_t height, float* out);
    void SetAlphamaps(int32_t x, int32_t y, int32_t width, int32_t height, const float* in);
    // The caller keeps index below the texture count.
    Texture2D* GetAlphamapTexture(uint32_t index) const;
    // A new alphamap texture of every alphamap missing from the ids.
    void RecreateMissingAlphamaps();

    // ---- base maps
    // Null while it has none; rebuilt first when the active colour space changed.
    Texture2D* GetBaseMap();
    Texture2D* GetSpecularBaseMap() const;
    void UpdateBaseMapsIfDirty();
    void SetHasMetallic(bool value);
    void SetHasSmoothness(bool value);
    void RebuildBaseMaps();
    // The base maps built without loading, registering or uploading anything, when every layer
    // and alphamap texture is already in memory and no registered base map exists yet.
    void PrepareBaseMaps();
    // Base maps built by PrepareBaseMaps get their instance ids and are uploaded.
    void RegisterBaseMaps();
    // The missing alphamaps made; then the base maps registered when they were prepared,
    // else rebuilt.
    void OnLoaded();
    void DestroyBaseMaps();

    std::vector<SplatPrototype, StlAllocator<SplatPrototype, Label68>> splatPrototypes;
    DynamicArray<ObjectRef> alphamapTextures{Label68};
    int32_t alphamapResolution = 512;
    int32_t baseMapResolution = 512;
    int32_t baseMapColorSpace = -1;
    uint8_t hasMetallic = 1;
    uint8_t hasSmoothness = 1;
    uint8_t baseMapsDirty = 1;

    static constexpr const char* TypeName = "SplatDatabase";
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Sequence("splats", splatPrototypes, 0, "the splat layers of terrain data");
        visitor.RefArray("alphaTextures", alphamapTextures, "the alphamap textures of terrain data");
        visitor.Int32("alphamapResolution", alphamapResolution);
        visitor.Int32("baseMapResolution", baseMapResolution);
        visitor.Int32("colorSpace", baseMapColorSpace);
        visitor.Bool("materialRequiresMetallic", hasMetallic);
        visitor.Bool("materialRequiresSmoothness", hasSmoothness);
        visitor.Align();
    }

private:
    // Algorithm of a new alphamap: sized to alphamapResolution, every texel the colour.
    Texture2D* CreateAlphamapTexture(const ColorRGBAf& initial);
    bool FillAlphamap(Texture2D& texture, const ColorRGBAf& initial);
    // Texture 0 of another width sets the resolution (one warning); the others are reported.
    void ValidateAlphamaps(bool preparation);
    // The weights of every layer at every alphamap texel: A^2 x layers bytes, texel-major.
    bool GatherWeights(DynamicArray<uint8_t>& weights, bool preparation);
    // Alphamap k, in preparation only among the objects in memory.
    Texture2D* AlphamapTexture(uint32_t index, bool preparation) const;
    // The generated texture at side x side (format 4, mipmapped), created (unregistered in
    // preparation) or resized.
    Texture2D* PrepareBaseTexture(Texture2D* existing, int32_t side, const char* what, bool preparation);
    // True when both maps were built.
    bool Rebuild(bool preparation);
    // In preparation: whether every layer and alphamap texture is in memory as a 2D texture.
    bool TexturesInMemory() const;
    Texture2D* LayerTexture(const SplatPrototype& prototype, bool preparation) const;
    void DestroyPreparedBaseMaps();
    void Report(const char* message, uint32_t mode) const;
    int32_t OwnerId() const;

    TerrainDataOwner* owner;
    const Heightmap* heightmap;
    // The generated textures by instance id: the object teardown may destroy them first.
    ObjectRef baseMap;
    ObjectRef specularBaseMap;
    // Built by PrepareBaseMaps and not registered yet: owned here until OnLoaded registers
    // them (no object teardown can reach an unregistered object).
    Texture2D* preparedBaseMap = nullptr;
    Texture2D* preparedSpecularBaseMap = nullptr;
};
