// The scene manager without loading: the scene records and their states, activation and the
// active scene after unloads, the lookups, keeping objects in the surviving scene, the roots
// of new objects, the per-scene managers, refused load modes and unknown scenes, and the
// release of every scene at destruction.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/assets/asset_archive_manager.h"
#include "runtime/load_operation.h"
#include "runtime/scene_load_operation.h"
#include "runtime/scene_teardown.h"
#include "tests/files/archive/archive_test_support.h"
#include "tests/runtime/scene_test_support.h"
#include "tests/support/report_capture.h"

namespace {

class SceneManagerTest : public SceneTest {
protected:
    // A loaded scene with a path, made the way CreateEmptyScene makes one.
    Scene* LoadedScene(const char* path, int32_t buildIndex = -1)
    {
        Scene* scene = manager->CreateEmptyScene();
        scene->SetPath(path, Hash128{});
        (void)buildIndex;
        return scene;
    }
};

}  // namespace

TEST_F(SceneManagerTest, AnEmptySceneIsLoadedWithADefaultObjectForEachRegisteredSlot)
{
    Scene* scene = manager->CreateEmptyScene();
    EXPECT_EQ(scene->GetState(), SceneLoadState::Loaded);
    EXPECT_LT(scene->GetHandle(), 0);
    EXPECT_EQ(scene->GetHandle() % 2, 0);
    EXPECT_EQ(scene->GetSceneObject(24), nullptr);  // no class registered for slot 24
    NativeObject* render = scene->GetSceneObject(25);
    ASSERT_NE(render, nullptr);
    EXPECT_TRUE(render->IsDerivedFrom(TestRenderSettings::typeRecord));
    EXPECT_STREQ(render->GetName(), "RenderSettings");
    EXPECT_EQ(StoreEventLog::Count(render->GetInstanceId(), "loaded 0"), 1);
    ASSERT_NE(scene->GetSceneObject(26), nullptr);
    EXPECT_EQ(GetGlobalManager(25), nullptr);  // not installed until active

    EXPECT_TRUE(manager->SetActiveScene(scene));
    EXPECT_EQ(GetGlobalManager(25), render);
    EXPECT_FALSE(manager->SetActiveScene(scene));  // already active
    EXPECT_EQ(SceneEvents::events, std::vector<std::string>{"active 0 -> " + Handle(scene)});
}

TEST_F(SceneManagerTest, OfTwoObjectsOfASceneManagerClassTheFirstStaysWithOneError)
{
    auto* first = static_cast<TestRenderSettings*>(ProduceObject(&TestRenderSettings::typeRecord, 0, Label50, CreateMode::Normal));
    auto* second = static_cast<TestRenderSettings*>(ProduceObject(&TestRenderSettings::typeRecord, 0, Label50, CreateMode::Normal));
    LoadQueue queue;
    queue.Init(Label68);
    queue.Add(first);
    queue.Add(second);
    Scene* scene = manager->CreateEmptyScene();
    ReportCapture reports;
    scene->CollectSceneObjects(queue);
    EXPECT_EQ(reports.CountContaining({"RenderSettings"}), 1u);
    EXPECT_EQ(scene->GetSceneObject(25), first);
    // The lighting settings had no object: a default one.
    NativeObject* lighting = scene->GetSceneObject(26);
    ASSERT_NE(lighting, nullptr);
    EXPECT_STREQ(lighting->GetName(), "LightingSettings");
    queue.Release();
}

TEST_F(SceneManagerTest, UnloadingTheActiveSceneActivatesTheFirstOtherBeforeItsObjectsGo)
{
    Scene* first = manager->CreateEmptySceneAndActivate();
    Scene* second = manager->CreateEmptyScene();
    Scene* third = manager->CreateEmptyScene();
    Entity* root = MakeRoot("in the first scene");
    first->LinkRoot(root->GetTransform());
    const int32_t rootId = root->GetInstanceId();
    bool rootLiveAtChange = false;
    static bool* seen = nullptr;
    static int32_t watched = 0;
    seen = &rootLiveAtChange;
    watched = rootId;
    auto listener = +[](Scene*, Scene*) { *seen = InstanceIdMap::Get()->Find(watched) != nullptr; };
    GlobalCallbacks::Get().Register<GlobalList::ActiveSceneChanged>(listener);
    SceneEvents::events.clear();
    const std::string firstHandle = Handle(first);

    EXPECT_TRUE(manager->UnloadSceneNow(first));  // frees the record
    GlobalCallbacks::Get().Unregister<GlobalList::ActiveSceneChanged>(listener);
    EXPECT_EQ(manager->GetActiveScene(), second);
    EXPECT_TRUE(rootLiveAtChange);
    EXPECT_FALSE(IsLive(rootId));
    EXPECT_EQ(SceneEvents::events,
              (std::vector<std::string>{"active " + firstHandle + " -> " + Handle(second), "unloaded " + firstHandle}));
    EXPECT_EQ(manager->LoadedScenes().Size(), 2u);
    EXPECT_NE(manager->FindSceneByHandle(third->GetHandle()), nullptr);
}

TEST_F(SceneManagerTest, TheOnlyLoadedSceneIsNotUnloadedAndADirectUnloadClearsTheActiveScene)
{
    Scene* only = manager->CreateEmptySceneAndActivate();
    only->SetPath("Assets/only.scene", Hash128{});
    {
        ReportCapture reports;
        EXPECT_FALSE(manager->UnloadSceneNow(only));
        EXPECT_EQ(manager->UnloadSceneAsync(only), nullptr);
        EXPECT_EQ(reports.CountContaining({"Assets/only.scene", "-1"}), 2u);
    }
    EXPECT_EQ(only->GetState(), SceneLoadState::Loaded);
    SceneEvents::events.clear();
    const std::string onlyHandle = Handle(only);
    // A caller that skips the check: the scene goes, and no dangling active scene is left.
    manager->UnloadScene(only);
    EXPECT_EQ(manager->GetActiveScene(), nullptr);
    EXPECT_TRUE(manager->RemoveScene(only));
    EXPECT_EQ(manager->GetSceneForNewObjects(), nullptr);
    EXPECT_EQ(SceneEvents::events, std::vector<std::string>{"unloaded " + onlyHandle});
}

TEST_F(SceneManagerTest, TheStatesFollowTheirTransitions)
{
    Scene* active = manager->CreateEmptySceneAndActivate();
    Scene* loading = Scene::Create("Assets/a.scene", "", Hash128{}, -1);
    EXPECT_EQ(loading->GetState(), SceneLoadState::NotLoaded);
    loading->Release();

    Scene* created = nullptr;
    SceneLoadOperation* operation =
        manager->CreateSceneAndLoadAsync("Assets/b.scene", folder + "/missing.bin", "", Hash128{}, -1, 1, false, &created);
    ASSERT_NE(operation, nullptr);
    EXPECT_EQ(created->GetState(), SceneLoadState::Loading);
    EXPECT_FALSE(manager->CanUnloadScene(created));  // still loading
    {
        ReportCapture quiet;
        GetBackgroundJobWorker().Flush();
    }
    EXPECT_EQ(created->GetState(), SceneLoadState::Loaded);
    EXPECT_EQ(manager->LoadingScenes().Size(), 0u);
    operation->Release();

    const int32_t createdHandle = created->GetHandle();
    UnloadSceneOperation* unload = manager->UnloadSceneAsync(created);
    ASSERT_NE(unload, nullptr);
    EXPECT_EQ(created->GetState(), SceneLoadState::Unloading);
    EXPECT_FALSE(manager->CanUnloadScene(created));  // already unloading
    GetBackgroundJobWorker().Flush();
    EXPECT_EQ(manager->FindSceneByHandle(createdHandle), nullptr);
    unload->Release();

    Scene* merged = manager->CreateEmptyScene();
    Entity* root = MakeRoot("merged root");  // joins the active scene
    Transform::UnlinkFromScene(root->GetTransform());
    merged->LinkRoot(root->GetTransform());
    EXPECT_EQ(Transform::GetScene(root->GetTransform()), merged);
    EXPECT_TRUE(manager->MergeScenes(merged, active));
    EXPECT_EQ(Transform::GetScene(root->GetTransform()), active);
    EXPECT_EQ(active->CountRoots(), 1u);
    EXPECT_TRUE(IsLive(root->GetInstanceId()));
    EXPECT_EQ(manager->LoadedScenes().Size(), 1u);
}

TEST_F(SceneManagerTest, OnlyTheHandleLookupFindsTheSurvivingScene)
{
    Scene& surviving = manager->SurvivingScene();
    EXPECT_EQ(surviving.GetState(), SceneLoadState::Loaded);
    EXPECT_EQ(surviving.GetPath().size(), 17u);
    EXPECT_EQ(manager->FindSceneByHandle(surviving.GetHandle()), &surviving);
    EXPECT_EQ(manager->FindSceneByPath(surviving.GetPath()), nullptr);
    EXPECT_EQ(manager->FindSceneByBuildIndex(-1), nullptr);
    EXPECT_EQ(manager->FindSceneByName(surviving.GetName()), nullptr);
}

TEST_F(SceneManagerTest, NamesMatchByLastComponentOrWholeIgnoringAsciiCase)
{
    Scene* level = LoadedScene("Assets/Levels/Level One.scene");
    Scene* nested = LoadedScene("Assets/Other/menu.scene");
    nested->SetName("Menus/Main");
    struct Case {
        const char* query;
        Scene* expected;
    };
    const Case cases[] = {
        {"level one", level},  {"LEVEL ONE", level},  {"Level", nullptr},     {"main", nested},
        {"menus/main", nested}, {"MENUS/MAIN", nested}, {"other/main", nullptr}, {"Level One.scene", nullptr},
    };
    for (const Case& entry : cases)
        EXPECT_EQ(manager->FindSceneByName(entry.query), entry.expected) << entry.query;
    EXPECT_EQ(manager->FindSceneByPath("Assets/Levels/Level One.scene"), level);
    EXPECT_EQ(manager->FindSceneByPath("assets/levels/level one.scene"), nullptr);  // byte for byte
}

TEST_F(SceneManagerTest, OnlyARootIsKeptAndItJoinsTheSurvivingScene)
{
    Scene* scene = manager->CreateEmptySceneAndActivate();
    Entity* root = MakeRoot("root");
    Entity* child = MakeRoot("child");
    Transform::SetParent(child->GetTransform(), root->GetTransform(), 0);
    EXPECT_EQ(Transform::GetScene(root->GetTransform()), scene);  // new roots join the active scene
    {
        ReportCapture reports;
        EXPECT_FALSE(manager->MoveToSurvivingScene(child));
        EXPECT_EQ(reports.CountContaining({"root objects"}), 1u);
        EXPECT_FALSE(manager->MoveToSurvivingScene(GetGlobalManager(25)));  // neither entity nor component
    }
    EXPECT_EQ(Transform::GetScene(child->GetTransform()), scene);
    EXPECT_TRUE(manager->MoveToSurvivingScene(root->GetTransform()));  // a component names its entity
    EXPECT_EQ(Transform::GetScene(root->GetTransform()), &manager->SurvivingScene());
    EXPECT_EQ(Transform::GetScene(child->GetTransform()), &manager->SurvivingScene());
    EXPECT_EQ(scene->CountRoots(), 0u);
    std::set<int32_t> kept;
    manager->CollectSurvivingRootIds(kept);
    EXPECT_EQ(kept, std::set<int32_t>{root->GetInstanceId()});
}

TEST_F(SceneManagerTest, NewObjectsJoinTheSceneBeingActivatedWhileNoneIsActive)
{
    Scene* scene = manager->CreateEmptyScene();
    manager->PushPendingActivation(scene);
    EXPECT_EQ(manager->GetSceneForNewObjects(), scene);
    Entity* root = MakeRoot("made during activation");
    EXPECT_EQ(Transform::GetScene(root->GetTransform()), scene);
    manager->FinishActivation(scene);
    EXPECT_EQ(manager->GetActiveScene(), scene);
    EXPECT_EQ(GetGlobalManager(25), scene->GetSceneObject(25));
}

TEST_F(SceneManagerTest, ModesWithoutAnActivationAreRefusedAndTheirSceneRemoved)
{
    for (const int32_t mode : {3, 4, 6, -1}) {
        ReportCapture reports;
        Scene* created = reinterpret_cast<Scene*>(uintptr_t(1));
        EXPECT_EQ(manager->CreateSceneAndLoadAsync("Assets/x.scene", "x", "", Hash128{}, -1, mode, false, &created),
                  nullptr);
        EXPECT_EQ(created, nullptr);
        EXPECT_EQ(reports.CountContaining({std::to_string(mode).c_str(), "mode"}), 1u) << mode;
        EXPECT_EQ(manager->LoadedScenes().Size(), 0u);
        EXPECT_EQ(manager->LoadingScenes().Size(), 0u);
    }
    EXPECT_FALSE(GetBackgroundJobWorker().HasWork());
}

TEST_F(SceneManagerTest, OnlyASingleLoadQueuesAnUnusedObjectPassBehindIt)
{
    for (const int32_t mode : {0, 1, 2, 5}) {
        SceneLoadOperation* operation = manager->CreateSceneAndLoadAsync(
            "Assets/x.scene", folder + "/missing.bin", "", Hash128{}, -1, mode, false, nullptr);
        ASSERT_NE(operation, nullptr);
        EXPECT_EQ(GetBackgroundJobWorker().QueuedCount(), mode == 0 ? 2u : 1u) << mode;
        manager->AbortLoadingScenes();
        GetBackgroundJobWorker().Stop();
        operation->Release();
    }
}

TEST_F(SceneManagerTest, AnUnknownSceneIsReportedAndCreatesNothing)
{
    struct Case {
        const char* name;
        int32_t buildIndex;
        const char* fragment;
    };
    const Case cases[] = {{"", 4, "build index 4"}, {"Nowhere", -1, "'Nowhere'"}, {"", -1, "no scene was named"}};
    for (const Case& entry : cases) {
        ReportCapture reports;
        EXPECT_EQ(manager->LoadSceneByNameOrIndexAsync(entry.name, entry.buildIndex, 1, false), nullptr);
        EXPECT_EQ(reports.CountContaining({entry.fragment}), 1u) << entry.fragment;
    }
    EXPECT_EQ(manager->LoadedScenes().Size(), 0u);
}

TEST_F(SceneManagerTest, DroppingTheLoadedScenesKeepsOnlyThoseStillLoading)
{
    Scene* loaded = manager->CreateEmptySceneAndActivate();
    Scene* other = manager->CreateEmptyScene();
    SceneLoadOperation* operation =
        manager->CreateSceneAndLoadAsync("Assets/l.scene", folder + "/missing.bin", "", Hash128{}, -1, 1, false, nullptr);
    Scene* loading = manager->LoadingScenes()[0];
    SceneEvents::events.clear();
    const std::vector<std::string> expected = {"unloaded " + Handle(loaded), "unloaded " + Handle(other)};
    manager->DropLoadedScenes();
    EXPECT_EQ(SceneEvents::events, expected);
    ASSERT_EQ(manager->LoadedScenes().Size(), 1u);
    EXPECT_EQ(manager->LoadedScenes()[0], loading);
    EXPECT_EQ(manager->GetActiveScene(), nullptr);
    manager->AbortLoadingScenes();
    GetBackgroundJobWorker().Stop();
    operation->Release();
}

TEST_F(SceneManagerTest, DestroyingTheManagerReleasesEveryScene)
{
    Scene* loaded = manager->CreateEmptyScene();
    SceneLoadOperation* operation =
        manager->CreateSceneAndLoadAsync("Assets/l.scene", folder + "/missing.bin", "", Hash128{}, -1, 1, false, nullptr);
    Scene* loading = manager->LoadingScenes()[0];
    loaded->AddReference();
    loading->AddReference();
    GetBackgroundJobWorker().Stop();
    EXPECT_EQ(loading->ReferenceCount(), 4);  // both arrays, the operation, the test
    SceneManager::Destroy();
    EXPECT_EQ(loaded->ReferenceCount(), 1);
    EXPECT_EQ(loading->ReferenceCount(), 2);  // the operation's and the test's
    operation->Release();
    EXPECT_EQ(loading->ReferenceCount(), 1);
    loaded->Release();
    loading->Release();
    SceneManager::Create();
}

// A registered scene archive names the scene once the object store has its file opened at
// the archive's location; the data file is that file with the fixed suffix.
TEST_F(SceneManagerTest, AnArchiveSceneResolvesOnceItsFileIsOpenedThere)
{
    AssetArchiveManager::Create();
    auto* archive =
        static_cast<AssetArchive*>(ProduceObject(&AssetArchive::typeRecord, 0, Label50, CreateMode::Normal));
    archive->SetSceneArchive(true);
    archive->Entries().emplace("Assets/Levels/Intro.scene", AssetArchiveEntry{});
    archive->RebuildLookups();
    CurrentArchive bytes;
    bytes.blocks = {StoredBlock(TextBytes("scene"))};
    bytes.nodes = {{0, 5, 4, "BuildPlayer-Intro"}};
    MountedBytes mounted(bytes.Build());
    ASSERT_EQ(mounted.result, ArchiveReadOk);
    archive->AttachStorage(mounted.archive);
    AssetArchiveManager::Get()->Register(archive);

    SceneReference reference;
    EXPECT_FALSE(manager->ResolveSceneReference("Intro", -1, reference));  // not opened there yet
    const std::string file = "archive:/BuildPlayer-Intro/BuildPlayer-Intro";
    ASSERT_TRUE(store->OpenFileAt(file, WriteRecords("intro.bin", {{1, 11}}), 0, 0, -1));
    ASSERT_TRUE(manager->ResolveSceneReference("Intro", -1, reference));
    EXPECT_EQ(reference.path, "Assets/Levels/Intro.scene");
    EXPECT_EQ(reference.file, CoreString(file.c_str()));
    EXPECT_EQ(reference.dataFile, CoreString((file + SceneManager::ArchiveDataFileSuffix).c_str()));
    EXPECT_EQ(reference.buildIndex, -1);

    store->CloseFile(file, true);
    AssetArchiveManager::Get()->Unregister(archive);
    archive->DetachStorage();
    NativeObject::Destroy(archive);
    AssetArchiveManager::Destroy();
}
