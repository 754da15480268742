/*
 * Checks how joystick numbers are given out when platform joysticks and plugin devices share one
 * numbering. The fixture puts a fake name list and a fake clock into the platform slots, so a test
 * changes those globals and then looks a device up. The registry lives across calls and caches the
 * platform list, so TearDown destroys it and each fixture test starts without devices.
 */
#include "core/services/joystick_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/services/process_service_slots.h"

namespace {

std::vector<std::string> platformJoysticks;
double clockSeconds = 100.0;
int32_t platformQueries = 0;

void FakeNames(CoreStringVector& out)
{
    // Counts refreshes, which is how the caching test sees whether a lookup asked the platform or
    // used the cached list.
    ++platformQueries;
    out.clear();
    for (const std::string& name : platformJoysticks)
        out.emplace_back(name.c_str());
}

double FakeClock() { return clockSeconds; }

std::vector<std::string> Collected()
{
    CoreStringVector names;
    JoystickNameRegistry::CollectNames(names);
    return std::vector<std::string>(names.begin(), names.end());
}

class JoystickNameRegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platformJoysticks.clear();
        clockSeconds = 100.0;
        platformQueries = 0;
        GetJoystickPlatformSlots() = {&FakeNames, &FakeClock};
    }
    void TearDown() override
    {
        JoystickNameRegistryHolder().Destroy();
        GetJoystickPlatformSlots() = {};
    }
};

TEST_F(JoystickNameRegistryTest, PluginDevicesComeAfterThePlatformJoysticks)
{
    platformJoysticks = {"pad one", "pad two"};
    EXPECT_EQ(JoystickNameRegistry::FindOrAdd("tracker"), 2);
    EXPECT_EQ(JoystickNameRegistry::FindOrAdd("wand"), 3);
    EXPECT_EQ(JoystickNameRegistry::FindOrAdd("tracker"), 2);

    platformJoysticks.push_back("pad three");
    // More than a second passes, so the next lookup reads the platform list again. With three pads
    // the plugin devices move up by one: tracker is 3 + 0 = 3 and wand is 3 + 1 = 4.
    clockSeconds += 1.5;
    EXPECT_EQ(JoystickNameRegistry::Find("tracker"), 3);
    EXPECT_EQ(JoystickNameRegistry::Find("wand"), 4);
}

TEST_F(JoystickNameRegistryTest, FindDoesNotAddAndNamesDifferingInCaseAreDifferentDevices)
{
    EXPECT_EQ(JoystickNameRegistry::Find("wand"), -1);
    EXPECT_EQ(JoystickNameRegistry::FindOrAdd("wand"), 0);
    EXPECT_EQ(JoystickNameRegistry::Find("Wand"), -1);
    EXPECT_EQ(JoystickNameRegistry::FindOrAdd("Wand"), 1);
    EXPECT_EQ(JoystickNameRegistry::Find("wan"), -1);
    EXPECT_EQ(JoystickNameRegistry::FindOrAdd(nullptr), -1);
    EXPECT_EQ(JoystickNameRegistry::Find(nullptr), -1);
}

TEST_F(JoystickNameRegistryTest, ADisconnectedDeviceKeepsItsPlaceWithAnEmptyName)
{
    JoystickNameRegistry::FindOrAdd("tracker");
    JoystickNameRegistry::FindOrAdd("wand");
    JoystickNameRegistry::FindOrAdd("glove");
    JoystickNameRegistry::SetConnected("wand", false);
    EXPECT_EQ(Collected(), (std::vector<std::string>{"tracker", "", "glove"}));
    // The disconnected wand still counts, so glove stays 2 instead of sliding down to 1.
    EXPECT_EQ(JoystickNameRegistry::Find("glove"), 2);
    JoystickNameRegistry::SetConnected("wand", true);
    JoystickNameRegistry::SetConnected("WAND", false);  // no such entry
    EXPECT_EQ(Collected(), (std::vector<std::string>{"tracker", "wand", "glove"}));
}

TEST_F(JoystickNameRegistryTest, ThePlatformListIsRefreshedAtMostOncePerSecond)
{
    platformJoysticks = {"pad"};
    JoystickNameRegistry::FindOrAdd("tracker");  // the first lookup refreshes
    EXPECT_EQ(platformQueries, 1);
    // The platform is empty from here on, but the cached count of one pad keeps tracker at 1 + 0 =
    // 1 until a refresh.
    platformJoysticks.clear();
    for (int step = 0; step < 10; ++step) {
        clockSeconds += 0.1;  // one second in all, not more than one
        EXPECT_EQ(JoystickNameRegistry::Find("tracker"), 1);
    }
    EXPECT_EQ(platformQueries, 1);
    clockSeconds += 0.01;
    EXPECT_EQ(JoystickNameRegistry::Find("tracker"), 0);
    EXPECT_EQ(platformQueries, 2);
    EXPECT_EQ(JoystickNameRegistry::Find("unknown"), -1);  // a miss without adding refreshes nothing
    clockSeconds += 5.0;
    EXPECT_EQ(JoystickNameRegistry::Find("unknown"), -1);
    EXPECT_EQ(platformQueries, 2);
}

// No fixture: the platform slots are empty, so nothing offsets the plugin devices. The test has to
// destroy the registry itself.
TEST(JoystickNameRegistryWithoutPlatformTest, NumbersStartAtZero)
{
    EXPECT_EQ(JoystickNameRegistry::FindOrAdd("tracker"), 0);
    EXPECT_EQ(JoystickNameRegistry::FindOrAdd("wand"), 1);
    JoystickNameRegistryHolder().Destroy();
}

}  // namespace
