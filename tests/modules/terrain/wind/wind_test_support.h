#pragma once
// A small world for vegetation wind: the engine started with the runtime and render classes,
// the two wind classes (zone and asset) and the tree component that reads them, the wind manager (unless the module's start-up
// made one), a time manager whose time a test sets, and helpers that place zones and make
// assets. The wind-zone list is emptied on both sides of a test.

#include <gtest/gtest.h>

#include "core/services/wind_zones.h"
#include "modules/terrain/trees/tree_component.h"
#include "modules/terrain/wind/wind_data.h"
#include "modules/terrain/wind/wind_manager.h"
#include "modules/terrain/wind/wind_zone.h"
#include "objects/entity.h"
#include "objects/global_manager_table.h"
#include "objects/transform/transform.h"
#include "runtime/time_manager.h"
#include "tests/support/engine_test_libraries.h"

class WindTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EngineTestStartupOptions options;
        EngineTestLibrary wind;
        wind.registerClasses = [] {
            WindZone::RegisterClass();
            WindData::RegisterClass();
            TreeComponent::Register();
        };
        wind.registerTransfers = [] {
            WindZone::RegisterTransfers();
            WindData::RegisterTransfers();
            TreeComponent::RegisterTransfers();
        };
        options.libraries = {SerializeTestLibrary(), RuntimeTestLibrary(), RenderTestLibrary(), wind};
        startup.Start(EngineTestStage::MessageMatrix, std::move(options));
        WindZoneList::Destroy();
        ownsManager = WindManager::Get() == nullptr;
        if (ownsManager)
            WindManager::Initialise();
        time = static_cast<TimeManager*>(ProduceObject(&TimeManager::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        previousTime = GetGlobalManager(TimeManager::GlobalManagerSlot);
        SetGlobalManager(TimeManager::GlobalManagerSlot, time);
    }

    void TearDown() override
    {
        WindZoneList::Destroy();
        SetGlobalManager(TimeManager::GlobalManagerSlot, previousTime);
        startup.Stop();
        if (ownsManager)
            WindManager::Shutdown();
    }

    WindManager& Manager() { return *WindManager::Get(); }

    // A zone on an active entity of its own at position, facing forward (+z turned by the
    // entity's rotation, identity here).
    WindZone* PlaceZone(const Vector3f& position, int32_t mode, float main, float radius = WindZoneSettings::DefaultRadius)
    {
        Entity* entity = Entity::CreateWithComponents("zone", {"Transform", "WindZone"});
        entity->GetTransform()->SetPosition(position);
        auto* zone = static_cast<WindZone*>(entity->QueryComponentByTypeRange(WindZone::typeRecord));
        zone->SetMode(mode);
        zone->SetWindMain(main);
        zone->SetRadius(radius);
        return zone;
    }

    // A loaded asset: its state registered with the manager.
    WindData* MakeAsset()
    {
        auto* asset =
            static_cast<WindData*>(ProduceObject(&WindData::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        asset->OnLoaded(LoadMode::AfterRead);
        return asset;
    }

    static AABB Box(const Vector3f& centre, float half = 0.5f) { return AABB(centre, Vector3f(half, half, half)); }

    EngineTestStartup startup;
    TimeManager* time = nullptr;
    NativeObject* previousTime = nullptr;
    bool ownsManager = false;
};
