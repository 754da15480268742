// Run-time carving through the manager's frame hooks: which tiles a pass rebuilds, when the
// rebuilt tiles reach the mesh, how tiles get their source back, and that a change of the
// loaded data never races a batch in flight.

#include <gtest/gtest.h>

#include <vector>

#include "core/threads/job_queue.h"
#include "modules/navigation/carving/nav_carving.h"
#include "modules/navigation/nav_obstacle.h"
#include "tests/modules/navigation/nav_manager_test_support.h"

namespace {

class NavCarvingTest : public NavManagerTest {
protected:
    void SetUp() override
    {
        NavManagerTest::SetUp();
        first = MakeAsset({Floor(0, 0), Floor(1, 0), Floor(0, 1), Floor(1, 1)});
        ASSERT_EQ(manager->LoadData(*first), 1);
        carving = manager->GetCarving();
        ASSERT_NE(carving, nullptr);
    }

    static NavObstacle* MakeObstacle(const Vector3f& position, const Vector3f& extents = Vector3f(0.5f, 0.5f, 0.5f))
    {
        Entity* entity = Entity::CreateWithComponents("obstacle", {"Transform"});
        entity->GetTransform()->SetPosition(position);
        Entity::AddComponentsByName(entity, {"NavObstacle"});
        auto* obstacle = static_cast<NavObstacle*>(entity->QueryComponentByTypeRange(NavObstacle::typeRecord));
        obstacle->SetShape(NavObstacle::Box);
        obstacle->SetExtents(extents);
        obstacle->SetCarving(true);
        return obstacle;
    }

    // The tile standing at the cell of the surface, or null.
    const NavMeshTile* TileAt(int32_t x, int32_t y, int32_t surfaceId = 1) const
    {
        const NavPolyRef ref = manager->GetMesh()->GetTileRefAt(x, y, surfaceId);
        return ref != 0 ? manager->GetMesh()->GetTileByRef(ref) : nullptr;
    }
    // True when the cell shows the asset's own tile bytes.
    bool ShowsSource(int32_t x, int32_t y, int32_t surfaceId = 1) const
    {
        const NavMeshTile* tile = TileAt(x, y, surfaceId);
        const DynamicArray<uint8_t>* source = manager->FindSourceTile(surfaceId, x, y);
        return tile != nullptr && source != nullptr && tile->data == source->Data();
    }
    bool ShowsCarved(int32_t x, int32_t y, int32_t surfaceId = 1) const
    {
        const NavMeshTile* tile = TileAt(x, y, surfaceId);
        return tile != nullptr && !ShowsSource(x, y, surfaceId);
    }
    std::vector<uint8_t> BytesAt(int32_t x, int32_t y) const
    {
        const NavMeshTile* tile = TileAt(x, y);
        return tile != nullptr ? std::vector<uint8_t>(tile->data, tile->data + tile->dataSize) : std::vector<uint8_t>();
    }

    NavMeshData* first = nullptr;
    NavCarving* carving = nullptr;
};

TEST_F(NavCarvingTest, AnObstacleAtRestCutsTheTilesUnderItAndGivesThemBackWhenItStops)
{
    // On the border of tiles (0, 0) and (1, 0); with the play flag clear the pass completes
    // in the same hook.
    NavObstacle* obstacle = MakeObstacle(Vector3f(10, 0, 5));
    manager->LateUpdate();
    EXPECT_FALSE(carving->IsInFlight());
    EXPECT_NE(manager->GetObstacleEntry(obstacle->GetManagerIndex()).carveHandle, -1);
    EXPECT_TRUE(ShowsCarved(0, 0));
    EXPECT_TRUE(ShowsCarved(1, 0));
    EXPECT_TRUE(ShowsSource(0, 1));
    EXPECT_TRUE(ShowsSource(1, 1));
    EXPECT_GT(TileAt(0, 0)->header->polyCount, 0);

    // A pass with nothing changed rebuilds nothing.
    const NavMeshTile* carved = TileAt(0, 0);
    manager->LateUpdate();
    EXPECT_EQ(TileAt(0, 0), carved);
    EXPECT_TRUE(carving->GetJobs().empty());

    obstacle->SetCarving(false);
    manager->LateUpdate();
    EXPECT_EQ(manager->GetObstacleEntry(obstacle->GetManagerIndex()).carveHandle, -1);
    EXPECT_NE(manager->GetObstacleEntry(obstacle->GetManagerIndex()).crowdHandle, -1);
    EXPECT_TRUE(ShowsSource(0, 0));
    EXPECT_TRUE(ShowsSource(1, 0));
    EXPECT_EQ(carving->GetFreeSlotCount(), 1u);
}

TEST_F(NavCarvingTest, WhilePlayingTheRebuiltTilesArriveAtTheNextNavigationUpdate)
{
    SetGlobalFlag(true);
    MakeObstacle(Vector3f(5, 0, 5));
    manager->LateUpdate();
    EXPECT_TRUE(carving->IsInFlight());
    EXPECT_TRUE(ShowsSource(0, 0));
    manager->Update();
    EXPECT_FALSE(carving->IsInFlight());
    EXPECT_TRUE(ShowsCarved(0, 0));
    EXPECT_TRUE(ShowsSource(1, 0));
}

TEST_F(NavCarvingTest, AMovedObstacleRebuildsTheTilesUnderItsOldAndItsNewFootprint)
{
    NavObstacle* obstacle = MakeObstacle(Vector3f(5, 0, 5));
    obstacle->SetCarveOnlyStationary(false);  // carved while it moves
    manager->LateUpdate();
    ASSERT_TRUE(ShowsCarved(0, 0));

    obstacle->GetEntity()->GetTransform()->SetPosition(Vector3f(15, 0, 5));
    manager->UpdateObstacles(0.1f);
    carving->Update();
    const std::vector<CarveJob>& jobs = carving->GetJobs();
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[0].tileX, 0);
    EXPECT_EQ(jobs[0].shapes.Size(), 0u) << "the old tile is rebuilt without it";
    EXPECT_EQ(jobs[1].tileX, 1);
    EXPECT_EQ(jobs[1].shapes.Size(), 1u);
    carving->ScheduleJobs();
    carving->CompleteJobs();
    EXPECT_TRUE(ShowsSource(0, 0)) << "a tile no obstacle cuts shows its source again";
    EXPECT_TRUE(ShowsCarved(1, 0));
}

TEST_F(NavCarvingTest, TheTileBoxReachesTheAgentHeightAboveTheTileAndNothingBelowIt)
{
    // Tile (0, 0) spans y -1 to 1; the agent height raises its top to 3. A box of half size
    // 0.5 selects the tile when it overlaps -1 to 3.
    struct Case {
        float y;
        bool selects;
    };
    const Case cases[] = {{2.4f, true}, {3.6f, false}, {-1.4f, true}, {-1.6f, false}};
    for (const Case& c : cases) {
        NavObstacle* obstacle = MakeObstacle(Vector3f(5, c.y, 5));
        manager->UpdateObstacles(0.1f);
        carving->Update();
        EXPECT_EQ(carving->GetJobs().size(), c.selects ? 1u : 0u) << "y " << c.y;
        carving->ScheduleJobs();
        carving->CompleteJobs();
        DestroyEntityHierarchy(obstacle->GetEntity());
        manager->LateUpdate();
        EXPECT_TRUE(ShowsSource(0, 0)) << "y " << c.y;
    }
}

TEST_F(NavCarvingTest, ANewInstanceIsCutOnlyWhereAnObstacleStandsOverIt)
{
    // Waiting without any obstacle: the instance stays noted for a later pass.
    EXPECT_TRUE(carving->HasNewInstance(1));
    manager->LateUpdate();
    EXPECT_TRUE(carving->HasNewInstance(1));

    MakeObstacle(Vector3f(20, 0, 5));  // over tile (1, 0) of the first asset and (2, 0)
    manager->LateUpdate();
    ASSERT_TRUE(ShowsCarved(1, 0));

    NavMeshData* second = MakeAsset({Floor(2, 0), Floor(3, 0)});
    ASSERT_EQ(manager->LoadData(*second), 2);
    manager->UpdateObstacles(0.1f);
    carving->Update();
    const std::vector<CarveJob>& jobs = carving->GetJobs();
    ASSERT_EQ(jobs.size(), 1u) << "no footprint changed: only the new tile under the obstacle";
    EXPECT_EQ(jobs[0].surfaceId, 2);
    EXPECT_EQ(jobs[0].tileX, 2);
    carving->ScheduleJobs();
    carving->CompleteJobs();
    EXPECT_TRUE(ShowsCarved(2, 0, 2));
    EXPECT_TRUE(ShowsSource(3, 0, 2));
    EXPECT_FALSE(carving->HasNewInstance(2));
}

TEST_F(NavCarvingTest, TheCarvedTileDoesNotDependOnTheOrderOfTheSlots)
{
    // Two overlapping boxes cut in either registration order give the same bytes.
    auto carveBoth = [&](bool smallFirst) {
        std::vector<NavObstacle*> made;
        for (int k = 0; k < 2; ++k) {
            const bool small = (k == 0) == smallFirst;
            made.push_back(small ? MakeObstacle(Vector3f(3, 0, 5)) : MakeObstacle(Vector3f(3.5f, 0, 5.5f),
                                                                                   Vector3f(1.0f, 0.5f, 1.5f)));
        }
        manager->LateUpdate();
        std::vector<uint8_t> bytes = BytesAt(0, 0);
        // Freed last first, so that the next registration order fills the slots the other way.
        DestroyEntityHierarchy(made[1]->GetEntity());
        DestroyEntityHierarchy(made[0]->GetEntity());
        manager->LateUpdate();
        return bytes;
    };
    const std::vector<uint8_t> one = carveBoth(true);
    ASSERT_TRUE(ShowsSource(0, 0));
    const std::vector<uint8_t> other = carveBoth(false);
    ASSERT_FALSE(one.empty());
    EXPECT_EQ(one, other);
}

TEST_F(NavCarvingTest, AFullyCoveredTileLeavesTheMesh)
{
    MakeObstacle(Vector3f(5, 0, 5), Vector3f(6, 1, 6));
    manager->LateUpdate();
    EXPECT_EQ(TileAt(0, 0), nullptr);
    EXPECT_NE(TileAt(1, 1), nullptr);
}

TEST_F(NavCarvingTest, AJobWhoseSourceTileIsGoneLeavesItsTileRemoved)
{
    // Over tiles (0, 0) and (1, 0); the source of (1, 0) disappears between the pass and the
    // rebuild (its bytes stay, since the mesh still shows them).
    MakeObstacle(Vector3f(10, 0, 5));
    manager->UpdateObstacles(0.1f);
    carving->Update();
    ASSERT_EQ(carving->GetJobs().size(), 2u);
    const DynamicArray<uint8_t>* listed = manager->FindSourceTile(1, 1, 0);
    ASSERT_NE(listed, nullptr);
    DynamicArray<uint8_t>* source = nullptr;
    for (DynamicArray<uint8_t>& blob : first->tiles)
        if (&blob == listed)
            source = &blob;
    ASSERT_NE(source, nullptr);
    const uint32_t size = source->Size();
    source->Resize(0);
    ASSERT_EQ(manager->FindSourceTile(1, 1, 0), nullptr);

    carving->ScheduleJobs();
    carving->CompleteJobs();
    source->Resize(size);
    EXPECT_EQ(TileAt(1, 0), nullptr);
    EXPECT_TRUE(ShowsCarved(0, 0));
    EXPECT_FALSE(carving->IsInFlight());
}

TEST_F(NavCarvingTest, ChangesOfTheLoadedDataCompleteTheBatchFirst)
{
    SetGlobalFlag(true);
    MakeObstacle(Vector3f(10, 0, 10));
    manager->LateUpdate();
    ASSERT_TRUE(carving->IsInFlight());
    NavMeshData* second = MakeAsset({Floor(2, 0)});
    ASSERT_EQ(manager->LoadData(*second), 2);
    EXPECT_TRUE(ShowsCarved(0, 0)) << "the batch was applied before the new instance";

    manager->LateUpdate();  // the first asset's cut tiles stay; the new one needs nothing
    manager->RemoveInstance(1);
    manager->RemoveInstance(2);
    EXPECT_FALSE(carving->IsInFlight());
    EXPECT_EQ(manager->GetMesh(), nullptr);
}

TEST_F(NavCarvingTest, WorkersRebuildTheSameTilesAsTheMainThread)
{
    NavObstacle* obstacle = MakeObstacle(Vector3f(10, 0, 10));
    manager->LateUpdate();
    std::vector<std::vector<uint8_t>> inline_;
    for (int32_t cell = 0; cell < 4; ++cell)
        inline_.push_back(BytesAt(cell % 2, cell / 2));
    DestroyEntityHierarchy(obstacle->GetEntity());
    manager->LateUpdate();

    const bool ownQueue = JobQueue::Get() == nullptr;
    if (ownQueue)
        JobQueue::CreateMain("carving test", 3);
    MakeObstacle(Vector3f(10, 0, 10));
    manager->LateUpdate();
    for (int32_t cell = 0; cell < 4; ++cell)
        EXPECT_EQ(BytesAt(cell % 2, cell / 2), inline_[static_cast<size_t>(cell)]) << "cell " << cell;
    if (ownQueue)
        DestroyMainJobQueue();
}

}  // namespace
