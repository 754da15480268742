#pragma once
// DetailDatabase: the grass and small vegetation of one terrain: the detail prototypes, a
// square grid of patches whose cells count the instances of each prototype standing there, the
// waving settings of the detail materials and the generator state of the patch builder. A
// plain member of the terrain data asset, stored as its detail node, which also carries the
// tree database's two vectors.
//
// Rectangles are in detail cells of the whole terrain: cell (X, Y) lies in patch
// (X / patchResolution, Y / patchResolution). Every rectangle is clipped to the grid.
//
// A refresh builds every prototype's instance mesh (from its object's renderer and mesh, or a
// textured quad) and packs the prototypes' textures into one atlas that the database owns, so
// that every detail of a render mode draws with one material; the meshes' texture
// coordinates are then in atlas space.
//
// Threads: main thread only, except PrepareAtlasAfterLoad, which a loading thread may run
// after the asset is read: it looks the preloaded textures up among the objects in memory and
// packs them into an atlas that has no instance id and is not uploaded; the next refresh, on
// the main thread, registers it, applies its rectangles and uploads it.

#include <cstdint>
#include <vector>

#include "core/containers/dynamic_array.h"
#include "core/memory/stl_allocator.h"
#include "math/aabb.h"
#include "math/rect.h"
#include "math/color.h"
#include "math/vector2.h"
#include "math/vector3.h"
#include "modules/terrain/data/stored_views.h"
#include "modules/terrain/data/tree_database.h"
#include "objects/object_ref.h"

class TerrainDataOwner;
class Texture2D;

enum class DetailRenderMode : int32_t { CameraFacingQuad = 0, MeshOwnNormals = 1, MeshTerrainNormals = 2 };

struct DetailPatch {
    AABB bounds;
    DynamicArray<uint8_t> layers{Label68};     // prototype index of each layer
    DynamicArray<uint8_t> densities{Label68};  // R^2 bytes per layer, cell (c, r) at r * R + c
    uint8_t dirty = 0;                         // memory only

    static constexpr const char* TypeName = "DetailPatch";
    static constexpr uint32_t MinimumStreamSize = 24 + 4 + 4;
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Record("bounds", bounds);
        visitor.ByteArray("layerIndices", layers, "the layers of a detail patch");
        visitor.ByteArray("numberOfObjects", densities, "the densities of a detail patch");
    }
    bool Empty() const { return densities.Empty(); }
};

struct DetailPrototype {
    ObjectRef prototypeObject;
    ObjectRef prototypeTexture;
    float minWidth = 1.0f;
    float maxWidth = 2.0f;
    float minHeight = 1.0f;
    float maxHeight = 2.0f;
    float noiseSpread = 0.1f;
    float userFactor = 1.0f;
    ColorRGBAf noiseHighColor{0.263f, 0.976f, 0.165f, 1.0f};
    ColorRGBAf noiseLowColor{0.804f, 0.737f, 0.102f, 1.0f};
    float storedFactor = 1.0f;
    int32_t renderMode = int32_t(DetailRenderMode::MeshTerrainNormals);
    int32_t usePrototypeMesh = 0;

    static constexpr const char* TypeName = "DetailPrototype";
    static constexpr int32_t Version = 2;
    static constexpr uint32_t MinimumStreamSize = 12 + 12 + 6 * 4 + 16 + 16 + 4 + 4 + 4;
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Ref("prototype", "ObjectRef<Entity>", prototypeObject);
        visitor.Ref("prototypeTexture", "ObjectRef<Texture2D>", prototypeTexture);
        visitor.Float("minWidth", minWidth);
        visitor.Float("maxWidth", maxWidth);
        visitor.Float("minHeight", minHeight);
        visitor.Float("maxHeight", maxHeight);
        visitor.Float("noiseSpread", noiseSpread);
        visitor.Float("bendFactor", userFactor);
        visitor.Record("healthyColor", noiseHighColor);
        visitor.Record("dryColor", noiseLowColor);
        visitor.Float("lightmapFactor", storedFactor);
        visitor.Int32("renderMode", renderMode);
        visitor.Int32("usePrototypeMesh", usePrototypeMesh);
    }
    // Version 1 had no mesh switch: a prototype with an object drew its mesh.
    template <class Upgrade>
    void UpgradeByName(Upgrade& visitor)
    {
        if (visitor.StoredVersionAtMost(1))
            usePrototypeMesh = prototypeObject.Dereference() != nullptr ? 1 : 0;
    }
};

// The instance mesh of one prototype, built by a refresh and never stored. A prototype whose
// object, renderer, material or mesh is missing or unsuitable has no vertices and draws nothing.
struct DetailPrototypeMesh {
    std::vector<Vector3f, StlAllocator<Vector3f, Label68>> vertices;
    std::vector<Vector3f, StlAllocator<Vector3f, Label68>> normals;
    std::vector<Vector2f, StlAllocator<Vector2f, Label68>> uvs;
    std::vector<ColorRGBA32, StlAllocator<ColorRGBA32, Label68>> colors;
    std::vector<uint16_t, StlAllocator<uint16_t, Label68>> triangles;

    // Empties everything but the normals, which stay until replaced.
    void Clear();
};

class DetailDatabase {
public:
    static constexpr uint32_t RandomSeed[4] = {0u, 1u, 0x6c078966u, 0x714acb3fu};
    static constexpr float DefaultWaving = 0.5f;
    static constexpr int32_t MaxPatchResolution = 256;
    // The edges of the unit-wide quad of a texture prototype, centred on the vertical axis.
    static constexpr float QuadLeft = -0.5f;
    static constexpr float QuadRight = 0.5f;
    static constexpr int32_t AtlasMaximumSize = 2048;

    DetailDatabase(TerrainDataOwner* owner, TreeDatabase* treeDatabase) : owner(owner), treeDatabase(treeDatabase) {}

    // Stores both and makes patchCount^2 empty patches, without notifying.
    void SetResolution(int32_t patchCount, int32_t patchResolution);
    // Replaces the prototypes, refreshes at once and tells the users (8).
    void SetPrototypes(const DetailPrototype* records, uint32_t count);
    // The prototype meshes and the atlas built again; needsRefresh cleared.
    void Refresh();
    void RefreshIfDirty();
    // Marks the database for refresh, then packs the preloaded textures (prototype order) into
    // an unregistered atlas, when every one of them is a 2D texture already in memory.
    void PrepareAtlasAfterLoad();
    // The atlas, prepared or registered.
    void DestroyAtlas();
    Texture2D* GetAtlas() const;
    // One per prototype after a refresh.
    const std::vector<DetailPrototypeMesh, StlAllocator<DetailPrototypeMesh, Label68>>& PrototypeMeshes() const
    {
        return prototypeMeshes;
    }
    // The number of distinct prototypes with a layer in the patches the rectangle touches,
    // listed ascending into out when given.
    int32_t GetUsedPrototypes(int32_t x, int32_t y, int32_t width, int32_t height, int32_t* out) const;
    // out[(Y - y) * width + (X - x)] = the density of prototype at cell (X, Y), for the cells of
    // patches that have a layer of it; other entries are left as they were.
    void GetDensities(int32_t x, int32_t y, int32_t width, int32_t height, int32_t prototype, int32_t* out) const;
    void SetDensities(int32_t x, int32_t y, int32_t width, int32_t height, int32_t prototype, const int32_t* values);
    // Clears every patch's dirty mark; the number of patches.
    int32_t ClearDirtyFlags();
    bool IsPatchEmpty(int32_t px, int32_t pz) const;
    bool IsPatchDirty(int32_t px, int32_t pz) const;
    void UnsupportedCall() const;

    // After a read: the grid and every patch checked against the stored sizes, then the
    // layers naming missing prototypes removed; one error per fault.
    void ValidateAfterLoad();
    void RemoveInvalidLayers();

    int32_t PatchCount() const { return patchCount; }
    int32_t PatchResolution() const { return patchResolution; }
    const DetailPatch& Patch(int32_t px, int32_t pz) const { return patches[size_t(pz) * size_t(patchCount) + size_t(px)]; }
    const std::vector<DetailPrototype, StlAllocator<DetailPrototype, Label68>>& Prototypes() const { return prototypes; }

    uint8_t needsRefresh = 1;
    uint32_t random[4] = {RandomSeed[0], RandomSeed[1], RandomSeed[2], RandomSeed[3]};
    ColorRGBAf wavingTint{0.7f, 0.6f, 0.5f, 0.0f};
    float wavingSpeed = DefaultWaving;
    float wavingAmount = DefaultWaving;
    float wavingStrength = DefaultWaving;

    static constexpr const char* TypeName = "DetailDatabase";
    static constexpr int32_t Version = 2;
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Sequence("patches", patches, 0, "the detail patches of terrain data");
        visitor.Sequence("detailPrototypes", prototypes, 0, "the detail prototypes of terrain data");
        visitor.Int32("patchCount", patchCount);
        visitor.Int32("patchSamples", patchResolution);
        visitor.PackedArray("randomRotations", storedPoints, "the stored points of terrain data");
        visitor.Record("wavingGrassTint", wavingTint);
        visitor.Float("wavingGrassSpeed", wavingSpeed);
        visitor.Float("wavingGrassAmount", wavingAmount);
        visitor.Float("wavingGrassStrength", wavingStrength);
        visitor.Sequence("treeInstances", FieldList::ElementsAs<TreePlacementRecord>(treeDatabase->Instances()), 0,
                         "the tree instances of terrain data");
        visitor.Sequence("treePrototypes", treeDatabase->Prototypes(), 0, "the tree prototypes of terrain data");
        visitor.RefArray("preloadedTextures", preloadedTextures, "the preloaded detail textures of terrain data");
    }
    // Tree data stored before version 2 placed trees at their templates' unit scale.
    template <class Upgrade>
    void UpgradeByName(Upgrade& visitor)
    {
        if (visitor.StoredVersionAtMost(1))
            treeDatabase->ignoreTemplateScale = 1;
    }

    std::vector<DetailPatch, StlAllocator<DetailPatch, Label68>> patches;
    std::vector<DetailPrototype, StlAllocator<DetailPrototype, Label68>> prototypes;
    int32_t patchCount = 0;
    int32_t patchResolution = 8;
    DynamicArray<Vector3f> storedPoints{Label68};
    DynamicArray<ObjectRef> preloadedTextures{Label68};

private:
    // The patches and local cell ranges a rectangle covers, clipped to the grid.
    template <class Visit>
    void ForEachPatchCells(int32_t x, int32_t y, int32_t width, int32_t height, Visit visit) const;
    bool ReportWithoutPatches() const;
    int32_t OwnerId() const;

    // The prototype's mesh set up from its object or texture; the texture it draws with, or
    // null.
    Texture2D* SetUpPrototypeMesh(const DetailPrototype& prototype, DetailPrototypeMesh& mesh) const;
    // Refresh of an atlas prepared after loading: registered, its rectangles applied to the
    // prototypes' coordinates (a prototype without one keeps its own), then uploaded.
    void FinishPreparedAtlas();
    void DestroyPreparedAtlas();

    TerrainDataOwner* owner;
    TreeDatabase* treeDatabase;
    std::vector<DetailPrototypeMesh, StlAllocator<DetailPrototypeMesh, Label68>> prototypeMeshes;
    // By instance id: the object teardown may destroy the atlas before the asset.
    ObjectRef atlas;
    // Packed after loading and not registered yet: owned here until the next refresh (no
    // object teardown can reach an unregistered object), with one rectangle per preloaded
    // texture.
    Texture2D* preparedAtlas = nullptr;
    DynamicArray<Rectf> atlasRects{Label24};
};
