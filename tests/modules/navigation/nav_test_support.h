#pragma once
// The navigation tests' fixture: counting allocation hooks installed first, one store with
// fixed parameters, and the blobs that its tiles point into kept alive beside it.

#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "fuzz/nav_tile_builder.h"
#include "modules/navigation/nav_mesh.h"
#include "modules/navigation/nav_mesh_query.h"

class NavMeshTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        NavTileBuilder::InstallCountingHooks();
        mesh = NavMesh::Create();
        ASSERT_NE(mesh, nullptr);
        ASSERT_EQ(mesh->Init(NavTileBuilder::Params()), NavSuccess);
    }
    void TearDown() override
    {
        NavMeshQuery::Destroy(query);
        NavMesh::Destroy(mesh);
        EXPECT_EQ(NavTileBuilder::GetCounters().live, 0) << "every navigation block is freed";
        NavSetAllocHooks(nullptr, nullptr, nullptr, nullptr, nullptr);
    }

    std::vector<uint8_t>& Keep(std::vector<uint8_t> blob)
    {
        blobs.push_back(std::move(blob));
        return blobs.back();
    }
    NavStatus Add(const NavTileBuilder::Tile& tile, int32_t surfaceId = 1, NavPolyRef* outRef = nullptr)
    {
        std::vector<uint8_t>& blob = Keep(NavTileBuilder::Build(tile));
        return mesh->AddTile(blob.data(), int32_t(blob.size()), 0, surfaceId, outRef);
    }
    NavPolyRef AddOrFail(const NavTileBuilder::Tile& tile, int32_t surfaceId = 1)
    {
        NavPolyRef ref = 0;
        EXPECT_EQ(Add(tile, surfaceId, &ref), NavSuccess);
        return ref;
    }
    NavMeshQuery& Query(int maxNodes = 256)
    {
        if (query == nullptr)
            query = NavMeshQuery::Create(mesh, maxNodes);
        return *query;
    }
    // The links of a polygon or off-mesh link, in list order.
    std::vector<NavLink> LinksOf(NavPolyRef ref) const
    {
        std::vector<NavLink> result;
        for (const NavLink* link = mesh->GetFirstLink(ref); link != nullptr; link = mesh->GetLink(link->next))
            result.push_back(*link);
        return result;
    }

    NavMesh* mesh = nullptr;
    NavMeshQuery* query = nullptr;
    std::deque<std::vector<uint8_t>> blobs;
    NavQueryFilter filter;
};

inline bool SameLink(const NavLink& a, const NavLink& b)
{
    return a.ref == b.ref && a.edge == b.edge && a.side == b.side && a.bmin == b.bmin && a.bmax == b.bmax;
}

// One square x 10..20 wide and z 0..5 deep: its west edge covers half of the shared edge.
inline NavTileBuilder::Tile HalfEdgeTile()
{
    NavTileBuilder::Tile tile;
    tile.x = 1;
    tile.y = 0;
    tile.bmin = Vector3f(10, -1, 0);
    tile.bmax = Vector3f(20, 1, 10);
    tile.verts = {Vector3f(10, 0, 0), Vector3f(10, 0, 5), Vector3f(20, 0, 5), Vector3f(20, 0, 0)};
    NavTileBuilder::Poly poly;
    poly.verts = {0, 1, 2, 3};
    poly.neis = {NavTileBuilder::Border(4), 0, 0, 0, 0, 0};
    tile.polys.push_back(poly);
    return tile;
}

// The one-square tile of 180 bytes: 4 vertices, 1 polygon, 1 detail mesh, 2 detail triangles.
inline NavTileBuilder::Tile OneSquare(int32_t x = 0, int32_t y = 0) { return NavTileBuilder::Grid(x, y, 10.0f, 1); }
