// The capture device list and names: enumerated devices first, then registry entries not yet
// listed in registry order; the name of a capture texture made without one; the synthetic
// device's moving pattern.

#include <gtest/gtest.h>

#include <vector>

#include "modules/audio/video/capture_device_registry.h"
#include "platform/capture/capture_devices.h"

namespace {

// Checks how registry entries and enumerated devices merge into one list, how an empty device name
// is resolved, and when the synthetic device opens and delivers frames. The registry and the
// synthetic device's switch are static state shared by the tests, so TearDown empties one and
// turns the other off. Each test can therefore begin without devices and add what it needs.
class CaptureDevicesTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        CaptureDeviceRegistry::Entries().clear();
        CaptureDevices::SetSyntheticDeviceEnabled(false);
    }
};

TEST_F(CaptureDevicesTest, TheListHoldsTheEnumeratedDevicesThenTheRegistrysOthersInOrder)
{
    CaptureDevices::SetSyntheticDeviceEnabled(true);
    // Five entries add only three names: the synthetic device is already enumerated and the second
    // "Plugin B" repeats the first. "plugin b" stays because names are compared with case.
    CaptureDeviceRegistry::Entries() = {{"Plugin B", 0, 1, nullptr},
                                        {CaptureDevices::SyntheticDeviceName, 0, 1, nullptr},
                                        {"Plugin A", 7, 0, nullptr},
                                        {"plugin b", 0, 0, nullptr},
                                        {"Plugin B", 0, 0, nullptr}};
    const std::vector<CaptureDeviceInfo> list = ListCaptureDevices();
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].name, CaptureDevices::SyntheticDeviceName);
    // The registry gives this name flag 1, so the 0 shows that the enumerated device wins over the
    // entry.
    EXPECT_EQ(list[0].flag, 0);
    EXPECT_EQ(list[1].name, "Plugin B");
    // The first of the two "Plugin B" entries counts; the later one has flag 0.
    EXPECT_EQ(list[1].flag, 1);
    EXPECT_EQ(list[2].name, "Plugin A");
    EXPECT_EQ(list[2].flag, 0);
    EXPECT_EQ(list[3].name, "plugin b");
    EXPECT_TRUE(CaptureDeviceRegistry::Contains("Plugin A"));
    EXPECT_FALSE(CaptureDeviceRegistry::Contains("Plugin"));
    // The name is registered, but its entry ends in a null pointer, so there is nothing to create.
    EXPECT_EQ(CaptureDeviceRegistry::Create("Plugin A"), nullptr);
}

TEST_F(CaptureDevicesTest, AnEmptyNameTakesTheFirstDeviceOrTheFixedDefault)
{
    EXPECT_TRUE(ListCaptureDevices().empty());
    EXPECT_EQ(ResolveCaptureDeviceName(""), DefaultCaptureDeviceName);
    EXPECT_EQ(std::string(DefaultCaptureDeviceName).size(), 20u);
    EXPECT_EQ(ResolveCaptureDeviceName("Front"), "Front");
    CaptureDevices::SetSyntheticDeviceEnabled(true);
    EXPECT_EQ(ResolveCaptureDeviceName(""), CaptureDevices::SyntheticDeviceName);
}

TEST_F(CaptureDevicesTest, TheSyntheticDeviceOpensOnlyBehindItsSwitchAndItsPatternMoves)
{
    CaptureDevices::Session session;
    EXPECT_FALSE(session.Open(CaptureDevices::SyntheticDeviceName, 16, 4, 30.0f));
    CaptureDevices::SetSyntheticDeviceEnabled(true);
    EXPECT_FALSE(session.Open("Another", 16, 4, 30.0f));
    ASSERT_TRUE(session.Open(CaptureDevices::SyntheticDeviceName, 16, 4, 30.0f));
    // 16 by 4 pixels at 4 bytes each; the offset of 8 bytes used below is therefore two pixels.
    std::vector<uint8_t> first(16 * 4 * 4), later(16 * 4 * 4);
    ASSERT_TRUE(session.ReadFrame(0.0, first.data()));
    ASSERT_TRUE(session.ReadFrame(1.0, later.data()));
    EXPECT_EQ(first[0], 255);
    EXPECT_EQ((std::vector<uint8_t>(first.begin(), first.begin() + 4)), (std::vector<uint8_t>{255, 255, 255, 255}));
    EXPECT_NE(first, later);
    // One second moves the bars by one bar width (2 pixels here).
    EXPECT_EQ((std::vector<uint8_t>(later.begin(), later.begin() + 4)),
              (std::vector<uint8_t>(first.begin() + 8, first.begin() + 12)));
    session.Close();
    EXPECT_FALSE(session.ReadFrame(0.0, first.data()));
}

}  // namespace
