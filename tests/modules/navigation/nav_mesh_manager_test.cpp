// The navigation manager: start-up, data instances, scene pairings and settings.

#include <gtest/gtest.h>

#include <cmath>

#include "core/startup/global_callbacks.h"
#include "modules/navigation/nav_alloc.h"
#include "objects/load_queue.h"
#include "objects/type_registry.h"
#include "runtime/scene_manager.h"
#include "tests/modules/navigation/nav_manager_test_support.h"

namespace {

using NavMeshManagerTest = NavManagerTest;

// The listener is checked by its effect: data paired with a scene handle must vanish when the
// unload list is invoked with that same handle, so a missing registration shows up as a count that
// stays at 1.
TEST_F(NavMeshManagerTest, StartUpRegistersTheClassesAndFillsHooksAndListeners)
{
    // Registration order and bases.
    const TypeRecord* expected[][2] = {{&NavAreaSettings::typeRecord, &GlobalManager::typeRecord},
                                       {&NavMeshData::typeRecord, &NamedObject::typeRecord},
                                       {&NavAgent::typeRecord, &EnabledComponent::typeRecord},
                                       {&SceneNavSettings::typeRecord, &PerSceneManager::typeRecord}};
    // These ids run parallel to the rows of the table above, so a new row needs its id at the same
    // index and a higher loop bound.
    const int32_t ids[] = {126, 238, 195, 196};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(expected[i][0]->persistentId, ids[i]);
        EXPECT_EQ(expected[i][0]->base, expected[i][1]) << ids[i];
    }
    // The settings class's Initialise callback made the manager.
    EXPECT_EQ(GlobalManagerTable::Get().slotTypes[NavAreaSettings::GlobalManagerSlot], &NavAreaSettings::typeRecord);
    EXPECT_EQ(GlobalManagerTable::Get().slotTypes[SceneNavSettings::GlobalManagerSlot], &SceneNavSettings::typeRecord);

    FrameHookTable& hooks = FrameHookTable::Get();
    EXPECT_EQ(hooks.GetHook(FrameHookSlot::NavigationUpdate), &NavMeshManager::UpdateHook);
    EXPECT_EQ(hooks.GetHook(FrameHookSlot::NavigationLateUpdate), &NavMeshManager::LateUpdateHook);
    EXPECT_EQ(manager->GetPathIterationBudget(), 100);
    // Mesh and crowd are not made at start-up. They appear with the first asset that loads, so
    // code that runs earlier has to expect null from both getters.
    EXPECT_EQ(manager->GetMesh(), nullptr);
    EXPECT_EQ(manager->GetCrowd(), nullptr);

    // The listeners are in: an unload of a scene that brought data removes it.
    NavMeshData* asset = MakeAsset({Square()});
    manager->AddSceneData(7, asset);
    EXPECT_EQ(manager->GetInstanceCount(), 1);
    // The call goes through the callback list and not straight to the module's function, because
    // only that proves that the function was registered.
    GlobalCallbacks::Get().Invoke<GlobalList::SceneUnloaded>(7);
    EXPECT_EQ(manager->GetInstanceCount(), 0);
}

TEST_F(NavMeshManagerTest, CleanupLeavesTheListsAndDestroysTheManager)
{
    void* block = NavAlloc(16);
    EXPECT_NE(block, nullptr) << "the manager's hooks are in";
    // The block goes back while the manager's hooks are still installed, since Cleanup takes them
    // away together with the manager.
    NavFree(block);
    NavigationModule::Cleanup();
    EXPECT_EQ(GetNavMeshManager(), nullptr);
    EXPECT_EQ(NavAlloc(16), nullptr) << "null hooks after the manager";
    // With the manager gone, the lists reach nothing of the module.
    GlobalCallbacks::Get().Invoke<GlobalList::SceneUnloaded>(1);
    // The module can start again after a Cleanup. The fixture's manager pointer still refers to
    // the destroyed object here, which is why the last check asks GetNavMeshManager instead.
    NavigationModule::Initialise();
    EXPECT_NE(GetNavMeshManager(), nullptr);
}

TEST_F(NavMeshManagerTest, DataInstancesFollowTheirAssets)
{
    // The capture opens before the first load, so the zero count further down covers every load
    // and the removal in between.
    ReportCapture reports;
    NavMeshData* first = MakeAsset({Square(0, 0)});
    NavMeshData* second = MakeAsset({Square(1, 0)});

    // The first asset gets surface 1; after its removal the next one gets 1 again.
    EXPECT_EQ(manager->LoadData(*first), 1);
    ASSERT_NE(manager->GetMesh(), nullptr);
    ASSERT_NE(manager->GetCrowd(), nullptr);
    // The crowd is made for 4, with avoidance sets 1 to 4 copied from set 0.
    Crowd& crowd = *manager->GetCrowd();
    EXPECT_EQ(crowd.GetAgentCapacity(), 4);
    // Row n describes set n + 1, in the order divisions, rings, depth. For example, row 2 with {7,
    // 2, 3} is compared with set 3. Set 0 serves only as the reference for the velocity bias,
    // which all four sets share with it.
    const uint8_t sets[4][3] = {{5, 2, 1}, {5, 2, 2}, {7, 2, 3}, {7, 3, 3}};
    for (int set = 0; set < 4; ++set) {
        const AvoidanceParams& params = crowd.GetAvoidanceParams(set + 1);
        EXPECT_EQ(params.divisions, sets[set][0]);
        EXPECT_EQ(params.rings, sets[set][1]);
        EXPECT_EQ(params.depth, sets[set][2]);
        EXPECT_EQ(params.velocityBias, crowd.GetAvoidanceParams(0).velocityBias);
    }
    EXPECT_EQ(LiveTiles(*manager), 1);
    EXPECT_EQ(manager->GetQueryExtents(), Vector3f(0.5f, 2.0f, 0.5f));
    // Removing the only instance drops the mesh and frees its surface id. Loading in reverse order
    // then gives the second asset 1 and the first asset 2, which shows that ids follow the order
    // of loading and not of creation.
    manager->RemoveData(*first);
    EXPECT_EQ(manager->GetMesh(), nullptr);
    EXPECT_EQ(manager->LoadData(*second), 1);
    EXPECT_EQ(manager->LoadData(*first), 2);
    EXPECT_EQ(LiveTiles(*manager), 2);
    EXPECT_EQ(reports.Count(), 0u);

    // The collection marks every asset whose tiles are in the mesh, in ascending surfaceId.
    EXPECT_EQ(manager->GetDataInstanceId(0), second->GetInstanceId());
    EXPECT_EQ(manager->GetDataInstanceId(1), first->GetInstanceId());
    // An index past the last instance answers 0, which lets a caller walk the indices until it
    // meets a 0.
    EXPECT_EQ(manager->GetDataInstanceId(2), 0);

    // An asset destroyed takes its tiles along.
    NativeObject::Destroy(second);
    EXPECT_EQ(LiveTiles(*manager), 1);
    // Surface ids are not closed up after a removal: with 1 gone, the remaining asset keeps 2, so
    // ids held elsewhere stay valid.
    EXPECT_FALSE(manager->HasInstance(1));
    EXPECT_TRUE(manager->HasInstance(2));
}

TEST_F(NavMeshManagerTest, AnAssetWithoutTilesLoadsNothing)
{
    NavMeshData* empty = MakeAsset({});
    // This adds a tile entry without bytes, so the list is not empty but still holds nothing to
    // load. The answer is 0 without a mesh, and no surface id is used up: the next asset still
    // gets 1.
    AddBlob(*empty, {});
    EXPECT_EQ(manager->LoadData(*empty), 0);
    EXPECT_EQ(manager->GetMesh(), nullptr);
    NavMeshData* later = MakeAsset({Square()});
    EXPECT_EQ(manager->LoadData(*later), 1);
    EXPECT_NE(manager->GetMesh(), nullptr);
}

TEST_F(NavMeshManagerTest, ParametersDecideWhetherASecondAssetJoins)
{
    // The expected value is what LoadData returns for the second asset: 2 when it joins as the
    // next surface, 0 when it is refused. A refusal must also report exactly one error.
    struct Case {
        const char* what;
        void (*change)(NavMeshParams&);
        int32_t expected;
        size_t errors;
    };
    // Only the agent's size decides. The cases bracket the tolerance, with 0.0001 accepted and 0.1
    // refused, while even a doubled cell size does not keep an asset out.
    const Case cases[] = {
        {"radius beyond the tolerance", [](NavMeshParams& p) { p.agentRadius += 0.1f; }, 0, 1},
        {"height beyond the tolerance", [](NavMeshParams& p) { p.agentHeight += 0.1f; }, 0, 1},
        {"cell size only", [](NavMeshParams& p) { p.cellSize *= 2.0f; }, 2, 0},
        {"radius within the tolerance", [](NavMeshParams& p) { p.agentRadius += 1.0e-4f; }, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NavMeshData* first = MakeAsset({Square(0, 0)});
        ASSERT_EQ(manager->LoadData(*first), 1);
        NavMeshParams params = NavTileBuilder::Params();
        c.change(params);
        NavMeshData* second = MakeAsset({Square(1, 0)}, params);
        // The capture starts after the first asset has loaded and ends with the iteration, so it
        // counts only what the second asset causes.
        ReportCapture reports;
        EXPECT_EQ(manager->LoadData(*second), c.expected);
        EXPECT_EQ(reports.Count(), c.errors);
        NativeObject::Destroy(second);
        // Both assets must go before the next case. Otherwise the mesh and its parameters would
        // live on, and the next first asset would not get surface 1.
        NativeObject::Destroy(first);
        EXPECT_EQ(manager->GetMesh(), nullptr);
    }
}

TEST_F(NavMeshManagerTest, ScenesPairWithTheirData)
{
    NavMeshData* asset = MakeAsset({Square()});
    manager->AddSceneData(1, asset);
    manager->AddSceneData(2, asset);
    EXPECT_EQ(manager->GetInstanceCount(), 1) << "loaded once";
    EXPECT_EQ(manager->GetPairings().Size(), 2u);
    // Removing a scene drops its pairing only. The instance goes when no pairing refers to its
    // asset any more, here with scene 2.
    manager->RemoveSceneData(1);
    EXPECT_EQ(LiveTiles(*manager), 1) << "the other scene keeps the tiles";
    manager->RemoveSceneData(2);
    EXPECT_EQ(manager->GetMesh(), nullptr);
    EXPECT_EQ(manager->GetPairings().Size(), 0u);
    // A scene without data gets no pairing at all, so the list never holds an entry with null data
    // from this call.
    manager->AddSceneData(3, nullptr);
    EXPECT_EQ(manager->GetPairings().Size(), 0u);
}

TEST_F(NavMeshManagerTest, TheLoadedSceneBringsItsSettingsData)
{
    NavMeshData* asset = MakeAsset({Square()});
    auto* settings = static_cast<SceneNavSettings*>(
        ProduceObject(&SceneNavSettings::typeRecord, 0, Label68, CreateMode::Normal));
    settings->navMeshData = ObjectRef{asset->GetInstanceId()};

    // Additive: found among the loaded objects; a queue without settings adds nothing.
    LoadQueue without;
    // This queue holds the asset but no settings, which shows that an asset among the loaded
    // objects is not picked up by itself; the settings have to name it.
    without.Init(Label68);
    without.Add(asset);
    NavigationModule::OnSceneObjectsLoaded(4, &without, static_cast<int32_t>(SceneLoadMode::Additive));
    EXPECT_EQ(manager->GetInstanceCount(), 0);
    LoadQueue with;
    with.Init(Label68);
    with.Add(asset);
    with.Add(settings);
    NavigationModule::OnSceneObjectsLoaded(4, &with, static_cast<int32_t>(SceneLoadMode::Additive));
    EXPECT_EQ(manager->GetInstanceCount(), 1);
    NavigationModule::OnSceneUnloaded(4);
    EXPECT_EQ(manager->GetInstanceCount(), 0);

    // Single: the settings in slot 27; destroying them empties the slot.
    NavigationModule::OnSceneObjectsLoaded(5, &without, static_cast<int32_t>(SceneLoadMode::Single));
    EXPECT_EQ(manager->GetInstanceCount(), 0);
    // The same queue without settings is passed again, so in Single mode the data can only have
    // come from the global manager slot.
    SetGlobalManager(SceneNavSettings::GlobalManagerSlot, settings);
    NavigationModule::OnSceneObjectsLoaded(5, &without, static_cast<int32_t>(SceneLoadMode::Single));
    EXPECT_EQ(manager->GetInstanceCount(), 1);
    NativeObject::Destroy(settings);
    EXPECT_EQ(GetSceneNavSettings(), nullptr);
}

TEST_F(NavMeshManagerTest, RemovingTheLastInstanceEmptiesTheCrowdButKeepsIt)
{
    SetGlobalFlag(true);
    NavMeshData* asset = MakeAsset({Floor()});
    ASSERT_EQ(manager->LoadData(*asset), 1);
    NavAgent* agent = MakeAgent(Vector3f(5.0f, 0.0f, 5.0f));
    ASSERT_TRUE(agent->IsOnNavMesh());
    Crowd* crowd = manager->GetCrowd();
    // Any value other than the starting 100 will do here; it makes the reset that comes with the
    // last instance visible.
    manager->SetPathIterationBudget(7);
    manager->RemoveInstance(1);
    EXPECT_FALSE(agent->IsOnNavMesh());
    // The agent keeps its place in the manager's list while it is off the mesh. That is how the
    // next load finds it and puts it back without a call on the agent itself.
    EXPECT_EQ(agent->GetManagerIndex(), 0) << "still registered";
    EXPECT_EQ(manager->GetCrowd(), crowd);
    EXPECT_EQ(manager->GetPathIterationBudget(), 100);

    // New data puts the registered agent back into the crowd.
    ASSERT_EQ(manager->LoadData(*asset), 1);
    EXPECT_TRUE(agent->IsOnNavMesh());
}

TEST_F(NavMeshManagerTest, SettingsStoreZeroForValuesNotAboveZeroAndReachTheCrowd)
{
    NavMeshData* asset = MakeAsset({Square()});
    ASSERT_EQ(manager->LoadData(*asset), 1);
    manager->SetAvoidanceHorizon(-1.0f);
    manager->SetPathIterationBudget(-5);
    EXPECT_EQ(manager->GetAvoidanceHorizon(), 0.0f);
    EXPECT_EQ(manager->GetPathIterationBudget(), 0);
    EXPECT_EQ(manager->GetCrowd()->GetHorizon(), 0.0f);
    // NaN is neither above nor below zero. A check for values below zero would let it through,
    // while storing 0 for whatever is not above zero catches it.
    manager->SetAvoidanceHorizon(std::nanf(""));
    EXPECT_EQ(manager->GetAvoidanceHorizon(), 0.0f);
    manager->SetAvoidanceHorizon(3.0f);
    EXPECT_EQ(manager->GetCrowd()->GetHorizon(), 3.0f);
}

TEST_F(NavMeshManagerTest, ATileThatFailsPartWayLeavesTheMeshAsItWas)
{
    // This asset lies away from the broken one and keeps the mesh alive, so the checks can tell a
    // rollback of one asset from the loss of the whole mesh.
    NavMeshData* standing = MakeAsset({Square(5, 5)});
    ASSERT_EQ(manager->LoadData(*standing), 1);

    NavMeshData* broken = MakeAsset({Square(0, 0), Square(1, 0), Square(2, 0)});
    // Only the last of three tiles is spoilt, so two are already in the mesh when the load fails
    // and have to be taken out again.
    reinterpret_cast<NavTileHeader*>(broken->tiles[2].Data())->version = NavTileVersion + 1;
    ReportCapture reports;
    EXPECT_EQ(manager->LoadData(*broken), 0);
    EXPECT_EQ(reports.CountContaining({"not valid navigation data"}), 1u);
    EXPECT_EQ(LiveTiles(*manager), 1);
    // Surface 1 is taken by the standing asset, so the broken one would have been surface 2. Its
    // first two cells must be empty there.
    EXPECT_EQ(manager->GetMesh()->GetTileAt(0, 0, 2), nullptr);
    EXPECT_EQ(manager->GetMesh()->GetTileAt(1, 0, 2), nullptr);
    EXPECT_FALSE(manager->GetHeightQuery()->HasSurface(2));
    EXPECT_EQ(manager->GetInstanceCount(), 1);
    // The broken asset can go without anything pointing into its bytes.
    NativeObject::Destroy(broken);
    EXPECT_EQ(LiveTiles(*manager), 1);
}

TEST_F(NavMeshManagerTest, LinksWithAnAreaOutsideTheFlagWordAreRefused)
{
    NavMeshData* asset = MakeAsset({Square(0, 0)});
    // An area becomes the bit 1u << area in a 32-bit word, so 31 is the highest that fits. 32 is
    // the first value past the end, and 3 and 0 are accepted.
    const uint8_t areas[] = {3, 32, 200, 0};
    for (uint8_t area : areas) {
        NavDataLink link;
        link.start = Vector3f(2.0f, 0.0f, 2.0f);
        link.end = Vector3f(8.0f, 0.0f, 8.0f);
        link.width = 0.5f;
        link.area = area;
        asset->offMeshLinks.push_back(link);
    }
    ReportCapture reports;
    ASSERT_EQ(manager->LoadData(*asset), 1);
    EXPECT_EQ(reports.Count(), 2u);
    EXPECT_EQ(reports.CountContaining({"link 1", "area 32"}), 1u);
    EXPECT_EQ(reports.CountContaining({"link 2", "area 200"}), 1u);
    const NavDataInstance* instance = manager->FindInstance(1);
    ASSERT_NE(instance, nullptr);
    // Refused links leave no gaps: the two entries belong to links 0 and 3, so entry 0 is the one
    // with area 3 and flag word 8.
    ASSERT_EQ(instance->links.Size(), 2u);
    uint32_t flags = 0, area = 0;
    manager->GetMesh()->GetPolyUserValueAndArea(instance->links[0], &flags, &area);
    EXPECT_EQ(flags, 1u << 3);
    EXPECT_EQ(area, 3u);
    manager->RemoveInstance(1);
    EXPECT_EQ(manager->GetMesh(), nullptr);
}

TEST_F(NavMeshManagerTest, CarvingServicesReadAndReplaceSourceTiles)
{
    NavMeshData* asset = MakeAsset({Square(0, 0), Square(1, 0)});
    // The empty entry must not appear among the collected bounds, which is why two are expected
    // from three entries.
    AddBlob(*asset, {});
    ASSERT_EQ(manager->LoadData(*asset), 1);
    DynamicArray<NavTileBounds> bounds(Label68);
    manager->CollectTileBounds(bounds);
    ASSERT_EQ(bounds.Size(), 2u);
    EXPECT_EQ(bounds[1].x, 1);
    EXPECT_EQ(bounds[1].surfaceId, 1);
    EXPECT_EQ(bounds[1].min.x, 10.0f);

    // The manager takes the surface id first and then the cell, while the mesh's GetTileAt takes
    // the cell first and the surface last. The bytes found are the asset's own, not a copy.
    const DynamicArray<uint8_t>* source = manager->FindSourceTile(1, 1, 0);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->Data(), asset->tiles[1].Data());
    EXPECT_EQ(manager->FindSourceTile(1, 3, 0), nullptr);
    EXPECT_EQ(manager->FindSourceTile(9, 1, 0), nullptr);

    // A carved replacement owned by the mesh, then the source again.
    std::vector<uint8_t> rebuilt = NavTileBuilder::Build(NavTileBuilder::Grid(1, 0, 10.0f, 2));
    // The mesh will own these bytes, so they come from NavAlloc; the vector keeps and frees its
    // own memory.
    auto* bytes = static_cast<uint8_t*>(NavAlloc(rebuilt.size()));
    std::memcpy(bytes, rebuilt.data(), rebuilt.size());
    manager->RemoveTileAt(1, 1, 0);
    manager->AddCarvedTile(bytes, static_cast<int32_t>(rebuilt.size()), 1);
    // A grid of 2 by 2 cells has 4 polygons, which identifies the carved tile in the cell.
    EXPECT_EQ(manager->GetMesh()->GetTileAt(1, 0, 1)->header->polyCount, 4);
    manager->RestoreSourceTile(1, 1, 0);
    EXPECT_EQ(manager->GetMesh()->GetTileAt(1, 0, 1)->data, asset->tiles[1].Data());
    // Restoring a source tile that is already in place must not count as a change, so the counter
    // is the same before and after.
    const int32_t counter = manager->GetMesh()->GetChangeCounter();
    manager->RestoreSourceTile(1, 1, 0);
    EXPECT_EQ(manager->GetMesh()->GetChangeCounter(), counter) << "the source already stands";

    // A carved tile that does not fit is freed at once.
    uint8_t* junk = static_cast<uint8_t*>(NavAlloc(16));
    std::memset(junk, 0, 16);
    manager->AddCarvedTile(junk, 16, 1);
    // The junk block is not freed here, because AddCarvedTile takes it over even when it refuses
    // the tile. A NavFree at this point would free it twice.
    EXPECT_EQ(LiveTiles(*manager), 2);
}

}  // namespace
