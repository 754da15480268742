// The build configuration's own logic: its initial state, the scene lookups, the script hash
// table and the version check (its stored form: tests/serialize/transfers/).

#include "objects/build_configuration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "objects/global_manager_table.h"
#include "objects/type_registry.h"
#include "tests/support/engine_test_startup.h"
#include "tests/support/report_capture.h"

namespace {

constexpr int32_t TagLayerManagerId = 78;

// Fills the 16 bytes with consecutive values counted up from the seed: HashOf(0x50) holds 0x50,
// 0x51 and so on up to 0x5F. The first byte is the seed itself, so hashes made from rising small
// seeds also rise when compared byte by byte.
Hash128 HashOf(uint8_t seed)
{
    Hash128 hash{};
    for (uint32_t index = 0; index < 16; ++index)
        hash.bytes[index] = uint8_t(seed + index);
    return hash;
}

// Copies the bytes into a vector, so that EXPECT_EQ compares them by content and can print both
// sides when they differ.
std::vector<uint8_t> BytesOf(const Hash128& hash) { return std::vector<uint8_t>(hash.bytes, hash.bytes + 16); }

class BuildConfigurationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The registry has to be finalised first, because the record is produced through its type
        // record.
        startup.Start(EngineTestStage::TypeRegistryFinalised);
        record = static_cast<BuildConfiguration*>(
            ProduceObject(&BuildConfiguration::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        ASSERT_NE(record, nullptr);
    }
    void TearDown() override
    {
        // Destroys whatever the pointer holds, before the startup it was made under is stopped. A
        // test that destroys the record itself must set the pointer to null, or the same object
        // would be destroyed a second time here.
        NativeObject::Destroy(record);
        startup.Stop();
    }

    EngineTestStartup startup;
    BuildConfiguration* record = nullptr;
};

TEST_F(BuildConfigurationTest, StartsWithItsInitialFlagsAndVersion)
{
    // Flags are numbered from 1, so flag n is compared with entry n - 1: flags 4 to 7 and 14 start
    // at 0, the others at 1.
    const uint8_t expected[14] = {1, 1, 1, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 0};
    for (int32_t number = 1; number <= 14; ++number)
        EXPECT_EQ(record->Flag(number), expected[number - 1]) << "flag" << number;
    EXPECT_EQ(record->versionText, BuildConfiguration::InitialVersionText);
    EXPECT_FALSE(record->IsRefused());
    EXPECT_TRUE(record->scenePaths.empty());
    EXPECT_EQ(record->graphicsApis.Size(), 0u);
}

TEST_F(BuildConfigurationTest, GetFollowsSlotTen)
{
    EXPECT_EQ(BuildConfiguration::Get(), nullptr);
    SetGlobalManager(BuildConfiguration::Slot, record);
    EXPECT_EQ(BuildConfiguration::Get(), record);
    // Destroying the record empties its slot.
    NativeObject::Destroy(record);
    record = nullptr;
    EXPECT_EQ(BuildConfiguration::Get(), nullptr);
}

TEST_F(BuildConfigurationTest, FindSceneIndexMatchesNamesAndPaths)
{
    // The answer of a lookup is the position in this list, so reordering the paths changes the
    // expected indices below.
    record->scenePaths = {"Assets/Menus/Title.scene", "Assets/Levels/Level2.scene", "Other/Intro.scene",
                          "Assets/Levels/Boss.scene"};
    struct Case {
        const char* name;
        int32_t index;
    };
    const Case cases[] = {
        {"Level2", 1},                      // file name without the suffix, any case
        {"LEVEL2", 1},
        {"Level", -1},                      // the whole file name must match
        {"Level2.scene", -1},               // a plain name is compared without the extension
        {"assets/levels/level2.SCENE", 1},  // a full path in another case
        {"Levels/Boss", 3},                 // without the prefix and the extension
        {"Other/Intro", 2},                 // no prefix to remove
        {"Intro", 2},
        {"Menus/Missing", -1},
        {"", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(record->FindSceneIndex(c.name), c.index) << c.name;
}

TEST_F(BuildConfigurationTest, SceneDataNamesAreRebuiltAfterLoadingAndBounded)
{
    record->scenePaths = {"Assets/A.scene", "Assets/B.scene"};
    // The paths are assigned directly, so the load step is what builds the data names. They come
    // from the position and not from the path: "Assets/B.scene" at position 1 becomes "level1".
    record->OnLoaded(LoadMode::InPlace);
    EXPECT_EQ(record->GetSceneDataName(0), "level0");
    EXPECT_EQ(record->GetSceneDataName(1), "level1");
    // With two scenes the valid indices are 0 and 1; -1 and 2 lie just outside and give an empty
    // name.
    EXPECT_EQ(record->GetSceneDataName(-1), "");
    EXPECT_EQ(record->GetSceneDataName(2), "");
}

TEST_F(BuildConfigurationTest, MakeScenePathAddsOnlyWhatIsMissing)
{
    EXPECT_EQ(BuildConfiguration::MakeScenePath("Level2"), "Assets/Level2.scene");
    // Prefix and suffix are both recognised in another case, so the path comes back with its own
    // spelling.
    EXPECT_EQ(BuildConfiguration::MakeScenePath("assets/Level2.SCENE"), "assets/Level2.SCENE");
    // "Assetsx" is not the prefix directory.
    EXPECT_EQ(BuildConfiguration::MakeScenePath("Assetsx/A"), "Assets/Assetsx/A.scene");
    // A directory matches where the text ends right after it or goes on with a slash; "Assetsx"
    // goes on with a letter and fails.
    EXPECT_TRUE(PathStartsWithDirectoryNoCase("assets", "Assets"));
    EXPECT_TRUE(PathStartsWithDirectoryNoCase("Assets/x", "assets"));
    EXPECT_FALSE(PathStartsWithDirectoryNoCase("Assetsx", "Assets"));
    EXPECT_TRUE(PathStartsWithDirectoryNoCase("anything", ""));
}

// The script hashes are searched as stored: keys in ascending order are found, and nothing
// reorders them.
TEST_F(BuildConfigurationTest, ScriptHashesAreSearchedInStoredOrder)
{
    record->scriptHashes.Entries() = {{HashOf(1), HashOf(0x50)}, {HashOf(2), HashOf(0x60)}, {HashOf(3), HashOf(0x70)}};
    EXPECT_EQ(BytesOf(record->FindScriptHash(HashOf(2))), BytesOf(HashOf(0x60)));
    EXPECT_EQ(BytesOf(record->FindScriptHash(HashOf(3))), BytesOf(HashOf(0x70)));
    // A key that is not in the table gives a default hash, so callers get no separate sign of
    // failure.
    EXPECT_EQ(BytesOf(record->FindScriptHash(HashOf(9))), BytesOf(Hash128{}));
}

TEST_F(BuildConfigurationTest, VersionCheckRefusesOnlyOlderVersions)
{
    struct Case {
        const char* version;
        bool refused;
    };
    // The minimum itself passes. Since "5.0.0b9" is refused and "5.6.3p4" is accepted, the limit
    // has to lie above the first and no higher than the second.
    const Case cases[] = {
        {BuildConfiguration::MinimumVersionText, false},
        {"2017.1", false},
        {"5.6.3p4", false},
        {"4.7.2f1", true},
        {"5.0.0b9", true},
    };
    for (const Case& c : cases) {
        // A fresh capture for each case keeps the report of one refused version out of the next
        // count.
        ReportCapture reports;
        record->versionText = c.version;
        record->CheckVersion();
        EXPECT_EQ(record->IsRefused(), c.refused) << c.version;
        EXPECT_EQ(reports.CountContaining({c.version}), c.refused ? 1u : 0u) << c.version;
        if (c.refused) {
            EXPECT_EQ(reports.Reports()[0].mode, ReportMode::Error);
        }
    }
}

}  // namespace
