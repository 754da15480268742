// Fuzz target of the navigation tile reader (NavMesh::AddTile with its checks, and the two
// byte-order swaps), followed by the queries over the tile it accepted.
//
// Input: one byte of options, then the tile blob, copied into a 16-byte-aligned buffer of
// exactly its size. Option bits: 1 the blob is foreign (both swaps run first, header then
// data), 2 a valid neighbour tile at (1, 0) is added before it, 4 an off-mesh link joins the
// neighbour and the blob's tile (only with bit 2). An accepted tile is queried polygon by
// polygon, searched from its first polygon to its last and walked by a raycast, a surface move
// and a wall distance; then it is removed and the store destroyed, and the counting hooks must
// show that every block was freed.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "fuzz/fuzz_log_capture.h"
#include "fuzz/nav_tile_builder.h"
#include "modules/navigation/nav_mesh.h"
#include "modules/navigation/nav_mesh_query.h"

namespace {

constexpr size_t MaximumInputSize = 1 << 20;
constexpr int MaximumPolysQueried = 256;
// The box query walks every grid cell in its range; bounds far from their tile's cell would
// make the whole-tile query sweep a huge range, which says nothing about the reader.
constexpr int64_t MaximumQueryCells = 64;

struct CollectRefs : NavPolyQueryCollector {
    void ProcessPolygons(const NavMeshTile&, const NavPolyRef* refs, const NavPoly* const*, int count) override
    {
        if (count < 1 || count > NavPolyQueryBatch)
            __builtin_trap();
        found += count;
        (void)refs;
    }
    int found = 0;
};

Vector3f PolyCentre(const NavMeshTile& tile, const NavPoly& poly)
{
    Vector3f sum;
    for (int k = 0; k < poly.vertCount; ++k)
        sum += tile.Vertex(poly.verts[k]);
    return sum / float(poly.vertCount);
}

void QueryTile(NavMesh& mesh, NavMeshQuery& query, NavPolyRef tileRef)
{
    const NavMeshTile* tile = mesh.GetTileByRef(tileRef);
    if (tile == nullptr)
        __builtin_trap();
    const NavTileHeader& header = *tile->header;
    const Vector3f bmin(header.bmin[0], header.bmin[1], header.bmin[2]);
    const Vector3f bmax(header.bmax[0], header.bmax[1], header.bmax[2]);
    const Vector3f centre = (bmin + bmax) * 0.5f;
    const Vector3f extents = (bmax - bmin) * 0.5f;
    int32_t loX, loY, hiX, hiY;
    mesh.CalcTileLoc(centre - extents, &loX, &loY);
    mesh.CalcTileLoc(centre + extents, &hiX, &hiY);
    if ((int64_t(hiX) - loX + 1) * (int64_t(hiY) - loY + 1) <= MaximumQueryCells) {
        CollectRefs collect;
        mesh.QueryPolygons(centre, extents, collect);
    }
    NavQueryFilter filter;
    const int polyCount = header.polyCount < MaximumPolysQueried ? header.polyCount : MaximumPolysQueried;
    for (int i = 0; i < polyCount; ++i) {
        const NavPolyRef ref = tileRef | NavPolyRef(i);
        const Vector3f at = PolyCentre(*tile, tile->polys[i]);
        NavPolyRef nearest = 0;
        Vector3f point;
        query.FindNearestPoly(at, Vector3f(1, 1, 1), filter, &nearest, &point);
        float height = 0;
        query.GetPolyHeight(ref, at, &height);
        float segments[6 * 16];
        NavPolyRef segmentRefs[16];
        int count = 0;
        query.GetPolyWallSegments(ref, filter, segments, segmentRefs, &count, 16);
        query.GetPolyWallSegments(ref, filter, segments, nullptr, &count, 16);
    }
    if (header.polyCount == 0)
        return;
    const NavPolyRef first = tileRef;
    const NavPolyRef last = tileRef | NavPolyRef(header.polyCount - 1);
    const Vector3f from = PolyCentre(*tile, tile->polys[0]);
    const Vector3f to = PolyCentre(*tile, tile->polys[header.polyCount - 1]);
    NavStatus status = query.InitSlicedFindPath(first, last, from, to, filter);
    for (int guard = 0; NavStatusInProgress(status) && guard < 64; ++guard)
        status = query.UpdateSlicedFindPath(64, nullptr);
    int pathCount = 0;
    query.FinalizeSlicedFindPath(&pathCount);
    NavPolyRef path[128];
    query.GetPathResult(path, &pathCount, 128);
    if (pathCount > 0) {
        Vector3f points[32];
        uint8_t flags[32];
        NavPolyRef refs[32];
        int pointCount = 0;
        query.FindStraightPath(from, to, path, pathCount, points, flags, refs, &pointCount, 32);
    }
    NavRaycastHit hit;
    NavPolyRef visited[32];
    int visitedCount = 0;
    query.Raycast(first, from, to, filter, &hit, visited, &visitedCount, 32);
    Vector3f moved;
    query.MoveAlongSurface(first, from, to, filter, &moved, visited, &visitedCount, 32);
    float distance = 0;
    Vector3f hitPos = from, normal;
    uint32_t hitFlags = 0;
    query.FindDistanceToWall(first, from, filter, &distance, &hitPos, &normal, &hitFlags);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzLog::Capture();
    if (size < 1 || size > MaximumInputSize)
        return 0;
    const uint8_t options = data[0];
    const size_t blobSize = size - 1;
    NavTileBuilder::InstallCountingHooks();
    {
        // Exactly the blob's size, so that the sanitizers see any read past it.
        uint8_t* blob = static_cast<uint8_t*>(::operator new(blobSize, std::align_val_t(16)));
        std::memcpy(blob, data + 1, blobSize);
        if ((options & 1) != 0 && blobSize >= sizeof(NavTileHeader)) {
            NavMesh::SwapTileHeaderEndian(blob);
            NavMesh::SwapTileDataEndian(blob, int32_t(blobSize));
        }
        NavMesh* mesh = NavMesh::Create();
        if (mesh == nullptr || mesh->Init(NavTileBuilder::Params()) != NavSuccess)
            __builtin_trap();
        std::vector<uint8_t> neighbour;
        if ((options & 2) != 0) {
            neighbour = NavTileBuilder::Build(NavTileBuilder::Grid(1, 0, 10.0f, 2));
            if (mesh->AddTile(neighbour.data(), int32_t(neighbour.size()), 0, 1, nullptr) != NavSuccess)
                __builtin_trap();
            if ((options & 4) != 0) {
                NavOffMeshLinkParams link;
                link.start = Vector3f(12, 0, 5);
                link.end = Vector3f(5, 0, 5);
                link.flags = 1;
                link.direction = 1;
                if (mesh->AddOffMeshLink(link) == 0)
                    __builtin_trap();
            }
        }
        const NavMeshPoolState before = mesh->GetPoolState();
        NavPolyRef tileRef = 0;
        const NavStatus added = mesh->AddTile(blob, int32_t(blobSize > 0x7FFFFFFF ? 0x7FFFFFFF : blobSize), 0, 1,
                                              &tileRef);
        if (NavStatusSucceeded(added)) {
            NavMeshQuery* query = NavMeshQuery::Create(mesh, 512);
            if (query == nullptr)
                __builtin_trap();
            QueryTile(*mesh, *query, tileRef);
            NavMeshQuery::Destroy(query);
            uint8_t* handedBack = nullptr;
            int32_t handedSize = 0;
            if (mesh->RemoveTile(tileRef, &handedBack, &handedSize) != NavSuccess || handedBack != blob ||
                size_t(handedSize) != blobSize)
                __builtin_trap();
        } else {
            const NavMeshPoolState after = mesh->GetPoolState();
            if (std::memcmp(&before, &after, sizeof before) != 0)
                __builtin_trap();  // a refusal changed the store
        }
        NavMesh::Destroy(mesh);
        ::operator delete(blob, std::align_val_t(16));
    }
    if (NavTileBuilder::GetCounters().live != 0)
        __builtin_trap();
    NavSetAllocHooks(nullptr, nullptr, nullptr, nullptr, nullptr);
    return 0;
}
