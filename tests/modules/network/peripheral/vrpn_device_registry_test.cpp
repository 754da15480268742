// The registry and the device records against the fake server: shared holders, the frame order
// of refresh and main loop, the reports' bounds, tracker defaults, and the slave's idle frame.

#include "modules/network/peripheral/vrpn_device_registry.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/modules/network/peripheral/peripheral_fixture.h"

namespace {

using PeripheralDatagram::AnalogReport;
using PeripheralDatagram::ButtonReport;
using PeripheralDatagram::TrackerReport;

// Adds senders that encode one report each and hand it to the server for a named device. They do
// not wait: a test has to run frames afterwards before it can see the effect.
class VrpnDeviceRegistryTest : public PeripheralFixture {
protected:
    // Channel n carries base + n, so every channel has its own value and a record that read the
    // wrong one would show it. Base 10 puts 15 on channel 5.
    void SendAnalog(const char* device, uint32_t count, double base)
    {
        AnalogReport report{};
        report.channelCount = count;
        for (uint32_t index = 0; index < count; ++index)
            report.values[index] = base + index;
        uint8_t datagram[PeripheralDatagram::MaxDatagramBytes];
        const uint32_t length = PeripheralDatagram::WriteAnalog(device, report, datagram);
        // A failed assertion here leaves only this helper. The calling test goes on and fails
        // later at its own wait.
        ASSERT_NE(length, 0u);
        server.SendTo(device, datagram, length);
    }
    void SendButton(const char* device, int32_t index, int32_t state)
    {
        uint8_t datagram[PeripheralDatagram::MaxDatagramBytes];
        const uint32_t length = PeripheralDatagram::WriteButton(device, ButtonReport{0.0, index, state}, datagram);
        server.SendTo(device, datagram, length);
    }
    // The offset moves x alone: 0.5 gives the position 1.5, 2, 3. The rotation has unit length, as
    // 0.36 + 0.64 = 1.
    void SendTracker(const char* device, int32_t sensor, float offset)
    {
        TrackerReport report{0.0, sensor, {1.0 + offset, 2.0, 3.0}, {0.0, 0.6, 0.0, 0.8}};
        uint8_t datagram[PeripheralDatagram::MaxDatagramBytes];
        const uint32_t length = PeripheralDatagram::WriteTracker(device, report, datagram);
        server.SendTo(device, datagram, length);
    }
    // Looks up by the record's key, which a refresh builds, so call it only after at least one
    // Update.
    const VrpnDeviceRegistry::Holder* HolderOf(const VrpnDevice& record) const
    {
        return registry->Find(record.key);
    }
};

// The key is made of kind and device, so the four records below give two keys: three share
// button/Wand and one has analog/Wand.
TEST_F(VrpnDeviceRegistryTest, RecordsOfOneKindAndDeviceShareTheFirstRecordsRemoteWhateverTheirHost)
{
    Configure("a", "Wand", server.Host(), 0, VrpnDeviceKind::Button);
    Configure("b", "Wand", server.Host(), 1, VrpnDeviceKind::Button);
    // The key holds no host: this record reads the remote made for the first one.
    Configure("c", "Wand", "127.0.0.1:1", 2, VrpnDeviceKind::Button);
    Configure("d", "Wand", server.Host(), 0, VrpnDeviceKind::Analog);
    ASSERT_TRUE(Subscribed("Wand"));
    EXPECT_EQ(registry->HolderCount(), 2u);
    const auto& records = manager->Configured();
    EXPECT_EQ(HolderOf(records[0]), HolderOf(records[1]));
    EXPECT_EQ(HolderOf(records[0]), HolderOf(records[2]));
    EXPECT_NE(HolderOf(records[0]), HolderOf(records[3]));
    // Both remotes subscribed from their own sockets: the button one and the analog one.
    EXPECT_TRUE(UpdateUntil([&] { return server.Subscribers().size() == 2; }));

    // The third record reads channel 2 although its own host leads nowhere, which proves it uses
    // the shared remote. State 7 arrives as 1, because a pressed button is stored as a plain one.
    SendButton("Wand", 2, 7);
    ASSERT_TRUE(UpdateUntil([&] { return records[2].button == 1; }));
    EXPECT_EQ(records[0].button, 0);
}

// Update first copies holder values into the records and then receives, so a value that reaches
// the holder in frame N reaches the record in frame N + 1.
TEST_F(VrpnDeviceRegistryTest, AReportTakenInOneFrameReachesTheRecordsInTheNext)
{
    VrpnDevice& record = Configure("stick", "Joystick", server.Host(), 5, VrpnDeviceKind::Analog);
    ASSERT_TRUE(Subscribed("Joystick"));
    SendAnalog("Joystick", 8, 10.0);
    // The main loop runs after the refresh: the frame that takes the report leaves the record.
    const VrpnDeviceRegistry::Holder* holder = HolderOf(record);
    ASSERT_NE(holder, nullptr);
    // Returning true on the first frame with a filled holder stops the loop before another Update
    // could refresh the record. That makes the check inside the condition see exactly the
    // receiving frame.
    ASSERT_TRUE(UpdateUntil([&] {
        if (holder->analog[5] == 0.0f)
            return false;
        EXPECT_EQ(record.analog, 0.0f) << "the record took the report in the frame that received it";
        return true;
    }));
    registry->Update();
    EXPECT_EQ(record.analog, 15.0f);
}

// Channels 31 and 32 sit on either side of the limit. The server sends 40 values from 100 up, so
// channel 31 reads 131, while the record on 32 stays at 0 instead of reading 132.
TEST_F(VrpnDeviceRegistryTest, AnalogReportsFillAtMostThirtyTwoChannelsAndEmptyOnesChangeNothing)
{
    VrpnDevice& last = Configure("last", "Dials", server.Host(), 31, VrpnDeviceKind::Analog);
    Configure("outside", "Dials", server.Host(), 32, VrpnDeviceKind::Analog);
    ASSERT_TRUE(Subscribed("Dials"));
    SendAnalog("Dials", 40, 100.0);
    ASSERT_TRUE(UpdateUntil([&] { return last.analog == 131.0f; }));
    const VrpnDeviceRegistry::Holder* holder = HolderOf(last);
    for (int32_t channel = 0; channel < VrpnDeviceRegistry::ChannelCount; ++channel)
        EXPECT_EQ(holder->analog[channel], 100.0f + float(channel)) << channel;
    EXPECT_EQ(manager->Configured()[1].analog, 0.0f);

    // No channels: nothing changes. A following report shows the empty one was taken first.
    SendAnalog("Dials", 0, 0.0);
    SendAnalog("Dials", 1, 7.0);
    ASSERT_TRUE(UpdateUntil([&] { return holder->analog[0] == 7.0f; }));
    // Still 100 + 1 from the first report: the empty report changed nothing, and the one-channel
    // report wrote channel 0 and left the rest alone.
    EXPECT_EQ(holder->analog[1], 101.0f);
}

TEST_F(VrpnDeviceRegistryTest, ButtonAndSensorIndicesOutsideTheHoldersAreIgnored)
{
    VrpnDevice& button = Configure("button", "Pad", server.Host(), 31, VrpnDeviceKind::Button);
    VrpnDevice& tracker = Configure("head", "Head", server.Host(), 31, VrpnDeviceKind::Tracker);
    ASSERT_TRUE(Subscribed("Pad"));
    ASSERT_TRUE(Subscribed("Head"));
    // Valid indices run from 0 to 31, so 32 and -1 are the nearest values outside on each side.
    SendButton("Pad", 32, 1);
    SendButton("Pad", -1, 1);
    SendTracker("Head", 32, 0.0f);
    SendTracker("Head", -1, 0.0f);
    // The valid button report goes last. Once it shows, the two bad ones sent to Pad before it
    // have been handled too.
    SendButton("Pad", 31, 1);
    ASSERT_TRUE(UpdateUntil([&] { return button.button == 1; }));
    const VrpnDeviceRegistry::Holder* buttons = HolderOf(button);
    // Stops before 31, the one button that was really pressed.
    for (int32_t index = 0; index < 31; ++index)
        EXPECT_EQ(buttons->buttons[index], 0) << index;
    const VrpnDeviceRegistry::Holder* sensors = HolderOf(tracker);
    // An accepted report would have set x to 1, as it was sent with offset 0, so a zero shows that
    // no sensor was written.
    for (int32_t index = 0; index < VrpnDeviceRegistry::ChannelCount; ++index)
        EXPECT_EQ(sensors->sensors[index].position.x, 0.0f) << index;
}

TEST_F(VrpnDeviceRegistryTest, EveryReportWaitingIsTakenInOneFramePastAnOversizedDatagram)
{
    // More reports than one receive call takes, with an oversized datagram among them.
    constexpr int32_t Reports = 20;
    constexpr int32_t OversizedAfter = 9;
    // The record reads the last button, 19, which is set only if receiving went on past the
    // oversized datagram.
    VrpnDevice& last = Configure("last", "Pad", server.Host(), Reports - 1, VrpnDeviceKind::Button);
    ASSERT_TRUE(Subscribed("Pad"));
    // One byte over the limit is the smallest size that counts as oversized.
    const std::vector<uint8_t> oversized(PeripheralDatagram::MaxDatagramBytes + 1, 0);
    for (int32_t index = 0; index < Reports; ++index) {
        SendButton("Pad", index, 1);
        // Sent after index 9, so ten reports wait before it and ten behind it. Stopping at the bad
        // datagram would leave buttons 10 to 19 at 0.
        if (index == OversizedAfter)
            server.SendTo("Pad", oversized.data(), uint32_t(oversized.size()));
    }
    // Loopback datagrams are queued by the time the send returns: one frame takes them all.
    registry->Update();
    const VrpnDeviceRegistry::Holder* buttons = HolderOf(last);
    ASSERT_NE(buttons, nullptr);
    for (int32_t index = 0; index < Reports; ++index)
        EXPECT_EQ(buttons->buttons[index], 1) << index;
    // The holder was filled after the previous frame's refresh, so the record needs this second
    // frame.
    registry->Update();
    EXPECT_EQ(last.button, 1);
}

TEST_F(VrpnDeviceRegistryTest, ATrackerReadsTheDefaultsUntilItsFirstReportThenThePreviousFramesValues)
{
    VrpnDevice& tracker = Configure("hand", "Hand", server.Host(), 3, VrpnDeviceKind::Tracker);
    ASSERT_TRUE(Subscribed("Hand"));
    // The defaults are the origin and the identity rotation, whose w is 1. An all-zero rotation
    // would not be a valid one.
    const auto expectDefaults = [&] {
        EXPECT_EQ(tracker.position.x, 0.0f);
        EXPECT_EQ(tracker.position.y, 0.0f);
        EXPECT_EQ(tracker.position.z, 0.0f);
        EXPECT_EQ(tracker.rotation.x, 0.0f);
        EXPECT_EQ(tracker.rotation.w, 1.0f);
    };
    // Subscribed has already run at least one refresh, so these are values read from the holder
    // before any report came.
    expectDefaults();
    SendTracker("Hand", 2, 0.0f);  // another sensor
    SendTracker("Hand", 3, 0.5f);
    // Either sensor would give a non-zero x, but sensor 2 was sent with 1 and sensor 3 with 1.5,
    // so the next check tells them apart.
    ASSERT_TRUE(UpdateUntil([&] { return tracker.position.x != 0.0f; }));
    EXPECT_EQ(tracker.position.x, 1.5f);
    EXPECT_EQ(tracker.position.z, 3.0f);
    // 0.6 and 0.8 have no exact binary form, so they are compared with a tolerance, while 1.5 and
    // 3 can be compared exactly.
    EXPECT_FLOAT_EQ(tracker.rotation.y, 0.6f);
    EXPECT_FLOAT_EQ(tracker.rotation.w, 0.8f);
}

// Two kinds are tried because their defaults differ: the tracker gets w = 1 and the analog value
// gets 0.
TEST_F(VrpnDeviceRegistryTest, AnEmptyHostReadsTheDefaultsAndMakesNoRemote)
{
    VrpnDevice& tracker = Configure("t", "Head", "", 0, VrpnDeviceKind::Tracker);
    VrpnDevice& analog = Configure("a", "Dials", "", 0, VrpnDeviceKind::Analog);
    registry->Update();
    registry->Update();
    EXPECT_EQ(registry->HolderCount(), 0u);
    EXPECT_EQ(tracker.rotation.w, 1.0f);
    EXPECT_EQ(analog.analog, 0.0f);
    EXPECT_FALSE(manager->IsConnected("t"));
}

TEST_F(VrpnDeviceRegistryTest, ConnectionFollowsTheServersReports)
{
    Configure("stick", "Joystick", server.Host(), 0, VrpnDeviceKind::Analog);
    // Same device but another kind, so this record has its own holder and remote. Reports for
    // stick must not make it look connected.
    Configure("silent", "Joystick", "127.0.0.1:1", 0, VrpnDeviceKind::Button);
    ASSERT_TRUE(Subscribed("Joystick"));
    // Being subscribed is not enough to count as connected; the first report is what changes the
    // answer.
    EXPECT_FALSE(manager->IsConnected("stick"));
    SendAnalog("Joystick", 1, 1.0);
    EXPECT_TRUE(UpdateUntil([&] { return manager->IsConnected("stick"); }));
    EXPECT_FALSE(manager->IsConnected("silent"));
    EXPECT_FALSE(manager->IsConnected("nobody"));
}

TEST_F(VrpnDeviceRegistryTest, OnAClusterSlaveUpdateNeitherRefreshesNorPolls)
{
    VrpnDevice& record = Configure("stick", "Joystick", server.Host(), 0, VrpnDeviceKind::Analog);
    ASSERT_TRUE(Subscribed("Joystick"));
    SendAnalog("Joystick", 1, 4.0);
    // Brings both the holder and the record to 4, so that later changes can be traced to either a
    // refresh or a poll.
    ASSERT_TRUE(UpdateUntil([&] { return record.analog == 4.0f; }));

    FixedSyncNode slave(false, false);
    SetFrameSyncNode(&slave);
    record.analog = 9.0f;  // as the master's frame packet would set it
    SendAnalog("Joystick", 1, 5.0);
    // Gives the datagram time to arrive, so that a poll made by mistake would really find it.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    registry->Update();
    registry->Update();
    // The two checks separate the two steps: a refresh would have put the holder's 4 back into the
    // record, and a poll would have put 5 into the holder.
    EXPECT_EQ(record.analog, 9.0f);
    EXPECT_EQ(HolderOf(record)->analog[0], 4.0f);

    // A master polls as before.
    FixedSyncNode master(true, false);
    SetFrameSyncNode(&master);
    // Nothing is sent again: the 5 has been waiting in the socket since the slave frames and is
    // taken as soon as polling resumes.
    EXPECT_TRUE(UpdateUntil([&] { return record.analog == 5.0f; }));
}

}  // namespace
