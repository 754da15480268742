// Scene loads from fixture files through the worker and the object store: the single
// activation with its teardown and its order of events, the surviving scene's roots, the
// additive modes, the piecemeal integration of assets before activation, a material that finds
// its shader of the same file awake, a missing scene file,
// and the mode that also tells the physics manager.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/log/report_once.h"
#include "files/assets/asset_archive.h"
#include "files/assets/asset_archive_manager.h"
#include "objects/unreferenced_object_collector.h"
#include "runtime/global_manager_loading.h"
#include "runtime/load_operation.h"
#include "core/threads/sleep.h"
#include "runtime/scene_load_operation.h"
#include "runtime/scene_teardown.h"
#include "tests/runtime/scene_test_support.h"
#include "tests/support/report_capture.h"

namespace {

constexpr int32_t RenderSettingsClass = TestRenderSettings::PersistentId;

class SceneLoadOperationTest : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        physics = static_cast<TestPhysicsManager*>(
            ProduceObject(&TestPhysicsManager::typeRecord, 0, Label50, CreateMode::Normal));
        SetGlobalManager(9, physics);
        // Five objects with values of ten times their local id. Number 4 is the asset that
        // integrates ahead of the activation and number 5 is a global manager that the load leaves
        // out, so a finished load wakes four.
        sceneFile = WriteRecords("level.bin", {{1, 10, {0, 0}, RenderSettingsClass},
                                               {2, 20},
                                               {3, 30},
                                               {4, 40, {0, 0}, 27},
                                               {5, 50, {0, 0}, TestPhysicsManager::PersistentId}});
    }
    void TearDown() override
    {
        SetGlobalManager(9, nullptr);
        SceneTest::TearDown();
    }
    // With allowActivation false the operation can execute but not finish, which lets a test look
    // at the state in between. The caller ends by releasing the returned operation.
    SceneLoadOperation* Start(int32_t mode, Scene** outScene, bool allowActivation = true)
    {
        SceneLoadOperation* operation =
            manager->CreateSceneAndLoadAsync("Assets/Level.scene", sceneFile, "", Hash128{}, 3, mode, false, outScene);
        EXPECT_NE(operation, nullptr);
        // EXPECT_NE records a failure without leaving the function, so the null case still has to
        // be kept away from the call.
        if (operation != nullptr)
            operation->SetAllowActivation(allowActivation);
        return operation;
    }
    // Per-frame steps until the operation is done; the jobs behind it stay where they are.
    void RunUntilDone(AsyncOperation& operation)
    {
        BackgroundJobWorker& worker = GetBackgroundJobWorker();
        // The frame limit turns a load that never finishes into a failed test after some two
        // seconds of sleeping, instead of a hang.
        for (int frame = 0; frame < 2000 && !operation.IsDone(); ++frame) {
            worker.RunStep(0, AsyncOperation::UnboundedBudget);
            SleepSeconds(0.001);
        }
        // A failed ASSERT returns from this helper alone, so the calling test continues with its
        // own checks.
        ASSERT_TRUE(operation.IsDone());
    }
    // The scene file is read into a range of ids that do not map back to it: its objects are
    // told apart by their stored values (the local id times 10).
    static int32_t ValueOf(int32_t instanceId)
    {
        // An id without a live object gives null, both casts then give null too, and the answer is
        // -1, as it is for an object of another type.
        NativeObject* object = InstanceIdMap::Get()->Find(instanceId);
        if (auto* record = dynamic_cast<StoreRecord*>(object))
            return record->value;
        if (auto* settings = dynamic_cast<TestRenderSettings*>(object))
            return settings->value;
        return -1;
    }
    // The order is that in which the objects woke. The values are read now, not when the events
    // were logged, so an object destroyed since then shows as -1.
    static std::vector<int32_t> LoadedValues()
    {
        std::vector<int32_t> values;
        for (const int32_t id : StoreEventLog::Loaded())
            values.push_back(ValueOf(id));
        return values;
    }

    TestPhysicsManager* physics = nullptr;
    std::string sceneFile;
};

}  // namespace

TEST_F(SceneLoadOperationTest, ASingleLoadReplacesTheLoadedScenesAndKeepsTheSurvivingRoots)
{
    Scene* old = manager->CreateEmptySceneAndActivate();
    Entity* replaced = MakeRoot("replaced");
    Entity* kept = MakeRoot("kept");
    Entity* alreadyMarked = MakeRoot("already marked");
    // Both roots move to the surviving scene, but one already carries the teardown mark. That
    // tells a mark set just for the teardown, which must go again, from one that was there before
    // and must stay.
    ASSERT_TRUE(manager->MoveToSurvivingScene(kept));
    ASSERT_TRUE(manager->MoveToSurvivingScene(alreadyMarked));
    alreadyMarked->SetHandlingFlags(NativeObject::HandlingKeptByEarlyTeardown);
    // The handle and the id are taken now because the load destroys both the old scene and its
    // root.
    const std::string oldHandle = Handle(old);
    const int32_t replacedId = replaced->GetInstanceId();
    SceneEvents::events.clear();

    Scene* scene = nullptr;
    SceneLoadOperation* operation = Start(0, &scene);
    RunUntilDone(*operation);

    EXPECT_FALSE(IsLive(replacedId));
    // An ASSERT, because the lines below read through this pointer.
    ASSERT_TRUE(IsLive(kept->GetInstanceId()));
    EXPECT_FALSE(IsKeptByEarlyTeardown(kept->GetHandlingFlags()));  // the mark was only for the teardown
    EXPECT_TRUE(IsKeptByEarlyTeardown(alreadyMarked->GetHandlingFlags()));
    EXPECT_EQ(Transform::GetScene(kept->GetTransform()), &manager->SurvivingScene());

    // The texture was integrated before the activation; the scene's own objects together,
    // between lists 5 and 6.
    const std::string handle = Handle(scene);
    // The number behind "integrating" and "integrated" is the load mode. The 1 and 4 agree with
    // the objects awake by then: the texture alone, then the scene's three as well. The active
    // scene changes from 0 because the old one is already gone.
    EXPECT_EQ(SceneEvents::events,
              (std::vector<std::string>{"unloaded " + oldHandle, "destroyed", "integrating 0 after 1",
                                        "integrated 0 after 4", "cleanup", "single", "active 0 -> " + handle}));
    std::vector<int32_t> values = LoadedValues();
    ASSERT_EQ(values.size(), 4u);  // global managers are not loaded
    EXPECT_EQ(values[0], 40);
    // The asset's first place is fixed, but the order among the scene's own three objects is not,
    // so those are sorted before the comparison.
    std::sort(values.begin() + 1, values.end());
    EXPECT_EQ(values, (std::vector<int32_t>{40, 10, 20, 30}));
    EXPECT_EQ(scene->GetState(), SceneLoadState::Loaded);
    EXPECT_EQ(manager->GetActiveScene(), scene);
    // The new scene is the only one counted: the old one has left, and the surviving scene is not
    // in this list although it still holds two roots.
    EXPECT_EQ(manager->LoadedScenes().Size(), 1u);
    ASSERT_NE(GetGlobalManager(25), nullptr);
    EXPECT_EQ(ValueOf(GetGlobalManager(25)->GetInstanceId()), 10);  // the file's own settings
    ASSERT_NE(scene->GetSceneObject(26), nullptr);                   // a default one
    EXPECT_EQ(physics->loads, std::vector<int32_t>{0});
    EXPECT_EQ(operation->GetProgress(), 1.0f);
    operation->Release();
}

TEST_F(SceneLoadOperationTest, AssetsIntegratePiecemealWhileTheScenesObjectsWaitForActivation)
{
    manager->CreateEmptySceneAndActivate();
    Scene* scene = nullptr;
    // Mode 1 is additive, and the activation is held back until the first half of the checks is
    // done.
    SceneLoadOperation* operation = Start(1, &scene, false);
    BackgroundJobWorker& worker = GetBackgroundJobWorker();
    // Both conditions are needed: the operation may have executed before the asset is integrated,
    // and the checks below look at the point where both have happened.
    for (int frame = 0;
         frame < 2000 && !(operation->GetState() == AsyncOperationState::Executed && !StoreEventLog::Loaded().empty());
         ++frame) {
        worker.RunForBudget();
        SleepSeconds(0.001);
    }
    // Further frames give the scene's own objects the chance to come through too early. The list
    // must still hold the asset's 40 alone afterwards.
    for (int frame = 0; frame < 5; ++frame)
        worker.RunForBudget();
    EXPECT_FALSE(operation->IsDone());
    EXPECT_EQ(LoadedValues(), std::vector<int32_t>{40});
    EXPECT_EQ(scene->GetState(), SceneLoadState::Loading);
    operation->SetAllowActivation(true);
    RunUntilDone(*operation);
    // The three waiting objects join the asset, which must not wake a second time: 1 + 3 = 4.
    EXPECT_EQ(StoreEventLog::Loaded().size(), 4u);
    operation->Release();
}

TEST_F(SceneLoadOperationTest, AdditiveModesKeepTheLoadedScenesAndTheirSceneObjects)
{
    for (const int32_t mode : {1, 5}) {
        StoreEventLog::events.clear();
        Scene* active = manager->CreateEmptySceneAndActivate();
        // The new scene brings settings of its own, so the pointer is kept to show that an
        // additive load leaves those of the active scene in their slot.
        NativeObject* activeSettings = GetGlobalManager(25);
        Entity* root = MakeRoot("stays");
        SceneEvents::events.clear();
        Scene* scene = nullptr;
        SceneLoadOperation* operation = Start(mode, &scene);
        RunUntilDone(*operation);
        const std::string m = std::to_string(mode);
        // Compared with the single load, the unload, teardown, clean-up and change of the active
        // scene are all missing here.
        EXPECT_EQ(SceneEvents::events,
                  (std::vector<std::string>{"integrating " + m + " after 1", "integrated " + m + " after 4"}));
        EXPECT_TRUE(IsLive(root->GetInstanceId()));
        EXPECT_EQ(GetGlobalManager(25), activeSettings) << mode;
        EXPECT_EQ(manager->GetActiveScene(), active);
        EXPECT_EQ(scene->GetState(), SceneLoadState::Loaded);
        // The physics manager hears of a load from the clean-up, which additive modes do not run.
        EXPECT_TRUE(physics->loads.empty());
        // Made active later, the scene installs its own objects.
        EXPECT_TRUE(manager->SetActiveScene(scene));
        ASSERT_NE(GetGlobalManager(25), nullptr);
        EXPECT_EQ(ValueOf(GetGlobalManager(25)->GetInstanceId()), 10);
        operation->Release();
        // Both rounds use the same file, so this one is undone: the scenes are dropped, the worker
        // stopped, the file closed and its ids forgotten. Otherwise the second round would start
        // from what the first left in the store.
        manager->DropLoadedScenes();
        GetBackgroundJobWorker().Stop();
        store->CloseUnusedFiles();
        store->ForgetFileIds(sceneFile);
    }
}

TEST_F(SceneLoadOperationTest, TheSingleModeWithPhysicsAlsoTellsThePhysicsManager)
{
    manager->CreateEmptySceneAndActivate();
    Scene* scene = nullptr;
    SceneLoadOperation* operation = Start(2, &scene);
    RunUntilDone(*operation);
    EXPECT_EQ(physics->loads, (std::vector<int32_t>{0, 0}));  // the clean-up's, then the mode's
    EXPECT_EQ(manager->GetActiveScene(), scene);
    operation->Release();
}

TEST_F(SceneLoadOperationTest, AnUnusableSceneFileIsReportedOnceAndTheLoadStillCompletes)
{
    const std::string missing = Write("garbage.bin", std::vector<uint8_t>(64, 0xEE));
    // The store is asked for its wording first, so the test need not repeat the text. An empty one
    // would make the count below meaningless, hence the ASSERT.
    const CoreString expected = store->DescribeFileError(missing);
    ASSERT_FALSE(expected.empty());
    // Capturing starts after that query, so what is counted comes from the load itself.
    ReportCapture reports;
    SceneLoadOperation* operation =
        manager->CreateSceneAndLoadAsync("Assets/Missing.scene", missing, "", Hash128{}, -1, 1, false, nullptr);
    RunUntilDone(*operation);
    EXPECT_EQ(reports.CountContaining({expected.c_str()}), 1u);
    // No scene was created before, so the failed one is at index 0. It counts as loaded although
    // nothing could be read for it.
    EXPECT_EQ(manager->LoadedScenes()[0]->GetState(), SceneLoadState::Loaded);
    operation->Release();
}

TEST_F(SceneLoadOperationTest, TheTeardownKeepsPersistentAndMarkedEntitiesAndTakesHierarchiesAlong)
{
    Entity* plain = MakeRoot("plain");
    Entity* child = MakeRoot("child");
    // The child has no mark of its own, so it must be collected and destroyed together with its
    // parent.
    Transform::SetParent(child->GetTransform(), plain->GetTransform(), 0);
    Entity* marked = MakeRoot("marked");
    marked->SetHandlingFlags(NativeObject::HandlingKeptByEarlyTeardown);
    Entity* persistent = MakeRoot("known to the store");
    persistent->SetPersistent(true);
    DynamicArray<int32_t> ids(Label68);
    CollectSceneEntityIds(ids);
    std::vector<int32_t> collected(ids.begin(), ids.end());
    // The order of collection is not part of the check, so both lists are sorted.
    std::sort(collected.begin(), collected.end());
    std::vector<int32_t> expected = {plain->GetInstanceId(), child->GetInstanceId()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(collected, expected);

    // The ids are saved first because the entities can no longer be asked once they are destroyed.
    const int32_t plainId = plain->GetInstanceId();
    const int32_t childId = child->GetInstanceId();
    SceneEvents::events.clear();
    DestroySceneObjects();
    EXPECT_FALSE(IsLive(plainId));
    EXPECT_FALSE(IsLive(childId));
    EXPECT_TRUE(IsLive(marked->GetInstanceId()));
    EXPECT_TRUE(IsLive(persistent->GetInstanceId()));
    EXPECT_EQ(SceneEvents::events, std::vector<std::string>{"destroyed"});
    // The flag was set by hand, so it is taken back before the fixture's teardown sees the entity.
    persistent->SetPersistent(false);
}

namespace {

// At namespace scope because the callbacks below are lambdas without captures and could not reach
// a local list.
std::vector<std::string> cleanupSteps;

}  // namespace

TEST_F(SceneLoadOperationTest, TheCleanUpRunsItsStepsInOrderAndReportsOnceMessagesAgain)
{
    cleanupSteps.clear();
    RuntimeServiceSlots& slots = GetRuntimeServiceSlots();
    slots.AgeRenderTexturePool = [](int32_t age) { cleanupSteps.push_back("age " + std::to_string(age)); };
    slots.InvalidateGraphicsState = [] { cleanupSteps.push_back("invalidate"); };
    GetRuntimeScriptSlots().CollectScriptGarbage = [] { cleanupSteps.push_back("collect"); };
    slots.RefreshRenderRegistries = [] { cleanupSteps.push_back("refresh"); };
    // The plus turns the lambda into a plain function pointer, so that Register and Unregister are
    // given the same value.
    auto beginning = +[] { cleanupSteps.push_back("list 8"); };
    GlobalCallbacks::Get().Register<GlobalList::SceneCleanupBegins>(beginning);
    ReportCapture reports;
    ReportOnce("said once per scene", ReportMode::Warning, 0);
    ReportOnce("said once per scene", ReportMode::Warning, 0);
    // The second identical message was swallowed, which sets the base for the count after the
    // clean-up.
    EXPECT_EQ(reports.CountContaining({"said once per scene"}), 1u);

    CleanupAfterSceneUnload();
    GlobalCallbacks::Get().Unregister<GlobalList::SceneCleanupBegins>(beginning);
    EXPECT_EQ(cleanupSteps, (std::vector<std::string>{"list 8", "age 0", "invalidate", "collect", "refresh"}));
    EXPECT_EQ(physics->loads, std::vector<int32_t>{0});
    // The same text passes again because the clean-up forgot what had been said: one report before
    // it and one after make two.
    ReportOnce("said once per scene", ReportMode::Warning, 0);
    EXPECT_EQ(reports.CountContaining({"said once per scene"}), 2u);
    // The slots outlive the test, so they go back to their defaults; otherwise a later clean-up
    // would still call these lambdas.
    slots = RuntimeServiceSlots{};
    GetRuntimeScriptSlots() = RuntimeScriptSlots{};
}

namespace {

// A data file whose object 1 is a preload list of one asset of another file and one
// dependency name, in the stream form the store reads.
std::vector<uint8_t> DataFileBytes(const std::string& assetsPath, const char* dependencyName)
{
    ObjectFileImage image(17, false);
    image.fieldTrees = false;
    // The default types go, so that the one added here has index 0, which the object below refers
    // to.
    image.types.clear();
    TypeSpec type;
    type.classId = 150;
    type.scriptIndex = -1;
    image.types.push_back(type);
    ByteImage bytes(false);
    const std::string name(dependencyName);
    bytes.U32(0);                          // the preload list's own name, empty
    bytes.U32(1).U32(1).U64(1);            // one asset: external file 1, local id 1
    // The name follows its length and is filled up with zeros to four bytes. "shared-archive" has
    // 14 characters, so 2 zeros follow; the outer remainder makes it none when the length is
    // already a multiple of four.
    bytes.U32(1).U32(uint32_t(name.size())).Text(name.c_str()).Zeros((4 - name.size() % 4) % 4);
    ObjectSpec object;
    object.localId = 1;
    object.start = 0;
    object.size = uint32_t(bytes.bytes.size());
    object.type = 0;
    image.data = bytes.bytes;
    image.objects.push_back(object);
    // The first external counts as file 1 in the reference written above, since 0 stands for the
    // file itself.
    image.externals.push_back(ExternalSpec{assetsPath});
    return image.Build();
}

}  // namespace

// The archive named by the preload list holds the list's asset with one more object in its
// preload range: a scene load expands the name and reads that object too, the start-up load
// does not.
TEST_F(SceneLoadOperationTest, OnlyASceneLoadExpandsThePreloadListsDependencyNames)
{
    const std::string assets = WriteRecords("assets.bin", {{1, 100}, {2, 200}});
    const std::string data = Write("level.data", DataFileBytes(assets, "shared-archive"));
    const int32_t listed = store->InstanceIdOf(assets, 1);
    const int32_t expanded = store->InstanceIdOf(assets, 2);

    AssetArchiveManager::Create();
    auto* archive = static_cast<AssetArchive*>(ProduceObject(&AssetArchive::typeRecord, 0, Label50, CreateMode::Normal));
    archive->SetArchiveName("shared-archive");
    archive->PreloadTable().PushBack(ObjectRef{expanded});
    AssetArchiveEntry entry;
    // The range of one element at index 0 covers the expanded object in the preload table. The
    // entry's own asset is the listed one, so the two ways of reaching an object stay distinct.
    entry.preloadIndex = 0;
    entry.preloadCount = 1;
    entry.asset.instanceId = listed;
    archive->Entries().emplace(CoreString("shared/asset"), entry);
    // The entry was put into the table directly, so the lookups are rebuilt before the manager
    // gets to see the archive.
    archive->RebuildLookups();
    AssetArchiveManager::Get()->Register(archive);

    CoreString error;
    LoadRemainingGlobalManagers(error, folder + "/no-globals.bin", data, 0);
    EXPECT_EQ(StoreEventLog::Count(listed, "read"), 1);
    EXPECT_EQ(StoreEventLog::Count(expanded, "read"), 0);
    // Collected first and destroyed afterwards, because destroying an object changes the map this
    // loop walks. The archive is spared since the scene load still needs it.
    std::vector<NativeObject*> loaded;
    for (const auto& [id, object] : InstanceIdMap::Get()->Entries()) {
        if (object != archive)
            loaded.push_back(object);
    }
    for (NativeObject* object : loaded)
        NativeObject::DestroyWithoutStore(object);  // the ids keep naming the file's objects
    // The log starts again from nothing, so the single read of the listed object expected below is
    // a new one by the scene load.
    StoreEventLog::events.clear();

    manager->CreateEmptySceneAndActivate();
    SceneLoadOperation* operation =
        manager->CreateSceneAndLoadAsync("Assets/Level.scene", sceneFile, data, Hash128{}, 3, 1, false, nullptr);
    RunUntilDone(*operation);
    EXPECT_EQ(StoreEventLog::Count(listed, "read"), 1);
    EXPECT_EQ(StoreEventLog::Count(expanded, "read"), 1);
    operation->Release();
    AssetArchiveManager::Get()->Unregister(archive);
    AssetArchiveManager::Destroy();
}

// A data file whose object 1 is no preload list adds nothing to the load.
TEST_F(SceneLoadOperationTest, ADataFileWithoutAPreloadListAddsNothing)
{
    const std::string data = WriteRecords("other.data", {{1, 7}, {2, 8}});
    manager->CreateEmptySceneAndActivate();
    SceneLoadOperation* operation =
        manager->CreateSceneAndLoadAsync("Assets/Level.scene", sceneFile, data, Hash128{}, 3, 1, false, nullptr);
    RunUntilDone(*operation);
    EXPECT_TRUE(operation->Ids().Empty());
    // Index 0 is the empty scene made above, so the loaded one is at 1.
    EXPECT_EQ(manager->LoadedScenes()[1]->GetState(), SceneLoadState::Loaded);
    operation->Release();
}

// The quit path aborts the scenes still loading; a load that the worker still holds then
// activates nothing, and the objects it read do not outlive it.
TEST_F(SceneLoadOperationTest, AnAbortedLoadActivatesNothingAndDropsWhatItRead)
{
    Scene* active = manager->CreateEmptySceneAndActivate();
    // Held back from activation, the load stops at Executed with its objects read but the scene
    // not yet active, which is the moment the abort has to deal with.
    SceneLoadOperation* operation = Start(0, nullptr, false);
    BackgroundJobWorker& worker = GetBackgroundJobWorker();
    for (int frame = 0; frame < 2000 && operation->GetState() != AsyncOperationState::Executed; ++frame) {
        worker.RunStep(0, 10);
        SleepSeconds(0.001);
    }
    ASSERT_EQ(operation->GetState(), AsyncOperationState::Executed);
    manager->AbortLoadingScenes();
    // The operation is still with the worker after the abort, and stopping the worker is what has
    // to bring it to its end.
    worker.Stop();
    EXPECT_TRUE(operation->IsDone());
    EXPECT_EQ(manager->GetActiveScene(), active);
    EXPECT_EQ(manager->LoadedScenes().Size(), 1u);
    // The scene's own objects went (the texture is the unused-object pass's to judge).
    for (const auto& [id, object] : InstanceIdMap::Get()->Entries()) {
        // Other objects give -1 and the texture 40, and both pass. The three values tested for
        // belong to the scene's own objects.
        const int32_t value = ValueOf(id);
        EXPECT_TRUE(value != 10 && value != 20 && value != 30) << value;
    }
    // Nothing that was read may be left waiting in the store for an integration that will not
    // come.
    EXPECT_EQ(store->LoadedCount(), 0u);
    operation->Release();
}

TEST_F(SceneLoadOperationTest, TheSmallOperationsCollectUnusedObjectsAndCloseUnusedFiles)
{
    // Static so that the lambda without captures can count in it, and set to zero separately
    // because it keeps its value if the test runs again.
    static int markings = 0;
    markings = 0;
    auto marking = +[](MarkingContext*) { ++markings; };
    GlobalCallbacks::Get().Register<GlobalList::UnreferencedObjectMarking>(marking);
    UnloadUnusedOperation* unused = UnloadUnusedOperation::Create(1);
    EXPECT_EQ(unused->Mode(), 1);
    GetBackgroundJobWorker().Flush();
    GlobalCallbacks::Get().Unregister<GlobalList::UnreferencedObjectMarking>(marking);
    EXPECT_TRUE(unused->IsDone());
    EXPECT_EQ(markings, 1);  // one collection, however often the step ran
    unused->Release();

    LoadProgress progress;
    ASSERT_EQ(store->LoadFileObjects(sceneFile, nullptr, nullptr, -1, false, progress), 0);
    // With its objects gone the file is still open but no longer used, which is the state the
    // operation is meant to find.
    DestroyEveryObject();
    // Without this check the last expectation would also hold if the file had never been opened.
    ASSERT_TRUE(store->IsFileOpen(sceneFile));
    auto* release = AsyncOperation::Create<ReleaseUnusedFilesOperation>();
    GetBackgroundJobWorker().Enqueue(release);
    GetBackgroundJobWorker().Flush();
    EXPECT_TRUE(release->IsDone());
    EXPECT_FALSE(store->IsFileOpen(sceneFile));
    release->Release();
}

namespace {

// Stand-ins for the material (21) and shader (48) classes: a material's record refers to its
// shader.
class MaterialRecord : public StoreRecord {
public:
    static inline TypeRecord typeRecord{};
    static void RegisterClass()
    {
        RegisterRecord(typeRecord, &StoreRecord::typeRecord, "MaterialRecord", 21, &ConstructObject<MaterialRecord>, 0,
                       0, int32_t(sizeof(MaterialRecord)));
    }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    MaterialRecord(MemoryLabel label, CreateMode mode) : StoreRecord(label, mode) {}
};

class ShaderRecord : public StoreRecord {
public:
    static inline TypeRecord typeRecord{};
    static void RegisterClass()
    {
        RegisterRecord(typeRecord, &StoreRecord::typeRecord, "ShaderRecord", 48, &ConstructObject<ShaderRecord>, 0, 0,
                       int32_t(sizeof(ShaderRecord)));
    }
    const TypeRecord* GetTypeRecord() const override { return &typeRecord; }
    ShaderRecord(MemoryLabel label, CreateMode mode) : StoreRecord(label, mode) {}
};

class SceneAssetReferenceTest : public SceneTest {
protected:
    EngineTestStartupOptions StartupOptions() override
    {
        EngineTestStartupOptions options = SceneTest::StartupOptions();
        // Copied before the member is overwritten, and captured by value because the new callback
        // outlives this function.
        auto sceneClasses = options.registerClasses;
        options.registerClasses = [sceneClasses] {
            sceneClasses();
            MaterialRecord::RegisterClass();
            ShaderRecord::RegisterClass();
        };
        return options;
    }
    void TearDown() override
    {
        // The hook is static and would otherwise still run for records loaded by later tests.
        StoreRecord::onLoaded = nullptr;
        SceneTest::TearDown();
    }
};

}  // namespace

// A scene file that holds a material before the shader it refers to: materials integrate before
// the activation, so the shader must be live, and awake, by the time its material wakes.
TEST_F(SceneAssetReferenceTest, AMaterialFindsItsShaderOfTheSameSceneFileAwakeWhenItWakes)
{
    // The material is object 1 and refers to local id 2 of the same file, so waking in stored
    // order would reach it before its shader. Object 3 is a plain record that waits for the
    // activation.
    const std::string sceneFile = WriteRecords("level.bin", {{1, 10, {0, 2}, 21}, {2, 20, {0, 0}, 48}, {3, 30}});
    struct Seen {
        int materialLoads = 0;
        bool shaderFound = false;
        bool shaderAwake = false;
    };
    // The hook has no captures, so what it sees goes into a static, reset here for a repeated run.
    static Seen seen;
    seen = Seen{};
    StoreRecord::onLoaded = [](StoreRecord& record) {
        if (record.GetTypeRecord() != &MaterialRecord::typeRecord)
            return;
        ++seen.materialLoads;
        NativeObject* shader = ObjectRef::Dereference(record.reference);
        seen.shaderFound = shader != nullptr && shader->IsDerivedFrom(ShaderRecord::typeRecord);
        // Judged while the material is waking: a shader that woke later would have no such event
        // in the log yet, and the flag would stay false.
        seen.shaderAwake = shader != nullptr && StoreEventLog::Count(shader->GetInstanceId(), "loaded 3") == 1;
    };
    SceneLoadOperation* operation =
        manager->CreateSceneAndLoadAsync("Assets/Level.scene", sceneFile, "", Hash128{}, 3, 0, false, nullptr);
    ASSERT_NE(operation, nullptr);
    BackgroundJobWorker& worker = GetBackgroundJobWorker();
    for (int frame = 0; frame < 2000 && !operation->IsDone(); ++frame) {
        worker.RunStep(0, AsyncOperation::UnboundedBudget);
        SleepSeconds(0.001);
    }
    ASSERT_TRUE(operation->IsDone());
    // Shows that the hook really ran, and for one material only, so the two flags describe a
    // single wake.
    EXPECT_EQ(seen.materialLoads, 1);
    EXPECT_TRUE(seen.shaderFound);
    EXPECT_TRUE(seen.shaderAwake);
    // Each of the three objects woke once, the scene's own record at the activation.
    const std::vector<int32_t> loaded = StoreEventLog::Loaded();
    EXPECT_EQ(loaded.size(), 3u);
    operation->Release();
}
