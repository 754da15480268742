/*
 * Checks that installing the process services fills the preference and joystick slots through
 * which the core calls the platform, and that uninstalling empties them again.
 */
#include "runtime/process_services.h"

#include <gtest/gtest.h>

#include "core/services/joystick_names.h"
#include "core/services/process_service_slots.h"
#include "runtime/platform_joysticks.h"
#include "runtime/real_time_clock.h"

namespace {

TEST(ProcessServicesTest, InstallFillsTheCoreSlots)
{
    InstallProcessServices();
    const PreferenceStoreSlots& store = GetPreferenceStoreSlots();
    EXPECT_NE(store.Write, nullptr);
    EXPECT_NE(store.Read, nullptr);
    EXPECT_NE(store.SelectStore, nullptr);
    const JoystickPlatformSlots& joysticks = GetJoystickPlatformSlots();
    EXPECT_EQ(joysticks.PlatformJoystickNames, &PlatformJoystickNames);
    EXPECT_EQ(joysticks.RealTimeSeconds, &RealTimeSeconds);

    // Plugin devices come after whatever joysticks this machine has.
    CoreStringVector platform;
    PlatformJoystickNames(platform);
    // Indices count from the platform's joysticks: with two of them, the first plugin device gets
    // index 2.
    EXPECT_EQ(JoystickNameRegistry::FindOrAdd("plugin device"), static_cast<int32_t>(platform.size()));
    // Drops the registry so that "plugin device" does not stay registered in this process.
    JoystickNameRegistryHolder().Destroy();
    UninstallProcessServices();
    EXPECT_EQ(GetPreferenceStoreSlots().Write, nullptr);
    EXPECT_EQ(GetJoystickPlatformSlots().RealTimeSeconds, nullptr);
}

TEST(ProcessServicesTest, RealTimeSecondsNeverGoBack)
{
    const double first = RealTimeSeconds();
    const double second = RealTimeSeconds();
    EXPECT_GT(first, 0.0);
    // Two readings may fall on the same clock tick, so equal values are accepted.
    EXPECT_GE(second, first);
}

}  // namespace
