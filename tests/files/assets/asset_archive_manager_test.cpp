#include "files/assets/asset_archive_manager.h"

#include <gtest/gtest.h>

#include <vector>

#include "objects/asset_archive_manager_slots.h"
#include "tests/files/assets/asset_archive_test_support.h"

namespace {

class AssetArchiveManagerTest : public AssetArchiveTest {
protected:
    static AssetArchiveManager& Manager() { return *AssetArchiveManager::Get(); }
    static void AddDependency(AssetArchive* archive, const char* name)
    {
        archive->Dependencies().emplace_back();
        archive->Dependencies().back().Assign(name, LabelString);
    }
    static std::vector<int32_t> Collect(AssetArchive* archive, const AssetArchive::NameList* names,
                                        const std::vector<int32_t>& requested, bool scriptAssetsOnly = false)
    {
        DynamicArray<int32_t> ids(LabelTempArray);
        for (const int32_t id : requested)
            ids.PushBack(id);
        Manager().CollectAndSort(archive, names, ids, scriptAssetsOnly, false);
        return Ids(ids);
    }
};

}  // namespace

TEST_F(AssetArchiveManagerTest, ArchivesRegisterByNameAndTheLastOfANameHoldsIt)
{
    AssetArchive* first = MakeArchive("shared", {});
    AssetArchive* second = MakeArchive("shared", {});
    AssetArchive* other = MakeArchive("beta", {});
    AssetArchive* scenes = MakeArchive("scenes", {});
    scenes->SetSceneArchive(true);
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
    AssetArchive* main = MakeArchive("main", {{"main.asset", Entry(100, 0, 2)}}, {102, 104});
    AddDependency(main, "lib");
    AssetArchive* lib = MakeArchive("lib", {{"lib.asset", Entry(104, 0, 1)}}, {106});
    AddDependency(lib, "base");
    AssetArchive* base = MakeArchive("base", {{"base.asset", Entry(106, 0, 1)}}, {108});
    AssetArchive* other = MakeArchive("other", {{"other.asset", Entry(102, 0, 1)}}, {110});
    for (AssetArchive* archive : {lib, base, other})
        Manager().Register(archive);

    EXPECT_EQ(Collect(main, &main->Dependencies(), {100}), (std::vector<int32_t>{100, 102, 104, 106, 108}));
    // A null archive: only the named archives are searched, and only their direct names
    // continue the search.
    EXPECT_EQ(Collect(nullptr, &main->Dependencies(), {104}), (std::vector<int32_t>{104, 106, 108}));
    EXPECT_EQ(Collect(nullptr, &main->Dependencies(), {100}), (std::vector<int32_t>{100}));
    EXPECT_EQ(Collect(nullptr, nullptr, {104, 100}), (std::vector<int32_t>{100, 104}));
    EXPECT_TRUE(Collect(main, &main->Dependencies(), {}).empty());

    // A live requested id stays in the result but does not expand.
    ProduceObject(&TestAsset::typeRecord, 100, LabelCoreRecords, CreateMode::Normal);
    EXPECT_EQ(Collect(main, &main->Dependencies(), {100}), (std::vector<int32_t>{100}));
}

TEST_F(AssetArchiveManagerTest, SortingPutsScriptAssetsFirstThenOrdersByFileAndLocalId)
{
    Store(200, TestAsset::typeRecord, 2, 1);
    Store(202, TestScriptAsset::typeRecord, 3, 1);
    Store(204, TestAsset::typeRecord, 1, 9);
    Store(206, TestScriptAsset::typeRecord, 1, 4);
    Store(210, TestTexture::typeRecord, 1, -5);  // 208 is in no file
    const std::vector<int32_t> all = {200, 202, 204, 206, 208, 210};
    EXPECT_EQ(Collect(nullptr, nullptr, all), (std::vector<int32_t>{206, 202, 208, 210, 204, 200}));
    EXPECT_EQ(Collect(nullptr, nullptr, all, true), (std::vector<int32_t>{206, 202}));

    // Without the store's answers every id sorts as one in no file.
    FakeArchiveStore::Uninstall();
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
    EXPECT_EQ(GetAssetArchiveManagerSlots().CollectHeldObjects, nullptr);
}
