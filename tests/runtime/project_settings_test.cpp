#include "runtime/project_settings.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "core/log/log.h"
#include "core/services/application_info.h"
#include "core/services/service_slots.h"
#include "objects/global_manager_table.h"
#include "serialize/remap_transfer.h"
#include "tests/runtime/settings_test_support.h"
#include "tests/serialize/by_name_test_support.h"
#include "tests/serialize/stream_transfer_test_support.h"

namespace {

using Calls = std::vector<std::string>;

class ProjectSettingsTest : public SettingsObjectTest {
protected:
    void SetUp() override
    {
        SettingsObjectTest::SetUp();
        settings = Produce<ProjectSettings>();
    }
    // Defaults but for a few values that show order: companyName "ab", aspect ratio 2 and
    // the others flag cleared, a hotspot, one logo, and the last flag set.
    void MarkSettings()
    {
        settings->companyName = "ab";
        settings->aspectRatios[2] = 0;
        settings->aspectRatios[0] = 0;
        settings->cursorHotspot[0] = 3.0f;
        settings->splashSettings.logos.push_back(SplashSettings::Logo{ObjectRef{-8}, 2.5f});
        settings->settingsFlag47 = 1;
    }

    ProjectSettings* settings = nullptr;
};

uint32_t Bits(float value) { return std::bit_cast<uint32_t>(value); }

// The stream form of MarkSettings, field by field in stored order, outside file form.
std::vector<uint8_t> MarkedImage(bool bigEndian)
{
    ByteImage bytes(bigEndian);
    const auto reference = [&bytes](int32_t id) { bytes.U32(uint32_t(id)).U64(0); };
    bytes.Zeros(16);                                  // projectGuid
    bytes.U8(0).Zeros(3);                             // settingsFlag01, aligned
    bytes.U32(4).U32(2);                              // settingsValue01, 02
    bytes.U8(0).Zeros(3);                             // settingsFlag02, aligned
    bytes.U32(60);                                    // settingsValue03
    bytes.U32(2).Text("ab").Zeros(2);                 // companyName, aligned
    bytes.U32(0);                                     // productName
    reference(0);                                     // defaultCursor
    bytes.U32(Bits(3.0f)).U32(0);                     // cursorHotspot
    // splashSettings
    bytes.U32(Bits(0.1f)).U32(Bits(0.1f)).U32(Bits(0.12f)).U32(Bits(1.0f));
    bytes.U8(1).U8(1).Zeros(2);
    bytes.U32(Bits(1.0f)).U32(1).U32(1).U32(0);
    for (int index = 0; index < 4; ++index)
        bytes.U32(Bits(1.0f));                        // zoom speeds and zooms
    for (int index = 0; index < 2; ++index)
        bytes.U32(0).U32(0).U32(Bits(1.0f)).U32(Bits(1.0f));  // the two UV rectangles
    bytes.U32(1);
    reference(-8);
    bytes.U32(Bits(2.5f));                            // one logo
    reference(0), reference(0), reference(0);         // backgrounds, stereo object
    reference(0);                                     // settingsObject
    bytes.U32(1024).U32(768).U32(960).U32(600).U32(0).U32(0);
    bytes.U8(1).U8(0).Zeros(2);                       // settingsFlag03, 04
    bytes.U32(6);
    for (int index = 0; index < 6; ++index)
        bytes.U32(1);                                 // globalOptionValues
    bytes.U32(0xFFFFFFFFu).U32(0xFFFFFFFFu).U32(0xFFFFFFFFu).U32(0).U32(1);
    for (int index = 0; index < 7; ++index)
        bytes.U8(1);                                  // settingsFlag05 .. 11
    bytes.U8(0);                                      // settingsFlag12, aligned already
    // defaultIsFullScreen .. settingsFlag27: 21 bytes, aligned
    for (const uint8_t flag : {1, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1})
        bytes.U8(flag);
    bytes.Zeros(3);
    bytes.U32(0).U32(2).U32(1).U32(1);                // settingsValue11 .. 14
    bytes.U32(0);                                     // settingsValue15
    bytes.U8(0).Zeros(3).U8(0).Zeros(3).U8(0).Zeros(3);  // settingsFlag28 .. 30, each aligned
    bytes.U8(0).U8(1).U8(0).U8(0).U8(0).Zeros(3);     // settingsFlag31 .. 35
    bytes.U32(0).U32(0).U32(1).U32(0).U32(0);         // settingsValue16 .. 20
    bytes.U8(1).Zeros(3);                             // settingsFlag36
    bytes.U32(0).U32(1);                              // settingsValue21, 22
    bytes.U8(0).U8(0).U8(0).U8(0).U8(0).U8(1).Zeros(2);  // settingsFlag37 .. 42
    bytes.U32(0);                                     // settingsValue23
    bytes.U8(1).U8(0).U8(1).U8(1).U8(0).Zeros(3);     // aspectRatios 1, 2, 3, 4, then 0
    bytes.U32(23).Text(ProjectSettingsFields::DefaultSettingsText1).Zeros(1);
    bytes.U32(3).Text(ProjectSettingsFields::DefaultSettingsText2).Zeros(1);
    bytes.U32(0);                                     // referencedObjects
    bytes.U32(0);                                     // settingsValue24
    bytes.U8(1).U8(0).Zeros(2);                       // settingsFlag43, 44
    bytes.U8(0).Zeros(3).U8(0).Zeros(3);              // settingsFlag45, 46
    bytes.U32(0).U32(0).U32(0);                       // identifierText1 .. 3
    bytes.U8(1);                                      // settingsFlag47, not aligned
    return bytes.bytes;
}

}  // namespace

TEST_F(ProjectSettingsTest, TheWriteFollowsTheStoredOrderAndEndsWithTheLastFlagUnaligned)
{
    MarkSettings();
    BoundWriter writer;
    settings->TransferWrite(writer.transfer);
    const std::vector<uint8_t> written = writer.Complete();
    EXPECT_EQ(written, MarkedImage(false));
    EXPECT_EQ(written.size() % 4, 1u);
}

TEST_F(ProjectSettingsTest, BothByteOrdersReadTheStreamForm)
{
    for (const bool swapped : {false, true}) {
        SCOPED_TRACE(swapped ? "swapped" : "native");
        auto* read = Produce<ProjectSettings>();
        const std::vector<uint8_t> image = MarkedImage(swapped);
        BoundReader reader(image);
        if (swapped)
            read->TransferReadSwapped(reader.transfer);
        else
            read->TransferRead(reader.transfer);
        EXPECT_EQ(reader.End(), image.size());
        EXPECT_EQ(read->companyName, "ab");
        EXPECT_EQ(read->aspectRatios[0], 0);
        EXPECT_EQ(read->aspectRatios[2], 0);
        EXPECT_EQ(read->aspectRatios[1], 1);
        EXPECT_EQ(read->cursorHotspot[0], 3.0f);
        ASSERT_EQ(read->splashSettings.logos.size(), 1u);
        EXPECT_EQ(read->splashSettings.logos[0].sprite.instanceId, -8);
        EXPECT_EQ(read->splashSettings.logos[0].duration, 2.5f);
        EXPECT_EQ(read->settingsValue08, -1);
        EXPECT_EQ(read->settingsFlag47, 1);
        EXPECT_EQ(read->settingsText1, ProjectSettingsFields::DefaultSettingsText1);
    }
}

TEST_F(ProjectSettingsTest, TheFieldTreeFormReadsBackByNameIntoEveryField)
{
    MarkSettings();
    settings->productName = "product";
    settings->globalOptionValues[5] = 2;
    settings->settingsValue15 = 0x80000001u;
    settings->splashSettings.portraitUvRect[3] = 0.5f;
    StoredForm stored;
    StoreObject(stored, *settings);
    auto* copy = Produce<ProjectSettings>();
    {
        BoundByName reader(stored);
        copy->TransferByName(reader.transfer);
    }
    BoundWriter original;
    settings->TransferWrite(original.transfer);
    BoundWriter reread;
    copy->TransferWrite(reread.transfer);
    EXPECT_EQ(reread.Complete(), original.Complete());
}

namespace {

// Stored data that names two fields by their former names and has nothing else.
struct FormerNameData {
    int32_t width = 1280;
    CoreString text{"older"};
    template <class Builder>
    void TransferFieldTree(Builder& builder)
    {
        FieldVisitors::FieldTreeVisitor<Builder> visitor{builder};
        Fields(visitor);
    }
    template <class Writer>
    void TransferWrite(Writer& writer)
    {
        FieldVisitors::StreamWriteVisitor<Writer> visitor{writer};
        Fields(visitor);
    }
    template <class Visitor>
    void Fields(Visitor& visitor)
    {
        visitor.Int32(ProjectSettings::FormerNames[0][0], width);
        visitor.String(ProjectSettings::FormerNames[5][0], text);
        visitor.Align();
    }
};

}  // namespace

TEST_F(ProjectSettingsTest, FormerNamesReadIntoTheirFieldsAndMissingFieldsKeepTheirValues)
{
    settings->defaultScreenWidth = 77;
    FormerNameData old;
    StoredForm stored;
    StoreRecord(stored, old, ProjectSettings::ClassName);
    {
        BoundByName reader(stored);
        reader.Read(*settings, ProjectSettings::ClassName);
    }
    EXPECT_EQ(settings->alternateScreenWidth, 1280);
    EXPECT_EQ(settings->settingsText1, "older");
    EXPECT_EQ(settings->defaultScreenWidth, 77);
    EXPECT_EQ(settings->alternateScreenHeight, 600);
    EXPECT_EQ(settings->globalOptionValues.Size(), 6u);
}

TEST_F(ProjectSettingsTest, CheckConsistencyKeepsValueFiveInRangeAndSixOptionValues)
{
    const std::pair<int32_t, int32_t> values[] = {{7, 1}, {-3, 0}, {0, 0}, {1, 1}};
    for (const auto& [stored, kept] : values) {
        settings->settingsValue05 = stored;
        settings->CheckConsistency();
        EXPECT_EQ(settings->settingsValue05, kept) << stored;
    }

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
    settings->aspectRatios[0] = 0;
    EXPECT_FALSE(settings->IsAspectRatioAllowed(0, 0));
    EXPECT_FALSE(settings->IsAspectRatioAllowed(1000, 300));
    EXPECT_TRUE(settings->IsAspectRatioAllowed(1600, 1000));
}

TEST_F(ProjectSettingsTest, OnLoadedCopiesTheOptionValuesIntoTheStackTraceStyles)
{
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
        ServiceRecorder services;
        settings->OnLoaded(LoadMode::Bit1);
        settings->OnLoaded(LoadMode::Bit2);
        settings->OnLoaded(LoadMode::AfterRead);
        EXPECT_EQ(ServiceRecorder::Take(), (Calls{expected, expected}));
        TypeRegistry::RunPostInitialise();  // no settings in slot 0 yet
        EXPECT_TRUE(ServiceRecorder::Take().empty());
        SetGlobalManager(ProjectSettings::Slot, settings);
        TypeRegistry::RunPostInitialise();
        EXPECT_EQ(ServiceRecorder::Take(), Calls{expected});
        ServiceRecorder::Device() = false;
        settings->OnLoaded(LoadMode::Bit1);
        EXPECT_TRUE(ServiceRecorder::Take().empty());
    }
    settings->OnLoaded(LoadMode::Bit1);  // headless: no slots at all
}

TEST_F(ProjectSettingsTest, TheRemapVisitsEveryReferenceAndRepairsTwoValues)
{
    struct Collect : RemapFunctor {
        std::vector<int32_t> seen;
        int32_t Remap(int32_t instanceId, uint32_t) override
        {
            seen.push_back(instanceId);
            return instanceId;
        }
    } collect;
    settings->defaultCursor.instanceId = -2;
    settings->splashSettings.logos.push_back(SplashSettings::Logo{ObjectRef{-4}, 1.0f});
    settings->splashSettings.landscapeBackground.instanceId = -6;
    settings->splashSettings.portraitBackground.instanceId = -8;
    settings->splashSettings.stereoSplashObject.instanceId = -10;
    settings->settingsObject.instanceId = -12;
    ASSERT_TRUE(settings->referencedObjects.PushBack(ObjectRef{-14}));
    settings->splashSettings.landscapeZoom = -1.0f;
    settings->settingsValue12 = 0;
    RemapTransfer remap(0, false);
    remap.SetFunctor(&collect);
    settings->TransferRemap(remap);
    EXPECT_EQ(collect.seen, (std::vector<int32_t>{-2, -4, -6, -8, -10, -12, -14}));
    EXPECT_EQ(settings->splashSettings.landscapeZoom, 0.0f);
    EXPECT_EQ(settings->settingsValue12, 1);
}

TEST_F(ProjectSettingsTest, TheCoreSeesTheLoadedSettingsThroughItsSlots)
{
    EXPECT_EQ(GlobalManagerTable::Get().slotTypes[ProjectSettings::Slot], &ProjectSettings::typeRecord);
    EXPECT_EQ(GetProjectSettings(), nullptr);
    const ProjectSettingsSlots& slots = GetProjectSettingsSlots();  // filled by Initialise
    ASSERT_NE(slots.Exists, nullptr);
    EXPECT_FALSE(slots.Exists());
    EXPECT_FALSE(slots.WantsLogFile());
    EXPECT_EQ(ApplicationInfo::FirstProjectText(), "");
    settings->companyName = "company";
    settings->productName = "product";
    SetGlobalManager(ProjectSettings::Slot, settings);
    EXPECT_EQ(GetProjectSettings(), settings);
    EXPECT_TRUE(slots.Exists());
    EXPECT_TRUE(slots.WantsLogFile());
    settings->logToFile = 0;
    EXPECT_FALSE(slots.WantsLogFile());
    EXPECT_EQ(ApplicationInfo::FirstProjectText(), "company");
    EXPECT_EQ(ApplicationInfo::SecondProjectText(), "product");
}

TEST_F(ProjectSettingsTest, ResetRestoresTheDefaults)
{
    MarkSettings();
    settings->globalOptionValues.Resize(2);
    settings->Reset();
    BoundWriter reset;
    settings->TransferWrite(reset.transfer);
    auto* fresh = Produce<ProjectSettings>();
    BoundWriter defaults;
    fresh->TransferWrite(defaults.transfer);
    EXPECT_EQ(reset.Complete(), defaults.Complete());
    EXPECT_EQ(fresh->globalOptionValues.Size(), 6u);
}
