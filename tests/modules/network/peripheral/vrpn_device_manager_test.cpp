// The device manager: adding and changing run-time devices, look-up order, and a changed
// device's kind taking effect at the next refresh.

#include "modules/network/peripheral/vrpn_device_manager.h"

#include <gtest/gtest.h>

#include "tests/modules/network/peripheral/peripheral_fixture.h"
#include "tests/modules/network/transport/printed_lines.h"

namespace {

using VrpnDeviceManagerTest = PeripheralFixture;

// One name is in the configured list and one in the added list, so the two refusals can be told
// apart by their text.
TEST_F(VrpnDeviceManagerTest, NamesAlreadyInEitherListAreRefusedWithTheirOwnMessage)
{
    Configure("wand", "Wand", server.Host(), 0, VrpnDeviceKind::Button);
    EXPECT_TRUE(manager->AddDevice("extra", "Extra", "", 0, 3));
    struct Case {
        const char* name;
        const char* fragment;
    };
    for (const Case& refused : {Case{"wand", "project's devices"}, Case{"extra", "added already"}}) {
        // A fresh collector per case keeps the count of one from including the other case's
        // message.
        PrintedLines reports;
        EXPECT_FALSE(manager->AddDevice(refused.name, "Other", "", 1, 0)) << refused.name;
        EXPECT_EQ(reports.CountContaining({refused.fragment, refused.name}), 1u) << refused.name;
    }
    EXPECT_EQ(manager->Added().size(), 1u);
    // No Update has run, so the key has not been built yet and the mark left by the accepted
    // AddDevice is still set.
    EXPECT_EQ(manager->Added()[0].keyStale, 1);
}

TEST_F(VrpnDeviceManagerTest, OnlyAddedDevicesChange)
{
    Configure("wand", "Wand", server.Host(), 0, VrpnDeviceKind::Button);
    ASSERT_TRUE(manager->AddDevice("extra", "Extra", "", 0, 3));
    PrintedLines reports;
    // The name exists but in the configured list, which gives a different message from the unknown
    // name tried below.
    EXPECT_FALSE(manager->ChangeDevice("wand", "Other", "", 1, 1));
    EXPECT_EQ(reports.CountContaining({"wand", "cannot be changed"}), 1u);
    EXPECT_EQ(manager->Configured()[0].device, "Wand");
    EXPECT_FALSE(manager->ChangeDevice("nobody", "Other", "", 1, 1));
    EXPECT_EQ(reports.CountContaining({"nobody"}), 1u);
    // All four values are replaced in the existing record: Extra, an empty host, 0 and 3 become
    // Dials, somewhere, 4 and 1.
    EXPECT_TRUE(manager->ChangeDevice("extra", "Dials", "somewhere", 4, 1));
    const VrpnDevice& changed = manager->Added()[0];
    EXPECT_EQ(changed.device, "Dials");
    EXPECT_EQ(changed.host, "somewhere");
    EXPECT_EQ(changed.channel, 4);
    EXPECT_EQ(changed.kind, 1);
}

TEST_F(VrpnDeviceManagerTest, ANameInBothListsResolvesToTheConfiguredDevice)
{
    // The order matters: AddDevice refuses a name that is already configured, so the duplicate can
    // only be built by adding first and then pushing the configured record directly.
    ASSERT_TRUE(manager->AddDevice("wand", "Added", "", 0, 3));
    VrpnDevice& configured = Configure("wand", "Configured", server.Host(), 0, VrpnDeviceKind::Button);
    // Comparing addresses shows which list the record came from, which equal names could not.
    EXPECT_EQ(manager->Find("wand"), &configured);
    EXPECT_EQ(manager->Find("nobody"), nullptr);
}

TEST_F(VrpnDeviceManagerTest, AChangedKindReadsTheNewKindsHolderFromTheNextRefresh)
{
    ASSERT_TRUE(manager->AddDevice("dev", "Wand", server.Host(), 2, int32_t(VrpnDeviceKind::Button)));
    // This frame builds the key for the button kind, so the later change has an old key to
    // replace.
    registry->Update();
    EXPECT_EQ(std::string_view(manager->Added()[0].key), "button/Wand");
    ASSERT_TRUE(manager->ChangeDevice("dev", "Wand", server.Host(), 2, int32_t(VrpnDeviceKind::Analog)));
    // The button remote may already have subscribed for Wand, so this can return after a single
    // frame. One frame is enough to rebuild the key checked next.
    ASSERT_TRUE(Subscribed("Wand"));
    EXPECT_EQ(std::string_view(manager->Added()[0].key), "analog/Wand");
    const VrpnDeviceRegistry::Holder* holder = registry->Find("analog/Wand");
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->kind, VrpnDeviceKind::Analog);

    // Three channels cover indices 0 to 2, and the record reads channel 2, the last of them. 0.25
    // is exact in both double and float, so the comparison below can use equality.
    PeripheralDatagram::AnalogReport report{};
    report.channelCount = 3;
    report.values[2] = 0.25;
    uint8_t datagram[PeripheralDatagram::MaxDatagramBytes];
    const uint32_t length = PeripheralDatagram::WriteAnalog("Wand", report, datagram);
    // The report is sent again on every round, because the analog remote's own subscription may
    // not have reached the server when the first one goes out.
    ASSERT_TRUE(UpdateUntil([&] {
        server.SendTo("Wand", datagram, length);
        return manager->Added()[0].analog == 0.25f;
    }));
}

TEST_F(VrpnDeviceManagerTest, ScriptFedDevicesKeepTheirValuesThroughRefreshes)
{
    ASSERT_TRUE(manager->AddDevice("fed", "Anything", server.Host(), 0, int32_t(VrpnDeviceKind::ScriptFed)));
    VrpnDevice& record = manager->Added()[0];
    // The values are written straight into the record, as a script would, and no report backs
    // them. A refresh that treated this kind like the others would overwrite them.
    record.analog = 3.5f;
    record.button = 1;
    registry->Update();
    registry->Update();
    EXPECT_EQ(record.analog, 3.5f);
    EXPECT_EQ(record.button, 1);
    // The host is not empty, so it is the kind alone that keeps a holder from being made.
    EXPECT_EQ(registry->HolderCount(), 0u);
}

}  // namespace
