// Every allocation of the store and the query fails once in turn while two tiles, an off-mesh
// link and a query are built and a path is searched: no crash, no leak, and each refusal is
// the out-of-memory status with the store left as it was.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fuzz/nav_tile_builder.h"
#include "modules/navigation/nav_mesh.h"
#include "modules/navigation/nav_mesh_query.h"

namespace {

// Repeats one build and search scenario with a different allocation failing in each pass, until a
// pass ends before the chosen allocation is reached. Each pass installs the hooks, builds as far
// as the failure allows, destroys what exists and then checks that no allocation is left. Steps
// whose inputs were refused are skipped, so one failure does not cause misleading later ones.
TEST(NavAllocFailureTest, EveryAllocationMayFailWithoutCrashLeakOrChange)
{
    std::vector<uint8_t> west = NavTileBuilder::Build(NavTileBuilder::Grid(0, 0, 10.0f, 3, {}, {}, true));
    std::vector<uint8_t> east = NavTileBuilder::Build(NavTileBuilder::Grid(1, 0, 10.0f, 3));
    int failuresSeen = 0;
    for (int64_t k = 1;; ++k) {
        SCOPED_TRACE(k);
        NavTileBuilder::InstallCountingHooks(k);
        NavMesh* mesh = NavMesh::Create();
        NavMeshQuery* query = nullptr;
        if (mesh != nullptr) {
            const NavStatus init = mesh->Init(NavTileBuilder::Params());
            EXPECT_TRUE(init == NavSuccess || init == (NavFailure | NavOutOfMemory));
            NavPolyRef refs[2] = {};
            std::vector<uint8_t>* blobs[2] = {&west, &east};
            for (int i = 0; i < 2 && init == NavSuccess; ++i) {
                const NavMeshPoolState before = mesh->GetPoolState();
                const NavStatus added = mesh->AddTile(blobs[i]->data(), int32_t(blobs[i]->size()), 0, 1, &refs[i]);
                if (added != NavSuccess) {
                    EXPECT_EQ(added, NavFailure | NavOutOfMemory);
                    const NavMeshPoolState after = mesh->GetPoolState();
                    // Compares the whole pool state byte by byte, so a tile slot taken and not
                    // returned would show too.
                    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0) << "a refusal changes nothing";
                }
            }
            NavOffMeshLinkParams link;
            link.start = Vector3f(5, 0, 5);
            link.end = Vector3f(15, 0, 5);
            link.flags = 1;
            link.direction = 1;
            // The result is not checked, as this may be the call that fails; a leak would still
            // show in the live count.
            mesh->AddOffMeshLink(link);
            query = NavMeshQuery::Create(mesh, 32);
            if (query != nullptr && refs[0] != 0 && refs[1] != 0) {
                NavQueryFilter filter;
                // The low bits of a reference hold the polygon index, so the goal is polygon 8 of
                // the east tile.
                NavStatus status = query->InitSlicedFindPath(refs[0], refs[1] | 8, Vector3f(1, 0, 1),
                                                             Vector3f(19, 0, 9), filter);
                // Once the query and both tiles exist the search must succeed for every k, so
                // running out of memory may not surface here.
                EXPECT_FALSE(NavStatusFailed(status));
                status = query->UpdateSlicedFindPath(1000, nullptr);
                EXPECT_TRUE(NavStatusSucceeded(status));
                int count = 0;
                EXPECT_TRUE(NavStatusSucceeded(query->FinalizeSlicedFindPath(&count)));
                NavPolyRef path[64];
                EXPECT_TRUE(NavStatusSucceeded(query->GetPathResult(path, &count, 64)));
                EXPECT_GE(count, 1);
            }
        }
        // The query goes before the mesh it was created on. Either pointer can be null here.
        NavMeshQuery::Destroy(query);
        NavMesh::Destroy(mesh);
        const NavTileBuilder::Counters counters = NavTileBuilder::GetCounters();
        EXPECT_EQ(counters.live, 0);
        // Removed only after the counters are read and everything allocated under the hooks has
        // been freed.
        NavSetAllocHooks(nullptr, nullptr, nullptr, nullptr, nullptr);
        if (counters.allocations < k)
            break;  // the whole run went through without reaching allocation k
        ++failuresSeen;
    }
    // Guards against an empty success: if the hooks counted nothing, the loop would stop at k = 1
    // without testing a failure.
    EXPECT_GT(failuresSeen, 10);
}

}  // namespace
