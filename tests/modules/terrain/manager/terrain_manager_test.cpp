// The terrain module's registration and the terrain slot: heights sampled for the navigation
// snap, and the height field, size, users and trees that the 3D physics collider reads.

#include "modules/terrain/manager/terrain_manager.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "core/services/height_field_user.h"
#include "core/services/module_interface_slots.h"
#include "core/services/terrain_physics_interface.h"
#include "core/startup/module_callbacks.h"
#include "modules/terrain/data/terrain_component_hooks.h"
#include "modules/terrain/data/terrain_data.h"
#include "modules/terrain/terrain_module.h"
#include "objects/entity.h"
#include "objects/native_class_registration.h"
#include "objects/type_registry.h"
#include "tests/modules/terrain/data/recording_physics.h"
#include "tests/support/engine_test_libraries.h"
#include "tests/support/module_callbacks_snapshot.h"

namespace {

TEST(TerrainModuleRegistration, StaticInitRegistersTheDataClassAndTheManagerLivesBetweenInitialiseAndShutdown)
{
    // Declared before startup, so it is destroyed after it; the test adds entries to callback
    // lists that are reached through a static getter.
    ModuleCallbacksSnapshot restored;
    EngineTestStartup startup;
    startup.Start(EngineTestStage::ObjectSystem);
    const ModuleCallbacks& callbacks = *ModuleCallbacks::Get();
    // The lists may already hold callbacks of other modules, so the test compares growth against
    // these counts and not absolute sizes.
    const uint32_t before[3] = {callbacks[ModuleList::NativeBindingRegistration].Count(),
                                callbacks[ModuleList::ModuleInitialise].Count(),
                                callbacks[ModuleList::ModuleShutdown].Count()};
    TerrainModule::StaticInit();
    EXPECT_NE(TypeRegistry::FindByPersistentID(TerrainData::PersistentId), nullptr);
    // Erase gives the typed functions the form the list stores, which makes the pointers
    // comparable.
    const std::pair<ModuleList, CallbackArray64::Function> expected[] = {
        {ModuleList::NativeBindingRegistration, CallbackArray64::Erase(&TerrainModule::RegisterBindings)},
        {ModuleList::ModuleInitialise, CallbackArray64::Erase(&TerrainModule::Initialise)},
        {ModuleList::ModuleShutdown, CallbackArray64::Erase(&TerrainModule::Shutdown)}};
    for (uint32_t index = 0; index < 3; ++index) {
        const CallbackArray64& list = callbacks[expected[index].first];
        ASSERT_EQ(list.Count(), before[index] + 1);
        // Registration appends, so the new callback is the last entry of its list.
        EXPECT_EQ(list[list.Count() - 1].function, expected[index].second);
    }
    // StaticInit only registers; the manager does not exist until Initialise runs.
    ASSERT_EQ(GetTerrainManagerSlot(), nullptr);
    TerrainModule::Initialise();
    EXPECT_NE(dynamic_cast<TerrainManager*>(GetTerrainManagerSlot()), nullptr);
    TerrainModule::Shutdown();
    EXPECT_EQ(GetTerrainManagerSlot(), nullptr);
    startup.Stop();
}

// Stands in for the terrain component: keeps the terrain data it is given.
class FakeTerrain : public Component {
public:
    static constexpr int32_t PersistentId = 333;
    static inline TypeRecord typeRecord{};
    static void RegisterClass() { RegisterNativeClass<FakeTerrain, Component>("FakeTerrain"); }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    FakeTerrain(MemoryLabel label, CreateMode mode) : Component(label, mode) {}
    NativeObject* terrainData = nullptr;
    // Counts calls of the setter hook. A null terrainData looks the same as one that was never
    // set, and this count tells the two apart.
    int32_t dataSets = 0;
};

// Stands in for the 3D physics module's terrain slot.
struct RecordingTerrainPhysics : TerrainPhysicsInterface {
    void AddToTerrainEntity(Entity& entity, NativeObject* terrainData) override
    {
        entities.push_back(&entity);
        data.push_back(terrainData);
    }
    std::vector<Entity*> entities;
    std::vector<NativeObject*> data;
};

class TerrainManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EngineTestStartupOptions options;
        EngineTestLibrary terrain;
        terrain.registerClasses = [] { TerrainData::RegisterClass(); };
        terrain.registerTransfers = [] { TerrainData::RegisterTransfers(); };
        // The fake component is not part of either library; it is registered through the options'
        // own callback below.
        options.libraries = {SerializeTestLibrary(), terrain};
        options.registerClasses = [] { FakeTerrain::RegisterClass(); };
        startup.Start(EngineTestStage::ClassTransfers, std::move(options));
        data = static_cast<TerrainData*>(ProduceObject(&TerrainData::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        data->heightmap.SetResolution(33);
        // 33 samples make 32 cells a side, so a cell is 64 / 32 = 2 units along x and 32 / 32 = 1
        // along z.
        data->heightmap.SetSize(Vector3f(64.0f, 10.0f, 32.0f));
        // Heights are fractions of the size's y: 0.5 of 10 puts the whole surface 5 units above
        // the terrain's position.
        std::vector<float> heights(33 * 33, 0.5f);
        data->heightmap.SetHeights(0, 0, 33, 33, heights.data(), false);
    }
    void TearDown() override
    {
        // The object goes before the startup that registered its class is stopped.
        NativeObject::Destroy(data);
        startup.Stop();
    }

    EngineTestStartup startup;
    TerrainManager manager;
    TerrainData* data = nullptr;
};

TEST_F(TerrainManagerTest, SampleHeightAnswersInsideTheTerrainOnlyAndNeverForOtherObjects)
{
    // With a size of 64 by 32 the terrain covers x from 100 to 164 and z from -20 to 12, and both
    // ends belong to it.
    const Vector3f position(100.0f, 3.0f, -20.0f);
    // Large enough to survive float rounding near 164, where neighbouring floats are about
    // 0.000015 apart.
    const float hair = 1e-3f;
    // Comparisons with NaN are false, so a check that merely rejects points below or above the
    // range would let it through.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        Vector3f point;
        bool answers;
    } cases[] = {{{100.0f, 50.0f, -20.0f}, true},      {{164.0f, 50.0f, 12.0f}, true},
                 {{100.0f - hair, 0.0f, -20.0f}, false}, {{100.0f, 0.0f, -20.0f - hair}, false},
                 {{164.0f + hair, 0.0f, 0.0f}, false},   {{120.0f, 0.0f, 12.0f + hair}, false},
                 {{nan, 0.0f, 0.0f}, false},             {{120.0f, 0.0f, inf}, false}};
    for (const auto& c : cases) {
        float height = -1.0f;
        EXPECT_EQ(manager.SampleHeight(data, position, c.point, height), c.answers) << c.point.x << " " << c.point.z;
        if (c.answers) {
            // The surface at 5 plus the terrain's own y of 3. The point's y of 50 plays no part.
            EXPECT_NEAR(height, 5.0f + 3.0f, 1e-3f);
        }
    }
    float height = 0.0f;
    EXPECT_FALSE(manager.SampleHeight(nullptr, position, position, height));
    // An entity is a NativeObject too, so the manager has to check the type before it treats the
    // pointer as terrain data.
    Entity* other = Entity::CreateWithComponents("not terrain data", {"Transform"});
    EXPECT_FALSE(manager.SampleHeight(other, position, position, height));
    Vector3f size;
    EXPECT_FALSE(manager.GetHeightmapSize(other, size));
    EXPECT_EQ(manager.GetHeightField(other), 0u);
    NativeObject::Destroy(other);
}

TEST_F(TerrainManagerTest, TheColliderSeamGivesTheHeightFieldSizeScaleUsersAndTrees)
{
    EXPECT_EQ(manager.GetHeightField(data), 0u) << "no physics module, no shape";
    RecordingPhysics physics;
    // The earlier 0 was not remembered: once physics is there, the same data yields a shape, and
    // asking again returns the same handle.
    const PhysicsShapeHandle shape = manager.GetHeightField(data);
    EXPECT_NE(shape, 0u);
    EXPECT_EQ(manager.GetHeightField(data), shape);
    Vector3f size, scale;
    ASSERT_TRUE(manager.GetHeightmapSize(data, size));
    ASSERT_TRUE(manager.GetHeightmapScale(data, scale));
    EXPECT_EQ(size, Vector3f(64.0f, 10.0f, 32.0f));
    // The x and z scales are the spacing between samples, size / (resolution - 1), while y stays
    // the full height of 10.
    EXPECT_EQ(scale, Vector3f(2.0f, 10.0f, 1.0f));

    struct Collider : HeightFieldUser {
        int32_t refreshes = 0;
        void RefreshShape(bool) override { ++refreshes; }
    } collider;
    manager.LinkHeightFieldUser(data, collider);
    float one = 1.0f;
    // Changing a single sample is enough to refresh a linked user, and it does so once per call.
    data->heightmap.SetHeights(3, 3, 1, 1, &one, false);
    EXPECT_EQ(collider.refreshes, 1);

    TreeSpecies species[2];
    // Only the second species gets an id, so reading it back at index 1 shows that the view keeps
    // the order of the prototypes.
    species[1].templateObject.instanceId = 77;
    data->treeDatabase.SetPrototypes(species, 2);
    TreePlacement tree;
    tree.prototypeIndex = 1;
    tree.position[0] = 0.5f;
    data->treeDatabase.Instances().PushBack(tree);
    TerrainTreeView view;
    ASSERT_TRUE(manager.GetTreeView(data, view));
    ASSERT_EQ(view.prototypeCount, 2u);
    EXPECT_EQ(view.prototypeTemplateIds[1], 77);
    ASSERT_EQ(view.instanceCount, 1u);
    EXPECT_EQ(view.instances[0].position[0], 0.5f);
}

TEST_F(TerrainManagerTest, ATerrainObjectGetsATransformItsTerrainComponentAndACollider)
{
    EXPECT_EQ(manager.CreateTerrainObject(data), nullptr) << "no terrain component class hooked in";

    TerrainComponentHooks hooks;
    // The manager learns the component's class from this record and hands over the data through
    // the setter, without knowing FakeTerrain itself.
    hooks.componentType = &FakeTerrain::typeRecord;
    hooks.setTerrainData = [](Component& terrain, NativeObject* terrainData) {
        static_cast<FakeTerrain&>(terrain).terrainData = terrainData;
        ++static_cast<FakeTerrain&>(terrain).dataSets;
    };
    SetTerrainComponentHooks(hooks);
    RecordingTerrainPhysics physics;
    TerrainPhysicsInterface* previousPhysics = GetTerrainPhysicsInterface();

    Entity* other = Entity::CreateWithComponents("not terrain data", {"Transform"});
    // Anything that is not terrain data counts as null: the object is still made, and the setter
    // and the collider request both receive null.
    const struct {
        const char* what;
        NativeObject* given;
        NativeObject* expected;
        bool withPhysics;
    } cases[] = {{"terrain data, no physics module", data, data, false},
                 {"terrain data with a collider", data, data, true},
                 {"null", nullptr, nullptr, true},
                 {"an object that is no terrain data", other, nullptr, true}};
    std::vector<Entity*> made;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetTerrainPhysicsInterface(c.withPhysics ? &physics : nullptr);
        // The recorder gathers calls over all cases, so each case looks at the growth since this
        // point.
        const size_t collidersBefore = physics.entities.size();
        Entity* entity = manager.CreateTerrainObject(c.given);
        ASSERT_NE(entity, nullptr);
        made.push_back(entity);
        // The object is named after the hooked component's class.
        EXPECT_STREQ(entity->GetName(), "FakeTerrain");
        EXPECT_TRUE(entity->IsActive());
        EXPECT_NE(entity->GetTransform(), nullptr);
        Component* component = entity->QueryComponentByTypeRange(FakeTerrain::typeRecord);
        ASSERT_NE(component, nullptr);
        EXPECT_EQ(static_cast<FakeTerrain*>(component)->terrainData, c.expected);
        EXPECT_EQ(static_cast<FakeTerrain*>(component)->dataSets, 1);
        ASSERT_EQ(physics.entities.size(), collidersBefore + (c.withPhysics ? 1 : 0));
        if (c.withPhysics) {
            EXPECT_EQ(physics.entities.back(), entity);
            EXPECT_EQ(physics.data.back(), c.expected);
        }
    }
    SetTerrainPhysicsInterface(previousPhysics);
    SetTerrainComponentHooks({});
    for (Entity* entity : made)
        NativeObject::Destroy(entity);
    NativeObject::Destroy(other);
}

}  // namespace
