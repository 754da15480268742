/*
 * Builds a floor mesh, puts a crowd on it and gives tests short ways to add agents, advance time
 * and name floor quads. SetUp depends on its order: the base fixture comes first, then the tiles,
 * then the crowd that is bound to the mesh. Each crowd enters a list as soon as it is constructed,
 * so TearDown also destroys one whose setup failed halfway, and does so before the base fixture is
 * torn down.
 */
#pragma once
// The crowd tests' fixture: a floor of 10 x 10 unit-quad tiles and a crowd made and bound as
// the navigation manager does (Init for 4, avoidance sets 1 to 4, BindNavMesh with 4096
// nodes), the crowd object itself allocated through the navigation hooks.

#include <new>
#include <vector>

#include "modules/navigation/crowd.h"
#include "modules/navigation/nav_alloc.h"
#include "tests/modules/navigation/nav_test_support.h"

class CrowdTest : public NavMeshTest {
protected:
    static constexpr float SearchSize = 0.5f;

    void SetUp() override
    {
        NavMeshTest::SetUp();
        BuildFloor();
        crowd = MakeCrowd();
        ASSERT_NE(crowd, nullptr);
    }
    void TearDown() override
    {
        for (Crowd* made : crowds)
            DestroyCrowd(made);
        crowds.clear();
        NavMeshTest::TearDown();
    }
    // Tiles (0..tilesX-1, 0..tilesZ-1) of 10 x 10 unit quads; holes are quads of tile (0, 0).
    virtual void BuildFloor(int tilesX = 2, int tilesZ = 2)
    {
        for (int tz = 0; tz < tilesZ; ++tz)
            for (int tx = 0; tx < tilesX; ++tx)
                tileRefs.push_back(AddOrFail(NavTileBuilder::Grid(tx, tz, 10.0f, 10)));
    }
    Crowd* MakeCrowd()
    {
        void* block = NavAlloc(sizeof(Crowd));
        if (block == nullptr)
            return nullptr;
        Crowd* made = new (block) Crowd();
        // Recorded before Init, so a null return further down leaves the caller nothing to free.
        crowds.push_back(made);
        if (!made->Init(4))
            return nullptr;
        const uint8_t sets[4][3] = {{5, 2, 1}, {5, 2, 2}, {7, 2, 3}, {7, 3, 3}};
        for (int i = 0; i < 4; ++i) {
            // Set 0 is the template: the fields not written here keep its values, and set 0 itself
            // stays unchanged.
            AvoidanceParams params = made->GetAvoidanceParams(0);
            params.divisions = sets[i][0];
            params.rings = sets[i][1];
            params.depth = sets[i][2];
            made->SetAvoidanceParams(i + 1, params);
        }
        if (!made->BindNavMesh(mesh, nullptr, SearchSize, 4096))
            return nullptr;
        return made;
    }
    static void DestroyCrowd(Crowd* made)
    {
        // The block came from NavAlloc, so the destructor is called by hand and the memory goes
        // back through NavFree; delete would use the wrong allocator.
        made->~Crowd();
        NavFree(made);
    }
    static NavAgentParams Params(uint8_t flags = CrowdUpdateFlags::ObstacleAvoidance | CrowdUpdateFlags::AutoBraking)
    {
        NavAgentParams params;
        params.radius = 0.5f;
        params.height = 2.0f;
        params.maxAcceleration = 8.0f;
        params.maxSpeed = 3.5f;
        params.stoppingDistance = 0.0f;
        params.priority = 50;
        params.updateFlags = flags;
        params.obstacleAvoidanceType = 4;
        return params;
    }
    int Add(const Vector3f& at, const NavAgentParams& params = Params())
    {
        int handle = -1;
        EXPECT_TRUE(crowd->AddAgent(handle, at, params)) << at.x << ", " << at.z;
        return handle;
    }
    const CrowdAgent& Agent(int handle) const { return crowd->GetAgent(handle); }
    void Step(int updates, float dt = 1.0f / 60.0f)
    {
        for (int i = 0; i < updates; ++i)
            crowd->Update(dt);
    }
    // Quad (x, z) of the floor: tile (x / 10, z / 10), polygon (z % 10) * 10 + x % 10.
    NavPolyRef Quad(int x, int z) const
    {
        // The 2 is BuildFloor's default number of tiles across, so this holds only for floors two
        // tiles wide. Quad (13, 4) is tile 0 * 2 + 1 = 1, polygon 4 * 10 + 3 = 43.
        return tileRefs[size_t((z / 10) * 2 + x / 10)] | NavPolyRef((z % 10) * 10 + x % 10);
    }
    static Vector3f Centre(int x, int z) { return Vector3f(float(x) + 0.5f, 0.0f, float(z) + 0.5f); }
    std::vector<NavPolyRef> CorridorOf(int handle) const
    {
        const PathCorridor& corridor = Agent(handle).corridor;
        return std::vector<NavPolyRef>(corridor.Path(), corridor.Path() + corridor.Length());
    }

    std::vector<NavPolyRef> tileRefs;
    std::vector<Crowd*> crowds;
    Crowd* crowd = nullptr;
};
