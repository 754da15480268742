// The device event operation hands each event to the receiver, in order, between the device's
// begin and end of outside work; without a receiver it does nothing more than log.

#include "graphics/device_event_receiver.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "graphics/null_graphics_device.h"
#include "graphics/recording_graphics_device.h"
#include "tests/graphics/opengl_frame_test.h"
#include "tests/support/report_capture.h"

namespace {

// Records what a plain function receives from the device's event operation. The receiver is a bare
// function pointer without user data, so its results go into these globals, and each test sends
// events and then reads them back. The receiver is registered for the whole process and not for
// one device, so the fixtures remove it again after each test.
std::vector<std::pair<int32_t, intptr_t>> received;
RecordingGraphicsDevice* receivingDevice = nullptr;
size_t callsAtReceive = 0;

void Receive(int32_t code, intptr_t value)
{
    received.emplace_back(code, value);
    // Set when the device under test keeps a call log. The null and OpenGL devices have none to
    // measure, so the count is left alone for them.
    if (receivingDevice != nullptr)
        callsAtReceive = receivingDevice->calls.size();
}

class DeviceEventReceiverTest : public ::testing::Test {
protected:
    void SetUp() override { received.clear(); }
    void TearDown() override
    {
        // Otherwise the next test would start with a receiver already in place.
        SetDeviceEventReceiver(nullptr);
        receivingDevice = nullptr;
    }
};

TEST_F(DeviceEventReceiverTest, EventsReachTheReceiverInOrderInsideTheBracket)
{
    RecordingGraphicsDevice* device = CreateRecordingGraphicsDevice();
    receivingDevice = device;
    SetDeviceEventReceiver(&Receive);
    device->SendDeviceEvent(3, 7);
    // The two calls are HandleDeviceEvent and BeginPluginEvent. EndPluginEvent is not logged until
    // the receiver has returned.
    EXPECT_EQ(callsAtReceive, 2u) << "the receiver runs after the operation and its begin";
    device->SendDeviceEvent(1, -1);
    EXPECT_EQ(received, (std::vector<std::pair<int32_t, intptr_t>>{{3, 7}, {1, -1}}));
    EXPECT_EQ(device->Trace(),
              "214 HandleDeviceEvent(3, 7)\n2 BeginPluginEvent()\n3 EndPluginEvent()\n"
              "214 HandleDeviceEvent(1, -1)\n2 BeginPluginEvent()\n3 EndPluginEvent()\n");
    DestroyGraphicsDevice(device);
}

TEST_F(DeviceEventReceiverTest, TheNullDeviceRelaysAndNothingListensWithoutAReceiver)
{
    GraphicsDevice* null = CreateNullGraphicsDevice();
    SetDeviceEventReceiver(&Receive);
    null->SendDeviceEvent(9, 0);
    EXPECT_EQ(received.size(), 1u);
    DestroyGraphicsDevice(null);

    SetDeviceEventReceiver(nullptr);
    RecordingGraphicsDevice* device = CreateRecordingGraphicsDevice();
    device->SendDeviceEvent(6, 2);
    // With no receiver the bracket is left out as well: there is neither a begin nor an end in the
    // log.
    EXPECT_EQ(device->Trace(), "214 HandleDeviceEvent(6, 2)\n");
    // Still the one event from the null device above; the second device added nothing.
    EXPECT_EQ(received.size(), 1u);
    DestroyGraphicsDevice(device);
}

class OpenGLDeviceEventTest : public OpenGLFrameTest {
protected:
    // Removes the receiver first, then lets the base fixture take down its device.
    void TearDown() override
    {
        SetDeviceEventReceiver(nullptr);
        OpenGLFrameTest::TearDown();
    }
};

TEST_F(OpenGLDeviceEventTest, TheOpenGLDeviceRelaysOnTheCallingThreadWithoutReports)
{
    received.clear();
    SetDeviceEventReceiver(&Receive);
    ReportCapture reports;
    device->SendDeviceEvent(2, 5);
    device->SendDeviceEvent(0, 6);
    // Read straight after the sends with no wait, which holds because the events are delivered
    // before SendDeviceEvent returns.
    EXPECT_EQ(received, (std::vector<std::pair<int32_t, intptr_t>>{{2, 5}, {0, 6}}));
    EXPECT_EQ(reports.Count(), 0u);
}

}  // namespace
