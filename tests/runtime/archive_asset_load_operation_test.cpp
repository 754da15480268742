// The archive asset load operation over a fake store and script bridge: what it selects,
// when it completes at once, how the results are filtered, and its life as a pending
// operation of the archive manager.

#include "runtime/archive_asset_load_operation.h"

#include <gtest/gtest.h>

#include <vector>

#include "objects/asset_archive_manager_slots.h"
#include "tests/files/assets/asset_archive_test_support.h"
#include "tests/support/report_capture.h"

namespace {

class ArchiveAssetLoadOperationTest : public CharacterArchiveTest {
protected:
    void SetUp() override
    {
        CharacterArchiveTest::SetUp();
        // Every asset is loaded already.
        for (const auto& [id, record] : std::vector<std::pair<int32_t, const TypeRecord*>>{
                 {50, &TestAsset::typeRecord},
                 {54, &TestTexture::typeRecord},
                 {58, &TestScriptBehaviour::typeRecord},
                 {60, &TestScriptBehaviour::typeRecord}})
            ProduceObject(record, id, LabelCoreRecords, CreateMode::Normal);
        FakeArchiveStore::loads.clear();
    }
    std::vector<int32_t> Results(ArchiveAssetLoadOperation& operation)
    {
        DynamicArray<NativeObject*> found(LabelTempThread);
        operation.GetAllResults(found);
        return Ids(found);
    }
};

}  // namespace

TEST_F(ArchiveAssetLoadOperationTest, LoadedMatchesLoadNothingAndResultsFollowTheScriptClass)
{
    const struct {
        const char* name;
        FakeScriptClass* type;
        bool firstOnly;
        std::vector<int32_t> results;
        std::vector<int32_t> alreadyLoaded;
    } cases[] = {
        {"", &FakeScriptBridge::objectClass, false, {54, 50, 58, 60}, {52, 56, 64}},
        {"", &FakeScriptBridge::assetClass, false, {54, 50}, {52, 56, 64}},
        {"", &FakeScriptBridge::playerClass, false, {58}, {}},  // behaviours sorted out by their scripts
        {"", &FakeScriptBridge::assetClass, true, {54}, {56}},  // stops after the first derived match
        {"nothing", &FakeScriptBridge::objectClass, false, {}, {}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(std::string(row.name) + (row.firstOnly ? " first" : ""));
        ArchiveAssetLoadOperation* operation =
            ArchiveAssetLoadOperation::Create(*archive, row.name, row.type, row.firstOnly);
        EXPECT_TRUE(operation->IsDone());
        EXPECT_EQ(operation->IdsToLoad().Size(), 0u);
        std::vector<int32_t> loaded = Ids(operation->IdsAlreadyLoaded());
        std::sort(loaded.begin(), loaded.end());
        EXPECT_EQ(loaded, row.alreadyLoaded);
        EXPECT_EQ(Results(*operation), row.results);
        operation->Release();
    }
    EXPECT_TRUE(FakeArchiveStore::loads.empty());
}

TEST_F(ArchiveAssetLoadOperationTest, AnArchiveNoLongerLoadedWarnsAndCompletesWithoutResults)
{
    ReportCapture reports;
    ArchiveAssetLoadOperation* operation =
        ArchiveAssetLoadOperation::Create(987654, "gone-archive", "", &FakeScriptBridge::objectClass, false);
    EXPECT_EQ(reports.CountContaining({"gone-archive"}), 1u);
    EXPECT_TRUE(operation->IsDone());
    EXPECT_TRUE(Results(*operation).empty());
    operation->Release();
}

// Pending from creation to destruction: the collector's slot keeps its ids while it is.
TEST_F(ArchiveAssetLoadOperationTest, TheOperationIsPendingUntilItGoes)
{
    ArchiveAssetLoadOperation* operation =
        ArchiveAssetLoadOperation::Create(*archive, "hero", &FakeScriptBridge::assetClass, false);
    DynamicArray<int32_t> held(LabelTempThread);
    GetAssetArchiveManagerSlots().CollectHeldObjects(held);
    EXPECT_EQ(Ids(held), (std::vector<int32_t>{52, 56, 64}));
    operation->Release();
    held.Resize(0);
    AssetArchiveManager::Get()->CollectPendingOperationIds(held);
    EXPECT_EQ(held.Size(), 0u);
}
