#pragma once
// ProximityGrid: a hashed grid over the horizontal (x, z) plane in which the crowd registers
// every agent and obstacle with its swept box once per update, and from which each agent
// collects the ids near it. Cells are not stored: a fixed pool of entries is chained from a
// power-of-two bucket table. Multi-cell queries walk the cells in a square spiral from the
// centre, so a full result buffer keeps the candidates nearest to the query centre.
//
// Cell coordinates are clamped to the signed 16-bit range before they are stored or
// compared (a far or non-finite position lands in the clamp's end cell instead of wrapping
// around); clamping only merges far cells, whose extra candidates the caller's distance tests
// drop. No allocation happens after Init; a full pool silently drops further entries.
//
// Threads: Clear and AddItem run on the main thread; QueryItems only reads and may run from
// many jobs at once while nothing is added.

#include <cstdint>

class ProximityGrid {
public:
    static constexpr int MaxItems = 65535;
    static constexpr uint16_t EmptyEntry = 0xFFFF;
    static constexpr int CellLimit = 32767;  // cells are clamped to [-CellLimit - 1, CellLimit]

    struct Item {
        uint16_t id = 0;
        uint16_t next = EmptyEntry;
        int16_t x = 0;
        int16_t y = 0;
    };

    // NavAlloc of the object; null when memory runs out.
    static ProximityGrid* Create();
    // Frees buckets, pool and the object; null is ignored.
    static void Destroy(ProximityGrid* grid);

    // maxItems is clamped to 0..65535. False when either array cannot be had; the arrays
    // already moved stay recorded at their new place.
    bool Init(int maxItems);
    void Clear(float cellSizeX, float cellSizeZ);
    void AddItem(uint16_t id, float minX, float minZ, float maxX, float maxZ);
    int QueryItems(float minX, float minZ, float maxX, float maxZ, uint16_t* ids, int maxIds) const;

    int PoolCount() const { return poolCount; }
    int PoolSize() const { return poolSize; }
    int BucketCount() const { return bucketCount; }
    const Item& PoolItem(int index) const { return pool[index]; }
    // The cell of a coordinate scaled by an inverse cell size: floor in double precision,
    // clamped to the 16-bit range; NaN and infinities take the clamp's ends.
    static int CellOf(float value, float inverseCellSize);

private:
    ProximityGrid() = default;
    void ResetBounds();
    int BucketOf(int x, int y) const;

    float inverseCellSizeX = 1.0f;
    float inverseCellSizeZ = 1.0f;
    Item* pool = nullptr;
    int poolCount = 0;
    int poolSize = 0;
    uint16_t* buckets = nullptr;
    int bucketCount = 0;
    int boundMinX = 65535;
    int boundMinY = 65535;
    int boundMaxX = -65535;
    int boundMaxY = -65535;
};
