#include "files/assets/asset_archive.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "core/memory/labelled_new.h"
#include "files/archive/archive_file_system.h"
#include "tests/files/assets/asset_archive_test_support.h"
#include "tests/support/report_capture.h"

namespace {

std::vector<int32_t> RangeIds(AssetArchive::EntryRange range)
{
    std::vector<int32_t> ids;
    for (auto entry = range.first; entry != range.second; ++entry)
        ids.push_back(entry->second.asset.instanceId);
    return ids;
}

}  // namespace

TEST_F(AssetArchiveTest, IsARegisteredNamedObjectClassWithHandlingFlags61)
{
    EXPECT_EQ(TypeRegistry::FindByPersistentID(AssetArchive::PersistentId), &AssetArchive::typeRecord);
    EXPECT_STREQ(AssetArchive::typeRecord.name, "AssetArchive");
    AssetArchive* archive = MakeArchive("a", {});
    EXPECT_TRUE(archive->IsDerivedFrom(NamedObject::typeRecord));
    EXPECT_EQ(archive->GetHandlingFlags(), 61u);
}

TEST_F(AssetArchiveTest, FindByPathTriesTheFullPathThenTheNameWithoutExtensionThenTheFileName)
{
    const AssetArchive* archive = MakeArchive("a", {{"a/stone.png", Entry(2)},
                                                    {"b/stone.prefab", Entry(4)},
                                                    {"textures/wall.png", Entry(6)},
                                                    {"Upper/Case.png", Entry(8)}});
    const struct {
        const char* path;
        std::vector<int32_t> ids;
    } cases[] = {
        {"Textures\\Wall.PNG", {6}},      // separators and capitals normalised
        {"B/STONE.PREFAB", {4}},
        {"stone", {2, 4}},                // every folder, in key order
        {"stone.png", {2}},               // by file name when no key is stone.png
        {"wall", {6}},
        {"a/missing", {}},                // a folder part that is no key: no name lookup
        {"b/stone", {}},
        {"Upper/Case.png", {}},           // keys are not lower-cased when stored
        {"", {}},
    };
    for (const auto& row : cases)
        EXPECT_EQ(RangeIds(archive->FindByPath(row.path)), row.ids) << row.path;
}

TEST_F(AssetArchiveTest, TheIdMapsKeepTheEntryOfTheSmallestKeyAndTheStoredClass)
{
    Store(10, TestAsset::typeRecord);
    AssetArchive* archive = MakeArchive("a", {{"y/second.asset", Entry(10, 1, 1)}, {"x/first.asset", Entry(10, 0, 1)},
                                              {"z/nofile.asset", Entry(12)}},
                                        {20, 22});
    DynamicArray<int32_t> ids(Label68);
    EXPECT_TRUE(archive->GetPreloadIds(10, ids));
    EXPECT_EQ(Ids(ids), std::vector<int32_t>{20});  // x/first.asset's range
    EXPECT_EQ(archive->ClassRecordOf(10), &TestAsset::typeRecord);
    EXPECT_EQ(archive->ClassRecordOf(12), nullptr);  // an entry in no file
    EXPECT_EQ(archive->ClassRecordOf(14), nullptr);  // no entry
    EXPECT_EQ(RangeIds(archive->FindByPath("first")), std::vector<int32_t>{10});

    // Rebuilding forgets what entries no longer list.
    archive->Entries().clear();
    archive->RebuildLookups();
    EXPECT_FALSE(archive->GetPreloadIds(10, ids));
    EXPECT_EQ(archive->ClassRecordOf(10), nullptr);
    EXPECT_TRUE(RangeIds(archive->FindByPath("first")).empty());
}

TEST_F(AssetArchiveTest, GetPreloadIdsAppendsOnlyWhatLiesInsideThePreloadTable)
{
    const struct {
        int32_t index;
        int32_t count;
        std::vector<int32_t> ids;
        bool reported;
    } cases[] = {
        {0, 0, {}, false},          // an entry without preloads still answers true
        {1, 2, {32, 34}, false},
        {0, 4, {30, 32, 34, 36}, false},
        {2, 5, {34, 36}, true},     // runs past the end
        {-1, 2, {30}, true},        // starts before the table
        {0, -3, {}, false},         // a negative count is no range
        {10, 2, {}, true},
        {INT32_MAX, 2, {}, true},   // the end does not wrap
        {INT32_MIN, INT32_MAX, {}, true},
    };
    for (const auto& row : cases) {
        ReportCapture reports;
        AssetArchive* archive = MakeArchive("ranges", {{"x", Entry(2, row.index, row.count)}}, {30, 32, 34, 36});
        DynamicArray<int32_t> ids(Label68);
        ids.PushBack(99);  // appended to, never replaced
        EXPECT_TRUE(archive->GetPreloadIds(2, ids));
        std::vector<int32_t> expected{99};
        expected.insert(expected.end(), row.ids.begin(), row.ids.end());
        EXPECT_EQ(Ids(ids), expected) << row.index << " +" << row.count;
        EXPECT_EQ(reports.CountContaining({"preload range", "ranges"}), row.reported ? 1u : 0u) << row.index;
        if (row.reported) {
            EXPECT_EQ(reports.Reports()[0].mode, 1u);
        }
        NativeObject::Destroy(archive);
    }
}

TEST_F(AssetArchiveTest, GetPreloadIdsAnswersFalseForAnIdThatIsNoEntry)
{
    const AssetArchive* archive = MakeArchive("a", {{"x", Entry(2, 0, 1)}}, {30});
    DynamicArray<int32_t> ids(Label68);
    ids.PushBack(99);
    EXPECT_FALSE(archive->GetPreloadIds(30, ids));  // a preload id, not an entry's asset
    EXPECT_FALSE(archive->GetPreloadIds(0, ids));
    EXPECT_EQ(Ids(ids), std::vector<int32_t>{99});
}

// The main asset 40 needs a script asset (42) and a texture (44). The first pass loads only
// the script asset, then the main asset is resolved, and the second pass loads the rest.
TEST_F(AssetArchiveTest, GetMainAssetLoadsScriptAssetsFirstThenTheAssetThenTheRest)
{
    Store(40, TestAsset::typeRecord, 1, 5);
    Store(42, TestScriptAsset::typeRecord, 1, 3);
    Store(44, TestTexture::typeRecord, 1, 1);
    AssetArchive* archive = MakeArchive("main", {{"main.asset", Entry(40, 0, 3)}}, {44, 42, 40});
    archive->MainEntry() = Entry(40, 0, 3);

    NativeObject* main = archive->GetMainAsset();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->GetInstanceId(), 40);
    EXPECT_EQ(FakeArchiveStore::loads, (std::vector<int32_t>{42, 40, 44}));

    // Live now: answered from the map, nothing more is loaded.
    EXPECT_EQ(archive->GetMainAsset(), main);
    EXPECT_EQ(FakeArchiveStore::loads.size(), 3u);
}

TEST_F(AssetArchiveTest, GetMainAssetWithoutAMainAssetOrFileGivesNull)
{
    AssetArchive* empty = MakeArchive("empty", {});
    EXPECT_EQ(empty->GetMainAsset(), nullptr);
    AssetArchive* missing = MakeArchive("missing", {}, {46});
    missing->MainEntry() = Entry(48, 0, 1);  // neither in a file
    EXPECT_EQ(missing->GetMainAsset(), nullptr);
    EXPECT_TRUE(FakeArchiveStore::loads.empty());
}

class AssetArchiveLoadTest : public CharacterArchiveTest {
protected:
    std::vector<int32_t> LoadAll(const char* name, FakeScriptClass& type)
    {
        DynamicArray<NativeObject*> found(Label68);
        archive->LoadAllAssets(name, &type, found);
        return Ids(found);
    }
};

TEST_F(AssetArchiveLoadTest, LoadAssetsLoadsInTwoPassesAroundTheMatchesAndKeepsTheirOrder)
{
    EXPECT_EQ(LoadAll("", FakeScriptBridge::assetClass), (std::vector<int32_t>{54, 50}));
    // Pass 1: the script assets of the preloads, by file position; then every match in key
    // order (behaviours too, filtered once loaded); pass 2: the remaining preload.
    EXPECT_EQ(FakeArchiveStore::loads, (std::vector<int32_t>{56, 52, 54, 50, 58, 60, 64}));
}

TEST_F(AssetArchiveLoadTest, LoadAssetsFiltersByTheScriptClassOfEachWrapper)
{
    const struct {
        const char* name;
        FakeScriptClass* type;
        std::vector<int32_t> ids;
    } cases[] = {
        {"", &FakeScriptBridge::objectClass, {54, 50, 58, 60}},
        {"", &FakeScriptBridge::textureClass, {54}},
        {"", &FakeScriptBridge::behaviourClass, {58, 60}},
        {"", &FakeScriptBridge::playerClass, {58}},  // 60 is a behaviour of another script
        {"hero", &FakeScriptBridge::assetClass, {54, 50}},
        {"hero.prefab", &FakeScriptBridge::textureClass, {}},
        {"chars/hero_enemy", &FakeScriptBridge::enemyClass, {60}},
        {"chars/unknown", &FakeScriptBridge::objectClass, {}},
    };
    for (const auto& row : cases)
        EXPECT_EQ(LoadAll(row.name, *row.type), row.ids) << row.name;
}

TEST_F(AssetArchiveLoadTest, LoadAssetGivesTheFirstMatchOnly)
{
    NativeObject* texture = archive->LoadAsset("hero", &FakeScriptBridge::assetClass);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetInstanceId(), 54);  // chars/hero.png sorts first
    EXPECT_EQ(FakeArchiveStore::loads, (std::vector<int32_t>{56, 54}));  // only its own preloads
    EXPECT_EQ(archive->LoadAsset("hero.prefab", &FakeScriptBridge::textureClass), nullptr);
    EXPECT_EQ(archive->LoadAsset("missing", &FakeScriptBridge::objectClass), nullptr);
}

TEST_F(AssetArchiveLoadTest, WithoutAScriptBridgeNothingMatches)
{
    FakeScriptBridge::Uninstall();
    EXPECT_TRUE(LoadAll("", FakeScriptBridge::objectClass).empty());
}

TEST_F(AssetArchiveTest, AssetNamesSkipRepeatsAndSceneArchivesListScenePathsInstead)
{
    AssetArchive* archive = MakeArchive("a", {{"b.png", Entry(2)}, {"a.png", Entry(4)}, {"a.png", Entry(6)}});
    AssetArchive::TextList names;
    names.emplace_back("a.png");  // kept: only repeats of what this call appended are skipped
    archive->GetAssetNames(names);
    EXPECT_EQ(names, (AssetArchive::TextList{"a.png", "a.png", "b.png"}));
    AssetArchive::TextList scenes;
    archive->GetScenePaths(scenes);
    EXPECT_TRUE(scenes.empty());

    archive->SetSceneArchive(true);
    names.clear();
    archive->GetAssetNames(names);
    EXPECT_TRUE(names.empty());
    archive->GetScenePaths(scenes);
    EXPECT_EQ(scenes, (AssetArchive::TextList{"a.png", "a.png", "b.png"}));
}

TEST_F(AssetArchiveTest, IsLoadedNeedsTheStorage)
{
    AssetArchive* archive = MakeArchive("a", {});
    CoreString error("stale");
    EXPECT_FALSE(archive->IsLoaded("path/to/archive", error));
    EXPECT_NE(error.find("path/to/archive"), CoreString::npos);

    ArchiveFileSystem* storage = NewLabelled<ArchiveFileSystem>(Label54);
    archive->AttachStorage(storage);
    EXPECT_TRUE(archive->IsLoaded("path/to/archive", error));
    EXPECT_TRUE(error.empty());
    EXPECT_EQ(archive->DetachStorage(), storage);
    storage->Release();
}
