// The realtime lighting atlas data: lookups by object and tile, grids, and the appending and
// removal of scenes with the renumbering of what follows.

#include <gtest/gtest.h>

#include "render/lighting/lightmap_atlas_data.h"

namespace {

// Checks the realtime atlas data with small scenes built by hand from numbered hashes. Objects,
// systems and grids refer to tiles by position, and tiles refer back to objects and systems, so
// appending a scene must raise these references by the number of records already present and
// removing one must lower those that follow. Lookups by object key go through an index that has to
// be rebuilt after objects are pushed by hand.
Hash128 Id(uint8_t value)
{
    Hash128 hash;
    hash.bytes[0] = value;
    hash.bytes[15] = 1;
    return hash;
}

// The key is what FindObject looks up. The first two scaleOffset values are the scale and the last
// two the offset; all four differ, so a swapped component shows.
AtlasObjectRecord Object(int32_t key, int32_t firstTile, uint8_t hash)
{
    AtlasObjectRecord record;
    record.object.instanceId = key;
    record.firstTile = firstTile;
    record.objectHash = Id(hash);
    record.scaleOffset[0] = 0.5f;
    record.scaleOffset[1] = 0.25f;
    record.scaleOffset[2] = 0.125f;
    record.scaleOffset[3] = 0.75f;
    return record;
}

// The data hash is 100 above the system id, so the two cannot be confused: id 3 gives 103.
AtlasTileRecord Tile(uint32_t firstObject, uint32_t count, int32_t system, uint8_t id)
{
    AtlasTileRecord tile;
    tile.firstObject = firstObject;
    tile.objectCount = count;
    tile.systemIndex = system;
    tile.systemId = Id(id);
    tile.dataHash = Id(uint8_t(id + 100));
    return tile;
}

// A scene of two objects over three tiles in two systems, and a grid of the first object.
LightmapAtlasData Scene(int32_t firstKey, uint8_t firstId)
{
    LightmapAtlasData data(LabelTempThread);
    data.objects.PushBack(Object(firstKey, 0, firstId));
    // The first object covers tiles 0 and 1, so the second starts at tile 2.
    data.objects.PushBack(Object(firstKey + 1, 2, uint8_t(firstId + 1)));
    data.tiles.PushBack(Tile(0, 1, 0, firstId));
    data.tiles.PushBack(Tile(0, 1, 0, uint8_t(firstId + 1)));
    data.tiles.PushBack(Tile(1, 1, 1, uint8_t(firstId + 2)));
    data.systems.PushBack({0, Id(firstId), 0});
    // The last value is the system's first tile: system 1 starts at tile 2, the tile that names
    // system 1.
    data.systems.PushBack({1, Id(uint8_t(firstId + 1)), 2});
    // First tile 0, two columns, one row: the grid covers tiles 0 and 1 and leaves out the second
    // object's tile.
    data.grids.PushBack({0, 2, 1});
    data.RebuildObjectIndex();
    return data;
}

}  // namespace

TEST(LightmapAtlasData, LookupsByObjectTakeTheFirstOfDuplicateKeysAndMissLoudlyNever)
{
    LightmapAtlasData data = Scene(10, 1);
    // A second record with key 10 and another hash; the lookup must still return the earlier one.
    data.objects.PushBack(Object(10, 1, 77));
    data.RebuildObjectIndex();
    ASSERT_NE(data.FindObject(10), nullptr);
    EXPECT_EQ(data.FindObject(10), &data.objects[0]);
    EXPECT_EQ(data.GetObjectHash(11), Id(2));
    EXPECT_EQ(data.FindObject(9), nullptr);
    EXPECT_EQ(data.GetObjectHash(9), Hash128{});
    // Object 11 starts at tile 2, whose id is 1 + 2 = 3.
    EXPECT_EQ(data.GetObjectTileId(11), Id(3));
    EXPECT_EQ(data.GetGridObjectHash(10), Id(1));
    int32_t first = -1, columns = 0, rows = 0;
    EXPECT_TRUE(data.FindGridOfObject(10, first, columns, rows));
    EXPECT_EQ(columns, 2);
    EXPECT_FALSE(data.FindGridOfObject(11, first, columns, rows));
    EXPECT_EQ(data.FindTileIndexById(Id(3)), 2);
    EXPECT_EQ(data.FindTileIndexById(Id(50)), -1);
    EXPECT_EQ(data.FindSystemByTileId(Id(3)), &data.systems[1]);
    // The three tiles are 0 to 2, so 3 is the first position past the end.
    EXPECT_EQ(data.GetTileObject(3), nullptr);
    EXPECT_EQ(data.GetTileObject(-1), nullptr);
    EXPECT_EQ(data.GetTileObjectCount(2), 1u);
}

TEST(LightmapAtlasData, GridTileScaleOffsetsFindTheTileRowByRowAndSkipEmptyGrids)
{
    LightmapAtlasData data(LabelTempThread);
    data.objects.PushBack(Object(5, 0, 1));
    for (uint8_t tile = 0; tile < 6; ++tile)
        data.tiles.PushBack(Tile(0, 1, 0, uint8_t(tile + 1)));
    // It also starts at tile 0, so without the skip it would be met first and its column count of
    // 0 used as a divisor.
    data.grids.PushBack({0, 0, 4});  // no columns: skipped
    data.grids.PushBack({0, 3, 2});
    data.RebuildObjectIndex();
    ScaleOffset found;
    // Id 5 is tile 4 of a grid three wide and two high: column 4 % 3 = 1, row 4 / 3 = 1. The scale
    // is one cell, 1/3 by 1/2, and the offset is one cell in both directions.
    ASSERT_TRUE(data.GetGridTileScaleOffset(5, Id(5), found));  // j = 4
    EXPECT_FLOAT_EQ(found.values[0], 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(found.values[1], 0.5f);
    EXPECT_FLOAT_EQ(found.values[2], 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(found.values[3], 0.5f);
    EXPECT_FALSE(data.GetGridTileScaleOffset(5, Id(40), found));
    EXPECT_FALSE(data.GetGridTileScaleOffset(6, Id(5), found));
}

TEST(LightmapAtlasData, ASubRectSourceRescalesOnlyWhenValid)
{
    struct Source : AtlasSubRectSource {
        bool valid = true;
        bool IsValid() const override { return valid; }
    } source;
    source.width = 2.0f;
    source.height = 4.0f;
    source.u = 1.0f;
    source.v = 2.0f;
    const AtlasObjectRecord record = Object(1, 0, 1);
    // The scale is divided by the source's size, 0.5 / 2 and 0.25 / 4. The offset then loses the
    // source's corner times the new scale: 0.125 - 1 * 0.25 = -0.125 and 0.75 - 2 * 0.0625 =
    // 0.625.
    const ScaleOffset scaled = LightmapAtlasData::ToSubRectScaleOffset(&source, record);
    EXPECT_FLOAT_EQ(scaled.values[0], 0.25f);
    EXPECT_FLOAT_EQ(scaled.values[1], 0.0625f);
    EXPECT_FLOAT_EQ(scaled.values[2], 0.125f - 0.5f * 0.5f);
    EXPECT_FLOAT_EQ(scaled.values[3], 0.75f - 0.25f * 0.5f);
    source.valid = false;
    // With an invalid or null source the record's own values come back.
    EXPECT_FLOAT_EQ(LightmapAtlasData::ToSubRectScaleOffset(&source, record).values[0], 0.5f);
    EXPECT_FLOAT_EQ(LightmapAtlasData::ToSubRectScaleOffset(nullptr, record).values[3], 0.75f);
}

TEST(LightmapAtlasData, ScenesAppendRenumberedAndRemoveWithTheSystemShift)
{
    LightmapAtlasData merged(LabelTempThread);
    const LightmapAtlasData first = Scene(10, 1);
    merged.AppendScene(101, first);
    // Appending to empty data changes no index.
    EXPECT_EQ(merged.objects[1].firstTile, 2);
    EXPECT_EQ(merged.tiles[2].firstObject, 1u);
    EXPECT_EQ(merged.tiles[2].systemIndex, 1);
    merged.AppendScene(102, Scene(20, 11));
    merged.AppendScene(103, Scene(30, 21));
    ASSERT_EQ(merged.tiles.Size(), 9u);
    // The second scene lands after 2 objects, 3 tiles and 2 systems, so tile 2 becomes 2 + 3 = 5,
    // object 1 becomes 3 and system 1 becomes 3.
    EXPECT_EQ(merged.objects[3].firstTile, 5);
    EXPECT_EQ(merged.tiles[5].firstObject, 3u);
    EXPECT_EQ(merged.tiles[5].systemIndex, 3);
    EXPECT_EQ(merged.systems[3].firstTile, 5);
    EXPECT_EQ(merged.grids[2].firstTile, 6);
    // Found without a rebuild here, so appending must refresh the object index itself.
    EXPECT_EQ(merged.FindObject(21), &merged.objects[3]);
    ASSERT_EQ(merged.sceneRanges.Size(), 3u);
    EXPECT_EQ(merged.sceneRanges[1].first, 3);
    EXPECT_EQ(merged.sceneRanges[1].count, 3);

    // The middle scene: systems 2 and 3 go; the last scene's records close up.
    EXPECT_EQ(merged.RemoveScene(1), std::make_pair(4, -2));
    ASSERT_EQ(merged.tiles.Size(), 6u);
    EXPECT_EQ(merged.objects.Size(), 4u);
    EXPECT_EQ(merged.systems.Size(), 4u);
    EXPECT_EQ(merged.grids.Size(), 2u);
    // The last scene now sits where the middle one was, so it gets the same numbers: its object's
    // first tile goes from 8 to 5.
    EXPECT_EQ(merged.objects[3].firstTile, 5);
    EXPECT_EQ(merged.tiles[5].firstObject, 3u);
    EXPECT_EQ(merged.tiles[5].systemIndex, 3);
    EXPECT_EQ(merged.systems[3].firstTile, 5);
    EXPECT_EQ(merged.grids[1].firstTile, 3);
    EXPECT_EQ(merged.sceneRanges[1].owner, 103);
    EXPECT_EQ(merged.sceneRanges[1].first, 3);
    EXPECT_EQ(merged.FindObject(20), nullptr);
    EXPECT_EQ(merged.FindObject(31), &merged.objects[3]);
    // The last one: nothing follows to shift.
    EXPECT_EQ(merged.RemoveScene(1), std::make_pair(-1, 0));
    EXPECT_EQ(merged.tiles.Size(), 3u);
    // A position past the ranges removes nothing.
    EXPECT_EQ(merged.RemoveScene(5), std::make_pair(-1, 0));
}

TEST(LightmapAtlasData, SceneRangesAreSetSinglyFoundAndNeverEmpty)
{
    LightmapAtlasData data = Scene(1, 1);
    data.ResetSceneRanges(7);
    ASSERT_EQ(data.sceneRanges.Size(), 1u);
    EXPECT_EQ(data.sceneRanges[0].count, 3);
    // A count of 0 leaves the existing range in place, so the owner stays 7.
    LightmapAtlasData::SetSingleSceneRange(8, 0, data.sceneRanges);
    EXPECT_EQ(data.sceneRanges[0].owner, 7);
    EXPECT_EQ(LightmapAtlasData::FindSceneRange(data.sceneRanges, 7), 0);
    EXPECT_EQ(LightmapAtlasData::FindSceneRange(data.sceneRanges, 8), -1);
    DynamicArray<Hash128> hashes(LabelTempThread);
    data.CopyTileDataHashes(hashes);
    ASSERT_EQ(hashes.Size(), 3u);
    EXPECT_EQ(hashes[2], Id(103));
}

TEST(LightmapAtlasData, StoredIndicesAtTheIntegerLimitsRenumberWithoutOverflow)
{
    LightmapAtlasData merged(LabelTempThread);
    merged.AppendScene(1, Scene(10, 1));
    LightmapAtlasData odd = Scene(20, 11);
    // Signed overflow is undefined in C++, and adding the 3 tiles or 2 systems already present to
    // INT32_MAX would cause it. Renumbering must cope with such stored values.
    odd.objects[1].firstTile = INT32_MIN + 1;
    odd.systems[1].firstTile = INT32_MIN;
    odd.tiles[2].systemIndex = INT32_MAX;
    odd.grids[0].firstTile = INT32_MAX;
    merged.AppendScene(2, odd);
    // A third scene puts the odd one in the middle, so the removals below have records to renumber
    // after it.
    merged.AppendScene(3, Scene(30, 21));
    EXPECT_EQ(merged.RemoveScene(0), std::make_pair(2, -2));
    EXPECT_EQ(merged.tiles.Size(), 6u);
    // A crafted system index takes the systems up to the end with it; nothing overflows.
    merged.RemoveScene(0);
    EXPECT_EQ(merged.sceneRanges.Size(), 1u);
}
