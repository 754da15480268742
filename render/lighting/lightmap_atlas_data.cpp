/*
 * Keeps a set of flat arrays (objects, tiles, systems, grids) that refer to each other by
 * position, so a lookup walks from one array to the next and range-checks each index before use.
 * Lookups by object start in a sorted side index of instance ids. Merging a scene appends its
 * records and adds the old array sizes to the stored positions; removing one cuts its runs out and
 * subtracts their lengths from what lay behind. Both end by rebuilding the side index, which holds
 * positions and is stale after objects move.
 */
#include "render/lighting/lightmap_atlas_data.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "objects/instance_id_map.h"
#include "render/renderers/renderer.h"

namespace {

// The sign test must come first: cast to unsigned, a negative index would otherwise be compared as
// a huge positive one.
bool InRange(int32_t index, uint32_t count) { return index >= 0 && uint32_t(index) < count; }

// Stored indices may be anything: renumbering wraps instead of overflowing.
void Shift(int32_t& value, int64_t delta) { value = int32_t(uint32_t(value) + uint32_t(int32_t(delta))); }
// A negative delta becomes its two's complement, so the unsigned addition subtracts: 10 shifted by
// -3 gives 7.
void Shift(uint32_t& value, int64_t delta) { value += uint32_t(int32_t(delta)); }

// Closes the gap by moving the tail down as raw bytes, so T must be trivially copyable. A run
// reaching past the end is cut short: in an array of 10, first 8 and count 5 removes two elements.
template <class T>
void EraseRun(DynamicArray<T>& array, uint32_t first, uint32_t count)
{
    first = std::min(first, array.Size());
    count = std::min(count, array.Size() - first);
    if (count == 0)
        return;
    T* data = array.Data();
    std::memmove(static_cast<void*>(data + first), data + first + count, (array.Size() - first - count) * sizeof(T));
    array.Resize(array.Size() - count);
}

template <class T>
void AppendAll(DynamicArray<T>& array, const DynamicArray<T>& source)
{
    // Taken before the resize, because it is where the new elements start. The source must be a
    // different array, since its size is read again after the resize.
    const uint32_t before = array.Size();
    if (source.Size() == 0 || !array.Resize(before + source.Size()))
        return;
    std::memcpy(static_cast<void*>(array.Data() + before), source.Data(), source.Size() * sizeof(T));
}

template <class T>
void CopyAll(DynamicArray<T>& array, const DynamicArray<T>& source)
{
    if (!array.Resize(source.Size()))
        return;
    // An empty source may have no storage, and memcpy must not be given a null pointer even for
    // zero bytes.
    if (source.Size() != 0)
        std::memcpy(static_cast<void*>(array.Data()), source.Data(), source.Size() * sizeof(T));
}

}  // namespace

LightmapAtlasData::LightmapAtlasData(MemoryLabel label)
    : objects(label), tiles(label), probeSetHashes(label), sceneRanges(label), systems(label), grids(label)
{
}

LightmapAtlasData& LightmapAtlasData::operator=(const LightmapAtlasData& other)
{
    // Without this test CopyAll would call memcpy with the same memory as source and target, which
    // it does not permit.
    if (this == &other)
        return *this;
    CopyAll(objects, other.objects);
    CopyAll(tiles, other.tiles);
    CopyAll(probeSetHashes, other.probeSetHashes);
    CopyAll(sceneRanges, other.sceneRanges);
    CopyAll(systems, other.systems);
    CopyAll(grids, other.grids);
    // The index stores positions rather than pointers, so it fits the copied arrays without a
    // rebuild.
    objectIndex = other.objectIndex;
    return *this;
}

// ---- By object ------------------------------------------------------------------------------

const AtlasObjectRecord* LightmapAtlasData::FindObject(int32_t key) const
{
    const auto found = std::lower_bound(objectIndex.begin(), objectIndex.end(), key,
                                        [](const std::pair<int32_t, int32_t>& entry, int32_t k) { return entry.first < k; });
    // lower_bound yields the first entry not below the key, so the id still has to be compared.
    // The range check covers an index entry that points past the present end of objects.
    if (found == objectIndex.end() || found->first != key || !InRange(found->second, objects.Size()))
        return nullptr;
    // The pointer goes straight into the array; do not keep it across a merge, a removal or an
    // assignment.
    return &objects[uint32_t(found->second)];
}

Hash128 LightmapAtlasData::GetObjectHash(int32_t key) const
{
    const AtlasObjectRecord* record = FindObject(key);
    return record != nullptr ? record->objectHash : Hash128{};
}

const AtlasTileRecord* LightmapAtlasData::FirstTileOfGrid(const AtlasGridRecord& grid) const
{
    return InRange(grid.firstTile, tiles.Size()) ? &tiles[uint32_t(grid.firstTile)] : nullptr;
}

Hash128 LightmapAtlasData::GetGridObjectHash(int32_t key) const
{
    for (const AtlasGridRecord& grid : grids) {
        const AtlasTileRecord* tile = FirstTileOfGrid(grid);
        // Unlike the other grid scans, this one ends at a grid whose first tile is out of range,
        // without trying later grids or the object index.
        if (tile == nullptr)
            return Hash128{};
        const AtlasObjectRecord* object = GetTileObject(grid.firstTile);
        if (object != nullptr && object->object.instanceId == key)
            return object->objectHash;
    }
    return GetObjectHash(key);
}

// Follows the object's record to its first tile and returns that tile's systemId, the same field
// the tile id lookups compare.
Hash128 LightmapAtlasData::GetObjectTileId(int32_t key) const
{
    const AtlasObjectRecord* record = FindObject(key);
    if (record == nullptr || !InRange(record->firstTile, tiles.Size()))
        return Hash128{};
    return tiles[uint32_t(record->firstTile)].systemId;
}

// The three outputs are written only on success; a caller that gets false keeps its old values.
bool LightmapAtlasData::FindGridOfObject(int32_t key, int32_t& firstTile, int32_t& columns, int32_t& rows) const
{
    for (const AtlasGridRecord& grid : grids) {
        const AtlasObjectRecord* object = GetTileObject(grid.firstTile);
        if (object != nullptr && object->object.instanceId == key) {
            firstTile = grid.firstTile;
            columns = grid.columns;
            rows = grid.rows;
            return true;
        }
    }
    return false;
}

bool LightmapAtlasData::GetGridTileScaleOffset(int32_t key, const Hash128& tileId, ScaleOffset& out) const
{
    for (const AtlasGridRecord& grid : grids) {
        const AtlasObjectRecord* object = GetTileObject(grid.firstTile);
        // Skipping grids without columns or rows also keeps the divisions and the remainder below
        // from dividing by zero.
        if (object == nullptr || object->object.instanceId != key || grid.columns <= 0 || grid.rows <= 0)
            continue;
        // Stored dimensions are unchecked, so the product is formed in 64 bits, where two 32-bit
        // factors cannot overflow.
        const int64_t count = int64_t(grid.columns) * grid.rows;
        for (int64_t j = 0; j < count; ++j) {
            const int64_t tile = grid.firstTile + j;
            if (tile >= int64_t(tiles.Size()))
                break;
            if (!(tiles[uint32_t(tile)].systemId == tileId))
                continue;
            // Tiles of a grid are numbered row by row. With 4 columns and 2 rows, j = 6 is column
            // 2 of row 1 and gives scale (0.25, 0.5) and offset (0.5, 0.5).
            out.values[0] = 1.0f / float(grid.columns);
            out.values[1] = 1.0f / float(grid.rows);
            out.values[2] = float(j % grid.columns) / float(grid.columns);
            out.values[3] = float(j / grid.columns) / float(grid.rows);
            return true;
        }
    }
    return false;
}

// Compares just the first tile of each grid, so the id of a later tile in a grid is not found
// here.
bool LightmapAtlasData::FindGridByTileId(const Hash128& tileId, int32_t& columns, int32_t& rows) const
{
    for (const AtlasGridRecord& grid : grids) {
        const AtlasTileRecord* tile = FirstTileOfGrid(grid);
        if (tile != nullptr && tile->systemId == tileId) {
            columns = grid.columns;
            rows = grid.rows;
            return true;
        }
    }
    return false;
}

// ---- By tile --------------------------------------------------------------------------------

const AtlasObjectRecord* LightmapAtlasData::GetTileObject(int32_t tile) const
{
    if (!InRange(tile, tiles.Size()))
        return nullptr;
    // firstObject is unsigned, so one comparison is enough to reject a bad value.
    const uint32_t first = tiles[uint32_t(tile)].firstObject;
    return first < objects.Size() ? &objects[first] : nullptr;
}

uint32_t LightmapAtlasData::GetTileObjectCount(int32_t tile) const
{
    return InRange(tile, tiles.Size()) ? tiles[uint32_t(tile)].objectCount : 0;
}

int32_t LightmapAtlasData::FindTileIndexById(const Hash128& tileId) const
{
    for (uint32_t index = 0; index < tiles.Size(); ++index)
        if (tiles[index].systemId == tileId)
            return int32_t(index);
    return -1;
}

const AtlasTileRecord* LightmapAtlasData::FindTileById(const Hash128& tileId) const
{
    const int32_t index = FindTileIndexById(tileId);
    return index >= 0 ? &tiles[uint32_t(index)] : nullptr;
}

// Accepts null so that the result of a failed tile lookup can be passed straight in.
const AtlasSystemRecord* LightmapAtlasData::GetTileSystem(const AtlasTileRecord* tile) const
{
    if (tile == nullptr || !InRange(tile->systemIndex, systems.Size()))
        return nullptr;
    return &systems[uint32_t(tile->systemIndex)];
}

// Folds the step (p - u) / width, and likewise for v and height, into the record's scale and
// offset. With width 2, u 0.5, scale 0.5 and offset 0.25 the result is scale 0.25 and offset
// 0.125: p = 0.5 still lands on 0.25 and p = 2.5 on 0.75, the ends of the original span.
ScaleOffset LightmapAtlasData::ToSubRectScaleOffset(const AtlasSubRectSource* source, const AtlasObjectRecord& record)
{
    ScaleOffset out;
    std::copy(record.scaleOffset, record.scaleOffset + 4, out.values);
    // Without a valid source the record's own scale and offset are returned unchanged.
    if (source == nullptr || !source->IsValid())
        return out;
    const float inverseWidth = float(1.0 / double(source->width));
    const float inverseHeight = float(1.0 / double(source->height));
    const float uShift = float(-double(source->u) / double(source->width));
    const float vShift = float(-double(source->v) / double(source->height));
    out.values[0] = record.scaleOffset[0] * inverseWidth;
    out.values[1] = record.scaleOffset[1] * inverseHeight;
    out.values[2] = record.scaleOffset[2] + record.scaleOffset[0] * uShift;
    out.values[3] = record.scaleOffset[3] + record.scaleOffset[1] * vShift;
    return out;
}

// ---- Scene ranges ---------------------------------------------------------------------------

int32_t LightmapAtlasData::FindSceneRange(const DynamicArray<AtlasSceneRange>& ranges, int32_t owner)
{
    for (uint32_t index = 0; index < ranges.Size(); ++index)
        if (ranges[index].owner == owner)
            return int32_t(index);
    return -1;
}

// Does not look for an existing range of the same owner; FindSceneRange would return the earlier
// one.
void LightmapAtlasData::PushSceneRange(int32_t owner, int32_t first, int32_t count, DynamicArray<AtlasSceneRange>& ranges)
{
    AtlasSceneRange range;
    range.owner = owner;
    range.first = first;
    range.count = count;
    ranges.PushBack(range);
}

void LightmapAtlasData::SetSingleSceneRange(int32_t owner, int32_t count, DynamicArray<AtlasSceneRange>& ranges)
{
    // A count of zero leaves the existing ranges as they are, which is why ResetSceneRanges
    // empties its array before calling this.
    if (count == 0)
        return;
    ranges.Resize(0);
    PushSceneRange(owner, 0, count, ranges);
}

void LightmapAtlasData::EraseSceneRange(DynamicArray<AtlasSceneRange>& ranges, uint32_t index)
{
    EraseRun(ranges, index, 1);
}

void LightmapAtlasData::ResetSceneRanges(int32_t owner)
{
    sceneRanges.Resize(0);
    SetSingleSceneRange(owner, int32_t(tiles.Size()), sceneRanges);
}

void LightmapAtlasData::CopyTileDataHashes(DynamicArray<Hash128>& out) const
{
    if (!out.Resize(tiles.Size()))
        return;
    for (uint32_t index = 0; index < tiles.Size(); ++index)
        out[index] = tiles[index].dataHash;
}

void LightmapAtlasData::CopyProbeSetHashes(DynamicArray<Hash128>& out) const { CopyAll(out, probeSetHashes); }

// Appends to the caller's array without clearing it first.
void LightmapAtlasData::CollectRenderers(DynamicArray<NativeObject*>& out)
{
    DynamicArray<NativeObject*> found(LabelTempThread);
    InstanceIdMap::FindObjectsOfType(Renderer::typeRecord, found, false);
    for (NativeObject* object : found)
        if (!object->IsPersistent())
            out.PushBack(object);
}

// ---- Merging --------------------------------------------------------------------------------

void LightmapAtlasData::AppendScene(int32_t owner, const LightmapAtlasData& source)
{
    // The old sizes must be read before anything is appended: they are both the start of the new
    // records and the amount their positions move. With 10 tiles present, the scene's tile 3
    // becomes tile 13.
    const uint32_t objectBase = objects.Size();
    const uint32_t tileBase = tiles.Size();
    const uint32_t systemBase = systems.Size();
    const uint32_t gridBase = grids.Size();
    // Recorded even when the scene has no tiles, so its owner can still be found at unload.
    PushSceneRange(owner, int32_t(tileBase), int32_t(source.tiles.Size()), sceneRanges);
    AppendAll(objects, source.objects);
    AppendAll(tiles, source.tiles);
    AppendAll(systems, source.systems);
    AppendAll(grids, source.grids);
    for (uint32_t index = objectBase; index < objects.Size(); ++index)
        Shift(objects[index].firstTile, tileBase);
    for (uint32_t index = tileBase; index < tiles.Size(); ++index) {
        Shift(tiles[index].firstObject, objectBase);
        Shift(tiles[index].systemIndex, systemBase);
    }
    for (uint32_t index = systemBase; index < systems.Size(); ++index)
        Shift(systems[index].firstTile, tileBase);
    for (uint32_t index = gridBase; index < grids.Size(); ++index)
        Shift(grids[index].firstTile, tileBase);
    // For an instance id that is already present, the record appended earlier keeps winning.
    RebuildObjectIndex();
}

// Works out the scene's objects and systems from its tiles, since the range names tiles alone.
// This relies on the objects lying in one run from the first tile's to the last tile's, and on no
// other scene using the systems between the lowest and highest index.
std::pair<int32_t, int32_t> LightmapAtlasData::RemoveScene(uint32_t rangeIndex)
{
    if (rangeIndex >= sceneRanges.Size())
        return {-1, 0};
    // A copy, because erasing the range below moves later ranges into its place.
    const AtlasSceneRange range = sceneRanges[rangeIndex];
    const bool wasLast = rangeIndex + 1 == sceneRanges.Size();
    const int64_t firstTile = std::max(0, range.first);
    const int64_t tileEnd = std::min<int64_t>(int64_t(range.first) + range.count, tiles.Size());
    const uint32_t removedTiles = tileEnd > firstTile ? uint32_t(tileEnd - firstTile) : 0;
    uint32_t firstObject = 0;
    uint32_t removedObjects = 0;
    int32_t lowestSystem = 0;
    // Highest -1 with lowest 0 describes an empty run: without tiles, systemEnd becomes 0 and no
    // system is removed.
    int32_t highestSystem = -1;
    if (removedTiles != 0) {
        const AtlasTileRecord& first = tiles[uint32_t(firstTile)];
        const AtlasTileRecord& last = tiles[uint32_t(tileEnd - 1)];
        firstObject = std::min(first.firstObject, objects.Size());
        const uint64_t objectEnd = std::min<uint64_t>(uint64_t(last.firstObject) + last.objectCount, objects.Size());
        removedObjects = objectEnd > firstObject ? uint32_t(objectEnd - firstObject) : 0;
        lowestSystem = first.systemIndex;
        highestSystem = first.systemIndex;
        // Tiles need not be ordered by system, so each one is examined for the lowest and highest
        // index.
        for (int64_t tile = firstTile; tile < tileEnd; ++tile) {
            lowestSystem = std::min(lowestSystem, tiles[uint32_t(tile)].systemIndex);
            highestSystem = std::max(highestSystem, tiles[uint32_t(tile)].systemIndex);
        }
    }
    lowestSystem = std::clamp<int32_t>(lowestSystem, 0, int32_t(systems.Size()));
    const int64_t systemEnd = std::min<int64_t>(int64_t(highestSystem) + 1, systems.Size());
    const uint32_t removedSystems = systemEnd > lowestSystem ? uint32_t(systemEnd - lowestSystem) : 0;
    const int32_t shift = int32_t(removedTiles);

    // All runs are measured before this first erase, because the object and system runs are read
    // from tiles that are about to go.
    EraseRun(objects, firstObject, removedObjects);
    EraseRun(tiles, uint32_t(firstTile), removedTiles);
    EraseRun(systems, uint32_t(lowestSystem), removedSystems);
    EraseSceneRange(sceneRanges, rangeIndex);
    // Records now at or behind the gap came from later scenes. If tiles 4 to 6 were removed, a
    // first tile of 9 becomes 6.
    for (uint32_t index = firstObject; index < objects.Size(); ++index)
        Shift(objects[index].firstTile, -int64_t(shift));
    for (uint32_t index = uint32_t(firstTile); index < tiles.Size(); ++index) {
        Shift(tiles[index].firstObject, -int64_t(removedObjects));
        Shift(tiles[index].systemIndex, -int64_t(removedSystems));
    }
    // Later entries in sceneRanges are taken to lie behind the removed tiles, which holds while
    // ranges are pushed in append order.
    for (uint32_t index = rangeIndex; index < sceneRanges.Size(); ++index)
        Shift(sceneRanges[index].first, -int64_t(shift));
    for (uint32_t index = uint32_t(lowestSystem); index < systems.Size(); ++index)
        Shift(systems[index].firstTile, -int64_t(shift));
    // Grids have no run of their own, so each is judged by its first tile: inside the removed
    // tiles it goes, behind them it shifts, before them it stays. After an erase the index is not
    // advanced, because the next grid has moved into that place.
    for (uint32_t index = 0; index < grids.Size();) {
        AtlasGridRecord& grid = grids[index];
        if (grid.firstTile >= firstTile && grid.firstTile < firstTile + shift) {
            EraseRun(grids, index, 1);
            continue;
        }
        if (grid.firstTile >= firstTile + shift)
            Shift(grid.firstTile, -int64_t(shift));
        ++index;
    }
    RebuildObjectIndex();
    // Nothing lies behind the last scene, so no outside index has to change.
    if (wasLast)
        return {-1, 0};
    // The first number is in the numbering before the removal. Taking out systems 2 to 4 returns
    // (5, -3), so an index of 5 becomes 2.
    return {int32_t(std::min<int64_t>(int64_t(highestSystem) + 1, INT32_MAX)), -int32_t(removedSystems)};
}

void LightmapAtlasData::RebuildObjectIndex()
{
    objectIndex.clear();
    objectIndex.reserve(objects.Size());
    for (uint32_t index = 0; index < objects.Size(); ++index)
        objectIndex.emplace_back(objects[index].object.instanceId, int32_t(index));
    // The stable sort keeps equal ids in record order, and unique then keeps the first of each.
    // Records with ids 7, 3, 7 give (3, 1) and (7, 0).
    std::stable_sort(objectIndex.begin(), objectIndex.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    objectIndex.erase(std::unique(objectIndex.begin(), objectIndex.end(),
                                  [](const auto& a, const auto& b) { return a.first == b.first; }),
                      objectIndex.end());
}
