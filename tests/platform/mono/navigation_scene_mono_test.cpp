// A navigation scene played through the frame loop on the installed Mono: a 4 x 4-tile floor, a
// resting box that carves, and an agent whose script behaviour sends it beyond the box. The
// box's footprint is cut out after the first frames, the corners the script reads go round it,
// the agent arrives without entering the footprint widened by its radius, and once the script
// moves the box it is a crowd obstacle and its tiles show their source again. Mono starts once
// per process: every case runs in its own process.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/startup/global_run_flag.h"
#include "core/startup/module_callbacks.h"
#include "core/startup/module_static_initialisers.h"
#include "fuzz/nav_tile_builder.h"
#include "modules/navigation/nav_agent.h"
#include "modules/navigation/nav_area_settings.h"
#include "modules/navigation/nav_mesh.h"
#include "modules/navigation/nav_mesh_data.h"
#include "modules/navigation/nav_mesh_manager.h"
#include "modules/navigation/nav_obstacle.h"
#include "modules/navigation/navigation_module.h"
#include "objects/behaviour_update_list.h"
#include "objects/component_adding.h"
#include "objects/entity.h"
#include "objects/global_manager_table.h"
#include "objects/object_destruction.h"
#include "objects/transform/transform.h"
#include "platform/script_runtime/script_native_call.h"
#include "runtime/frame_flags.h"
#include "runtime/frame_hook_table.h"
#include "runtime/frame_loop.h"
#include "runtime/time_manager.h"
#include "scripting/behaviour.h"
#include "scripting/bindings/binding_glue.h"
#include "scripting/script_api.h"
#include "scripting/script_asset.h"
#include "scripting/script_invocation.h"
#include "scripting/script_wrapper.h"
#include "tests/platform/mono/mono_script_world_fixture.h"
#include "tests/runtime/time_test_support.h"

namespace {

constexpr const char* UserAssembly = "EngineTestNavigation.dll";
constexpr const char* UserNamespace = "EngineTests.Navigation";
constexpr float TileSize = 10.0f;
// One step of the fake clock: the 30 frames of the first case's waiting loop make one second, and
// its limit of 900 frames makes 30 seconds.
constexpr float FrameSeconds = 1.0f / 30.0f;

// The box: 2 x 2 x 2 at the floor's middle.
const Vector3f BoxAt(20.0f, 1.0f, 20.0f);
// Half the edge length, so around BoxAt the box covers 19 to 21 on x and z and 0 to 2 in height.
constexpr float BoxHalf = 1.0f;

// Native side of the script's Mover::SetPosition. The vector arrives by address, and a component
// whose native object or entity is gone is passed over without raising anything in the script.
void MoveTransform(ScriptObjectPtr component, const Vector3f* position)
{
    Component* native = Binding::ObjectOrNull<Component>(component);
    if (native != nullptr && native->GetEntity() != nullptr)
        native->GetEntity()->GetTransform()->SetPosition(*position);
}

void RegisterSceneCalls()
{
    // The runtime finds an internal call by its full name, so this text has to match the
    // namespace, class and method declared in the user assembly letter by letter.
    ScriptApi::RegisterInternalCall("EngineTests.Navigation.Mover::SetPosition",
                                    ScriptNativeCallAddress<&MoveTransform>());
}

// The module's callbacks as its static initialiser gives them (its classes are registered with
// the engine's own), and the scene's mover.
void NavigationCallbacks()
{
    ModuleCallbacks* callbacks = ModuleCallbacks::Get();
    if (callbacks == nullptr)
        return;
    callbacks->Register<ModuleList::NativeBindingRegistration>(&NavigationModule::RegisterNativeCalls);
    callbacks->Register<ModuleList::NativeBindingRegistration>(&RegisterSceneCalls);
    callbacks->Register<ModuleList::ModuleInitialise>(&NavigationModule::RegisterTransfers);
}

// Installed as the frame loop's behaviour hook in SetUp. Scripts get their update only while the
// frame active flag is set.
void UpdateBehaviours()
{
    if (GetFrameActiveFlag())
        BehaviourUpdateList::GetUpdateList()->Run();
}

class NavigationSceneMonoTest : public MonoScriptWorldTest {
protected:
    NavigationSceneMonoTest() : MonoScriptWorldTest(UserAssembly, UserNamespace) {}

    void RegisterTestClasses() override { NavigationModule::RegisterClasses(); }

    void SetUp() override
    {
        // The clock and the initialiser come before the base SetUp, because that call runs the
        // engine start-up and the runtime start, which registers the native calls. Set later, the
        // navigation and mover calls would miss that registration.
        FakeTimePlatform::Install();
        SetModuleStaticInitialiser(ModuleStaticInitialiser::Navigation, &NavigationCallbacks);
        MonoScriptWorldTest::SetUp();
        // A failed assertion in the base SetUp returns from that function only, so without this
        // check the lines below would work on a world that is half built.
        if (HasFatalFailure())
            return;
        manager = GetNavMeshManager();
        ASSERT_NE(manager, nullptr);
        areas = static_cast<NavAreaSettings*>(ProduceObject(&NavAreaSettings::typeRecord, 0, Label68, CreateMode::Normal));
        areas->Reset();
        SetGlobalManager(NavAreaSettings::GlobalManagerSlot, areas);
        time = static_cast<TimeManager*>(ProduceObject(&TimeManager::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        ASSERT_NE(time, nullptr);
        // The manager gets its defaults before it goes into the global slot, so whoever looks it
        // up there finds it initialised.
        time->ResetToDefaults();
        time->Reset(true);
        SetGlobalManager(TimeManager::GlobalManagerSlot, time);
        FrameHookTable::Get().SetHook(FrameHookSlot::UpdateBehaviours, &UpdateBehaviours);
        SetGlobalFlag(true);
        // Calls into the user assembly, so it has to follow the base SetUp, which loads it. The
        // first case compares the journal's whole text and needs it to start out empty.
        Invoke("Journal", "Clear");
    }
    void TearDown() override
    {
        SetGlobalFlag(false);
        FrameHookTable::Get().SetHook(FrameHookSlot::UpdateBehaviours, nullptr);
        // Emptied while the object store still exists: the base TearDown destroys the store, and
        // the slot must not go on naming an object from it.
        SetGlobalManager(NavAreaSettings::GlobalManagerSlot, nullptr);
        MonoScriptWorldTest::TearDown();
        FrameHookTable::Get().SetHook(FrameHookSlot::NavigationUpdate, nullptr);
        FrameHookTable::Get().SetHook(FrameHookSlot::NavigationLateUpdate, nullptr);
        ResetTimePlatformSlots();
    }

    // Calls a method of a user class with no target instance and at most one object argument. A
    // null argument means that none is pushed, so a null cannot be passed to a method this way. A
    // script exception fails the case but does not end it, so callers must cope with a null
    // result, as Text and Unbox do.
    ScriptObjectPtr Invoke(const char* className, const char* method, ScriptObjectPtr argument = nullptr)
    {
        ScriptInvocation invocation(ScriptCore::FindMethod(UserAssembly, UserNamespace, className, method));
        if (argument != nullptr)
            invocation.PushObject(argument);
        ScriptObjectPtr exception = nullptr;
        ScriptObjectPtr result = invocation.Invoke(&exception);
        EXPECT_EQ(exception, nullptr) << method;
        return result;
    }
    std::string Text(ScriptObjectPtr result)
    {
        // A null result gets a text of its own, so a comparison can tell it from an empty string.
        return result != nullptr ? ScriptString::ToStdString(static_cast<ScriptStringPtr>(result)) : "<null>";
    }
    // Copies the value out of the boxed object, whose payload address comes from the installed
    // object layout. T must have the size of the managed value type, as int32_t has for an int; a
    // null box gives zero.
    template <class T>
    T Unbox(ScriptObjectPtr boxed)
    {
        T value{};
        if (boxed != nullptr)
            std::memcpy(&value, ScriptLayoutBoxedValue(GetScriptObjectLayout(), boxed), sizeof(value));
        return value;
    }

    // The floor: 4 x 4 tiles of 10 x 10 unit quads.
    void LoadFloor()
    {
        auto* asset = static_cast<NavMeshData*>(ProduceObject(&NavMeshData::typeRecord, 0, Label68, CreateMode::Normal));
        asset->params = NavTileBuilder::Params();
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 4; ++x) {
                const std::vector<uint8_t> bytes = NavTileBuilder::Build(NavTileBuilder::Grid(x, y, TileSize, 10));
                asset->tiles.emplace_back();
                ASSERT_TRUE(asset->tiles.back().Resize(static_cast<uint32_t>(bytes.size())));
                std::memcpy(asset->tiles.back().Data(), bytes.data(), bytes.size());
            }
        // The expected 1 is also the number ShowsSource passes in both of its lookups, so they
        // have to change together.
        ASSERT_EQ(manager->LoadData(*asset), 1);
    }
    Behaviour* AddScript(Entity* entity, const char* className)
    {
        ScriptClassPtr klass = UserClass(className);
        // EXPECT rather than ASSERT, since ASSERT needs a function that returns void. The caller
        // asserts on the returned behaviour instead.
        EXPECT_NE(klass, nullptr) << className;
        ScriptAsset::CreateForClass(klass);
        CoreString error;
        Component* added = AddComponentByName(entity, className, &error);
        EXPECT_NE(added, nullptr) << error.c_str();
        return Behaviour::Cast(added);
    }
    // Gives null when the entity has no component of the type or of one derived from it; callers
    // assert on that where they go on to use the result.
    template <class T>
    static T* Get(Entity* entity)
    {
        return static_cast<T*>(entity->QueryComponentByTypeRange(T::typeRecord));
    }
    void RunFrame()
    {
        // The clock moves first, then the time manager reads it, then the frame runs, so the frame
        // sees the new time. In another order it would work with the time of the frame before.
        FakeTimePlatform::now += FrameSeconds;
        time->Update();
        FrameLoop::RunFrame();
    }
    // True when the cell shows the asset's own tile.
    bool ShowsSource(int32_t x, int32_t y) const
    {
        const NavPolyRef ref = manager->GetMesh()->GetTileRefAt(x, y, 1);
        const NavMeshTile* tile = ref != 0 ? manager->GetMesh()->GetTileByRef(ref) : nullptr;
        const DynamicArray<uint8_t>* source = manager->FindSourceTile(1, x, y);
        // Compares addresses, not contents: a rebuilt tile counts as different even if its bytes
        // were equal. A cell without a tile or without a source gives false.
        return tile != nullptr && source != nullptr && tile->data == source->Data();
    }

    NavMeshManager* manager = nullptr;
    NavAreaSettings* areas = nullptr;
    TimeManager* time = nullptr;
};

}  // namespace

TEST_F(NavigationSceneMonoTest, AScriptedAgentWalksRoundACarvedBoxThatGivesItsTilesBackWhenMoved)
{
    LoadFloor();
    Entity* box = Entity::CreateWithComponentsAndFlags("box", true, 0, {"Transform"});
    box->GetTransform()->SetPosition(BoxAt);
    Entity::AddComponentsByName(box, {"NavObstacle"});
    NavObstacle* obstacle = Get<NavObstacle>(box);
    ASSERT_NE(obstacle, nullptr);
    obstacle->SetShape(NavObstacle::Box);
    obstacle->SetExtents(Vector3f(BoxHalf, BoxHalf, BoxHalf));
    obstacle->SetCarving(true);
    // Handed over before the Walker behaviour is added, so the script already knows the box when
    // its first update runs.
    Invoke("Walker", "SetBox", ScriptObject::GetOrCreateWrapper(obstacle));

    Entity* walker = Entity::CreateWithComponentsAndFlags("walker", true, 0, {"Transform"});
    // Start and goal (20, 32) share the box's x of 20, so the straight way runs through the middle
    // of the box and only a detour can keep clear of it.
    walker->GetTransform()->SetPosition(Vector3f(20.0f, 0.0f, 8.0f));
    Entity::AddComponentsByName(walker, {"NavAgent"});
    NavAgent* agent = Get<NavAgent>(walker);
    ASSERT_NE(agent, nullptr);
    ASSERT_NE(AddScript(walker, "Walker"), nullptr);

    // The resting box is carved after its time to stationary: the four tiles round the middle.
    for (int frame = 0; frame < 30; ++frame)
        RunFrame();
    const NavObstacleEntry& entry = manager->GetObstacleEntry(obstacle->GetManagerIndex());
    // A handle of -1 stands for none. An obstacle is expected to hold one of the two handles at a
    // time, and the checks after the move expect the reverse of these.
    EXPECT_NE(entry.carveHandle, -1);
    EXPECT_EQ(entry.crowdHandle, -1) << "at rest it is carved, not avoided";
    for (int32_t y = 1; y <= 2; ++y)
        for (int32_t x = 1; x <= 2; ++x)
            EXPECT_FALSE(ShowsSource(x, y)) << x << "," << y;
    EXPECT_TRUE(ShowsSource(0, 0)) << "a tile far from the box keeps its source";

    // The agent walks; the widened footprint stays free of it all the way.
    const float keepOut = BoxHalf + agent->GetRadius() * 0.9f;
    // Starts far above any distance on the floor, so the first frame's value replaces it.
    float closest = 1e9f;
    int frames = 0;
    // The journal is read before each frame, so the loop ends right after the frame in which the
    // script noted its arrival, or at the frame limit.
    for (; frames < 900 && Text(Invoke("Journal", "Text")).find("arrived") == std::string::npos; ++frames) {
        RunFrame();
        const Vector3f at = walker->GetTransform()->GetPosition();
        // The larger of the two axis distances measures against a square. At (21.2, 21.2) it gives
        // 1.2, while the straight distance of about 1.7 would hide that the agent is close to the
        // corner.
        const float outside = std::max(std::fabs(at.x - BoxAt.x), std::fabs(at.z - BoxAt.z));
        closest = std::min(closest, outside);
    }
    const std::string journal = Text(Invoke("Journal", "Text"));
    // The whole text is compared, so each word must appear once and in this order, and a walk that
    // hit the frame limit fails here. No frame runs between the loop and this read, so the script
    // has to arrive and move the box within the same frame.
    EXPECT_EQ(journal, "sent corners arrived moved");
    EXPECT_GT(closest, keepOut) << "the agent entered the box's footprint widened by its radius";
    const Vector3f end = walker->GetTransform()->GetPosition();
    EXPECT_NEAR(end.x, 20.0f, 0.3f);
    EXPECT_NEAR(end.z, 32.0f, 0.3f);

    // The corners the script read go round the box: one lies beside it, off the straight line.
    const int32_t corners = Unbox<int32_t>(Invoke("Journal", "CornerCount"));
    // Two points describe a straight line, so a path that bends needs at least three.
    ASSERT_GE(corners, 3);
    bool roundTheBox = false;
    for (int32_t i = 0; i < corners; ++i) {
        // Built by hand because Invoke passes only object arguments, and this method takes an
        // integer.
        ScriptInvocation x(ScriptCore::FindMethod(UserAssembly, UserNamespace, "Journal", "CornerX"));
        x.PushInt(i);
        ScriptObjectPtr exception = nullptr;
        const float cornerX = Unbox<float>(x.Invoke(&exception));
        if (std::fabs(cornerX - BoxAt.x) >= BoxHalf + agent->GetRadius() * 0.9f)
            roundTheBox = true;
    }
    EXPECT_TRUE(roundTheBox);

    // The script moved the box: the next frame's late update makes it a crowd obstacle and
    // completes the restore at the frame after's navigation update.
    RunFrame();
    EXPECT_EQ(manager->GetObstacleEntry(obstacle->GetManagerIndex()).carveHandle, -1);
    EXPECT_NE(manager->GetObstacleEntry(obstacle->GetManagerIndex()).crowdHandle, -1);
    RunFrame();
    for (int32_t y = 1; y <= 2; ++y)
        for (int32_t x = 1; x <= 2; ++x)
            EXPECT_TRUE(ShowsSource(x, y)) << x << "," << y;
}

TEST_F(NavigationSceneMonoTest, ScriptsMeetTheExceptionsOfDestroyedAgentsAndMissingPaths)
{
    LoadFloor();
    Entity* gone = Entity::CreateWithComponentsAndFlags("gone", true, 0, {"Transform"});
    Entity::AddComponentsByName(gone, {"NavAgent"});
    // The wrapper has to be made while the agent still exists; the script later receives it as a
    // reference whose native object is gone.
    ScriptObjectPtr destroyed = ScriptObject::GetOrCreateWrapper(Get<NavAgent>(gone));
    Entity* live = Entity::CreateWithComponentsAndFlags("live", true, 0, {"Transform"});
    live->GetTransform()->SetPosition(Vector3f(5.0f, 0.0f, 5.0f));
    Entity::AddComponentsByName(live, {"NavAgent"});
    ScriptObjectPtr liveWrapper = ScriptObject::GetOrCreateWrapper(Get<NavAgent>(live));
    DestroyObjectChecked(gone, false);
    RunFrame();

    ScriptInvocation invocation(ScriptCore::FindMethod(UserAssembly, UserNamespace, "Cases", "Exceptions"));
    invocation.PushObject(destroyed);
    invocation.PushObject(liveWrapper);
    ScriptObjectPtr exception = nullptr;
    // The script catches what each step throws and returns the type names as one text, "none"
    // where nothing was thrown. The outer exception therefore stays null, and the order of the
    // seven words is the order of the steps.
    EXPECT_EQ(Text(invocation.Invoke(&exception)),
              "NullReferenceException NullReferenceException ArgumentNullException ArgumentNullException none none "
              "NullReferenceException");
    EXPECT_EQ(exception, nullptr);
}
