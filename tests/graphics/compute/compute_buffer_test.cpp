// Compute buffers on the recording device: the bytes a transfer passes on, the counter calls that
// need a counter buffer, the count copy between live buffers, the list of live buffers, and the
// refusal of a size past what a device buffer holds.

#include "graphics/compute/compute_buffer.h"

#include <gtest/gtest.h>

#include <vector>

#include "graphics/graphics_device_access.h"
#include "graphics/recording_graphics_device.h"
#include "tests/support/report_capture.h"

namespace {

// Drives ComputeBuffer against a recording device and judges it by the calls that reached the
// device, told apart by slot number, and by the handles and list links the buffers show. SetUp
// makes a fresh device current before a test creates its buffers. Those buffers are locals of the
// test body, so they are gone before TearDown removes and destroys the device. The round-trip test
// reads data back through GetData instead of looking at recorded calls.
constexpr int32_t SlotSetData = 187;
constexpr int32_t SlotSetCounter = 189;
constexpr int32_t SlotCopyCounter = 190;
constexpr int32_t SlotCreate = 200;

class ComputeBufferTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        device = CreateRecordingGraphicsDevice();
        SetRealGraphicsDevice(device);
    }
    void TearDown() override
    {
        // The current-device pointer is cleared first, so it does not point at a device that is
        // already destroyed.
        SetRealGraphicsDevice(nullptr);
        DestroyGraphicsDevice(device);
    }
    std::string LastArguments(int32_t slot) const
    {
        // Walks from the newest call backwards, so a test that repeats a call sees its latest
        // arguments.
        for (auto call = device->calls.rbegin(); call != device->calls.rend(); ++call)
            if (call->slot == slot)
                return call->arguments;
        return "";
    }
    RecordingGraphicsDevice* device = nullptr;
};

TEST_F(ComputeBufferTest, TransfersPassWholeElementsUpToTheBuffersSize)
{
    ComputeBuffer buffer(8, 4, 0);
    ASSERT_NE(buffer.GetHandle(), 0u);
    const std::vector<uint8_t> bytes(100, 7);
    struct Case {
        uint32_t given;
        const char* passed;
    };
    // The buffer holds 8 * 4 = 32 bytes: 10 given bytes cover two whole elements, so 8 pass; 100
    // are cut to 32; 3 cover no element, yet the call is still recorded, with size 0.
    for (const Case& c : {Case{10, "8"}, Case{100, "32"}, Case{3, "0"}}) {
        buffer.SetData(bytes.data(), c.given);
        const std::string arguments = LastArguments(SlotSetData);
        EXPECT_EQ(arguments.substr(arguments.rfind(", ") + 2), c.passed) << c.given;
    }
    ComputeBuffer strideless(8, 0, 0);
    strideless.SetData(bytes.data(), 10);
    const std::string arguments = LastArguments(SlotSetData);
    EXPECT_EQ(arguments.substr(arguments.rfind(", ") + 2), "0");
    // A null source or a size of 0 stops before the device, unlike the 3-byte case above.
    const size_t calls = device->CountOf(SlotSetData);
    buffer.SetData(nullptr, 10);
    buffer.SetData(bytes.data(), 0);
    EXPECT_EQ(device->CountOf(SlotSetData), calls);
}

TEST_F(ComputeBufferTest, CountersNeedACounterBufferAndLiveEnds)
{
    ComputeBuffer plain(4, 4, 1);
    ComputeBuffer counted(4, 4, 2);
    plain.SetCounterValue(5);
    EXPECT_EQ(device->CountOf(SlotSetCounter), 0u);
    counted.SetCounterValue(5);
    EXPECT_EQ(device->CountOf(SlotSetCounter), 1u);
    ComputeBuffer::CopyCount(&plain, &counted, 0);
    EXPECT_EQ(device->CountOf(SlotCopyCounter), 0u);
    ComputeBuffer::CopyCount(&counted, &plain, 4);
    EXPECT_EQ(device->CountOf(SlotCopyCounter), 1u);
    plain.Release();
    ComputeBuffer::CopyCount(&counted, &plain, 4);
    EXPECT_EQ(device->CountOf(SlotCopyCounter), 1u);
    // The address serves just as a non-null source, and 4 bytes are one whole element, so it is
    // the released handle that stops this transfer.
    plain.SetData(&counted, 4);
    EXPECT_EQ(device->CountOf(SlotSetData), 0u);
}

TEST_F(ComputeBufferTest, ReleasingTheMiddleOfThreeLeavesTheOthersNewestFirst)
{
    ComputeBuffer first(1, 4, 0);
    ComputeBuffer second(1, 4, 0);
    ComputeBuffer third(1, 4, 0);
    second.Release();
    EXPECT_EQ(second.GetHandle(), 0u);
    // The list ran third, second, first; unlinking second must join third directly to first.
    ASSERT_EQ(ComputeBuffer::First(), &third);
    EXPECT_EQ(third.Next(), &first);
    EXPECT_EQ(first.Next(), nullptr);
}

TEST_F(ComputeBufferTest, ASizePastADeviceBufferIsRefusedWithOneError)
{
    ReportCapture reports;
    // 0x10000 * 0x10001 is 2^32 + 0x10000, which 32-bit arithmetic would wrap to a
    // harmless-looking 0x10000.
    ComputeBuffer huge(0x10000, 0x10001, 0);
    EXPECT_EQ(huge.GetHandle(), 0u);
    EXPECT_EQ(reports.Count(), 1u);
    EXPECT_EQ(device->CountOf(SlotCreate), 0u);
    ComputeBuffer negative(-1, 4, 0);
    EXPECT_EQ(negative.GetHandle(), 0u);
    EXPECT_EQ(reports.Count(), 2u);
}

// The null device keeps the bytes: what is set reads back, up to the buffer's size, and a
// counter copy lands as one word in the destination.
TEST_F(ComputeBufferTest, DataAndCountersRoundTripOnTheNullDevice)
{
    ComputeBuffer buffer(4, 4, 2);
    ComputeBuffer arguments(3, 4, 0);
    const uint32_t values[5] = {1, 2, 3, 4, 5};
    buffer.SetData(values, sizeof(values));
    uint32_t read[5] = {9, 9, 9, 9, 9};
    buffer.GetData(read, sizeof(read));
    EXPECT_EQ(std::vector<uint32_t>(read, read + 5), (std::vector<uint32_t>{1, 2, 3, 4, 9}));
    buffer.SetCounterValue(42);
    ComputeBuffer::CopyCount(&buffer, &arguments, 8);
    // Offset 8 is the last word of the 12-byte destination. A word at offset 10 would end at 14,
    // so this copy must leave the 42 as it is.
    ComputeBuffer::CopyCount(&buffer, &arguments, 10);
    uint32_t words[3] = {};
    arguments.GetData(words, sizeof(words));
    EXPECT_EQ(std::vector<uint32_t>(words, words + 3), (std::vector<uint32_t>{0, 0, 42}));
}

}  // namespace
