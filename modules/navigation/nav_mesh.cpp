#include "modules/navigation/nav_mesh.h"

#include <cstring>
#include <new>

#include "modules/navigation/nav_alloc.h"
#include "modules/navigation/nav_geometry.h"
#include "modules/navigation/nav_mesh_pool.h"

namespace {

constexpr int32_t BucketTableSize = 1024;
// Tile coordinates stay well inside 32-bit integers, whatever position is asked.
constexpr int TileLocLimit = 1 << 30;

}  // namespace

// ---- Life ----

NavMesh* NavMesh::Create()
{
    void* memory = NavAlloc(sizeof(NavMesh));
    if (memory == nullptr)
        return nullptr;
    return new (memory) NavMesh();
}

void NavMesh::Destroy(NavMesh* mesh)
{
    if (mesh == nullptr)
        return;
    for (int32_t i = 0; i < mesh->tileCapacity; ++i) {
        NavMeshTile& tile = mesh->tiles[i];
        if (tile.header == nullptr)
            continue;
        if ((tile.flags & NavTileFreeData) != 0)
            NavFree(tile.data);
        NavFree(tile.polyFirstLink);
    }
    NavFree(mesh->buckets);
    NavFree(mesh->offMeshLinks);
    NavFree(mesh->links);
    NavFree(mesh->tiles);
    mesh->~NavMesh();
    NavFree(mesh);
}

NavStatus NavMesh::Init(const NavMeshParams& initParams)
{
    if (!NavIsFinite(initParams.tileSize) || !(initParams.tileSize > 0.0f))
        return NavFailure | NavInvalidParam;
    int32_t* table = static_cast<int32_t*>(NavAlloc(sizeof(int32_t) * BucketTableSize));
    if (table == nullptr)
        return NavFailure | NavOutOfMemory;
    params = initParams;
    NavFree(buckets);
    buckets = table;
    bucketCount = BucketTableSize;
    bucketMask = BucketTableSize - 1;
    for (int32_t i = 0; i < bucketCount; ++i)
        buckets[i] = -1;
    return NavSuccess;
}

NavMeshPoolState NavMesh::GetPoolState() const
{
    NavMeshPoolState state;
    state.liveTiles = liveTileCount;
    state.tileCapacity = tileCapacity;
    state.tileFreeHead = tileFreeHead;
    for (int32_t i = tileFreeHead; i != -1; i = tiles[i].next)
        ++state.freeTiles;
    state.linkCapacity = linkCapacity;
    state.linkFreeHead = linkFreeHead;
    for (int32_t i = linkFreeHead; i != -1; i = links[i].next)
        ++state.freeLinks;
    state.offMeshCapacity = offMeshCapacity;
    state.offMeshFreeHead = offMeshFreeHead;
    for (int32_t i = offMeshFreeHead; i != -1; i = offMeshLinks[i].next)
        ++state.freeOffMeshLinks;
    for (int32_t i = offMeshLiveHead; i != -1; i = offMeshLinks[i].next)
        ++state.liveOffMeshLinks;
    state.minX = minX;
    state.minY = minY;
    state.maxX = maxX;
    state.maxY = maxY;
    return state;
}

// ---- Tiles ----

int32_t NavMesh::BucketOf(int32_t x, int32_t y) const
{
    const uint32_t hash = uint32_t(x) * 0x8DA6B343u + uint32_t(y) * 0xD8163841u;
    return int32_t(hash & uint32_t(bucketMask));
}

NavStatus NavMesh::AddTile(uint8_t* data, int32_t dataSize, uint32_t flags, int32_t surfaceId,
                           NavPolyRef* outTileRef)
{
    if (buckets == nullptr || data == nullptr || (reinterpret_cast<uintptr_t>(data) & 3u) != 0)
        return NavFailure | NavInvalidParam;
    if (dataSize < int32_t(sizeof(NavTileHeader)))
        return NavFailure;
    const NavTileHeader* header = reinterpret_cast<const NavTileHeader*>(data);
    if (header->magic != NavTileMagic)
        return NavFailure | NavWrongMagic;
    if (header->version != NavTileVersion)
        return NavFailure | NavWrongVersion;
    if (GetTileAt(header->x, header->y, surfaceId) != nullptr)
        return NavFailure;
    const NavTileLayout layout = NavComputeTileLayout(*header);
    if (!layout.valid)
        return NavFailure | NavInvalidParam;
    if (layout.size != uint64_t(dataSize))
        return NavFailure;
    // The blob comes from a file: every later stage indexes by its own numbers.
    const NavStatus checked = NavCheckTileData(data, dataSize);
    if (NavStatusFailed(checked))
        return checked;

    // Everything that can fail comes before the store changes, so that a refusal leaves it
    // exactly as it was.
    int32_t* firstLinks = nullptr;
    if (header->polyCount > 0) {
        firstLinks = static_cast<int32_t*>(NavAlloc(sizeof(int32_t) * size_t(header->polyCount)));
        if (firstLinks == nullptr)
            return NavFailure | NavOutOfMemory;
    }
    if (tileFreeHead == -1 && !NavGrowPool(tiles, tileCapacity, tileFreeHead, NavTileSlotLimit)) {
        NavFree(firstLinks);
        return NavFailure | NavOutOfMemory;
    }
    const int32_t slot = tileFreeHead;
    NavMeshTile& tile = tiles[slot];
    tileFreeHead = tile.next;

    const int32_t bucket = BucketOf(header->x, header->y);
    tile.next = buckets[bucket];
    buckets[bucket] = slot;

    tile.surfaceId = surfaceId;
    tile.header = header;
    tile.data = data;
    tile.dataSize = dataSize;
    tile.flags = flags;
    tile.verts = reinterpret_cast<const float*>(data + layout.verts);
    tile.polys = reinterpret_cast<const NavPoly*>(data + layout.polys);
    tile.detailMeshes = reinterpret_cast<const NavPolyDetail*>(data + layout.detailMeshes);
    tile.detailVerts = reinterpret_cast<const float*>(data + layout.detailVerts);
    tile.detailTris = reinterpret_cast<const NavDetailTri*>(data + layout.detailTris);
    tile.bvTree = header->bvNodeCount > 0 ? reinterpret_cast<const NavBVNode*>(data + layout.bvTree) : nullptr;
    tile.polyFirstLink = firstLinks;

    ConnectIntLinks(tile);

    const NavMeshTile* others[NavMaxTilesAtPosition];
    const int sameCount = GetTilesAt(header->x, header->y, others, NavMaxTilesAtPosition);
    for (int i = 0; i < sameCount; ++i) {
        if (others[i] == &tile)
            continue;
        ConnectExtLinks(tile, others[i], -1);
        ConnectExtLinks(tiles[others[i] - tiles], &tile, -1);
    }
    // Both directions across a side link only through the new tile's border edges marked with
    // that side: a side without any (the corners, as a rule) has nothing to look up.
    uint32_t borderSides = 0;
    for (int32_t i = 0; i < header->polyCount; ++i) {
        const NavPoly& poly = tile.polys[i];
        for (int j = 0; j < poly.vertCount; ++j) {
            const uint16_t code = poly.neis[j];
            if ((code & NavBorderEdge) != 0 && (code & 0xFF) < 8)
                borderSides |= 1u << (code & 0xFF);
        }
    }
    for (int side = 0; side < 8; ++side) {
        if ((borderSides & (1u << side)) == 0)
            continue;
        const int count = GetNeighbourTilesAt(header->x, header->y, side, others, NavMaxTilesAtPosition);
        for (int i = 0; i < count; ++i) {
            ConnectExtLinks(tile, others[i], side);
            ConnectExtLinks(tiles[others[i] - tiles], &tile, (side + 4) % 8);
        }
    }
    // The count and the bounds take the tile in before the pending off-mesh links look for
    // polygons: the box query clamps to the bounds and would not see a tile beyond them.
    ++liveTileCount;
    if (header->x < minX)
        minX = header->x;
    if (header->x > maxX)
        maxX = header->x;
    if (header->y < minY)
        minY = header->y;
    if (header->y > maxY)
        maxY = header->y;
    ConnectPendingOffMeshLinks();

    if (outTileRef != nullptr)
        *outTileRef = GetTileRef(&tile);
    return NavSuccess;
}

NavStatus NavMesh::RemoveTile(NavPolyRef tileRef, uint8_t** outData, int32_t* outDataSize)
{
    const NavMeshTile* found = GetTileByRef(tileRef);
    if (found == nullptr)
        return NavFailure | NavInvalidParam;
    const int32_t slot = int32_t(found - tiles);
    NavMeshTile& tile = tiles[slot];

    const int32_t bucket = BucketOf(tile.header->x, tile.header->y);
    for (int32_t* at = &buckets[bucket]; *at != -1; at = &tiles[*at].next) {
        if (*at == slot) {
            *at = tile.next;
            break;
        }
    }

    UnconnectLinks(tile);
    UnconnectOffMeshLinksOfTile(tile);

    if ((tile.flags & NavTileFreeData) != 0) {
        NavFree(tile.data);
        if (outData != nullptr)
            *outData = nullptr;
        if (outDataSize != nullptr)
            *outDataSize = 0;
    } else {
        if (outData != nullptr)
            *outData = tile.data;
        if (outDataSize != nullptr)
            *outDataSize = tile.dataSize;
    }
    NavFree(tile.polyFirstLink);
    const uint32_t salt = tile.salt;
    tile = NavMeshTile{};
    tile.salt = NavNextSalt(salt);
    tile.next = tileFreeHead;
    tileFreeHead = slot;
    --liveTileCount;
    return NavSuccess;
}

void NavMesh::CalcTileLoc(const Vector3f& position, int32_t* outX, int32_t* outY) const
{
    const float size = params.tileSize > 0.0f ? params.tileSize : 1.0f;
    auto cell = [size](float value) {
        const float quotient = value / size;
        return NavClampToInt(std::floor(quotient), -TileLocLimit, TileLocLimit);
    };
    if (outX != nullptr)
        *outX = cell(position.x);
    if (outY != nullptr)
        *outY = cell(position.z);
}

const NavMeshTile* NavMesh::GetTileAt(int32_t x, int32_t y, int32_t surfaceId) const
{
    if (buckets == nullptr)
        return nullptr;
    for (int32_t i = buckets[BucketOf(x, y)]; i != -1; i = tiles[i].next) {
        const NavMeshTile& tile = tiles[i];
        if (tile.header->x == x && tile.header->y == y && tile.surfaceId == surfaceId)
            return &tile;
    }
    return nullptr;
}

NavPolyRef NavMesh::GetTileRefAt(int32_t x, int32_t y, int32_t surfaceId) const
{
    return GetTileRef(GetTileAt(x, y, surfaceId));
}

int NavMesh::GetTilesAt(int32_t x, int32_t y, const NavMeshTile** out, int max) const
{
    if (buckets == nullptr)
        return 0;
    int count = 0;
    for (int32_t i = buckets[BucketOf(x, y)]; i != -1 && count < max; i = tiles[i].next) {
        const NavMeshTile& tile = tiles[i];
        if (tile.header->x == x && tile.header->y == y)
            out[count++] = &tile;
    }
    return count;
}

int NavMesh::GetNeighbourTilesAt(int32_t x, int32_t y, int side, const NavMeshTile** out, int max) const
{
    // Wrapping steps: a tile at the edge of the 32-bit grid has no neighbour beyond it that
    // could be found anyway, and the arithmetic must not overflow.
    uint32_t nx = uint32_t(x);
    uint32_t ny = uint32_t(y);
    switch (side) {
    case 0: nx += 1; break;
    case 1: nx += 1; ny += 1; break;
    case 2: ny += 1; break;
    case 3: nx -= 1; ny += 1; break;
    case 4: nx -= 1; break;
    case 5: nx -= 1; ny -= 1; break;
    case 6: ny -= 1; break;
    case 7: nx += 1; ny -= 1; break;
    default: return 0;
    }
    return GetTilesAt(int32_t(nx), int32_t(ny), out, max);
}

const NavMeshTile* NavMesh::GetTileByRef(NavPolyRef tileRef) const
{
    if (tileRef == 0 || NavRefTypeBits(tileRef) != 0)
        return nullptr;
    const uint32_t index = NavRefTile(tileRef);
    if (index >= uint32_t(tileCapacity))
        return nullptr;
    const NavMeshTile& tile = tiles[index];
    if (tile.salt != NavRefSalt(tileRef) || tile.header == nullptr)
        return nullptr;
    return &tile;
}

NavPolyRef NavMesh::GetTileRef(const NavMeshTile* tile) const
{
    if (tile == nullptr)
        return 0;
    return NavEncodePolyRef(tile->salt, uint32_t(tile - tiles), 0);
}

// ---- References ----

void NavMesh::GetTileAndPolyByRefUnsafe(NavPolyRef ref, const NavMeshTile** outTile, const NavPoly** outPoly) const
{
    if (NavRefTypeBits(ref) != 0) {
        *outTile = nullptr;
        *outPoly = nullptr;
        return;
    }
    const NavMeshTile& tile = tiles[NavRefTile(ref)];
    *outTile = &tile;
    *outPoly = &tile.polys[NavRefPoly(ref)];
}

bool NavMesh::IsValidPolyRef(NavPolyRef ref) const
{
    if (ref == 0)
        return false;
    if (NavRefIsOffMesh(ref))
        return GetOffMeshLinkByRef(ref) != nullptr;
    return NavStatusSucceeded(GetTileAndPolyByRef(ref, nullptr, nullptr));
}

void NavMesh::GetPolyUserValueAndArea(NavPolyRef ref, uint32_t* outFlags, uint32_t* outArea) const
{
    if (outFlags != nullptr)
        *outFlags = 0;
    if (outArea != nullptr)
        *outArea = 0;
    uint32_t flags = 0;
    uint32_t area = 0;
    if (NavRefIsOffMesh(ref)) {
        const NavOffMeshLink* link = GetOffMeshLinkByRef(ref);
        if (link == nullptr)
            return;
        flags = link->flags;
        area = link->area;
    } else {
        const NavMeshTile* tile = nullptr;
        const NavPoly* poly = nullptr;
        if (NavStatusFailed(GetTileAndPolyByRef(ref, &tile, &poly)))
            return;
        flags = poly->flags;
        area = poly->area;
    }
    if (outFlags != nullptr)
        *outFlags = flags;
    if (outArea != nullptr)
        *outArea = area;
}

uint32_t NavMesh::GetPolyUserValue(NavPolyRef ref) const
{
    uint32_t flags = 0;
    GetPolyUserValueAndArea(ref, &flags, nullptr);
    return flags;
}

uint32_t NavMesh::GetPolyArea(NavPolyRef ref) const
{
    uint32_t area = 0;
    GetPolyUserValueAndArea(ref, nullptr, &area);
    return area;
}

bool NavMesh::PassesFilter(NavPolyRef ref, const NavQueryFilter& filter) const
{
    if (!IsValidPolyRef(ref))
        return false;
    return filter.Passes(GetPolyUserValue(ref));
}

float NavMesh::GetAreaCost(NavPolyRef ref, const NavQueryFilter& filter) const
{
    if (NavRefIsOffMesh(ref)) {
        const NavOffMeshLink* link = GetOffMeshLinkByRef(ref);
        if (link != nullptr && link->costOverride >= 0.0f)
            return link->costOverride;
    }
    return filter.areaCost[GetPolyArea(ref) & (NavAreaCount - 1)];
}

const NavLink* NavMesh::GetFirstLink(NavPolyRef ref) const
{
    if (NavRefIsOffMesh(ref)) {
        const NavOffMeshLink* link = GetOffMeshLinkByRef(ref);
        return link != nullptr ? GetLink(link->firstLink) : nullptr;
    }
    const NavMeshTile* tile = nullptr;
    const NavPoly* poly = nullptr;
    if (NavStatusFailed(GetTileAndPolyByRef(ref, &tile, &poly)))
        return nullptr;
    return GetLink(tile->polyFirstLink[NavRefPoly(ref)]);
}

int NavMesh::GetPolyVertsAndNeighbours(NavPolyRef ref, Vector3f* outVerts, NavPolyRef* outNeis, int maxPerEdge) const
{
    const NavMeshTile* tile = nullptr;
    const NavPoly* poly = nullptr;
    if (NavStatusFailed(GetTileAndPolyByRef(ref, &tile, &poly)))
        return 0;
    const int n = poly->vertCount;
    if (outVerts != nullptr) {
        for (int i = 0; i < n; ++i)
            outVerts[i] = tile->Vertex(poly->verts[i]);
    }
    if (outNeis != nullptr && maxPerEdge > 0) {
        for (int i = 0; i < n * maxPerEdge; ++i)
            outNeis[i] = 0;
        for (const NavLink* link = GetLink(tile->polyFirstLink[NavRefPoly(ref)]); link != nullptr;
             link = GetLink(link->next)) {
            if (NavRefIsOffMesh(link->ref) || link->edge >= n)
                continue;
            NavPolyRef* row = outNeis + link->edge * maxPerEdge;
            for (int k = 0; k < maxPerEdge; ++k) {
                if (row[k] == 0) {
                    row[k] = link->ref;
                    break;
                }
            }
        }
    }
    return n;
}

// ---- Box queries ----

NavStatus NavMesh::QueryPolygons(const Vector3f& center, const Vector3f& extents,
                                 NavPolyQueryCollector& collector) const
{
    if (!NavIsFinite(center) || !NavIsFinite(extents) || liveTileCount == 0)
        return NavSuccess;
    int32_t loX, loY, hiX, hiY;
    CalcTileLoc(center - extents, &loX, &loY);
    CalcTileLoc(center + extents, &hiX, &hiY);
    const int64_t fromX = loX > minX ? loX : minX;
    const int64_t toX = hiX < maxX ? hiX : maxX;
    const int64_t fromY = loY > minY ? loY : minY;
    const int64_t toY = hiY < maxY ? hiY : maxY;
    const NavMeshTile* found[NavMaxTilesAtPosition];
    for (int64_t y = fromY; y <= toY; ++y) {
        for (int64_t x = fromX; x <= toX; ++x) {
            const int count = GetTilesAt(int32_t(x), int32_t(y), found, NavMaxTilesAtPosition);
            for (int i = 0; i < count; ++i)
                QueryPolygonsInTile(*found[i], center, extents, collector);
        }
    }
    return NavSuccess;
}

namespace {

// Gathers polygons of one tile and hands them on in batches of NavPolyQueryBatch.
class PolygonBatch {
public:
    PolygonBatch(const NavMeshTile& tile, NavPolyRef base, NavPolyQueryCollector& collector)
        : tile(tile), base(base), collector(collector) {}
    void Add(uint32_t index)
    {
        if (count == NavPolyQueryBatch) {
            collector.ProcessPolygons(tile, refs, polys, count);
            count = 0;
        }
        refs[count] = base | index;
        polys[count] = &tile.polys[index];
        ++count;
    }
    void Flush()
    {
        if (count > 0)
            collector.ProcessPolygons(tile, refs, polys, count);
        count = 0;
    }

private:
    const NavMeshTile& tile;
    NavPolyRef base;
    NavPolyQueryCollector& collector;
    NavPolyRef refs[NavPolyQueryBatch];
    const NavPoly* polys[NavPolyQueryBatch];
    int count = 0;
};

float ClampFloat(float value, float lo, float hi) { return value < lo ? lo : (value > hi ? hi : value); }

}  // namespace

void NavMesh::QueryPolygonsInTile(const NavMeshTile& tile, const Vector3f& center, const Vector3f& extents,
                                  NavPolyQueryCollector& collector) const
{
    const NavTileHeader& header = *tile.header;
    const Vector3f qmin = center - extents;
    const Vector3f qmax = center + extents;
    PolygonBatch batch(tile, GetTileRef(&tile), collector);
    if (tile.bvTree != nullptr) {
        const float q[3][2] = {{qmin.x, qmax.x}, {qmin.y, qmax.y}, {qmin.z, qmax.z}};
        int lo[3], hi[3];
        for (int axis = 0; axis < 3; ++axis) {
            const float from = ClampFloat(q[axis][0], header.bmin[axis], header.bmax[axis]) - header.bmin[axis];
            const float to = ClampFloat(q[axis][1], header.bmin[axis], header.bmax[axis]) - header.bmin[axis];
            lo[axis] = NavClampToInt(from * header.bvQuantFactor, 0, 0xFFFF) & 0xFFFE;
            hi[axis] = NavClampToInt(to * header.bvQuantFactor + 1.0f, 0, 0xFFFF) | 1;
        }
        const int32_t end = header.bvNodeCount;
        for (int32_t i = 0; i < end;) {
            const NavBVNode& node = tile.bvTree[i];
            const bool overlap = node.bmin[0] <= hi[0] && node.bmax[0] >= lo[0] && node.bmin[1] <= hi[1] &&
                                 node.bmax[1] >= lo[1] && node.bmin[2] <= hi[2] && node.bmax[2] >= lo[2];
            const bool leaf = node.index >= 0;
            if (leaf && overlap)
                batch.Add(uint32_t(node.index));
            if (overlap || leaf)
                ++i;
            else
                i += -node.index;
        }
    } else {
        for (int32_t i = 0; i < header.polyCount; ++i) {
            const NavPoly& poly = tile.polys[i];
            Vector3f pmin = tile.Vertex(poly.verts[0]);
            Vector3f pmax = pmin;
            for (int k = 1; k < poly.vertCount; ++k) {
                const Vector3f v = tile.Vertex(poly.verts[k]);
                pmin = {v.x < pmin.x ? v.x : pmin.x, v.y < pmin.y ? v.y : pmin.y, v.z < pmin.z ? v.z : pmin.z};
                pmax = {v.x > pmax.x ? v.x : pmax.x, v.y > pmax.y ? v.y : pmax.y, v.z > pmax.z ? v.z : pmax.z};
            }
            if (pmin.x <= qmax.x && pmax.x >= qmin.x && pmin.y <= qmax.y && pmax.y >= qmin.y && pmin.z <= qmax.z &&
                pmax.z >= qmin.z)
                batch.Add(uint32_t(i));
        }
    }
    batch.Flush();
}

// ---- Byte order ----

namespace {

void Swap2(uint8_t* p)
{
    const uint8_t a = p[0];
    p[0] = p[1];
    p[1] = a;
}

void Swap4(uint8_t* p)
{
    uint8_t a = p[0];
    p[0] = p[3];
    p[3] = a;
    a = p[1];
    p[1] = p[2];
    p[2] = a;
}

uint32_t ReadWord(const uint8_t* p)
{
    uint32_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

}  // namespace

bool NavMesh::SwapTileHeaderEndian(uint8_t* data)
{
    if (data == nullptr)
        return false;
    const uint32_t magic = ReadWord(data);
    const uint32_t version = ReadWord(data + 4);
    const bool native = magic == NavTileMagic && version == uint32_t(NavTileVersion);
    const bool foreign = magic == NavTileMagicSwapped && version == NavTileVersionSwapped;
    if (!native && !foreign)
        return false;
    for (size_t offset = 0; offset < sizeof(NavTileHeader); offset += 4)
        Swap4(data + offset);
    return true;
}

bool NavMesh::SwapTileDataEndian(uint8_t* data, int32_t dataSize)
{
    if (data == nullptr || dataSize < int32_t(sizeof(NavTileHeader)))
        return false;
    NavTileHeader header;
    std::memcpy(&header, data, sizeof header);
    if (header.magic != NavTileMagic || header.version != NavTileVersion)
        return false;
    const NavTileLayout layout = NavComputeTileLayout(header);
    if (!layout.valid || layout.size != uint64_t(dataSize))
        return false;
    for (uint64_t at = layout.verts; at < layout.polys; at += 4)
        Swap4(data + at);
    for (uint64_t at = layout.polys; at < layout.detailMeshes; at += sizeof(NavPoly)) {
        for (int k = 0; k < 12; ++k)
            Swap2(data + at + 2 * k);
        Swap4(data + at + offsetof(NavPoly, flags));
    }
    for (uint64_t at = layout.detailMeshes; at < layout.detailVerts; at += sizeof(NavPolyDetail)) {
        Swap4(data + at);
        Swap4(data + at + 4);
        Swap2(data + at + 8);
        Swap2(data + at + 10);
    }
    for (uint64_t at = layout.detailVerts; at < layout.detailTris; at += 4)
        Swap4(data + at);
    for (uint64_t at = layout.detailTris; at < layout.bvTree; at += 2)
        Swap2(data + at);
    for (uint64_t at = layout.bvTree; at < layout.size; at += sizeof(NavBVNode)) {
        for (int k = 0; k < 6; ++k)
            Swap2(data + at + 2 * k);
        Swap4(data + at + offsetof(NavBVNode, index));
    }
    return true;
}
