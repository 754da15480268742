/*
 * Tests the project settings object: the repair of its stored values, the aspect ratio filter, and
 * what loading passes on to the log and the cursor. The core reaches the settings through slots,
 * which answer from whichever object is registered as global manager. Tests that depend on this
 * register the object with SetGlobalManager halfway through, to compare the answers before and
 * after. Cursor calls are observed as texts collected by ServiceRecorder.
 */
#include "runtime/project_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/log/log.h"
#include "core/services/application_info.h"
#include "core/services/service_slots.h"
#include "objects/global_manager_table.h"
#include "tests/runtime/settings_test_support.h"
#include "tests/serialize/stream_transfer_test_support.h"

namespace {

using Calls = std::vector<std::string>;

// Adds nothing to the base fixture, which supplies settings; it only gives the suite its own name.
class ProjectSettingsTest : public ProjectSettingsObjectTest {};

}  // namespace

TEST_F(ProjectSettingsTest, CheckConsistencyKeepsValueFiveInRangeAndSixOptionValues)
{
    // The value is clamped to 0..1: 7 becomes 1 and -3 becomes 0.
    const std::pair<int32_t, int32_t> values[] = {{7, 1}, {-3, 0}, {0, 0}, {1, 1}};
    for (const auto& [stored, kept] : values) {
        settings->settingsValue05 = stored;
        settings->CheckConsistency();
        EXPECT_EQ(settings->settingsValue05, kept) << stored;
    }

    // The list always ends up with six entries: short ones are filled with 1, long ones are cut,
    // and entries already there keep their value. {0, 2} becomes {0, 2, 1, 1, 1, 1}.
    const std::vector<std::vector<int32_t>> lists = {{}, {0, 2}, {2, 2, 2, 2, 2, 2, 2, 2}};
    const std::vector<std::vector<int32_t>> repaired = {{1, 1, 1, 1, 1, 1}, {0, 2, 1, 1, 1, 1}, {2, 2, 2, 2, 2, 2}};
    for (size_t index = 0; index < lists.size(); ++index) {
        ASSERT_TRUE(settings->globalOptionValues.Resize(uint32_t(lists[index].size())));
        std::copy(lists[index].begin(), lists[index].end(), settings->globalOptionValues.begin());
        settings->CheckConsistency();
        EXPECT_EQ(std::vector<int32_t>(settings->globalOptionValues.begin(), settings->globalOptionValues.end()),
                  repaired[index]);
    }
}

TEST_F(ProjectSettingsTest, AspectRatiosMatchTheTableOrFallBackToTheOtherFlag)
{
    // Entry 0 is the flag for every ratio outside the table, entry 1 the one for 4:3. 1024x768
    // matches 4:3 since 1024 * 3 = 768 * 4 = 3072.
    settings->aspectRatios[1] = 0;  // 4:3 refused
    settings->aspectRatios[0] = 1;
    struct Case {
        int32_t width, height;
        bool allowed;
    };
    const Case cases[] = {
        {1024, 768, false},  // 4:3, refused even though other ratios are allowed
        {1920, 1080, true},  // 16:9
        {1000, 300, true},   // outside the table: the other flag
        {0, 768, true},      // no ratio tested
        {1024, 0, true},
    };
    for (const Case& entry : cases)
        EXPECT_EQ(settings->IsAspectRatioAllowed(entry.width, entry.height), entry.allowed)
            << entry.width << "x" << entry.height;
    // With the other flag off, sizes without a table entry are refused, zero sizes included, while
    // 1600x1000 still passes by its own 16:10 flag.
    settings->aspectRatios[0] = 0;
    EXPECT_FALSE(settings->IsAspectRatioAllowed(0, 0));
    EXPECT_FALSE(settings->IsAspectRatioAllowed(1000, 300));
    EXPECT_TRUE(settings->IsAspectRatioAllowed(1600, 1000));
}

TEST_F(ProjectSettingsTest, OnLoadedCopiesTheOptionValuesIntoTheStackTraceStyles)
{
    // The pattern 0, 1, 2, 0, 1, 2 gives neighbours different values, so a copy shifted by one
    // entry would show.
    for (uint32_t entry = 0; entry < 6; ++entry)
        settings->globalOptionValues[entry] = int32_t(entry % 3);
    settings->OnLoaded(LoadMode::AfterRead);
    for (int32_t entry = 0; entry < 6; ++entry)
        EXPECT_EQ(Log::GetStackTraceStyle(entry), entry % 3) << entry;
}

TEST_F(ProjectSettingsTest, TheCursorIsSetOnlyWithAGraphicsDeviceOnLoadOrAfterStartUp)
{
    auto* cursor = Produce<ProjectSettings>();  // any object stands for the texture
    settings->defaultCursor.instanceId = cursor->GetInstanceId();
    settings->cursorHotspot[0] = 4.0f;
    settings->cursorHotspot[1] = 2.0f;
    const std::string expected = "cursor " + std::to_string(cursor->GetInstanceId()) + " 4 2";
    {
        // The services exist only inside this block; the load after it runs without them.
        ServiceRecorder services;
        settings->OnLoaded(LoadMode::Bit1);
        settings->OnLoaded(LoadMode::Bit2);
        settings->OnLoaded(LoadMode::AfterRead);
        // Three loads give two calls, so one of these modes leaves the cursor alone. Take also
        // empties the list, so that each later check sees only its own calls.
        EXPECT_EQ(ServiceRecorder::Take(), (Calls{expected, expected}));
        TypeRegistry::RunPostInitialise();  // no settings in slot 0 yet
        EXPECT_TRUE(ServiceRecorder::Take().empty());
        // RunPostInitialise finds the settings through their slot, not through this pointer, so
        // the same call now sets the cursor.
        SetGlobalManager(ProjectSettings::Slot, settings);
        TypeRegistry::RunPostInitialise();
        EXPECT_EQ(ServiceRecorder::Take(), Calls{expected});
        // The services stay installed, but the missing device alone is enough to stop the call.
        ServiceRecorder::Device() = false;
        settings->OnLoaded(LoadMode::Bit1);
        EXPECT_TRUE(ServiceRecorder::Take().empty());
    }
    settings->OnLoaded(LoadMode::Bit1);  // headless: no slots at all
}

TEST_F(ProjectSettingsTest, TheCoreSeesTheLoadedSettingsThroughItsSlots)
{
    EXPECT_EQ(GlobalManagerTable::Get().slotTypes[ProjectSettings::Slot], &ProjectSettings::typeRecord);
    EXPECT_EQ(GetProjectSettings(), nullptr);
    const ProjectSettingsSlots& slots = GetProjectSettingsSlots();  // filled by Initialise
    // The functions are there before any settings object is registered; they then answer false
    // instead of failing.
    ASSERT_NE(slots.Exists, nullptr);
    EXPECT_FALSE(slots.Exists());
    EXPECT_FALSE(slots.WantsLogFile());
    EXPECT_EQ(ApplicationInfo::FirstProjectText(), "");
    settings->companyName = "company";
    settings->productName = "product";
    SetGlobalManager(ProjectSettings::Slot, settings);
    EXPECT_EQ(GetProjectSettings(), settings);
    EXPECT_TRUE(slots.Exists());
    // Logging to a file is on by default, so registering the object is enough to turn the answer
    // to true.
    EXPECT_TRUE(slots.WantsLogFile());
    settings->logToFile = 0;
    EXPECT_FALSE(slots.WantsLogFile());
    EXPECT_EQ(ApplicationInfo::FirstProjectText(), "company");
    EXPECT_EQ(ApplicationInfo::SecondProjectText(), "product");
}

TEST_F(ProjectSettingsTest, ResetRestoresTheDefaults)
{
    MarkSettings();
    // Shortens the list as well, so that Reset has to restore its length and not just the values.
    settings->globalOptionValues.Resize(2);
    settings->Reset();
    BoundWriter reset;
    settings->TransferWrite(reset.transfer);
    auto* fresh = Produce<ProjectSettings>();
    BoundWriter defaults;
    fresh->TransferWrite(defaults.transfer);
    // Comparing the written streams covers every transferred field without naming one.
    EXPECT_EQ(reset.Complete(), defaults.Complete());
    // The comparison shows only that both objects agree; this fixes the length they agree on.
    EXPECT_EQ(fresh->globalOptionValues.Size(), 6u);
}
