#include "modules/navigation/proximity_grid.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "modules/navigation/nav_alloc.h"

ProximityGrid* ProximityGrid::Create()
{
    void* block = NavAlloc(sizeof(ProximityGrid));
    return block != nullptr ? new (block) ProximityGrid() : nullptr;
}

void ProximityGrid::Destroy(ProximityGrid* grid)
{
    if (grid == nullptr)
        return;
    NavFree(grid->buckets);
    NavFree(grid->pool);
    grid->~ProximityGrid();
    NavFree(grid);
}

bool ProximityGrid::Init(int maxItems)
{
    maxItems = std::clamp(maxItems, 0, MaxItems);
    int count = 1;
    while (count < maxItems)
        count <<= 1;
    void* grownBuckets = NavRealloc(buckets, sizeof(uint16_t) * size_t(count));
    if (grownBuckets == nullptr)
        return false;
    buckets = static_cast<uint16_t*>(grownBuckets);
    bucketCount = count;
    void* grownPool = NavRealloc(pool, sizeof(Item) * size_t(std::max(maxItems, 1)));
    if (grownPool == nullptr)
        return false;
    pool = static_cast<Item*>(grownPool);
    poolSize = maxItems;
    std::fill(buckets, buckets + bucketCount, EmptyEntry);
    ResetBounds();
    poolCount = 0;
    inverseCellSizeX = 1.0f;
    inverseCellSizeZ = 1.0f;
    return true;
}

void ProximityGrid::ResetBounds()
{
    boundMinX = 65535;
    boundMinY = 65535;
    boundMaxX = -65535;
    boundMaxY = -65535;
}

void ProximityGrid::Clear(float cellSizeX, float cellSizeZ)
{
    if (buckets != nullptr)
        std::fill(buckets, buckets + bucketCount, EmptyEntry);
    inverseCellSizeX = 1.0f / cellSizeX;
    inverseCellSizeZ = 1.0f / cellSizeZ;
    ResetBounds();
    poolCount = 0;
}

int ProximityGrid::CellOf(float value, float inverseCellSize)
{
    const double cell = std::floor(double(value * inverseCellSize));
    // A 16-bit cell would wrap far positions onto near ones; clamping merges them instead. The
    // comparisons are false for NaN, which therefore takes the lower end.
    if (cell >= double(CellLimit))
        return CellLimit;
    if (!(cell > double(-CellLimit - 1)))
        return -CellLimit - 1;
    return int(cell);
}

int ProximityGrid::BucketOf(int x, int y) const
{
    const uint32_t hx = uint32_t(x) * 73856093u;
    const uint32_t hy = uint32_t(y) * 19349663u;
    return int((hx ^ hy) & uint32_t(bucketCount - 1));
}

void ProximityGrid::AddItem(uint16_t id, float minX, float minZ, float maxX, float maxZ)
{
    const int x0 = CellOf(minX, inverseCellSizeX);
    const int y0 = CellOf(minZ, inverseCellSizeZ);
    const int x1 = CellOf(maxX, inverseCellSizeX);
    const int y1 = CellOf(maxZ, inverseCellSizeZ);
    boundMinX = std::min(boundMinX, x0);
    boundMinY = std::min(boundMinY, y0);
    boundMaxX = std::max(boundMaxX, x1);
    boundMaxY = std::max(boundMaxY, y1);
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            if (poolCount >= poolSize)
                return;
            const int bucket = BucketOf(x, y);
            const int k = poolCount++;
            pool[k] = Item{id, buckets[bucket], int16_t(x), int16_t(y)};
            buckets[bucket] = uint16_t(k);
        }
    }
}

int ProximityGrid::QueryItems(float minX, float minZ, float maxX, float maxZ, uint16_t* ids, int maxIds) const
{
    const int x0 = std::max(CellOf(minX, inverseCellSizeX), boundMinX);
    const int y0 = std::max(CellOf(minZ, inverseCellSizeZ), boundMinY);
    const int x1 = std::min(CellOf(maxX, inverseCellSizeX), boundMaxX);
    const int y1 = std::min(CellOf(maxZ, inverseCellSizeZ), boundMaxY);
    // An empty grid leaves the bounds reversed; without this answer the side below turns
    // negative and the spiral would run for billions of cells.
    if (x0 > x1 || y0 > y1 || maxIds <= 0 || bucketCount == 0)
        return 0;

    int n = 0;
    if (x0 == x1 && y0 == y1) {
        for (uint16_t k = buckets[BucketOf(x0, y0)]; k != EmptyEntry && n < maxIds; k = pool[k].next) {
            if (pool[k].x == x0 && pool[k].y == y0)
                ids[n++] = pool[k].id;
        }
        return n;
    }

    const int cx = (x0 + x1) / 2;
    const int cy = (y0 + y1) / 2;
    const int side = std::max((x1 - x0 + 1) | 1, (y1 - y0 + 1) | 1);
    // Both spans are at most 65536 cells, so side² stays within 64 bits.
    const int64_t steps = int64_t(side) * int64_t(side);
    // An item spans several cells, so the same id meets the walk once per overlapped cell.
    // A scan of the ids kept so far costs O(maxIds) per hit; an open-addressed set at most
    // half full keeps the test constant for the buffer sizes the crowd uses, while very large
    // buffers fall back to the scan rather than taking a big stack block.
    constexpr uint32_t NoSeen = 0xFFFFFFFFu;
    constexpr int SeenSlotsMax = 512;
    uint32_t seen[SeenSlotsMax];
    const bool useSeen = maxIds <= SeenSlotsMax / 2;
    uint32_t seenMask = 0;
    if (useSeen) {
        int slots = 16;
        while (slots < 2 * maxIds)
            slots <<= 1;
        seenMask = uint32_t(slots - 1);
        std::fill(seen, seen + slots, NoSeen);
    }
    int x = 0, y = 0, dx = 0, dy = -1;
    for (int64_t step = 0; step < steps; ++step) {
        const int px = cx + x;
        const int py = cy + y;
        if (px >= x0 && px <= x1 && py >= y0 && py <= y1) {
            for (uint16_t k = buckets[BucketOf(px, py)]; k != EmptyEntry; k = pool[k].next) {
                if (pool[k].x != px || pool[k].y != py)
                    continue;
                const uint16_t id = pool[k].id;
                if (useSeen) {
                    uint32_t slot = ((uint32_t(id) * 2654435761u) >> 16) & seenMask;
                    while (seen[slot] != NoSeen && seen[slot] != id)
                        slot = (slot + 1) & seenMask;
                    if (seen[slot] == id)
                        continue;
                    seen[slot] = id;
                } else if (std::find(ids, ids + n, id) != ids + n) {
                    continue;
                }
                ids[n++] = id;
                if (n >= maxIds)
                    return n;
            }
        }
        if (x == y || (x < 0 && x == -y) || (x > 0 && x == 1 - y)) {
            const int turned = dx;
            dx = -dy;
            dy = turned;
        }
        x += dx;
        y += dy;
    }
    return n;
}
