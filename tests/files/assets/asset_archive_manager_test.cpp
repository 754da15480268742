/*
 * Tests the archive manager's three jobs: finding archives by name or scene path, expanding
 * requested ids through preload ranges and dependencies, and gathering the ids of pending
 * operations. Archives are built in memory and take part in lookups only once registered, while an
 * archive passed in directly is searched without that. The id lists are changed in place by the
 * manager and then compared as plain vectors. The manager also fills a slot through which held ids
 * are collected, and Destroy empties that slot again.
 */
#include "files/assets/asset_archive_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "objects/asset_archive_manager_slots.h"
#include "tests/files/archive/archive_test_support.h"
#include "tests/files/assets/asset_archive_test_support.h"
#include "tests/support/report_capture.h"

namespace {

class AssetArchiveManagerTest : public AssetArchiveTest {
protected:
    static AssetArchiveManager& Manager() { return *AssetArchiveManager::Get(); }
    static void AddDependency(AssetArchive* archive, const char* name)
    {
        archive->Dependencies().emplace_back();
        archive->Dependencies().back().Assign(name, Label66);
    }
    // Copies the request into a fresh array, lets CollectAndSort expand and order it in place, and
    // returns the outcome, so the caller's list stays as it was.
    static std::vector<int32_t> Collect(AssetArchive* archive, const AssetArchive::NameList* names,
                                        const std::vector<int32_t>& requested, bool scriptAssetsOnly = false)
    {
        DynamicArray<int32_t> ids(Label68);
        for (const int32_t id : requested)
            ids.PushBack(id);
        Manager().CollectAndSort(archive, names, ids, scriptAssetsOnly, false);
        return Ids(ids);
    }
    static AssetArchive* MakeSceneArchive(const char* name, const std::vector<std::string>& scenes,
                                          const std::vector<int32_t>& preloadTable = {})
    {
        std::vector<std::pair<std::string, AssetArchiveEntry>> entries;
        for (const std::string& scene : scenes)
            entries.emplace_back(scene, Entry(0));
        AssetArchive* archive = MakeArchive(name, entries, preloadTable);
        archive->SetName(name);
        // Has to be set before Register, which goes by this flag when it decides whether the
        // archive is found by its own name.
        archive->SetSceneArchive(true);
        return archive;
    }
    // The archive and scene path a name or path finds (no writer runs, so no lock is needed).
    static std::string Holder(const char* nameOrPath)
    {
        CoreString scenePath;
        AssetArchive* archive = Manager().FindSceneArchive(nameOrPath, scenePath);
        // Joins archive name and full scene path so that one comparison checks both; an empty
        // string means nothing was found.
        return archive != nullptr ? std::string(archive->GetName()) + " " + scenePath.c_str() : "";
    }
};

// A pending operation with fixed lists.
struct FakePendingOperation : ArchivePendingOperation {
    // Off by default, so the lists of an operation stay out of a collection until a test marks it
    // as finished.
    bool done = false;
    DynamicArray<int32_t> toLoad{LabelTempThread};
    DynamicArray<int32_t> loaded{LabelTempThread};
    bool IsDone() const override { return done; }
    const DynamicArray<int32_t>& IdsToLoad() const override { return toLoad; }
    const DynamicArray<int32_t>& IdsAlreadyLoaded() const override { return loaded; }
};

}  // namespace

TEST_F(AssetArchiveManagerTest, ArchivesRegisterByNameAndTheLastOfANameHoldsIt)
{
    AssetArchive* first = MakeArchive("shared", {});
    AssetArchive* second = MakeArchive("shared", {});
    AssetArchive* other = MakeArchive("beta", {});
    AssetArchive* scenes = MakeArchive("scenes", {});
    scenes->SetSceneArchive(true);
    // The order matters: second follows first and so takes over "shared". The trailing null shows
    // that Register accepts one.
    for (AssetArchive* archive : {first, other, second, scenes, static_cast<AssetArchive*>(nullptr)})
        Manager().Register(archive);
    EXPECT_EQ(Manager().FindByName("shared"), second);
    EXPECT_EQ(Manager().FindByName("beta"), other);
    EXPECT_EQ(Manager().FindByName("scenes"), nullptr);  // scene archives are not named
    EXPECT_EQ(Manager().FindByName("shar"), nullptr);

    // Unregistering the replaced archive removes the name altogether.
    Manager().Unregister(first);
    EXPECT_EQ(Manager().FindByName("shared"), nullptr);
    EXPECT_EQ(Manager().FindByName("beta"), other);
    Manager().Unregister(nullptr);
}

// main (100 needs 102 and 104) depends on lib (104 needs 106), which depends on base (106
// needs 108). other also lists 102 but nobody names it.
TEST_F(AssetArchiveManagerTest, CollectionFollowsPreloadRangesOneDependencyLevelPerStep)
{
    // Entry(100, 0, 2) is asset 100 with two preload ids starting at index 0 of the table, here
    // 102 and 104.
    AssetArchive* main = MakeArchive("main", {{"main.asset", Entry(100, 0, 2)}}, {102, 104});
    AddDependency(main, "lib");
    AssetArchive* lib = MakeArchive("lib", {{"lib.asset", Entry(104, 0, 1)}}, {106});
    AddDependency(lib, "base");
    AssetArchive* base = MakeArchive("base", {{"base.asset", Entry(106, 0, 1)}}, {108});
    AssetArchive* other = MakeArchive("other", {{"other.asset", Entry(102, 0, 1)}}, {110});
    for (AssetArchive* archive : {lib, base, other})
        Manager().Register(archive);

    // main is searched first and turns 100 into 102 and 104. Its dependency lib turns 104 into
    // 106, and lib's dependency base turns 106 into 108. The 110 listed by other stays out
    // although other is registered and has an entry for 102.
    EXPECT_EQ(Collect(main, &main->Dependencies(), {100}), (std::vector<int32_t>{100, 102, 104, 106, 108}));
    // A null archive: only the named archives are searched, and only their direct names
    // continue the search.
    EXPECT_EQ(Collect(nullptr, &main->Dependencies(), {104}), (std::vector<int32_t>{104, 106, 108}));
    // Only main has an entry for 100, and main is neither passed in nor named here, so the id
    // stays but does not expand.
    EXPECT_EQ(Collect(nullptr, &main->Dependencies(), {100}), (std::vector<int32_t>{100}));
    EXPECT_EQ(Collect(nullptr, nullptr, {104, 100}), (std::vector<int32_t>{100, 104}));
    EXPECT_TRUE(Collect(main, &main->Dependencies(), {}).empty());

    // Many requested ids, repeated and of every sign, are reached once each, in ascending order.
    std::vector<int32_t> requested = {INT32_MIN, INT32_MAX, 0, -1, 100, 0, INT32_MIN};
    // Adds 1429 ids from 20495000 downwards into the negatives; the products stay well within 32
    // bits.
    for (int32_t id = 5000; id > -5000; id -= 7)
        requested.push_back(id * 4099);
    std::vector<int32_t> expected = requested;
    // These four come from the single expandable id in the request, 100, along the chain traced
    // above.
    expected.insert(expected.end(), {102, 104, 106, 108});
    std::sort(expected.begin(), expected.end());
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    DynamicArray<int32_t> many(Label68);
    for (const int32_t id : requested)
        many.PushBack(id);
    // Called directly rather than through CollectAndSort, so the ascending order is that of the
    // collection step itself.
    Manager().CollectDependencies(main, &main->Dependencies(), many, false);
    EXPECT_EQ(Ids(many), expected);

    // A live requested id stays in the result but does not expand.
    ProduceObject(&TestAsset::typeRecord, 100, LabelCoreRecords, CreateMode::Normal);
    // With 100 alive its preloads are not looked up, so 102 and everything behind it are missing.
    EXPECT_EQ(Collect(main, &main->Dependencies(), {100}), (std::vector<int32_t>{100}));
}

TEST_F(AssetArchiveManagerTest, SortingPutsScriptAssetsFirstThenOrdersByFileAndLocalId)
{
    // The last two arguments are the file and the local id within it, which are the sort keys
    // after the script asset test.
    Store(200, TestAsset::typeRecord, 2, 1);
    Store(202, TestScriptAsset::typeRecord, 3, 1);
    Store(204, TestAsset::typeRecord, 1, 9);
    Store(206, TestScriptAsset::typeRecord, 1, 4);
    Store(210, TestTexture::typeRecord, 1, -5);  // 208 is in no file
    const std::vector<int32_t> all = {200, 202, 204, 206, 208, 210};
    // Script assets lead: 206 in file 1, then 202 in file 3. Among the rest 208 comes first for
    // having no file, then file 1 by local id (210 at -5, 204 at 9), then 200 in file 2.
    EXPECT_EQ(Collect(nullptr, nullptr, all), (std::vector<int32_t>{206, 202, 208, 210, 204, 200}));
    // The filter also drops 208, whose class cannot be told without a file.
    EXPECT_EQ(Collect(nullptr, nullptr, all, true), (std::vector<int32_t>{206, 202}));

    // Without the store's answers every id sorts as one in no file.
    FakeArchiveStore::Uninstall();
    // The reverse of the order above, where 204 in file 1 came before 200 in file 2: with no file
    // known, the id decides.
    EXPECT_EQ(Collect(nullptr, nullptr, {204, 200}), (std::vector<int32_t>{200, 204}));
    EXPECT_TRUE(Collect(nullptr, nullptr, {204, 200}, true).empty());
}

TEST_F(AssetArchiveManagerTest, HeldObjectsAreThePreloadTablesOfTheRegisteredArchives)
{
    Manager().Register(MakeArchive("a", {}, {2, 4}));
    Manager().Register(MakeArchive("b", {}, {6}));
    MakeArchive("unregistered", {}, {8});
    const auto collect = GetAssetArchiveManagerSlots().CollectHeldObjects;
    ASSERT_NE(collect, nullptr);
    DynamicArray<int32_t> ids(LabelTempThread);
    collect(ids);
    EXPECT_EQ(Ids(ids), (std::vector<int32_t>{2, 4, 6}));

    AssetArchiveManager::Destroy();
    // Destroy empties the slot, so a caller has to check it for null before calling through it.
    EXPECT_EQ(GetAssetArchiveManagerSlots().CollectHeldObjects, nullptr);
}

TEST_F(AssetArchiveManagerTest, AScenePathStaysWithTheFirstArchiveAndOnlyItsOwnMappingsLeave)
{
    AssetArchive* first = MakeSceneArchive("first", {"Assets/Levels/Intro.scene", "Assets/Menu.scene"}, {3});
    AssetArchive* second = MakeSceneArchive("second", {"Assets/Menu.scene", "Assets/Other/Menu.scene"});
    Manager().Register(first);
    {
        ReportCapture reports;
        Manager().Register(second);
        // One report for the shared path only; the clash over the short name "Menu" adds none.
        ASSERT_EQ(reports.Count(), 1u);
        const std::string& message = reports.Reports()[0].text;
        EXPECT_NE(message.find("Assets/Menu.scene"), std::string::npos);
        EXPECT_NE(message.find("first"), std::string::npos);
        EXPECT_NE(message.find("second"), std::string::npos);
    }
    EXPECT_EQ(Holder("Assets/Menu.scene"), "first Assets/Menu.scene");
    // The second archive's other path registers, but its name "Menu" stays the first's.
    EXPECT_EQ(Holder("Assets/Other/Menu.scene"), "second Assets/Other/Menu.scene");
    EXPECT_EQ(Holder("Menu"), "first Assets/Menu.scene");

    // Unregistering the second leaves the first's path and name alone.
    Manager().Unregister(second);
    // The second archive lists this path too, so Unregister has to check who holds a mapping
    // before it removes it.
    EXPECT_EQ(Holder("Assets/Menu.scene"), "first Assets/Menu.scene");
    EXPECT_EQ(Holder("Menu"), "first Assets/Menu.scene");
    EXPECT_EQ(Holder("Assets/Other/Menu.scene"), "");
    Manager().Unregister(first);
    EXPECT_EQ(Holder("Menu"), "");
    EXPECT_EQ(Holder("Levels/Intro"), "");
}

TEST_F(AssetArchiveManagerTest, SceneLookupsCompletePathsAndMatchNamesAsTheyShould)
{
    // The two file names differ only in case, and "L" sorts before "b" byte for byte, which makes
    // Assets/Levels/Intro.scene the lower key. That is why both "Intro" and "intro" answer it
    // below.
    Manager().Register(MakeSceneArchive("levels", {"Assets/Levels/Intro.scene", "Assets/b/intro.scene"}));
    const struct {
        const char* nameOrPath;
        const char* holder;
    } cases[] = {
        {"Assets/Levels/Intro.scene", "levels Assets/Levels/Intro.scene"},
        {"Levels/Intro", "levels Assets/Levels/Intro.scene"},         // prefix and suffix added
        {"Levels/Intro.scene", "levels Assets/Levels/Intro.scene"},   // prefix added
        {"assets/Levels/Intro.SCENE", ""},                            // complete: looked up unchanged
        {"Intro", "levels Assets/Levels/Intro.scene"},                // name, then the first key
        {"intro", "levels Assets/Levels/Intro.scene"},                // the name of the second key
        {"INTRO", ""},                                                // names compare byte for byte
        {"Missing", ""},
    };
    for (const auto& entry : cases)
        EXPECT_EQ(Holder(entry.nameOrPath), entry.holder) << entry.nameOrPath;
}

// The scene's file lies under the mount folder of directory node 0; an archive without its
// storage answers nothing.
TEST_F(AssetArchiveManagerTest, GetSceneFilePathAnswersTheFileUnderTheMountFolderOfNodeZero)
{
    AssetArchive* archive = MakeSceneArchive("levels", {"Assets/Levels/Intro.scene"});
    Manager().Register(archive);
    CoreString scenePath;
    CoreString filePath;
    // The scene is registered and its name is known, but without storage there is no directory
    // node to build a file path from.
    EXPECT_FALSE(Manager().GetSceneFilePath("Intro", scenePath, filePath));

    CurrentArchive bytes;
    bytes.blocks = {StoredBlock(TextBytes("scene"))};
    bytes.nodes = {{0, 5, 4, "BuildPlayer-Intro"}};
    MountedBytes mounted(bytes.Build());
    ASSERT_EQ(mounted.result, ArchiveReadOk);
    archive->AttachStorage(mounted.archive);
    EXPECT_TRUE(Manager().GetSceneFilePath("Levels/Intro", scenePath, filePath));
    EXPECT_EQ(scenePath, "Assets/Levels/Intro.scene");
    // The node's name is used twice, as the mount folder and as the file inside it; the scene's
    // own path plays no part in it.
    EXPECT_EQ(filePath, "archive:/BuildPlayer-Intro/BuildPlayer-Intro");
    // The archive outlives this body, so it has to let go of the storage before mounted is
    // destroyed.
    archive->DetachStorage();
}

TEST_F(AssetArchiveManagerTest, CollectForArchiveFollowsTheArchiveOrWarnsOnce)
{
    AssetArchive* main = MakeArchive("main", {{"main.asset", Entry(100, 0, 1)}}, {102});
    AddDependency(main, "lib");
    AssetArchive* lib = MakeArchive("lib", {{"lib.asset", Entry(102, 0, 1)}}, {104});
    Manager().Register(lib);
    DynamicArray<int32_t> ids(LabelTempThread);
    ids.PushBack(100);
    // Takes an instance id instead of a pointer, and finds main by it although main is not
    // registered. The dependency names come from main itself: 100 gives 102, and lib gives 104.
    Manager().CollectForArchive(main->GetInstanceId(), ids, false);
    EXPECT_EQ(Ids(ids), (std::vector<int32_t>{100, 102, 104}));

    TestAsset* notAnArchive =
        static_cast<TestAsset*>(ProduceObject(&TestAsset::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
    // Zero, an id with no object behind it, and a live object of another class are treated alike:
    // one report, and the requested ids stay unexpanded.
    for (const int32_t id : {0, 987654, notAnArchive->GetInstanceId()}) {
        ReportCapture reports;
        ids.Resize(0);
        ids.PushBack(100);
        Manager().CollectForArchive(id, ids, false);
        EXPECT_EQ(reports.Count(), 1u) << id;
        EXPECT_EQ(Ids(ids), std::vector<int32_t>{100}) << id;
    }
    NativeObject::Destroy(notAnArchive);
}

TEST_F(AssetArchiveManagerTest, PendingIdsComeFromDoneOperationsInAscendingOrder)
{
    FakePendingOperation done;
    done.done = true;
    for (const int32_t id : {9, 3, 7})
        done.toLoad.PushBack(id);
    // 3 is in both lists of the operation and must come out once.
    for (const int32_t id : {3, 1})
        done.loaded.PushBack(id);
    FakePendingOperation running;
    // These two ids must not appear until the operation is marked done near the end of the test.
    running.toLoad.PushBack(50);
    running.loaded.PushBack(51);

    DynamicArray<int32_t> ids(LabelTempThread);
    Manager().CollectPendingOperationIds(ids);
    EXPECT_EQ(ids.Size(), 0u);
    Manager().AddPendingOperation(&done);
    Manager().AddPendingOperation(&done);
    Manager().AddPendingOperation(&running);
    Manager().AddPendingOperation(nullptr);
    ids.PushBack(100);  // appended to, not replaced
    Manager().CollectPendingOperationIds(ids);
    // 100 stays in front of smaller ids because only the appended part is sorted. Adding the same
    // operation twice does not repeat its ids.
    EXPECT_EQ(Ids(ids), (std::vector<int32_t>{100, 1, 3, 7, 9}));

    // The collector's slot keeps the held objects and the pending ids, scene archives included.
    Manager().Register(MakeArchive("a", {}, {2}));
    Manager().Register(MakeSceneArchive("s", {"Assets/One.scene"}, {4}));
    DynamicArray<int32_t> held(LabelTempThread);
    GetAssetArchiveManagerSlots().CollectHeldObjects(held);
    // Two groups in sequence, not one sorted list: the preload tables of the registered archives
    // (2, 4), then the pending ids (1, 3, 7, 9).
    EXPECT_EQ(Ids(held), (std::vector<int32_t>{2, 4, 1, 3, 7, 9}));

    Manager().RemovePendingOperation(&done);
    // Removing an operation that is no longer listed has no effect.
    Manager().RemovePendingOperation(&done);
    ids.Resize(0);
    Manager().CollectPendingOperationIds(ids);
    // The running operation is still listed here but adds nothing, since it is not done.
    EXPECT_EQ(ids.Size(), 0u);
    // Whether an operation is done is asked at each collection, so flipping the flag is enough and
    // it need not be added again.
    running.done = true;
    Manager().CollectPendingOperationIds(ids);
    EXPECT_EQ(Ids(ids), (std::vector<int32_t>{50, 51}));
    // The manager was given the address of a local object, so it has to be taken out before the
    // test body ends.
    Manager().RemovePendingOperation(&running);
}
