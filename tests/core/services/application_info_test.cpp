/*
 * Checks that ApplicationInfo gives empty project texts until the project settings exist, and that
 * GetApplicationInfo only looks up the instance its holder creates and destroys.
 */
#include "core/services/application_info.h"

#include <gtest/gtest.h>

#include "core/services/service_slots.h"

namespace {

// At namespace scope, so the lambda in the Exists slot can read it without a capture.
bool settingsExist = false;

TEST(ApplicationInfoTest, ProjectTextsAreEmptyUntilTheProjectSettingsExist)
{
    settingsExist = false;
    ProjectSettingsSlots& settings = GetProjectSettingsSlots();
    EXPECT_EQ(ApplicationInfo::FirstProjectText(), "");  // no settings service at all

    settings.Exists = [] { return settingsExist; };
    settings.FirstText = [] { return "Company"; };
    settings.SecondText = [] { return "Product"; };
    // The text slots are filled by now, but Exists still answers false and takes precedence.
    EXPECT_EQ(ApplicationInfo::FirstProjectText(), "");
    EXPECT_EQ(ApplicationInfo::SecondProjectText(), "");

    settingsExist = true;
    EXPECT_EQ(ApplicationInfo::FirstProjectText(), "Company");
    EXPECT_EQ(ApplicationInfo::SecondProjectText(), "Product");

    // A null text from the service reaches the caller as an empty one.
    settings.SecondText = [] { return static_cast<const char*>(nullptr); };
    EXPECT_EQ(ApplicationInfo::SecondProjectText(), "");
    // The slots outlive the test, so they are emptied for whatever runs next.
    settings = ProjectSettingsSlots{};
}

TEST(ApplicationInfoTest, GetCreatesNothing)
{
    EXPECT_EQ(GetApplicationInfo(), nullptr);
    ApplicationInfoHolder().EnsureCreated();
    EXPECT_NE(GetApplicationInfo(), nullptr);
    ApplicationInfoHolder().Destroy();
    EXPECT_EQ(GetApplicationInfo(), nullptr);
}

}  // namespace
