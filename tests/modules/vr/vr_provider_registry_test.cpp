// The provider list: acceptance by the project's names, replacement in any letter case, lookup,
// the published interface and its two entries, the built-ins' order and tables, and records
// from native code of another ABI version or with unterminated texts.

#include "modules/vr/vr_provider_registry.h"

#include <gtest/gtest.h>

#include <cstring>

#include "modules/vr/vr_builtin_providers.h"
#include "modules/vr/vr_device.h"
#include "modules/vr/vr_settings.h"
#include "tests/modules/vr/vr_test_support.h"
#include "tests/support/report_capture.h"

namespace {

// Drives the provider list through its static calls and through the published function table,
// reading results back as the ordered list of record names. Configure sets the project's names
// first, since a record whose name is not among them is dropped. Tests that register the built-ins
// also publish the interface beforehand, because registration goes through it. The screen
// providers are then wrapped in a VRDevice, whose Initialise fills the table that the checks read.
// The list and the interface are shared static state, so the order of the calls within a test is
// part of what it checks.
class VRProviderRegistryTest : public VRTest {};

VRProviderRecord Named(const char* name, const char* secondName)
{
    // The copy stops one byte short of the field, so the last byte keeps whatever Record put there
    // and a long text cannot overwrite it.
    VRProviderRecord record = RecordingVRProvider::Record(name);
    std::strncpy(record.secondName, secondName, sizeof(record.secondName) - 1);
    return record;
}

TEST_F(VRProviderRegistryTest, ARepeatedNameInOtherCaseLeavesTheSecondRecordAtTheEnd)
{
    Configure({"dev", "Other"});
    ReportCapture reports;
    VRProviderRegistry::Add(Named("Dev", "first"));
    VRProviderRegistry::Add(Named("Other", "other"));
    // The list goes from Dev, Other to Other, DEV: the older record leaves its place at index 0
    // and the new one is appended, keeping its own spelling rather than the project's "dev".
    VRProviderRegistry::Add(Named("DEV", "second"));
    VRProviderRegistry::Add(Named("Unlisted", "dropped"));
    ASSERT_EQ(RecordNames(), (std::vector<std::string>{"Other", "DEV"}));
    EXPECT_STREQ(VRProviderRegistry::Records()[1].secondName, "second");
    EXPECT_EQ(reports.Count(), 0u) << "an unconfigured name is dropped silently";
}

TEST_F(VRProviderRegistryTest, FindIgnoresAsciiCaseButNotLength)
{
    Configure({"Headset"});
    VRProviderRegistry::Add(Named("Headset", ""));
    // Each miss tests one way a loose comparison could match: a prefix, a longer name, an empty
    // name and a trailing space, which is not trimmed.
    const struct {
        const char* name;
        bool found;
    } cases[] = {{"Headset", true}, {"hEADSET", true}, {"Head", false}, {"Headsets", false}, {"", false},
                 {"Headset ", false}};
    for (const auto& c : cases)
        EXPECT_EQ(VRProviderRegistry::Find(c.name) != nullptr, c.found) << c.name;
    VRProviderRegistry::Remove("HEADSET");
    EXPECT_TRUE(VRProviderRegistry::Records().Size() == 0);
}

TEST_F(VRProviderRegistryTest, TheInterfaceIsPublishedUnderTheModulesWordsAndEntry0AddsARecord)
{
    Configure({"Plugin"});
    VRProviderRegistry::PublishInterface();
    // The id is spelled out as four literal words so that a changed constant fails here; native
    // code finds the interface by this value.
    const PluginInterfaceGuid guid = PluginInterfaceGuid::FromWords(0x22F14E65, 0x3C1FEEFF, 0x19682DF3, 0x80CCBA4F);
    ASSERT_EQ(guid, PluginInterfaceGuids::VRModule);
    const auto* table = static_cast<const VRProviderInterface*>(GetPluginInterfaceRegistry()->GetInterface(guid));
    // Pointer equality shows that the registry hands out the one static table, not a copy of it.
    ASSERT_EQ(table, &VRProviderRegistry::Interface());
    // The entry goes through the same name check as Add: "plugin" is accepted for the configured
    // "Plugin" and is kept in the record's own letter case.
    table->addProvider(Named("plugin", ""));
    EXPECT_EQ(RecordNames(), (std::vector<std::string>{"plugin"}));
}

TEST_F(VRProviderRegistryTest, Entry1MarksTheCurrentDevicesEyeTexturesAndNeedsNoDevice)
{
    Configure({"Rec"});
    StartManager({RecordingVRProvider::Record("Rec")});
    // Called with no device current, the entry must simply return. The request is not remembered
    // either: the device loaded below starts with no rebuild pending.
    VRProviderRegistry::Interface().requestEyeTextureRebuild();
    EXPECT_EQ(VRManager::GetCurrentDevice(), nullptr);
    VRManager::Instance()->LoadFromList({"Rec"}, true);
    VRDevice* device = VRManager::GetCurrentDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_FALSE(device->EyeTextureRebuildPending());
    VRProviderRegistry::Interface().requestEyeTextureRebuild();
    EXPECT_TRUE(device->EyeTextureRebuildPending());
}

TEST_F(VRProviderRegistryTest, TheBuiltInsRegisterInTheirOrderOnlyThroughThePublishedInterface)
{
    // The project lists them in another order: registration keeps its own.
    Configure({VRSettings::NoneDeviceName, VRSettings::RuntimeName, VRSettings::SplitScreenName,
               VRSettings::StereoDisplayName, VRSettings::PluginLibraryName});
    VRProviders::RegisterBuiltIns();
    EXPECT_TRUE(RecordNames().empty()) << "without the published interface nothing registers";
    VRProviderRegistry::PublishInterface();
    VRProviders::RegisterBuiltIns();
    EXPECT_EQ(RecordNames(), (std::vector<std::string>{VRSettings::PluginLibraryName, VRSettings::StereoDisplayName,
                                                       VRSettings::SplitScreenName, VRSettings::RuntimeName,
                                                       VRSettings::NoneDeviceName}));
    const VRProviderRecord* none = VRProviderRegistry::Find(VRSettings::NoneDeviceName);
    ASSERT_NE(none, nullptr);
    EXPECT_STREQ(none->secondName, VRSettings::NoneDeviceName);
    // This provider has no initialise function, so code that calls the pointer has to check it for
    // null first.
    EXPECT_EQ(none->initialise, nullptr);
}

TEST_F(VRProviderRegistryTest, TheScreenProvidersFillTheirTablesOnInitialise)
{
    Configure({VRSettings::StereoDisplayName, VRSettings::SplitScreenName});
    VRProviderRegistry::PublishInterface();
    VRProviders::RegisterBuiltIns();

    VRDevice split(*VRProviderRegistry::Find(VRSettings::SplitScreenName));
    ASSERT_TRUE(split.Initialise(false));
    // These values are there only after Initialise has run, and they are read before Shutdown.
    EXPECT_EQ(split.GetInterface().textureLayouts, 3);
    EXPECT_EQ(split.GetInterface().textureSetCount, 1);
    EXPECT_EQ(split.GetInterface().keepExactWidth, 1);
    EXPECT_EQ(split.GetInterface().mirrorMode, 3);
    EXPECT_EQ(split.GetProvider().flagA, 1);
    split.Shutdown();

    VRDevice stereo(*VRProviderRegistry::Find(VRSettings::StereoDisplayName));
    ASSERT_TRUE(stereo.Initialise(false));
    // The two flags are read by byte offset, which also pins the table's layout: a field inserted
    // before them would move them and fail the checks.
    const auto* bytes = reinterpret_cast<const uint8_t*>(&stereo.GetInterface());
    EXPECT_EQ(bytes[148], 1);
    EXPECT_EQ(bytes[149], 1);
    EXPECT_EQ(stereo.GetProvider().rendersToScreen, 1);
    stereo.Shutdown();
}

TEST_F(VRProviderRegistryTest, RecordsFromNativeCodeAreCheckedBeforeTheyAreKept)
{
    // The longest text that still leaves room for a terminator. The unterminated name below is cut
    // to this length, and so matches the configured one.
    const std::string longName(VR_PROVIDER_TEXT_BYTES - 1, 'x');
    Configure({longName, "Old"});
    ReportCapture reports;

    VRProviderRecord old = RecordingVRProvider::Record("Old");
    // "Old" is a configured name, so only the version can cause the refusal. Unlike an
    // unconfigured name, it is reported.
    old.abiVersion = 0;
    VRProviderRegistry::Add(old);
    EXPECT_TRUE(RecordNames().empty());
    EXPECT_EQ(reports.CountContaining({"Old", "ABI version 0"}), 1u);

    // Every text fills its field with no terminator: each is read up to its field's end.
    VRProviderRecord unterminated = RecordingVRProvider::Record("");
    std::memset(unterminated.name, 'x', sizeof(unterminated.name));
    std::memset(unterminated.secondName, 'y', sizeof(unterminated.secondName));
    std::memset(unterminated.library, 'z', sizeof(unterminated.library));
    std::memset(unterminated.fourthText, 'w', sizeof(unterminated.fourthText));
    VRProviderRegistry::Add(unterminated);
    ASSERT_EQ(RecordNames(), (std::vector<std::string>{longName}));
    // Measuring the stored text relies on Add having terminated it: the last 'w' gave way to the
    // zero.
    EXPECT_EQ(std::strlen(VRProviderRegistry::Records()[0].fourthText), size_t(VR_PROVIDER_TEXT_BYTES - 1));
}

}  // namespace
