#pragma once
// The navigation manager tests' fixture: the engine started with the runtime's classes and
// the navigation module's (whose class callbacks make the manager), the area settings in
// their slot, and assets made of tile blobs of the tile builder. The frame hooks that the
// manager fills are emptied again at tear-down, and the play flag restored.

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "core/startup/global_run_flag.h"
#include "fuzz/nav_tile_builder.h"
#include "modules/navigation/crowd.h"
#include "modules/navigation/nav_agent.h"
#include "modules/navigation/nav_area_settings.h"
#include "modules/navigation/nav_mesh.h"
#include "modules/navigation/nav_mesh_data.h"
#include "modules/navigation/nav_mesh_manager.h"
#include "modules/navigation/navigation_module.h"
#include "modules/navigation/scene_nav_settings.h"
#include "objects/entity.h"
#include "objects/object_destruction.h"
#include "objects/global_manager_table.h"
#include "objects/message_catalogue.h"
#include "objects/message_table.h"
#include "objects/native_class_registration.h"
#include "objects/transform/transform.h"
#include "runtime/frame_hook_table.h"
#include "tests/support/engine_test_libraries.h"
#include "tests/support/report_capture.h"

// A component that counts the transform-changed messages its entity receives.
class TransformWatcher : public Component {
public:
    static constexpr int32_t PersistentId = 331;
    static inline TypeRecord typeRecord{};
    static void RegisterClass() { RegisterNativeClass<TransformWatcher, Component>("TransformWatcher"); }
    static void RegisterHandlers()
    {
        MessageTable::Get().RegisterHandler(typeRecord, TransformChangedMessage, &Handle, nullptr);
    }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    TransformWatcher(MemoryLabel label, CreateMode mode) : Component(label, mode) {}

    static void Handle(NativeObject* receiver, int32_t, MessageData* data)
    {
        auto& self = *static_cast<TransformWatcher*>(receiver);
        ++self.count;
        self.lastMask = static_cast<uint32_t>(data->AsInteger());
    }
    int32_t count = 0;
    uint32_t lastMask = 0;
};

inline EngineTestLibrary NavigationTestLibrary()
{
    EngineTestLibrary library;
    library.registerClasses = &NavigationModule::RegisterClasses;
    library.registerTransfers = &NavigationModule::RegisterTransfers;
    return library;
}

class NavManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EngineTestStartupOptions options;
        options.libraries = {SerializeTestLibrary(), RuntimeTestLibrary(), NavigationTestLibrary()};
        options.registerClasses = &TransformWatcher::RegisterClass;
        options.registerHandlers = &TransformWatcher::RegisterHandlers;
        startup.Start(EngineTestStage::MessageMatrix, std::move(options));
        manager = GetNavMeshManager();
        ASSERT_NE(manager, nullptr);
        areas = static_cast<NavAreaSettings*>(
            ProduceObject(&NavAreaSettings::typeRecord, 0, Label68, CreateMode::Normal));
        areas->Reset();
        SetGlobalManager(NavAreaSettings::GlobalManagerSlot, areas);
    }
    void TearDown() override
    {
        startup.Stop();
        EXPECT_EQ(GetNavMeshManager(), nullptr);
        FrameHookTable::Get().SetHook(FrameHookSlot::NavigationUpdate, nullptr);
        FrameHookTable::Get().SetHook(FrameHookSlot::NavigationLateUpdate, nullptr);
        SetGlobalFlag(false);
    }

    // An asset of the tiles, built with the builder's parameters unless given others.
    static NavMeshData* MakeAsset(const std::vector<NavTileBuilder::Tile>& tiles,
                                  const NavMeshParams& params = NavTileBuilder::Params())
    {
        auto* asset = static_cast<NavMeshData*>(
            ProduceObject(&NavMeshData::typeRecord, 0, Label68, CreateMode::Normal));
        asset->params = params;
        for (const NavTileBuilder::Tile& tile : tiles)
            AddBlob(*asset, NavTileBuilder::Build(tile));
        return asset;
    }
    static void AddBlob(NavMeshData& asset, const std::vector<uint8_t>& bytes)
    {
        asset.tiles.emplace_back();
        NavTileBlob& blob = asset.tiles.back();
        EXPECT_TRUE(blob.Resize(static_cast<uint32_t>(bytes.size())));
        if (!bytes.empty())
            std::memcpy(blob.Data(), bytes.data(), bytes.size());
    }
    // One square 10 x 10 at the tile (x, y).
    static NavTileBuilder::Tile Square(int32_t x = 0, int32_t y = 0) { return NavTileBuilder::Grid(x, y, 10.0f, 1); }
    // A floor of 10 x 10 unit quads at the tile (x, y).
    static NavTileBuilder::Tile Floor(int32_t x = 0, int32_t y = 0) { return NavTileBuilder::Grid(x, y, 10.0f, 10); }

    static int32_t LiveTiles(const NavMeshManager& m)
    {
        return m.GetMesh() != nullptr ? m.GetMesh()->GetPoolState().liveTiles : 0;
    }

    // An active entity at the position with a transform and an agent.
    static NavAgent* MakeAgent(const Vector3f& position)
    {
        Entity* entity = Entity::CreateWithComponents("agent", {"Transform"});
        entity->GetTransform()->SetPosition(position);
        Entity::AddComponentsByName(entity, {"NavAgent"});
        return static_cast<NavAgent*>(entity->QueryComponentByTypeRange(NavAgent::typeRecord));
    }

    static Crowd& CrowdOf(const NavMeshManager& m) { return *m.GetCrowd(); }

    EngineTestStartup startup;
    NavMeshManager* manager = nullptr;
    NavAreaSettings* areas = nullptr;
    NavQueryFilter filter;
};
