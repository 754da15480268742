/*
 * Tests the list of quality levels and the index of the current one. Choosing a level clamps the
 * index, stores it as a preference and applies the level through the engine services in a fixed
 * order: anisotropic mode, mip limit, level of detail bias, level of detail maximum. Screen and VR
 * are reconfigured after these only on request, and only if multisampling or vertical sync differ
 * from the old level. CheckConsistency repairs stored values, and an empty list turns most
 * operations into no-ops. Service calls are recorded as texts, preferences are kept in memory.
 */
#include "runtime/quality_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/services/preferences.h"
#include "core/startup/global_run_flag.h"
#include "tests/runtime/settings_test_support.h"

namespace {

using Calls = std::vector<std::string>;

class QualitySettingsTest : public SettingsObjectTest {
protected:
    void SetUp() override
    {
        SettingsObjectTest::SetUp();
        quality = Produce<QualitySettings>();
    }
    void TearDown() override
    {
        // The flag is global to the process and would raise the level of detail maximum in later
        // tests.
        SetGlobalFlag(false);
        SettingsObjectTest::TearDown();
    }
    // Two levels equal but for what change makes of the second.
    template <class Change>
    void TwoLevels(Change change)
    {
        // Level 0 keeps the values of a new record and is current, so a switch to level 1 differs
        // in exactly the changed field.
        quality->levels.assign(2, QualityLevel{});
        change(quality->levels[1]);
        quality->currentLevel = 0;
    }
    static std::string StoredLevel()
    {
        return MemoryPreferenceStore::Values()[{Preferences::StoreNames[0], QualitySettings::CurrentLevelKey}];
    }

    MemoryPreferenceStore preferences;
    QualitySettings* quality = nullptr;
};

}  // namespace

TEST_F(QualitySettingsTest, ResetGivesTheSixDefaultLevelsAndSelectsTheLast)
{
    quality->Reset();
    ASSERT_EQ(quality->levels.size(), 6u);
    // The last of six levels has index 5.
    EXPECT_EQ(quality->currentLevel, 5);
    struct Row {
        int32_t countOption, shadowMode, shadowResolution, shadowCascades, skinWeights, textureMipLimit,
            anisotropicMode, msaaSamples, vSyncCount, renderOptionA, renderOptionD, particleBudget;
    };
    // One row for each default level, in list order. The renderOptionD column stands for options
    // B, C and D, which agree in every default level.
    const Row rows[6] = {
        {0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 4},       {0, 0, 0, 1, 2, 0, 0, 0, 0, 0, 0, 16},
        {1, 1, 0, 1, 2, 0, 1, 0, 1, 0, 0, 64},      {2, 2, 1, 2, 2, 0, 1, 0, 1, 0, 1, 256},
        {3, 2, 2, 2, 4, 0, 2, 2, 1, 1, 1, 1024},    {4, 2, 2, 4, 4, 0, 2, 2, 1, 1, 1, 4096},
    };
    // A plain new record, to show which values the default levels leave untouched.
    const QualityLevel fresh;
    for (size_t index = 0; index < 6; ++index) {
        const QualityLevel& level = quality->levels[index];
        const Row& row = rows[index];
        SCOPED_TRACE("level " + std::to_string(index));
        EXPECT_EQ(level.name, QualityLevel::DefaultLevelNames[index]);
        EXPECT_EQ(level.countOption, row.countOption);
        EXPECT_EQ(level.shadowMode, row.shadowMode);
        EXPECT_EQ(level.shadowResolution, row.shadowResolution);
        EXPECT_EQ(level.shadowProjection, 1);
        EXPECT_EQ(level.shadowCascades, row.shadowCascades);
        EXPECT_EQ(level.skinWeights, row.skinWeights);
        EXPECT_EQ(level.textureMipLimit, row.textureMipLimit);
        EXPECT_EQ(level.anisotropicMode, row.anisotropicMode);
        EXPECT_EQ(level.msaaSamples, row.msaaSamples);
        EXPECT_EQ(level.vSyncCount, row.vSyncCount);
        EXPECT_EQ(level.renderOptionA, row.renderOptionA);
        EXPECT_EQ(level.renderOptionB, row.renderOptionD);
        EXPECT_EQ(level.renderOptionC, row.renderOptionD);
        EXPECT_EQ(level.renderOptionD, row.renderOptionD);
        EXPECT_EQ(level.particleBudget, row.particleBudget);
        // Kept from a new record by every default level.
        EXPECT_EQ(level.auxDistance, fresh.auxDistance);
        EXPECT_EQ(level.maximumLodLevel, 0);
        EXPECT_EQ(level.uploadSliceLimit, 2);
        EXPECT_EQ(level.uploadBufferLimit, 4);
    }
    EXPECT_EQ(quality->levels[0].shadowDistance, QualityLevel::DefaultShadowDistance);
    EXPECT_EQ(quality->levels[0].lodBias, QualityLevel::DefaultLodBias);
    EXPECT_EQ(quality->levels[3].lodBias, QualityLevel::AxisValueMax);
    EXPECT_EQ(quality->GetLevelNames().size(), 6u);
    EXPECT_EQ(GlobalManagerTable::Get().slotTypes[QualitySettings::Slot], &QualitySettings::typeRecord);
    SetGlobalManager(QualitySettings::Slot, quality);
    EXPECT_EQ(QualitySettings::Get(), quality);
}

TEST_F(QualitySettingsTest, SetLevelClampsTheIndexAndStoresTheClampedIndex)
{
    quality->Reset();
    // Indices below the list select the first level and those above it the last: -5 gives 0 and 99
    // gives 5. The stored text is the clamped index, not the argument.
    const std::pair<int32_t, int32_t> cases[] = {{-5, 0}, {99, 5}, {2, 2}, {0, 0}, {5, 5}};
    for (const auto& [index, selected] : cases) {
        quality->SetLevel(index, false);
        EXPECT_EQ(quality->currentLevel, selected) << index;
        EXPECT_EQ(StoredLevel(), std::to_string(selected)) << index;
    }
    // A later run finds the index again.
    quality->currentLevel = 4;
    // The 5 stored by the last case overrules the 4 set in the field.
    quality->OnLoaded(LoadMode::InPlace);
    EXPECT_EQ(quality->currentLevel, 5);
}

TEST_F(QualitySettingsTest, OnLoadedClampsTheStoredIndexAndAppliesTexturesAndLevelOfDetail)
{
    quality->Reset();
    quality->currentLevel = 2;
    {
        ServiceRecorder services;
        quality->OnLoaded(LoadMode::InPlace);  // nothing stored: currentLevel is the default
        EXPECT_EQ(quality->currentLevel, 2);
        // These are the values of default level 2. Loading applies textures and level of detail
        // but does not touch screen or VR.
        EXPECT_EQ(ServiceRecorder::Take(), (Calls{"anisotropic 1", "mip 0 reupload", "lod bias 0.7", "lod maximum 0"}));
        for (const auto& [stored, selected] : {std::pair{"-3", 0}, std::pair{"40", 5}, std::pair{"1", 1}}) {
            // Stored as raw text, which gets past the clamping in SetLevel and puts an index
            // outside the list into the store.
            ASSERT_TRUE(Preferences::SetText(QualitySettings::CurrentLevelKey, stored));
            quality->OnLoaded(LoadMode::InPlace);
            EXPECT_EQ(quality->currentLevel, selected) << stored;
        }
        // Discards the calls of the loop, so that the last check sees only what the load without
        // services does.
        ServiceRecorder::Take();
    }
    // Without services every step is skipped.
    quality->OnLoaded(LoadMode::InPlace);
    // The index is still read from the store, where the loop left "1"; choosing the level does not
    // depend on the services.
    EXPECT_EQ(quality->currentLevel, 1);
    EXPECT_TRUE(ServiceRecorder::Calls().empty());
}

TEST_F(QualitySettingsTest, CheckConsistencyRepairsEveryLevelAndTheIndex)
{
    QualityLevel broken;
    broken.msaaSamples = 5;
    broken.shadowCascades = 3;
    broken.skinWeights = 3;
    broken.countOption = -2;
    broken.shadowMode = 7;
    broken.textureMipLimit = 11;
    broken.vSyncCount = -1;
    broken.lodBias = 0.0f;
    broken.maximumLodLevel = 9;
    broken.shadowDistance = -1.0f;
    quality->levels.assign(1, broken);
    // The list will hold a single level, so index 3 lies outside it and has to come back as 0.
    quality->currentLevel = 3;
    quality->CheckConsistency();
    const QualityLevel& level = quality->levels[0];
    // Values limited to certain steps go down to the next allowed one: 5 samples become 4, 3
    // cascades become 2. Plain ranges are clamped to their nearer end, as shadow mode 7 to 2.
    EXPECT_EQ(level.msaaSamples, 4);
    EXPECT_EQ(level.shadowCascades, 2);
    EXPECT_EQ(level.skinWeights, 2);
    EXPECT_EQ(level.countOption, 0);
    EXPECT_EQ(level.shadowMode, 2);
    EXPECT_EQ(level.textureMipLimit, 10);
    EXPECT_EQ(level.vSyncCount, 0);
    EXPECT_EQ(level.lodBias, QualityLevel::LodBiasMinimum);
    EXPECT_EQ(level.maximumLodLevel, 7);
    EXPECT_EQ(level.shadowDistance, 0.0f);
    EXPECT_EQ(quality->currentLevel, 0);

    // Allowed are 0, 2, 4 and 8. Other counts round down, so 7 becomes 4 and 1 becomes 0, and
    // anything above 8 becomes 8.
    const std::pair<int32_t, int32_t> samples[] = {{-1, 0}, {1, 0}, {2, 2}, {3, 2}, {4, 4}, {7, 4}, {8, 8}, {64, 8}};
    for (const auto& [stored, repaired] : samples) {
        quality->levels[0].msaaSamples = stored;
        quality->CheckConsistency();
        EXPECT_EQ(quality->levels[0].msaaSamples, repaired) << stored;
    }
}

TEST_F(QualitySettingsTest, AnEmptyListBecomesDefaultLevelThreeAlone)
{
    // An index that was valid for a longer list; with a single level left it has to become 0.
    quality->currentLevel = 4;
    quality->CheckConsistency();
    ASSERT_EQ(quality->levels.size(), 1u);
    const QualityLevel expected = QualityLevel::BuildDefaultLevels()[3];
    const QualityLevel& level = quality->levels[0];
    EXPECT_EQ(level.name, expected.name);
    EXPECT_EQ(level.shadowCascades, expected.shadowCascades);
    EXPECT_EQ(level.particleBudget, expected.particleBudget);
    EXPECT_EQ(level.lodBias, expected.lodBias);
    EXPECT_EQ(quality->currentLevel, 0);
}

TEST_F(QualitySettingsTest, SettersClampOrLeaveToTheCheckAndNotifyOnlyOnChange)
{
    quality->Reset();
    // Default level 0 has no multisampling and no vertical sync, the starting point for the change
    // checks below.
    quality->SetLevel(0, false);
    ServiceRecorder services;
    quality->SetMsaaSamples(5);
    EXPECT_EQ(quality->CurrentLevel()->msaaSamples, 5);  // until the next check
    // A changed sample count reconfigures the display at once, without applying the rest of the
    // level.
    EXPECT_EQ(ServiceRecorder::Take(), (Calls{"screen", "vr"}));
    // The value is compared as stored, so a second 5 is no change even though 5 is not an allowed
    // count.
    quality->SetMsaaSamples(5);
    quality->SetVSyncCount(0);  // unchanged
    EXPECT_TRUE(ServiceRecorder::Take().empty());
    quality->CheckConsistency();
    EXPECT_EQ(quality->CurrentLevel()->msaaSamples, 4);

    quality->SetShadowCascades(3);
    // Unlike the sample count, cascades are brought to an allowed value in the setter itself: 3
    // gives 2 and 9 gives 4.
    EXPECT_EQ(quality->CurrentLevel()->shadowCascades, 2);
    quality->SetShadowCascades(9);
    EXPECT_EQ(quality->CurrentLevel()->shadowCascades, 4);
    quality->SetUploadSliceLimit(0);
    quality->SetUploadBufferLimit(1000);
    quality->SetShadowCascadeSplit2(2.0f);
    quality->SetShadowDistance(-4.0f);
    // Upload limits are clamped on both sides: a slice limit of 0 is raised to 1 and a buffer
    // limit of 1000 is cut to 512.
    EXPECT_EQ(quality->CurrentLevel()->uploadSliceLimit, 1);
    EXPECT_EQ(quality->CurrentLevel()->uploadBufferLimit, 512);
    EXPECT_EQ(quality->CurrentLevel()->shadowCascadeSplit2, QualityLevel::AxisValueMax);
    EXPECT_EQ(quality->GetShadowDistance(), 0.0f);
    // None of the shadow and upload setters calls a service.
    EXPECT_TRUE(ServiceRecorder::Take().empty());

    quality->SetTextureMipLimit(3);
    // A new mip limit applies the whole texture and level of detail sequence again, but no display
    // step.
    EXPECT_EQ(ServiceRecorder::Take(), (Calls{"anisotropic 0", "mip 3 reupload", "lod bias 0.3", "lod maximum 0"}));
}

TEST_F(QualitySettingsTest, TheLevelOfDetailFloorHoldsWhileTheGlobalFlagIsSet)
{
    quality->levels.assign(1, QualityLevel{});
    quality->lodLevelFloor = 2;
    ServiceRecorder services;
    // The old index -1 matches no level, so nothing is compared and only the level itself is
    // applied.
    quality->ApplyLevel(-1, false);
    EXPECT_EQ(ServiceRecorder::Take().back(), "lod maximum 0");
    SetGlobalFlag(true);
    quality->ApplyLevel(-1, false);
    // While the flag is set, the larger of floor and level value counts: the floor 2 beats 0 here,
    // and the level's own 5 beats 2 below.
    EXPECT_EQ(ServiceRecorder::Take().back(), "lod maximum 2");
    quality->levels[0].maximumLodLevel = 5;  // above the floor: its own
    quality->ApplyLevel(-1, false);
    EXPECT_EQ(ServiceRecorder::Take().back(), "lod maximum 5");
}

TEST_F(QualitySettingsTest, OnlyMultisamplingOrVerticalSyncReconfigureTheDisplayAndOnlyWhenAsked)
{
    ServiceRecorder services;
    TwoLevels([](QualityLevel& level) { level.textureMipLimit = 4; });
    // The display step is requested, yet a difference in the mip limit alone does not bring it
    // about.
    quality->SetLevel(1, true);
    EXPECT_EQ(ServiceRecorder::Take(), (Calls{"anisotropic 0", "mip 4 reupload", "lod bias 0.3", "lod maximum 0"}));

    struct Case {
        const char* what;
        void (*change)(QualityLevel&);
    };
    const Case cases[] = {
        {"msaaSamples", [](QualityLevel& level) { level.msaaSamples = 2; }},
        {"vSyncCount", [](QualityLevel& level) { level.vSyncCount = 1; }},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.what);
        TwoLevels(entry.change);
        // The levels do differ in a display value here, but without the request only the four
        // usual steps run.
        quality->SetLevel(1, false);
        EXPECT_EQ(ServiceRecorder::Take().size(), 4u);  // no display step
        // The way back compares level 1 with level 0 and finds the same difference, this time with
        // the request. Screen comes before VR, both after the four steps.
        quality->SetLevel(0, true);
        EXPECT_EQ(ServiceRecorder::Take(), (Calls{"anisotropic 0", "mip 1 reupload", "lod bias 0.3", "lod maximum 0",
                                                  "screen", "vr"}));
    }
    // An old index outside the list compares nothing.
    quality->ApplyLevel(7, true);
    quality->ApplyLevel(-1, true);
    for (const std::string& call : ServiceRecorder::Take())
        EXPECT_NE(call, "screen");
}

TEST_F(QualitySettingsTest, WithoutTheVRManagerOnlyTheScreenReconfigures)
{
    // The argument leaves out the VR manager while the other services stay in place.
    ServiceRecorder services(false);
    TwoLevels([](QualityLevel& level) { level.msaaSamples = 8; });
    quality->SetLevel(1, true);
    // With a VR manager the last call would be "vr".
    EXPECT_EQ(ServiceRecorder::Take().back(), "screen");
}

TEST_F(QualitySettingsTest, OperationsOnAnEmptyListDoNothing)
{
    // Services are present, so the missing calls at the end are due to the empty list alone.
    ServiceRecorder services;
    quality->currentLevel = 3;
    quality->SetLevel(2, true);
    quality->ApplyLevel(0, true);
    // Loading does not repair the list; only CheckConsistency fills an empty one.
    quality->OnLoaded(LoadMode::InPlace);
    quality->SetMsaaSamples(4);
    quality->SetTextureMipLimit(2);
    quality->SetShadowCascadeSplits4(Vector3f(1, 1, 1));
    // Without levels there is no range to clamp to, so the index stays as it was.
    EXPECT_EQ(quality->currentLevel, 3);
    EXPECT_EQ(quality->CurrentLevel(), nullptr);
    EXPECT_EQ(quality->GetShadowDistance(), 0.0f);
    EXPECT_TRUE(ServiceRecorder::Calls().empty());
    // SetLevel returned before storing anything, so an index chosen in an earlier run would not be
    // overwritten.
    EXPECT_TRUE(MemoryPreferenceStore::Values().empty());
}
