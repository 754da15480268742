/*
 * Exercises the script calls on scenes and on the scene manager: lookup, creation, renaming,
 * merging, moving entities, unloading and listing roots. Scripts hold a scene as an integer
 * handle, and most calls here pass handles in or receive one through an out pointer, which the
 * tests fill with a marker value beforehand to see whether it was written. The fixture installs a
 * build list and a scene manager with three scenes, and the expected indices and counts below
 * follow from that set-up.
 */
#include <gtest/gtest.h>

#include <string>

#include "objects/build_configuration.h"
#include "objects/entity.h"
#include "objects/global_manager_table.h"
#include "objects/native_object.h"
#include "objects/transform/transform.h"
#include "runtime/background_job_worker.h"
#include "runtime/scene.h"
#include "runtime/scene_manager.h"
#include "tests/scripting/bindings/binding_fixture.h"

namespace {

// Three loaded scenes (A and B saved under Assets/Levels, C made by a script) and a build list of
// four scenes.
class SceneBindingsTest : public BindingTest {
protected:
    void SetUp() override
    {
        BindingTest::SetUp();
        if (HasFatalFailure())
            return;
        build = static_cast<BuildConfiguration*>(
            ProduceObject(&BuildConfiguration::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        ASSERT_NE(build, nullptr);
        // The position in this list is the build index: A is 0, B is 1, D is 2 and E is 3. D and E
        // are never loaded, and the scene C is not listed at all.
        for (const char* path : {"Assets/Levels/A.scene", "Assets/Levels/B.scene", "Assets/Levels/D.scene",
                                 "Assets/Levels/E.scene"})
            build->scenePaths.emplace_back(path);
        SetGlobalManager(BuildConfiguration::Slot, build);
        SceneManager::Create();
        manager = SceneManager::Get();
        // The order of creation fixes the loaded indices: a is 0, b is 1 and c is 2. The first two
        // take their names from their paths, while c has a name and no path, which is what makes
        // it renameable later.
        a = manager->CreateEmptyScene();
        a->SetPath("Assets/Levels/A.scene", Hash128{});
        b = manager->CreateEmptyScene();
        b->SetPath("Assets/Levels/B.scene", Hash128{});
        c = manager->CreateEmptyScene();
        c->SetName("C");
        manager->SetActiveScene(a);
        reports.Clear();
    }
    void TearDown() override
    {
        // The worker goes first, so that no background job is left running while the scenes and
        // the build list are taken down. The global slot is likewise cleared before the object it
        // points to is destroyed.
        DestroyBackgroundJobWorker();
        SceneManager::Destroy();
        SetGlobalManager(BuildConfiguration::Slot, nullptr);
        NativeObject::Destroy(build);
        BindingTest::TearDown();
    }

    int32_t HandleFrom(const char* entry, int32_t argument)
    {
        // 99 is a marker: an entry that writes nothing returns it, which cannot be mistaken for
        // handle 0, the answer for no scene.
        int32_t handle = 99;
        Call<void>(entry, argument, &handle);
        return handle;
    }
    // Makes an entity a root of the given scene. Roots are appended, so the order of calls for one
    // scene is the order in which its roots are listed.
    Entity* RootIn(Scene* scene, const char* name)
    {
        Entity* entity = MakeEntity(name);
        // A new root joins the active scene's list first.
        Transform::UnlinkFromScene(entity->GetTransform());
        Transform::LinkToScene(entity->GetTransform(), scene);
        return entity;
    }

    BuildConfiguration* build = nullptr;
    SceneManager* manager = nullptr;
    Scene* a = nullptr;
    Scene* b = nullptr;
    Scene* c = nullptr;
};

}  // namespace

TEST_F(SceneBindingsTest, HandleZeroIsNoSceneWithoutAskingTheManager)
{
    EXPECT_FALSE(Call<int32_t>("Engine.Core.Scenes.Scene::IsValid", 0));
    EXPECT_TRUE(Call<int32_t>("Engine.Core.Scenes.Scene::IsValid", a->GetHandle()));
    // For handle 0 the getters return neutral values (-1, 0 and null) instead of raising.
    EXPECT_EQ(Call<int32_t>("Engine.Core.Scenes.Scene::GetBuildIndex", 0), -1);
    EXPECT_EQ(Call<int32_t>("Engine.Core.Scenes.Scene::GetLoadingState", 0), 0);
    EXPECT_EQ(Call<ScriptStringPtr>("Engine.Core.Scenes.Scene::GetName", 0), nullptr);
    EXPECT_EQ(TextOf(Call<ScriptStringPtr>("Engine.Core.Scenes.Scene::GetName", b->GetHandle())), "B");
}

TEST_F(SceneBindingsTest, IndicesAreCheckedAgainstTheLoadedAndTheBuildLists)
{
    // Index 3 is the first one past the three loaded scenes. The out pointer is null, so the range
    // has to be checked before any result is written.
    Call<void>("Engine.Core.Scenes.SceneManager::GetSceneAt", 3, static_cast<int32_t*>(nullptr));
    EXPECT_EQ(Raised(), "IndexOutOfRangeException: Scene index 3 is out of range (3 loaded scenes)");
    EXPECT_EQ(HandleFrom("Engine.Core.Scenes.SceneManager::GetSceneAt", 2), c->GetHandle());

    // Build index 2 is D, which is listed but not loaded, so the answer is handle 0 without an
    // exception. Only an index outside 0 to 3 raises, as the loop below shows, and then the handle
    // stays unwritten.
    EXPECT_EQ(HandleFrom("Engine.Core.Scenes.SceneManager::GetSceneByBuildIndex", 2), 0);
    EXPECT_EQ(Raised(), "");
    for (int32_t index : {4, -1}) {
        int32_t handle = 99;
        Call<void>("Engine.Core.Scenes.SceneManager::GetSceneByBuildIndex", index, &handle);
        const std::string raised = Raised();
        // rfind with position 0 can only match at the start, so this tests the prefix; the rest of
        // the message need only contain the index.
        EXPECT_EQ(raised.rfind("ArgumentException: ", 0), 0u) << index;
        EXPECT_NE(raised.find(std::to_string(index)), std::string::npos) << raised;
        EXPECT_EQ(handle, 99);
    }
    EXPECT_EQ(Call<int32_t>("Engine.Core.Scenes.SceneManager::GetSceneCountInBuildSettings"), 4);
    // Unlike the handle lookup above, the path lookup answers an index out of range with an empty
    // text.
    EXPECT_EQ(TextOf(Call<ScriptStringPtr>("Engine.Core.Scenes.SceneManager::GetScenePathByBuildIndex", 9)), "");
    EXPECT_EQ(TextOf(Call<ScriptStringPtr>("Engine.Core.Scenes.SceneManager::GetScenePathByBuildIndex", 2)),
              "Assets/Levels/D.scene");
    EXPECT_EQ(Call<int32_t>("Engine.Core.Scenes.SceneManager::GetBuildIndexByScenePath", Text("Nowhere")), -1);
}

TEST_F(SceneBindingsTest, CreatingAScene)
{
    int32_t handle = 99;
    Call<void>("Engine.Core.Scenes.SceneManager::CreateScene", NullText(), &handle);
    const std::string raised = Raised();
    EXPECT_EQ(raised.rfind("ArgumentNullException: ", 0), 0u) << raised;
    EXPECT_NE(raised.find("sceneName"), std::string::npos) << raised;
    Call<void>("Engine.Core.Scenes.SceneManager::CreateScene", Text(""), &handle);
    EXPECT_EQ(RaisedKind(), "ArgumentException");
    // Neither the null nor the empty name may have touched the handle.
    EXPECT_EQ(handle, 99);
    Call<void>("Engine.Core.Scenes.SceneManager::CreateScene", Text("Fresh"), &handle);
    EXPECT_EQ(Raised(), "");
    Scene* made = manager->FindSceneByHandle(handle);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetName(), "Fresh");
    EXPECT_EQ(made->GetState(), SceneLoadState::Loaded);
    Call<void>("Engine.Core.Scenes.SceneManager::CreateScene", Text("Fresh"), &handle);
    EXPECT_EQ(Raised(), "ArgumentException: A scene named 'Fresh' already exists");
    // The three scenes of the fixture and the first "Fresh" make four; the refused duplicate added
    // none.
    EXPECT_EQ(manager->LoadedScenes().Size(), 4u);
}

TEST_F(SceneBindingsTest, ASavedSceneKeepsItsName)
{
    Call<void>("Engine.Core.Scenes.Scene::SetName", a->GetHandle(), Text("Other"));
    EXPECT_EQ(Raised(),
              "InvalidOperationException: Cannot rename the scene saved at 'Assets/Levels/A.scene': a saved scene "
              "keeps its name");
    EXPECT_EQ(a->GetName(), "A");
    // This scene has no path, so its name is free to change.
    Call<void>("Engine.Core.Scenes.Scene::SetName", c->GetHandle(), Text("Renamed"));
    EXPECT_EQ(c->GetName(), "Renamed");
    // Renaming through handle 0 is ignored without an exception.
    Call<void>("Engine.Core.Scenes.Scene::SetName", 0, Text("Nothing"));
    EXPECT_EQ(Raised(), "");
}

TEST_F(SceneBindingsTest, MergingChecksDestinationThenSource)
{
    int32_t loaded = a->GetHandle();
    int32_t missing = 12345;
    // Makes B a scene that the manager knows but that does not count as loaded, which sets it
    // apart from the unknown handle 12345.
    b->SetState(SceneLoadState::Loading);
    int32_t loading = b->GetHandle();
    // The first two rows have a fault on both sides, and the message names the destination, which
    // proves that it is checked first. The source is reported only in the last two rows, where the
    // destination is in order.
    const struct {
        int32_t* source;
        int32_t* destination;
        const char* raised;
    } cases[] = {
        {&loading, &missing, "ArgumentException: The destination scene is not valid (handle 12345)"},
        {&missing, &loading, "ArgumentException: The destination scene 'B' is not loaded"},
        {&missing, &loaded, "ArgumentException: The source scene is not valid (handle 12345)"},
        {&loading, &loaded, "ArgumentException: The source scene 'B' is not loaded"},
    };
    for (const auto& entry : cases) {
        Call<void>("Engine.Core.Scenes.Scene::MergeScenes", entry.source, entry.destination);
        EXPECT_EQ(Raised(), entry.raised);
    }
    // Merging a scene into itself does nothing: no exception, and the scene is not removed as a
    // merged source would be.
    Call<void>("Engine.Core.Scenes.Scene::MergeScenes", &loaded, &loaded);
    EXPECT_EQ(Raised(), "");
    EXPECT_EQ(manager->LoadedScenes().Size(), 3u);
}

TEST_F(SceneBindingsTest, OnlyRootEntitiesMoveAndJoinTheEndOfTheTarget)
{
    Entity* first = RootIn(c, "First");
    Entity* mover = RootIn(a, "Mover");
    Entity* child = MakeEntity("Child");
    // With a parent the entity is no longer a root, which is the only reason its move is refused
    // below.
    Parent(child, mover);
    int32_t target = c->GetHandle();
    Call<void>("Engine.Core.Scenes.SceneManager::MoveEntityToScene", WrapperOf(child), &target);
    EXPECT_EQ(Raised(), "ArgumentException: Only root entities can be moved between scenes");
    Call<void>("Engine.Core.Scenes.SceneManager::MoveEntityToScene", WrapperOf(mover), &target);
    EXPECT_EQ(Raised(), "");
    DynamicArray<Transform*> roots(LabelTempThread);
    c->GetRoots(roots);
    // The moved entity comes after the root that was already there. The child went along under its
    // parent, so it is no root of either scene and the old scene has none left.
    ASSERT_EQ(roots.Size(), 2u);
    EXPECT_EQ(roots[0], first->GetTransform());
    EXPECT_EQ(roots[1], mover->GetTransform());
    EXPECT_EQ(a->CountRoots(), 0u);
}

TEST_F(SceneBindingsTest, UnloadingFindsTheSceneByPathNameOrIndex)
{
    int32_t success = 7;
    // The immediate form is refused inside physics callbacks.
    const uint32_t guard = SetCallbackGuardFlags(CallbackGuardPhysicsCallbacks);
    Call<ScriptObjectPtr>("Engine.Core.Scenes.SceneManager::UnloadScene", Text("B"), -1, 1, &success);
    // The earlier flags return before anything is checked, so the unloads below run outside the
    // simulated callback.
    SetCallbackGuardFlags(guard);
    EXPECT_EQ(RaisedKind(), "InvalidOperationException");
    // The marker 7 is still there: a call that raises does not write the success flag.
    EXPECT_EQ(success, 7);

    Call<ScriptObjectPtr>("Engine.Core.Scenes.SceneManager::UnloadScene", Text("Levels/Nowhere"), -1, 0, &success);
    EXPECT_EQ(RaisedKind(), "ArgumentException");

    // The path is given without the Assets folder and the extension, and still finds
    // Assets/Levels/B.scene. With the immediate argument at 0 the scene is only marked as
    // unloading, and an operation object is returned for the script to follow.
    ScriptObjectPtr operation =
        Call<ScriptObjectPtr>("Engine.Core.Scenes.SceneManager::UnloadScene", Text("Levels/B"), -1, 0, &success);
    EXPECT_EQ(Raised(), "");
    EXPECT_EQ(success, 1);
    ASSERT_NE(operation, nullptr);
    EXPECT_EQ(ScriptObject::Class(operation), asyncOperationClass);
    EXPECT_EQ(b->GetState(), SceneLoadState::Unloading);

    success = 7;
    // The immediate form returns no operation, because the scene is already gone when the call
    // returns.
    EXPECT_EQ(Call<ScriptObjectPtr>("Engine.Core.Scenes.SceneManager::UnloadScene", Text("C"), -1, 1, &success), nullptr);
    EXPECT_EQ(success, 1);
    EXPECT_EQ(manager->FindSceneByName("C"), nullptr);
    // The script's reference on the operation goes with its object.
    Call<void>("Engine.Core.AsyncOperation::ReleaseOperation", operation);
}

TEST_F(SceneBindingsTest, RootEntitiesNeverOverrunTheListsArray)
{
    Entity* first = RootIn(c, "First");
    Entity* second = RootIn(c, "Second");
    Entity* third = RootIn(c, "Third");
    // A core list whose item array holds one slot fewer than the scene has roots.
    // The core library's list as the runtime lays it out: a constant first, then the items.
    ScriptClassPtr listClass = fake.AddClass(fake.CoreImage(), "System.Collections.Generic", "List`1", root);
    const ScriptTypePtr intType = ScriptFakeRuntime::TypeOf(fake.CoreClass("Int32"));
    fake.AddField(listClass, "DefaultCapacity", intType, 0x10 | 0x40 | 1);
    // The constant is declared ahead of this field, so the item array is not simply the first
    // field of the class.
    ScriptFieldPtr items = fake.AddField(listClass, "_items", ScriptFakeRuntime::TypeOf(fake.CoreClass("Array")), 1);
    fake.AddField(listClass, "_size", intType, 1);
    fake.AddField(listClass, "_version", intType, 1);
    ScriptObjectPtr list = fake.NewObject(listClass);
    ScriptArrayPtr shortArray = ScriptArray::New(entityClass, 8, 2);
    // The slot's address is the list object plus the offset of the field, and the reference is
    // stored through the runtime's own setter instead of a plain pointer write.
    GetScriptRuntimeApi().SetFieldRef(list, reinterpret_cast<char*>(list) + ScriptField::Offset(items),
                                      static_cast<ScriptObjectPtr>(shortArray));
    Call<void>("Engine.Core.Scenes.Scene::GetRootEntities", c->GetHandle(), list);
    EXPECT_EQ(Raised(), "");
    auto* now = static_cast<ScriptArrayPtr>(static_cast<ScriptObjectPtr>(fake.FieldWord(list, items)));
    // Three roots do not fit into two slots, so the list must now hold another array, here of
    // exactly three elements. The assertions stop the test before the reads below could go past
    // its end.
    ASSERT_NE(now, shortArray);
    ASSERT_EQ(ScriptArray::Length(now), 3u);
    EXPECT_EQ(ScriptArray::GetRef(now, 0), WrapperOf(first));
    EXPECT_EQ(ScriptArray::GetRef(now, 1), WrapperOf(second));
    EXPECT_EQ(ScriptArray::GetRef(now, 2), WrapperOf(third));
    // The old array is still empty, so nothing was written into it before it was replaced.
    EXPECT_EQ(ScriptArray::GetRef(shortArray, 0), nullptr);
    EXPECT_EQ(ScriptArray::GetRef(shortArray, 1), nullptr);
}
