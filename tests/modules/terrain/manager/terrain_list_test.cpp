// The terrain manager's list of active terrains, its lightmap index operations, and the
// terrain objects it makes with the real terrain component.

#include <gtest/gtest.h>

#include <vector>

#include "core/services/terrain_physics_interface.h"
#include "objects/object_destruction.h"
#include "tests/modules/terrain/drawing/terrain_drawing_test_support.h"

namespace {

// Checks that the manager's list follows each terrain's enabled state, that edits to packed
// lightmap indices reach the right terrains, and that a made terrain object is wired up. The
// fixture makes one data object in SetUp that the terrains of a test share, and destroys it before
// the base fixture comes down. Enabling, disabling and destroying act on the list indirectly, so
// most steps change a terrain and then read the manager.
class TerrainListTest : public TerrainDrawingTest {
protected:
    void SetUp() override
    {
        TerrainDrawingTest::SetUp();
        MakeLitShaders();
        data = MakeData();
    }
    void TearDown() override
    {
        NativeObject::Destroy(data);
        TerrainDrawingTest::TearDown();
    }
    TerrainData* data = nullptr;
};

TEST_F(TerrainListTest, EnabledTerrainsAreListedOnceInOrder)
{
    EXPECT_EQ(manager.GetFirstTerrain(), nullptr);
    Terrain* first = MakeTerrain(data);
    Terrain* second = MakeTerrain(data);
    EXPECT_EQ(manager.GetFirstTerrain(), first);
    // MakeTerrain has already put the terrain on the list, so this second add must find it there
    // and do nothing.
    manager.AddTerrain(*first);
    ASSERT_EQ(manager.GetTerrains().Size(), 2u) << "added twice, listed once";
    EXPECT_EQ(manager.GetTerrains()[1], second);

    // Disabling takes the terrain out and closes the gap, so second moves from index 1 to index 0.
    first->SetEnabled(false);
    ASSERT_EQ(manager.GetTerrains().Size(), 1u);
    EXPECT_EQ(manager.GetFirstTerrain(), second);
    manager.RemoveTerrain(*first);
    EXPECT_EQ(manager.GetTerrains().Size(), 1u) << "removing an absent terrain changes nothing";
    // Enabling again appends: the list keeps the order of enabling, not of creation, and first now
    // follows second.
    first->SetEnabled(true);
    EXPECT_EQ(manager.GetTerrains()[1], first);
    DestroyObjectChecked(second->GetEntity(), true);
    ASSERT_EQ(manager.GetTerrains().Size(), 1u);
    EXPECT_EQ(manager.GetFirstTerrain(), first);
}

TEST_F(TerrainListTest, ShiftingAndOffsettingLightmapIndicesLeaveTheReservedIndicesAndWrapAt16Bits)
{
    Terrain* terrain = MakeTerrain(data);
    struct Case {
        uint32_t slots;  // realtime << 16 | baked
        // An index moves by its delta when it is at or above its From bound; the two halves are
        // tested and moved separately.
        int32_t bakedFrom, bakedDelta, realtimeFrom, realtimeDelta;
        uint32_t shifted;
    };
    const Case cases[] = {
        {0x00050003u, 3, 2, 6, 1, 0x00050005u},      // baked at its bound moves, realtime below stays
        {0xFFFEFFFFu, 0, 7, 0, 7, 0xFFFEFFFFu},      // the reserved indices never move
        {0x0001FFFDu, 0, 5, 1, -2, 0xFFFF0002u},     // 16-bit wrap both ways
        {0x00100010u, 17, 1, 16, -16, 0x00000010u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slots);
        // Each case starts from its own packed value, so the shift of the case before has no
        // influence.
        terrain->SetLightmapSlots(c.slots);
        manager.ShiftLightmapIndices(c.bakedFrom, c.bakedDelta, c.realtimeFrom, c.realtimeDelta);
        EXPECT_EQ(terrain->GetLightmapSlots(), c.shifted);
    }

    // The scene's list names a terrain, another object and an id of nothing.
    Terrain* other = MakeTerrain(data);
    // The realtime half is the reserved 0xFFFE and stays, while the baked half wraps: 0xFFF0 +
    // 0x20 = 0x10010, kept as 0x0010.
    terrain->SetLightmapSlots(0xFFFEFFF0u);
    other->SetLightmapSlots(0x00030004u);
    // The middle number of an entry is the instance id. Ids that find no terrain are passed over
    // without stopping the entries after them.
    const int32_t entries[][3] = {{0, terrain->GetInstanceId(), 0},
                                  {0, data->GetInstanceId(), 0},
                                  {0, 123456, 0},
                                  {0, other->GetInstanceId(), 0}};
    manager.OffsetLightmapIndices(entries, 4, 0x20, 1);
    EXPECT_EQ(terrain->GetLightmapSlots(), 0xFFFE0010u);
    EXPECT_EQ(other->GetLightmapSlots(), 0x00040024u);
}

TEST_F(TerrainListTest, RuntimeLightmapsResetOnlyOnTerrainsNotLoadedFromAFile)
{
    Terrain* made = MakeTerrain(data);
    Terrain* loaded = MakeTerrain(data);
    Terrain* disabled = MakeTerrain(data);
    // This takes the terrain off the active list, yet the reset below must still reach it, so
    // walking that list alone would not be enough.
    disabled->SetEnabled(false);
    loaded->SetPersistent(true);
    for (Terrain* terrain : {made, loaded, disabled}) {
        terrain->SetLightmapSlots(0x00020001u);
        terrain->SetLightmapTransform(Vector4f(2, 2, 1, 1), 0);
        terrain->SetLightmapTransform(Vector4f(3, 3, 1, 1), 1);
    }
    manager.ResetRuntimeLightmaps();
    for (Terrain* terrain : {made, disabled}) {
        EXPECT_EQ(terrain->GetLightmapSlots(), 0xFFFFFFFFu);
        // Each of the two slots has its own transform, and both must return to scale 1 and offset
        // 0.
        for (int32_t slot : {0, 1}) {
            const Vector4f& transform = terrain->GetLightmapTransform(slot);
            EXPECT_EQ(transform.x, 1.0f);
            EXPECT_EQ(transform.y, 1.0f);
            EXPECT_EQ(transform.z, 0.0f);
            EXPECT_EQ(transform.w, 0.0f);
        }
    }
    EXPECT_EQ(loaded->GetLightmapSlots(), 0x00020001u);
    EXPECT_EQ(loaded->GetLightmapTransform(1).x, 3.0f);
    loaded->SetPersistent(false);
}

// Stands in for the 3D physics module's terrain slot.
struct RecordingTerrainPhysics : TerrainPhysicsInterface {
    void AddToTerrainEntity(Entity& entity, NativeObject* terrainData) override
    {
        entities.push_back(&entity);
        data.push_back(terrainData);
    }
    // Filled in step with data: the same index in both vectors belongs to the same call.
    std::vector<Entity*> entities;
    std::vector<NativeObject*> data;
};

TEST_F(TerrainListTest, ATerrainObjectHasATransformAndATerrainUsingTheDataAndAskedForItsCollider)
{
    RecordingTerrainPhysics physics;
    TerrainPhysicsInterface* previous = GetTerrainPhysicsInterface();
    SetTerrainPhysicsInterface(&physics);
    Entity* entity = manager.CreateTerrainObject(data);
    // Put back before the first ASSERT, which returns from the test on failure and would leave the
    // global slot pointing at the local physics object.
    SetTerrainPhysicsInterface(previous);
    ASSERT_NE(entity, nullptr);
    EXPECT_STREQ(entity->GetName(), "Terrain");
    EXPECT_NE(entity->GetTransform(), nullptr);
    auto* terrain = static_cast<Terrain*>(entity->QueryComponentByTypeRange(Terrain::typeRecord));
    ASSERT_NE(terrain, nullptr);
    EXPECT_EQ(terrain->GetTerrainData(), data);
    // The data records the entity as its user, not the terrain component.
    EXPECT_TRUE(data->HasUser(entity)) << "enabled and registered";
    EXPECT_EQ(manager.GetFirstTerrain(), terrain);
    EXPECT_EQ(physics.entities, std::vector<Entity*>{entity});
    EXPECT_EQ(physics.data, std::vector<NativeObject*>{data});
}

}  // namespace
