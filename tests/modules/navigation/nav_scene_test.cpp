// Navigation as a user sees it: a scene file with a floor, navigation settings naming a
// 4 x 4-tile floor's navigation data and an entity with an agent is loaded through the scene
// loader while the world plays; the frame loop walks the agent to its destination, and the
// scene's unload takes the tiles away again.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "core/startup/global_run_flag.h"
#include "core/threads/sleep.h"
#include "math/quaternion.h"
#include "runtime/frame_loop.h"
#include "runtime/scene_load_operation.h"
#include "runtime/time_manager.h"
#include "tests/modules/navigation/nav_manager_test_support.h"
#include "tests/runtime/scene_test_support.h"
#include "tests/runtime/time_test_support.h"
#include "tests/serialize/object_file_test_support.h"

namespace {

constexpr float Pi = 3.14159265358979323846f;

// Stream bytes in a file's form: references are (file index 0, local id) into the same file.
class StoredBytes {
public:
    StoredBytes& U8(uint8_t value)
    {
        image.U8(value);
        return *this;
    }
    StoredBytes& U16(uint16_t value)
    {
        image.U16(value);
        return *this;
    }
    StoredBytes& U32(uint32_t value)
    {
        image.U32(value);
        return *this;
    }
    // The exact bits are stored, which lets the test compare the loaded start position for
    // equality.
    StoredBytes& F(float value) { return U32(std::bit_cast<uint32_t>(value)); }
    StoredBytes& V(const Vector3f& v) { return F(v.x).F(v.y).F(v.z); }
    // A reference takes 12 bytes, four for the file index and eight for the local id. Ref(0) is
    // the null reference.
    StoredBytes& Ref(int64_t localId)
    {
        image.U32(0).U64(uint64_t(localId));
        return *this;
    }
    // Padding is counted from the start of this object's bytes; a size that is already a multiple
    // of four gets none.
    StoredBytes& Align()
    {
        while (image.bytes.size() % 4 != 0)
            image.U8(0);
        return *this;
    }
    // The stored length leaves out the padding: "walker" writes 6, its six characters and then two
    // zero bytes.
    StoredBytes& String(const char* text)
    {
        image.U32(uint32_t(std::string(text).size())).Text(text);
        return Align();
    }
    // As with strings, the count is the blob's true size, and the zero bytes that follow are not
    // part of it.
    StoredBytes& Blob(const std::vector<uint8_t>& bytes)
    {
        image.U32(uint32_t(bytes.size()));
        image.bytes.insert(image.bytes.end(), bytes.begin(), bytes.end());
        return Align();
    }
    std::vector<uint8_t> Bytes() const { return image.bytes; }

private:
    ByteImage image{false};
};

// The components are local ids in the same file. The link runs both ways: entity 1 lists transform
// 2, and that transform's bytes must name entity 1.
std::vector<uint8_t> EntityBytes(const std::vector<int64_t>& components, const char* name)
{
    StoredBytes out;
    out.U32(uint32_t(components.size()));
    for (int64_t component : components)
        out.Ref(component);
    out.U32(0).String(name).U16(0).U8(1).Align();
    return out.Bytes();
}

// The rotation is the identity, so the walker starts with yaw 0 and the heading checked at the end
// can come only from its walk.
std::vector<uint8_t> TransformBytes(int64_t entity, const Vector3f& position)
{
    StoredBytes out;
    out.Ref(entity).F(0).F(0).F(0).F(1).V(position).V(Vector3f(1, 1, 1)).U32(0).Ref(0);
    return out.Bytes();
}

// Single-byte flags come in groups padded to four bytes, so a flag added to or taken from a group
// shifts the padding. The mask 0xFFFFFFFF admits all 32 areas.
std::vector<uint8_t> AgentBytes(int64_t entity)
{
    StoredBytes out;
    out.Ref(entity).U8(1).Align();
    out.F(NavAgent::DefaultAgentRadius).F(NavAgent::DefaultAgentSpeed).F(NavAgent::DefaultAgentAcceleration).U32(50);
    out.F(NavAgent::DefaultAgentAngularSpeed).F(0.0f);
    out.U8(1).U8(1).U8(1).Align();
    out.F(NavAgent::DefaultAgentHeight).F(0.0f).U32(0xFFFFFFFFu).U32(4);
    return out.Bytes();
}

// The tile count precedes the blobs and must match the number the loops write. Four per side gives
// 16 tiles of 10 x 10 units, a floor from 0 to 40 in x and z.
std::vector<uint8_t> DataBytes(int tilesPerSide)
{
    StoredBytes out;
    out.String("floor navigation");
    out.U32(uint32_t(tilesPerSide * tilesPerSide));
    for (int y = 0; y < tilesPerSide; ++y)
        for (int x = 0; x < tilesPerSide; ++x)
            out.Blob(NavTileBuilder::Build(NavTileBuilder::Grid(x, y, 10.0f, 10, {}, {}, true)));
    // The parameters come from the same builder as the tiles, which keeps the stored sizes in step
    // with the tile contents.
    const NavMeshParams params = NavTileBuilder::Params();
    out.F(params.tileSize).F(params.agentHeight).F(params.agentRadius).F(params.agentClimb).F(params.cellSize);
    out.U32(0).U32(0).U32(0);
    return out.Bytes();
}

class NavSceneTest : public SceneTest {
protected:
    void SetUp() override
    {
        // The fake clock goes in ahead of the time manager, so that the manager's reset already
        // works with fake time.
        FakeTimePlatform::Install();
        SceneTest::SetUp();
        time = static_cast<TimeManager*>(ProduceObject(&TimeManager::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        time->ResetToDefaults();
        time->Reset(true);
        // Both managers are registered in their slots before a test loads its scene.
        SetGlobalManager(TimeManager::GlobalManagerSlot, time);
        areas = static_cast<NavAreaSettings*>(ProduceObject(&NavAreaSettings::typeRecord, 0, Label68, CreateMode::Normal));
        areas->Reset();
        SetGlobalManager(NavAreaSettings::GlobalManagerSlot, areas);
        SetGlobalFlag(true);
    }
    void TearDown() override
    {
        // The run flag, the hook table and the time platform are shared by the whole process. The
        // flag drops before the base tear-down; the hooks and the platform go after it, so a later
        // test's frame does not call into this one's navigation.
        SetGlobalFlag(false);
        SceneTest::TearDown();
        FrameHookTable::Get().SetHook(FrameHookSlot::NavigationUpdate, nullptr);
        FrameHookTable::Get().SetHook(FrameHookSlot::NavigationLateUpdate, nullptr);
        ResetTimePlatformSlots();
    }
    EngineTestStartupOptions StartupOptions() override
    {
        // The navigation library is added to the base fixture's list rather than replacing it, as
        // the scene file mixes classes of both.
        EngineTestStartupOptions options = SceneTest::StartupOptions();
        options.libraries.push_back(NavigationTestLibrary());
        return options;
    }

    std::string WriteScene()
    {
        ObjectFileImage image(17, false);
        image.fieldTrees = false;
        image.types.clear();
        // An entry's position here is the type index that AddObject takes second: 0 for the
        // entities, 1 for the transforms, 2 for the agent, 3 for the settings, 4 for the data.
        // Reordering the list would give objects the wrong class.
        const int32_t classes[] = {1, 4, NavAgent::PersistentId, SceneNavSettings::PersistentId,
                                   NavMeshData::PersistentId};
        for (int32_t classId : classes) {
            TypeSpec type;
            type.classId = classId;
            image.types.push_back(type);
        }
        // The first argument is the local id that references use. Entity 1 owns 2, entity 3 owns 4
        // and 5, and settings 6 point to data 7.
        image.AddObject(1, 0, EntityBytes({2}, "floor"));
        image.AddObject(2, 1, TransformBytes(1, Vector3f(0, 0, 0)));
        image.AddObject(3, 0, EntityBytes({4, 5}, "walker"));
        image.AddObject(4, 1, TransformBytes(3, Start));
        image.AddObject(5, 2, AgentBytes(3));
        StoredBytes settings;
        settings.Ref(7);
        image.AddObject(6, 3, settings.Bytes());
        image.AddObject(7, 4, DataBytes(4));
        return Write("walk.bin", image.Build());
    }
    // Steps the background worker by hand until the load is done. The limit of 2000 rounds turns a
    // stuck load into a failure instead of a hang; the sleep gives other threads time between
    // steps.
    void RunUntilDone(AsyncOperation& operation)
    {
        BackgroundJobWorker& worker = GetBackgroundJobWorker();
        for (int frame = 0; frame < 2000 && !operation.IsDone(); ++frame) {
            worker.RunStep(0, AsyncOperation::UnboundedBudget);
            SleepSeconds(0.001);
        }
        ASSERT_TRUE(operation.IsDone());
    }
    void RunFrameAfter(double seconds)
    {
        // The clock moves first and the manager reads it next, so the frame already works with the
        // new time step.
        FakeTimePlatform::now += seconds;
        time->Update();
        FrameLoop::RunFrame();
    }

    // The target is 8 units away in both x and z, about 11.3 in all, and lies in tile (1, 1) while
    // the start is in tile (0, 0), so the walk has to cross tile borders.
    static constexpr Vector3f Start{5.0f, 0.0f, 5.0f};
    static constexpr Vector3f Target{13.0f, 0.0f, 13.0f};
    TimeManager* time = nullptr;
    NavAreaSettings* areas = nullptr;
};

TEST_F(NavSceneTest, ALoadedSceneWalksItsAgentToTheDestination)
{
    // The load below is additive, so this empty scene stays beside the loaded one and is still
    // there after the unload.
    manager->CreateEmptySceneAndActivate();
    Scene* scene = nullptr;
    SceneLoadOperation* operation =
        manager->CreateSceneAndLoadAsync("Assets/Walk.scene", WriteScene(), "", Hash128{}, -1,
                                         static_cast<int32_t>(SceneLoadMode::Additive), false, &scene);
    ASSERT_NE(operation, nullptr);
    RunUntilDone(*operation);
    // The operation is given up here and must not be used afterwards; the scene came back through
    // the separate out pointer.
    operation->Release();
    ASSERT_NE(scene, nullptr);

    NavMeshManager& navigation = *GetNavMeshManager();
    ASSERT_NE(navigation.GetMesh(), nullptr);
    EXPECT_EQ(navigation.GetMesh()->GetPoolState().liveTiles, 16);
    ASSERT_EQ(navigation.GetAgentCount(), 1);
    NavAgent* agent = navigation.GetAgent(0);
    // No frame has run yet, so the load alone must have placed the agent on the mesh.
    ASSERT_TRUE(agent->IsOnNavMesh());
    Transform* transform = agent->GetEntity()->GetTransform();
    EXPECT_EQ(transform->GetPosition(), Start);

    ASSERT_TRUE(navigation.GetCrowd()->RequestMoveTarget(agent->GetCrowdHandle(), Target));
    // 300 frames make 5 seconds, enough if the agent averages about 2.3 units per second over the
    // 11.3 units.
    for (int frame = 0; frame < 300; ++frame)
        RunFrameAfter(1.0 / 60.0);
    const Vector3f end = transform->GetPosition();
    // The distance is measured on the ground plane, so a height offset does not count.
    const float dx = end.x - Target.x, dz = end.z - Target.z;
    EXPECT_LE(std::sqrt(dx * dx + dz * dz), agent->GetStoppingDistance() + 0.05f) << end.x << ", " << end.z;
    // The angle is in radians: equal steps in x and z mean 45 degrees, and 0.2 allows about 11
    // degrees either way.
    const float yaw = Quaternionf::ToEulerOrdered(transform->GetRotation(), RotationOrder::ZXY).y;
    EXPECT_NEAR(yaw, Pi / 4.0f, 0.2f) << "facing the last move, along (1, 0, 1)";

    // The agent's entity outlives the scene; the scene's unload takes the tiles.
    ASSERT_TRUE(manager->MoveToSurvivingScene(agent->GetEntity()));
    ASSERT_TRUE(manager->UnloadSceneNow(scene));
    EXPECT_EQ(navigation.GetMesh(), nullptr);
    // Losing the mesh does not unregister the agent: it keeps index 0 in the manager and merely
    // stops being on a mesh.
    EXPECT_EQ(navigation.GetAgentCount(), 1);
    EXPECT_EQ(agent->GetManagerIndex(), 0);
    EXPECT_FALSE(agent->IsOnNavMesh());
}

}  // namespace
