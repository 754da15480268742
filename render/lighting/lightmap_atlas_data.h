#pragma once
// LightmapAtlasData: where each object lit by the realtime lighting sits in its atlas: per
// object its scale and offset and first tile, per tile its lighting system, grids of tiles for
// objects split into patches, and the probe sets' data hashes. The lighting settings own,
// store and merge it: each additively loaded scene's data is appended behind the others and
// renumbered, and taken out again when the scene unloads. Lookups by object go through an
// index sorted by instance id (for a key stored twice the first record wins); lookups by tile
// id and the grid scans are linear.
//
// Main thread only.

#include <cstdint>
#include <utility>
#include <vector>

#include "core/containers/dynamic_array.h"
#include "core/hash/hash128.h"
#include "core/transfer/field_list.h"
#include "core/transfer/value_transfers.h"
#include "objects/object_ref.h"

class NativeObject;

struct AtlasObjectRecord {
    static constexpr const char* TypeName = "LightmapAtlasObject";
    static constexpr int32_t Version = 0;
    static constexpr uint32_t MinimumStreamSize = 12 + 16 + 4 + 16;

    ObjectRef object;
    // x scale, y scale, x offset, y offset.
    float scaleOffset[4] = {};
    int32_t firstTile = 0;
    Hash128 objectHash;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Ref("object", "ObjectRef<Object>", object);
        visitor.Floats("scaleOffset", "Vector4f", {&scaleOffset[0], &scaleOffset[1], &scaleOffset[2], &scaleOffset[3]},
                       {"x", "y", "z", "w"});
        visitor.Int32("firstTile", firstTile);
        visitor.Value("objectHash", objectHash, FieldList::ValueForm<Hash128Value>{});
    }
};

struct AtlasTileRecord {
    static constexpr const char* TypeName = "LightmapAtlasTile";
    static constexpr int32_t Version = 0;
    static constexpr uint32_t MinimumStreamSize = 20 + 32;

    uint32_t firstObject = 0;
    uint32_t objectCount = 0;
    int32_t systemIndex = 0;
    int32_t extra0 = 0;
    int32_t extra1 = 0;
    Hash128 systemId;
    Hash128 dataHash;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.UInt32("firstObject", firstObject);
        visitor.UInt32("objectCount", objectCount);
        visitor.Int32("systemIndex", systemIndex);
        visitor.Int32("extra0", extra0);
        visitor.Int32("extra1", extra1);
        visitor.Value("systemId", systemId, FieldList::ValueForm<Hash128Value>{});
        visitor.Value("dataHash", dataHash, FieldList::ValueForm<Hash128Value>{});
    }
};

struct AtlasHashRecord {
    static constexpr const char* TypeName = "Hash128";
    static constexpr int32_t Version = 0;
    static constexpr uint32_t MinimumStreamSize = 16;

    Hash128 hash;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Value("hash", hash, FieldList::ValueForm<Hash128Value>{});
    }
};

struct AtlasSystemRecord {
    static constexpr const char* TypeName = "LightmapAtlasSystem";
    static constexpr int32_t Version = 0;
    static constexpr uint32_t MinimumStreamSize = 24;

    int32_t index = 0;
    Hash128 systemHash;
    int32_t firstTile = 0;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Int32("index", index);
        visitor.Value("systemHash", systemHash, FieldList::ValueForm<Hash128Value>{});
        visitor.Int32("firstTile", firstTile);
    }
};

struct AtlasGridRecord {
    static constexpr const char* TypeName = "LightmapAtlasGrid";
    static constexpr int32_t Version = 0;
    static constexpr uint32_t MinimumStreamSize = 12;

    int32_t firstTile = 0;
    int32_t columns = 0;
    int32_t rows = 0;

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Int32("firstTile", firstTile);
        visitor.Int32("columns", columns);
        visitor.Int32("rows", rows);
    }
};

// The run of an array that one scene brought (tiles of the atlas, the lighting settings'
// lightmaps). The reserved bytes are always zero.
struct AtlasSceneRange {
    uint8_t reserved[16] = {};
    int32_t owner = 0;
    int32_t first = 0;
    int32_t count = 0;
};

// The realtime lighting's view of an object's place in a lit sub-rectangle.
class AtlasSubRectSource {
public:
    virtual ~AtlasSubRectSource() = default;
    virtual bool IsValid() const = 0;
    float width = 1.0f;
    float height = 1.0f;
    float u = 0.0f;
    float v = 0.0f;
};

struct ScaleOffset {
    float values[4] = {};
};

class LightmapAtlasData {
public:
    static constexpr const char* TypeName = "LightmapAtlasData";
    static constexpr int32_t Version = 0;

    explicit LightmapAtlasData(MemoryLabel label);
    LightmapAtlasData(LightmapAtlasData&&) = default;
    // Each array copied element for element, the object index with them.
    LightmapAtlasData& operator=(const LightmapAtlasData& other);

    // ---- By object ----------------------------------------------------------------------
    const AtlasObjectRecord* FindObject(int32_t key) const;
    Hash128 GetObjectHash(int32_t key) const;
    // The hash of the object a grid starts with, else GetObjectHash.
    Hash128 GetGridObjectHash(int32_t key) const;
    Hash128 GetObjectTileId(int32_t key) const;
    bool FindGridOfObject(int32_t key, int32_t& firstTile, int32_t& columns, int32_t& rows) const;
    // (1 / columns, 1 / rows, column / columns, row / rows) of the tile with this id in one of
    // the object's grids.
    bool GetGridTileScaleOffset(int32_t key, const Hash128& tileId, ScaleOffset& out) const;
    bool FindGridByTileId(const Hash128& tileId, int32_t& columns, int32_t& rows) const;

    // ---- By tile ------------------------------------------------------------------------
    const AtlasObjectRecord* GetTileObject(int32_t tile) const;
    uint32_t GetTileObjectCount(int32_t tile) const;
    int32_t FindTileIndexById(const Hash128& tileId) const;
    const AtlasTileRecord* FindTileById(const Hash128& tileId) const;
    const AtlasSystemRecord* GetTileSystem(const AtlasTileRecord* tile) const;
    const AtlasSystemRecord* FindSystemByTileId(const Hash128& tileId) const { return GetTileSystem(FindTileById(tileId)); }

    static ScaleOffset ToSubRectScaleOffset(const AtlasSubRectSource* source, const AtlasObjectRecord& record);

    // ---- Scene ranges -------------------------------------------------------------------
    static int32_t FindSceneRange(const DynamicArray<AtlasSceneRange>& ranges, int32_t owner);
    static void PushSceneRange(int32_t owner, int32_t first, int32_t count, DynamicArray<AtlasSceneRange>& ranges);
    static void SetSingleSceneRange(int32_t owner, int32_t count, DynamicArray<AtlasSceneRange>& ranges);
    static void EraseSceneRange(DynamicArray<AtlasSceneRange>& ranges, uint32_t index);
    void ResetSceneRanges(int32_t owner);

    void CopyTileDataHashes(DynamicArray<Hash128>& out) const;
    void CopyProbeSetHashes(DynamicArray<Hash128>& out) const;
    // Every live renderer that is not an asset.
    static void CollectRenderers(DynamicArray<NativeObject*>& out);

    // ---- Merging ------------------------------------------------------------------------
    void AppendScene(int32_t owner, const LightmapAtlasData& source);
    // (first system index to shift, shift), or (-1, 0) when the range was the last.
    std::pair<int32_t, int32_t> RemoveScene(uint32_t rangeIndex);
    void RebuildObjectIndex();

    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Sequence("objects", objects, 0, "the atlas objects of lighting settings");
        visitor.Sequence("tiles", tiles, 0, "the atlas tiles of lighting settings");
        visitor.Sequence("probeSetHashes", FieldList::ElementsAs<HashForm>(probeSetHashes), 0,
                         "the probe set hashes of lighting settings");
        visitor.Sequence("systems", systems, 0, "the atlas systems of lighting settings");
        visitor.Sequence("grids", grids, 0, "the atlas grids of lighting settings");
    }
    void AfterFieldsRead() { RebuildObjectIndex(); }

    DynamicArray<AtlasObjectRecord> objects;
    DynamicArray<AtlasTileRecord> tiles;
    DynamicArray<Hash128> probeSetHashes;
    DynamicArray<AtlasSceneRange> sceneRanges;
    DynamicArray<AtlasSystemRecord> systems;
    DynamicArray<AtlasGridRecord> grids;
    // (instance id, object record index), sorted by id.
    std::vector<std::pair<int32_t, int32_t>> objectIndex;

private:
    struct HashForm {
        static constexpr const char* TypeName = "Hash128";
        static constexpr int32_t Version = 0;
        static constexpr uint32_t MinimumStreamSize = 16;
        Hash128& hash;
        template <class Visitor>
        void Fields(Visitor& visitor)
        {
            visitor.Value("hash", hash, FieldList::ValueForm<Hash128Value>{});
        }
    };
    const AtlasTileRecord* FirstTileOfGrid(const AtlasGridRecord& grid) const;
};
