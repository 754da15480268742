// The thread's device and the capability record; the base behaviours of the interface, the
// destruction order, the null device's answers and golden traces of the recording device (the
// dynamic geometry and the write jobs: dynamic_geometry_test.cpp).

#include "graphics/graphics_device.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <cstring>
#include <thread>
#include <vector>

#include "core/threads/job_queue.h"
#include "graphics/graphics_api_selection.h"
#include "graphics/graphics_caps.h"
#include "graphics/graphics_device_access.h"
#include "graphics/null_graphics_device.h"
#include "graphics/null_graphics_device_impl.h"
#include "graphics/recording_graphics_device.h"
#include "tests/support/report_capture.h"

namespace {

// Drives graphics devices through the GraphicsDevice interface and checks what they return, report
// or log. A test creates its device with a factory function or on the stack, calls operations on
// it and compares the answers, the captured reports or the recorded call trace; factory-made
// devices go back through DestroyGraphicsDevice. The capability record and the texture id counters
// are process-wide state and the current device is kept per thread, so what one test leaves there
// can reach the next. The order of calls matters most in the trace tests, where one extra or
// swapped operation fails the comparison.
TEST(GraphicsDevice, EachThreadHasItsOwnDevice)
{
    // Creating a device does not make it current; the null answer on the next line holds until
    // SetThreadGraphicsDevice is called.
    GraphicsDevice* device = CreateNullGraphicsDevice();
    EXPECT_EQ(GetThreadGraphicsDevice(), nullptr);
    SetThreadGraphicsDevice(device);
    EXPECT_EQ(GetThreadGraphicsDevice(), device);
    // Starts as the non-null device, so the null seen after the join can only have been written by
    // the other thread.
    GraphicsDevice* seenElsewhere = device;
    std::thread other([&] { seenElsewhere = GetThreadGraphicsDevice(); });
    // The join must come before the read below, since the lambda writes this local by reference.
    other.join();
    EXPECT_EQ(seenElsewhere, nullptr);
    // Destroying the current device also empties this thread's slot, so no later call can pick up
    // a dangling pointer.
    DestroyGraphicsDevice(device);
    EXPECT_EQ(GetThreadGraphicsDevice(), nullptr);
}

// Reads the shared record without creating a device, so the result depends on no earlier code in
// the process having set the field.
TEST(GraphicsCaps, StartsWithoutSwappedColours) { EXPECT_EQ(GetGraphicsCaps().needsSwappedVertexColors, 0); }

// ---- The interface's base behaviours ------------------------------------------------------

// The texture id counters are the process's: each test leaves them where a process starts
// them (no id they gave outlives the test).
class GraphicsDeviceBase : public ::testing::Test {
protected:
    // Runs after a failed ASSERT as well, so a test that stops early still hands the counters back
    // at their start.
    void TearDown() override { GraphicsDevice::ResetTextureIdCounters(); }
};

// A back end that implements nothing: every operation is the base's.
class BareDevice final : public GraphicsDevice {
};

// Each unsupported call gives one report and a neutral result: nothing for a void operation, 0 for
// a status, null for a pointer.
TEST_F(GraphicsDeviceBase, AnUnsupportedOperationReportsOnceAndChangesNothing)
{
    BareDevice device;
    ReportCapture capture;
    const RectInt rect{1, 2, 3, 4};
    device.SetViewport(rect);
    EXPECT_EQ(device.GetDeviceStatus(), 0);
    EXPECT_EQ(device.CreateVertexBuffer(), nullptr);
    EXPECT_EQ(device.GetDynamicGeometryBuffer(), nullptr);  // no operation 225 of its own
    // Four calls were made, so four reports are due. The check is an ASSERT because the next line
    // indexes the first report.
    ASSERT_EQ(capture.Count(), 4u);
    // Masked, so other mode bits may be set beside Error.
    EXPECT_EQ(capture.Reports()[0].mode & ReportMode::Error, ReportMode::Error);
    // A report names both the operation's number and its name, and all the listed fragments must
    // occur in the same report.
    EXPECT_EQ(capture.CountContaining({"46", "SetViewport", "not supported"}), 1u);
    EXPECT_EQ(capture.CountContaining({"225", "CreateDynamicGeometryBuffer"}), 1u);
    // Without a buffer a geometry write still runs its jobs and its completion, with no vertices.
    struct Header : DynamicGeometryBatch {
        // The batch is the base of Header, so the pointer given to the device also leads the
        // callbacks to the two counters below.
        DynamicGeometryRequest entries[2];
        int32_t jobs = 0;
        bool completed = false;
    } header;
    // The batch points into its own object, so the header must stay in place until the write job
    // has finished.
    header.requests = header.entries;
    // Asks for 3 vertices of 24 bytes, 72 bytes in all, so the null vertex pointer checked below
    // comes from the absent buffer and not from an empty request.
    header.entries[0].vertexCount = 3;
    header.entries[0].vertexStride = 24;
    // The id comes from the device's own allocator and is what FinishGeometryWriteJob is given to
    // find the batch.
    header.batchId = device.GetHandleAllocator().Allocate();
    ChunkHandle chunk;
    // The job function is due once for each of the 2 jobs and the completion function after them.
    // Neither lambda captures anything; their state travels in the void pointer.
    device.ScheduleGeometryWriteJobs([](void* h, uint32_t) { ++static_cast<Header*>(h)->jobs; },
                                     [](void* h) { static_cast<Header*>(h)->completed = true; }, &header, 2, 0,
                                     &chunk);
    // Must come before the expectations, because the counters are final only once the batch is
    // finished.
    device.FinishGeometryWriteJob(header.batchId);
    // An allocation id of -1 marks a chunk that received no room.
    EXPECT_EQ(chunk.allocationId, -1);
    EXPECT_EQ(header.entries[0].vertices, nullptr);
    EXPECT_EQ(header.jobs, 2);
    EXPECT_TRUE(header.completed);
}

TEST_F(GraphicsDeviceBase, TextureSizeRenderTargetsAndIds)
{
    GraphicsDevice* device = CreateNullGraphicsDevice();
    const int32_t maximum = GetGraphicsCaps().maxTextureSize;
    // With a maximum of 0 the limit checks below would say nothing about the comparison.
    ASSERT_GT(maximum, 0);
    // The limit is inclusive on both axes, and odd values in the last two arguments do not change
    // the answer.
    EXPECT_TRUE(device->IsTextureSizeSupported(maximum, maximum, 12345, -9));
    EXPECT_FALSE(device->IsTextureSizeSupported(maximum + 1, 1, 0, 0));
    EXPECT_FALSE(device->IsTextureSizeSupported(1, maximum + 1, 0, 0));

    // With the back buffer active, the active target's size is the back buffer's.
    RenderTargetSetup setup;
    device->GetBackBufferColorSurface(&setup.colorSurfaces[0]);
    device->GetBackBufferDepthSurface(&setup.depthSurface);
    setup.colorCount = 1;
    // The mip level is stored with the active target but does not scale the reported size: the
    // width and height below are still those of level 0.
    setup.mipLevel = 2;
    device->SetActiveRenderTargets(setup);
    EXPECT_EQ(device->GetActiveRenderTargetWidth(), NullGraphicsDevice::DefaultBackBufferWidth);
    EXPECT_EQ(device->GetActiveRenderTargetHeight(), NullGraphicsDevice::DefaultBackBufferHeight);
    EXPECT_EQ(device->GetActiveRenderTarget().mipLevel, 2);
    EXPECT_EQ(device->GetActiveColorSurfaceCount(), 1);

    // Each id counter is pre-incremented on its own.
    uint32_t first = 0;
    uint32_t second = 0;
    uint32_t twin = 0;
    device->NewTextureId(&first);
    // Called between the two NewTextureId calls to show that it does not advance their counter:
    // second is still first + 1.
    GraphicsDevice::NewTextureIdTwin(&twin);
    device->NewTextureId(&second);
    EXPECT_NE(first, 0u);
    EXPECT_EQ(second, first + 1);
    // Exactly 1, because the counter stands at 0 on entry and is raised before it is handed out.
    EXPECT_EQ(twin, 1u);
    DestroyGraphicsDevice(device);
}

TEST_F(GraphicsDeviceBase, DeviceWordsVectorsAndFlags)
{
    GraphicsDevice* device = CreateNullGraphicsDevice();
    ReportCapture capture;
    device->SetDeviceVector(1, {1, 2, 3, 4});
    // The valid indices are 0 and 1. This call leaves the single report counted below and stores
    // nothing.
    device->SetDeviceVector(2, {9, 9, 9, 9});  // refused: two vectors only
    EXPECT_EQ(device->GetDeviceVector(1)[3], 4.0f);
    // Vector 0 was never set, so a zero here shows that neither write landed in the wrong place.
    EXPECT_EQ(device->GetDeviceVector(0)[0], 0.0f);
    EXPECT_EQ(capture.Count(), 1u);
    // Compares addresses: the setter returns the shared capability record itself, not a copy.
    EXPECT_EQ(&device->SetCapsValue(77), &GetGraphicsCaps());
    EXPECT_EQ(GetGraphicsCaps().deviceWord, 77);
    device->SetFlagWithFactor(true);
    EXPECT_EQ(device->GetFactorValue(), DeviceFlagFactor);
    // Clearing the flag puts the factor back to 0, so the factor never keeps a value from an
    // earlier setting.
    device->SetFlagWithFactor(false);
    EXPECT_EQ(device->GetFactorValue(), 0.0f);
    device->SetCubeFaceRendering(true);
    EXPECT_EQ(device->GetSecondFlagByte(), 1);
    // Resetting the immediate vertex also clears the byte that SetCubeFaceRendering set, so cube
    // face rendering must be set again after a reset.
    device->ResetImmediateVertex();
    EXPECT_EQ(device->GetSecondFlagByte(), 0);
    // No render target was activated here, and an index of -1 stands for that state.
    EXPECT_EQ(device->GetActiveRenderTarget().index, -1);
    int32_t pair[2] = {0, 0};
    GraphicsDevice::ReturnPairOfOnes(pair);
    EXPECT_EQ(pair[0] + pair[1], 2);
    DestroyGraphicsDevice(device);
}

// ---- The recording device ------------------------------------------------------------------

TEST(RecordingGraphicsDevice, GoldenTraceOfAShortSequence)
{
    RecordingGraphicsDevice* device = CreateRecordingGraphicsDevice(GraphicsDeviceType::OpenGLCore);
    // Asking for the device type is not recorded, so the golden trace below starts with
    // BeginFrameRendering.
    EXPECT_EQ(device->GetDeviceType(), GraphicsDeviceType::OpenGLCore);
    SetThreadGraphicsDevice(device);
    // The components are exact in binary, so they print in the trace without rounding digits.
    const ColorRGBAf color{0.5f, 0.25f, 0, 1};
    Matrix4x4f view;
    // The translation shows up as elements 12 to 14 of the traced matrix, which is therefore
    // listed column by column.
    view.SetTranslate(Vector3f(1, 2, 3));
    device->BeginFrameRendering();
    device->Clear(7, &color, 1.0f, 0);
    device->SetViewMatrix(view);
    device->SetScissorRect(RectInt{0, 8, 16, 32});
    device->SetTextureName(5, "atlas");
    device->DrawProceduralGeometry(0, 3, 1);
    // The empty function still yields the begin and end pair, while RunBracketed itself leaves no
    // line of its own.
    device->RunBracketed([](void*) {}, nullptr);
    // Recorded under the operation it forwards to, HandleDeviceEvent, with both arguments
    // unchanged.
    device->SendDeviceEvent(6, 2);
    device->FinishAllWriteJobs();
    device->PresentFrame();
    // A trace line holds the operation's number, its name and its arguments. Comparing the full
    // text catches missing, added and reordered calls alike.
    EXPECT_EQ(device->Trace(),
              "131 BeginFrameRendering()\n"
              "7 Clear(7, (0.5 0.25 0 1), 1, 0)\n"
              "27 SetViewMatrix([1 0 0 0 0 1 0 0 0 0 1 0 1 2 3 1])\n"
              "48 SetScissorRect({0 8 16 32})\n"
              "169 SetTextureName(5, \"atlas\")\n"
              "208 DrawProceduralGeometry(0, 3, 1)\n"
              "2 BeginPluginEvent()\n"
              "3 EndPluginEvent()\n"
              "214 HandleDeviceEvent(6, 2)\n"
              "73 FinishAllWriteJobs()\n"
              "132 PresentFrame()\n");
    DestroyGraphicsDevice(device);
}

TEST(RecordingGraphicsDevice, AnswersFailuresAndReadBackPattern)
{
    RecordingGraphicsDevice* device = CreateRecordingGraphicsDevice();
    EXPECT_TRUE(device->IsDeviceReady());
    EXPECT_EQ(device->GetDeviceStatus(), 0);
    // The answers are read at the time of each call, so changing a field alters the replies of a
    // device already in use.
    device->answers.ready = false;
    device->answers.restoreSucceeds = false;
    device->answers.deviceStatus = 3;
    device->answers.alternateStatus = 9;
    device->answers.threaded = true;
    device->answers.feature5 = true;
    EXPECT_FALSE(device->IsDeviceReady());
    EXPECT_FALSE(device->RestoreDevice());
    EXPECT_EQ(device->GetDeviceStatus(), 3);
    EXPECT_EQ(device->GetAlternateStatus(), 9);
    EXPECT_TRUE(device->IsThreadedDevice());
    // Feature 4 stays refused, which shows that the field answers for number 5 alone.
    EXPECT_FALSE(device->QueryDeviceFeature(4));
    EXPECT_TRUE(device->QueryDeviceFeature(5));

    // Buffers are CPU memory until they are made unmappable.
    GraphicsBuffer* buffer = device->CreateVertexBuffer();
    const uint8_t data[4] = {1, 2, 3, 4};
    device->UpdateBuffer(buffer, 0, 0, 4, data, 0);
    // The write starts at byte 2, so its first byte is data[2], which is 3. It runs to byte 10,
    // past the 4 bytes uploaded, so the buffer has to grow for write[7], byte 9, to be valid.
    auto* write = static_cast<uint8_t*>(device->BeginBufferWrite(buffer, 2, 8));
    ASSERT_NE(write, nullptr);
    EXPECT_EQ(write[0], 3);
    write[7] = 42;  // the write range is backed
    device->EndBufferWrite(buffer, 8);
    device->answers.buffersUnmappable = true;
    // Null is the answer for an unmappable buffer, so callers have to test the pointer before
    // writing.
    EXPECT_EQ(device->BeginBufferWrite(buffer, 0, 4), nullptr);
    device->DeleteBuffer(buffer);


    // Zeroed pixels by default; with the pattern, the rectangle and the call number show.
    uint8_t pixels[2 * 2 * 4];
    // Filled with a non-zero byte, so the zero read below proves that the device wrote the pixels.
    std::memset(pixels, 0xCD, sizeof(pixels));
    EXPECT_TRUE(device->ReadPixels(0, 0, 2, 2, pixels));
    EXPECT_EQ(pixels[5], 0);
    device->answers.readPixelsPattern = true;
    EXPECT_TRUE(device->ReadPixels(10, 20, 2, 2, pixels));
    // Byte 12 starts the fourth pixel. With the rectangle at (10, 20) it holds 10 + 1 = 11 and 20
    // + 1 = 21, followed by the call number.
    EXPECT_EQ(pixels[4 * 3 + 0], 11);  // column 1 of row 1
    EXPECT_EQ(pixels[4 * 3 + 1], 21);
    EXPECT_EQ(pixels[4 * 3 + 2], 2);  // the second call
    device->answers.readBackFails = true;
    EXPECT_FALSE(device->ReadPixels(0, 0, 2, 2, pixels));
    // The failed read is recorded too: one zeroed, one patterned and one refused make 3.
    EXPECT_EQ(device->CountOf(156), 3u);

    // Capabilities go to the record when the device reports them.
    device->answers.maxSwapInterval = 2;
    device->answers.usesIntermediateTexture = true;
    device->answers.supportsInstancing = false;
    // The three answers must be set before this call, which copies them into the shared record;
    // the boolean ones arrive as 1 or 0.
    device->ReportCapabilities();
    EXPECT_EQ(GetGraphicsCaps().maxSwapInterval, 2);
    EXPECT_EQ(GetGraphicsCaps().usesIntermediateTexture, 1);
    EXPECT_EQ(GetGraphicsCaps().supportsInstancing, 0);
    DestroyGraphicsDevice(device);
}

TEST(GraphicsFrameHook, EndsTheDynamicGeometryFrameUnlessTheDeviceDoesAtRenderEnd)
{
    RecordingGraphicsDevice* device = CreateRecordingGraphicsDevice();
    SetThreadGraphicsDevice(device);
    ChunkHandle chunk;
    // The chunk serves as a probe: it stays valid until its dynamic geometry frame ends.
    ASSERT_TRUE(device->GetDynamicGeometryBuffer()->BeginChunk(16, 4, 0, 0, chunk));
    device->answers.advancesFrameAtRenderEnd = true;
    // Taken after the chunk was begun, so calls made during the preparation stay out of the
    // compared trace.
    size_t before = device->calls.size();
    GraphicsFrameHook();
    // When the device advances the frame itself, the hook asks and stops; ending the frame here as
    // well would end it twice.
    EXPECT_EQ(device->Trace(before), "222 AdvancesFrameAtRenderEnd()\n");
    EXPECT_TRUE(device->GetDynamicGeometryBuffer()->IsChunkValid(chunk));

    device->answers.advancesFrameAtRenderEnd = false;
    before = device->calls.size();
    GraphicsFrameHook();
    // The commands are finished before the frame ends, and the frame ended is the one in which the
    // chunk was taken.
    EXPECT_EQ(device->Trace(before), "222 AdvancesFrameAtRenderEnd()\n74 FinishCommands()\n135 DynamicGeometryFrameEnded(" +
                                         std::to_string(chunk.frameId) + ")\n");
    EXPECT_FALSE(device->GetDynamicGeometryBuffer()->IsChunkValid(chunk));
    // Also empties the thread's slot, which is what gives the last hook call no device to work on.
    DestroyGraphicsDevice(device);
    GraphicsFrameHook();  // no device: nothing
}

}  // namespace
