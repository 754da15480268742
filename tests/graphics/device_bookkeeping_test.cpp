// The device base's books: surface records (creation, failure, destruction, clones, the
// back-buffer surfaces), the two resource lists, the job fences and their sync, callbacks, the
// default vertex streams and the freeing of the immediate state and streams.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/threads/job_queue.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/immediate_state.h"
#include "graphics/recording_graphics_device.h"
#include "objects/global_manager_table.h"
#include "objects/type_registry.h"
#include "runtime/project_settings.h"
#include "tests/support/engine_test_libraries.h"
#include "tests/support/engine_test_startup.h"
#include "tests/support/report_capture.h"

namespace {

// Drives a recording device through its bookkeeping operations, then checks both the records it
// keeps and the numbered call log it writes. The tests note the log's length, run one operation
// and compare the text written from there on, which pins the order of calls as well as their
// effect. CountOf picks operations out of the log by number, and the answers member makes the back
// end fail on demand. The fence test needs a larger setting: a started type registry and a
// settings object in its manager slot, whose flag SyncJobs then follows.
class DeviceBookkeepingTest : public ::testing::Test {
protected:
    void SetUp() override { SetThreadGraphicsDevice(device); }
    void TearDown() override { DestroyGraphicsDevice(device); }

    // Built with the fixture, so it exists before SetUp hands it to the thread. A new device for
    // each test also means that the call counts start without calls from another test.
    RecordingGraphicsDevice* device = CreateRecordingGraphicsDevice();
};

TEST_F(DeviceBookkeepingTest, SurfacesAreCreatedEvenWhenTheBackEndFails)
{
    // The values differ from one another so that a swapped argument shows up in the record: 64 and
    // 32 are the size, 4 the sample count, 9 the fourth word, 2 the dimension and 0x3 the flags.
    RenderSurface* color = device->CreateRenderColorSurface(7, 64, 32, 4, 9, 2, 0, 0x3);
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(color->textureId, 7u);
    EXPECT_EQ(color->width, 64);
    EXPECT_EQ(color->height, 32);
    EXPECT_EQ(color->fourthWord, 9);
    EXPECT_EQ(color->sampleCount, 4);
    EXPECT_EQ(color->flags, 0x3u);
    EXPECT_EQ(color->dimension, 2);
    EXPECT_EQ(color->kind, RenderSurfaceKind::Color);
    EXPECT_EQ(color->deviceOwned, 0);

    struct Case {
        int32_t dimension;
        int32_t fourthWord;
    };
    // A depth surface is given no fourth word; the device derives it from the dimension, 2 for
    // dimension 5 and 1 for dimensions 2 and 4.
    for (const Case c : {Case{5, 2}, Case{2, 1}, Case{4, 1}}) {
        RenderSurface* depth = device->CreateRenderDepthSurface(8, 16, 16, 1, c.dimension, 0, 0);
        ASSERT_NE(depth, nullptr);
        EXPECT_EQ(depth->fourthWord, c.fourthWord) << c.dimension;
        EXPECT_EQ(depth->kind, RenderSurfaceKind::Depth);
        // Destroying inside the loop adds three record frees, which the count at the end of the
        // test includes.
        device->DestroyRenderSurface(&depth);
    }

    // The answer stays set for the rest of the test. A back-end failure still yields a record,
    // marked by a flag, so a caller has to test CreationFailed and not the pointer.
    device->answers.surfaceCreationFails = true;
    RenderSurface* failed = device->CreateRenderDepthSurface(8, 16, 16, 1, 2, 0, 0);
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->flags & RenderSurfaceFlag::CreationFailed, RenderSurfaceFlag::CreationFailed);

    const size_t before = device->calls.size();
    device->DestroyRenderSurface(&color);
    EXPECT_EQ(color, nullptr);
    // The order matters here: the commands are finished first, then the resource is destroyed, and
    // the record is freed last.
    EXPECT_EQ(device->Trace(before), "88 DestroyRenderSurface(ptr)\n74 FinishCommands()\n"
                                     "107 DestroySurfaceResource(ptr)\n104 FreeRenderSurfaceRecord(ptr)\n");
    // A surface whose creation failed is destroyed like any other. The first call clears the
    // caller's pointer, which is why the second one receives null.
    device->DestroyRenderSurface(&failed);
    device->DestroyRenderSurface(&failed);  // null: nothing
    // Five frees: three depth surfaces from the loop, the colour surface and the failed one. The
    // null call adds none.
    EXPECT_EQ(device->CountOf(104), 5u);
}

TEST_F(DeviceBookkeepingTest, BackBufferSurfacesAreNeverDestroyedAndClonesTakeTheirTexture)
{
    RenderSurface* back = nullptr;
    device->GetBackBufferColorSurface(&back);
    ASSERT_NE(back, nullptr);
    // A second copy of the pointer, because DestroyRenderSurface takes the address of the caller's
    // pointer and clears it when it destroys the surface.
    RenderSurface* kept = back;
    const size_t before = device->calls.size();
    device->DestroyRenderSurface(&back);
    EXPECT_EQ(back, kept);
    // The request is logged but stops there: no commands are finished, no resource is destroyed
    // and no record is freed.
    EXPECT_EQ(device->Trace(before), "88 DestroyRenderSurface(ptr)\n");

    RenderSurface color;
    color.width = 320;
    color.deviceOwned = 0;
    RenderSurface depth;
    depth.kind = RenderSurfaceKind::Depth;
    depth.width = 320;
    // The values are copied into the device's own record, so stack surfaces will do. The pointer
    // fetched earlier sees the new width, and deviceOwned stays 1 although the source says 0;
    // otherwise the back buffer could be destroyed afterwards.
    device->SetBackBufferSurfaces(&color, &depth);
    EXPECT_EQ(kept->width, 320);
    EXPECT_EQ(kept->deviceOwned, 1);

    RenderSurface* source = device->CreateRenderColorSurface(3, 8, 8, 1, 0, 2, 0, 0);
    // The clone takes its size from the source and its texture id from the argument.
    RenderSurface* clone = device->CloneSurfaceWithTexture(11, source);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->textureId, 11u);
    EXPECT_EQ(clone->width, 8);
    // The 3 is the texture id the source was created with, not the clone's 11.
    EXPECT_NE(device->Trace().find("109 ReleaseRenderSurfaceRecord(ptr, 3)"), std::string::npos);
    device->DestroyRenderSurface(&clone);
    device->DestroyRenderSurface(&source);
}

// Counts its releases so that a test can tell which entries a pass over the lists reached. The
// kind picks the list, and the status decides whether ReleaseListedResources releases the entry.
struct CountingResource : DeviceListedResource {
    CountingResource(int32_t kind, int32_t status) : DeviceListedResource(kind, status) {}
    void ReleaseDeviceResources() override { ++releases; }
    int32_t releases = 0;
};

TEST_F(DeviceBookkeepingTest, ResourceListsKeepOneLinkAndReleaseByStatus)
{
    // Each pair is kind, then status. The four statuses 0 to 3 are spread over both lists, so the
    // release results below depend on the status and not on the list.
    CountingResource entries[] = {{0, 0}, {0, 1}, {1, 2}, {1, 3}};
    for (CountingResource& entry : entries) {
        device->LinkResource(&entry);
        device->LinkResource(&entry);  // twice: still one link
    }
    // List 0 holds entries 1 then 0 (each moved to the front); list 1 entries 3 then 2.
    EXPECT_EQ(entries[1].link.Next(), &entries[0].link);
    EXPECT_EQ(entries[0].link.Next()->Next(), &entries[1].link);  // back round through the head
    // Releases by status: entries with 1 and 2 are released, those with 0 and 3 are passed over.
    device->ReleaseListedResources();
    EXPECT_EQ(entries[0].releases, 0);
    EXPECT_EQ(entries[1].releases, 1);
    EXPECT_EQ(entries[2].releases, 1);
    EXPECT_EQ(entries[3].releases, 0);
    // Taken out before the full release, entry 3 keeps a count of 0, while entry 0 is now released
    // despite its status. Unlinking null is allowed and does nothing.
    device->UnlinkResource(&entries[3]);
    device->UnlinkResource(nullptr);
    device->ReleaseAllListedResources();
    EXPECT_EQ(entries[0].releases, 1);
    EXPECT_EQ(entries[3].releases, 0);

    ReportCapture capture;
    // Kinds 0 and 1 have lists and kind 2 has none, so the link is refused with one report and the
    // entry stays unlinked.
    CountingResource stray(2, 1);
    device->LinkResource(&stray);
    EXPECT_FALSE(stray.link.IsInList());
    EXPECT_EQ(capture.Count(), 1u);
}

TEST_F(DeviceBookkeepingTest, DefaultStreamsGrowToPowersOfTwoAndAreReused)
{
    DefaultVertexStream stream;
    // Five vertices are rounded up to 8 elements; at a stride of 8 bytes that makes the 64-byte
    // upload checked below.
    ASSERT_TRUE(device->GetDefaultVertexStream(&stream, DefaultStreamKind::Color, 5));
    ASSERT_NE(stream.buffer, nullptr);
    EXPECT_EQ(stream.stride, 8u);
    EXPECT_EQ(device->CountOf(63), 1u);
    ASSERT_EQ(device->CountOf(64), 1u);
    EXPECT_NE(device->Trace().find("64 UpdateBuffer(ptr, 0, 1, 64, ptr, 0)"), std::string::npos);  // 8 elements
    // The recording device hands back the buffer's contents here, so the write call serves to read
    // what was uploaded.
    const auto* words = static_cast<const uint32_t*>(device->BeginBufferWrite(stream.buffer, 0, 64));
    ASSERT_NE(words, nullptr);
    EXPECT_EQ(words[0], 255u);
    // Word 15 is the second word of the eighth element. Checking it shows that the fill covers the
    // rounded size and not just the five vertices asked for.
    EXPECT_EQ(words[15], DefaultStreamWord);
    device->EndBufferWrite(stream.buffer, 0);

    DefaultVertexStream again;
    // Six vertices still fit the 8 elements made for five, so the same buffer comes back with no
    // new upload.
    ASSERT_TRUE(device->GetDefaultVertexStream(&again, DefaultStreamKind::Color, 6));
    EXPECT_EQ(again.buffer, stream.buffer);
    EXPECT_EQ(device->CountOf(64), 1u);  // reused
    // A count of zero succeeds as well and uploads nothing.
    ASSERT_TRUE(device->GetDefaultVertexStream(&again, DefaultStreamKind::Color, 0));
    EXPECT_EQ(device->CountOf(64), 1u);

    // The other kind fills (-1, 0).
    DefaultVertexStream filler;
    ASSERT_TRUE(device->GetDefaultVertexStream(&filler, DefaultStreamKind::Filler, 1));
    EXPECT_NE(filler.buffer, stream.buffer);
    words = static_cast<const uint32_t*>(device->BeginBufferWrite(filler.buffer, 0, 8));
    EXPECT_EQ(words[0], 0xFFFFFFFFu);
    EXPECT_EQ(words[1], 0u);

    // A count whose stream passes 4 GB is refused with one report, before anything is made.
    ReportCapture capture;
    const size_t before = device->calls.size();
    // 0x10000001 is 268435457. Its elements alone would take about 2 GB, but rounding up to 2^29
    // elements of 8 bytes gives 2^32 bytes, one more than 32 bits can hold.
    EXPECT_FALSE(device->GetDefaultVertexStream(&again, DefaultStreamKind::Color, 0x10000001u));
    // The stream still held a buffer from the calls above; a refusal clears it, so no stale buffer
    // is left to draw with.
    EXPECT_EQ(again.buffer, nullptr);
    EXPECT_EQ(capture.CountContaining({"268435457 vertices"}), 1u);
    EXPECT_EQ(device->calls.size(), before);

    const size_t beforeFree = device->calls.size();
    device->FreeImmediateAndStreams();
    EXPECT_EQ(device->GetImmediateState(), nullptr);
    // Two deletions, one for the Color stream and one for the Filler stream. The reuse above added
    // no further buffers.
    EXPECT_EQ(device->Trace(beforeFree), "67 DeleteBuffer(ptr)\n67 DeleteBuffer(ptr)\n");
    device->ImmediateBegin(0, 0);  // nothing left to draw with: no effect
    device->ImmediateVertex(0, 0, 0);
    device->ImmediateEnd();
    EXPECT_TRUE(device->draws.empty());
}

// Release counts and does not delete, which lets the values live in an array on the stack.
struct CountingValue : DeviceCallbackValue {
    void Release() override { ++releases; }
    int32_t releases = 0;
};

TEST_F(DeviceBookkeepingTest, CallbacksSeeTheDeviceAndReleaseTheirValues)
{
    CountingValue values[2];
    DeviceCallbackValue* list[3] = {&values[0], nullptr, &values[1]};
    int32_t calls = 0;
    // The callback captures nothing and reaches the counter through the user data pointer. The
    // list has three slots with a null in the middle, which is skipped without ending the run.
    device->RunRenderJobs(
        3,
        [](DeviceCallbackValue* value, void* userData) {
            EXPECT_NE(value->device, nullptr);
            ++*static_cast<int32_t*>(userData);
        },
        list, &calls, nullptr);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(values[0].releases, 1);
    // The device writes itself into a value before the callback sees it, and the pointer is still
    // there after the release.
    EXPECT_EQ(values[1].device, device);
}

// Puts a ProjectSettings object in the global manager table, because SyncJobs behaves differently
// with its graphicsOptionFlag. The settings type has to be registered before the object can be
// produced, so the startup comes first in SetUp.
class DeviceJobFenceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EngineTestStartupOptions options;
        options.libraries = {RuntimeTestLibrary()};
        startup.Start(EngineTestStage::TypeRegistryFinalised, std::move(options));
        settings = static_cast<ProjectSettings*>(
            ProduceObject(&ProjectSettings::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        SetGlobalManager(ProjectSettings::Slot, settings);
    }
    void TearDown() override
    {
        // The device goes before the startup is stopped, while the libraries it was used with are
        // still up.
        DestroyGraphicsDevice(device);
        startup.Stop();
    }

    EngineTestStartup startup;
    ProjectSettings* settings = nullptr;
    RecordingGraphicsDevice* device = CreateRecordingGraphicsDevice();
};

TEST_F(DeviceJobFenceTest, SyncWaitsForEveryFenceAndAsksForOperation130OnlyWithFlagA)
{
    JobQueue::CreateMain("Test.DeviceJobs", 2);
    // Static so that the job lambda can reach it without a capture, and reset on the next line
    // because a static keeps its value if the test is repeated in one process.
    static std::atomic<int32_t> done{0};
    done = 0;
    auto slow = [](void*) {
        // The delay makes it likely that jobs are still running when SyncJobs is called, so a sync
        // that failed to wait would show as a count below 3.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        done.fetch_add(1);
    };
    for (int32_t index = 0; index < 3; ++index)
        device->ScheduleJob(slow, nullptr, JobFence{});
    // Each scheduled job leaves one fence, and the fences stay on the books until a sync, even if
    // their jobs have already ended.
    EXPECT_EQ(device->GetJobFenceCount(), 3u);
    settings->graphicsOptionFlag = 0;
    device->SyncJobs();
    EXPECT_EQ(done.load(), 3);
    EXPECT_EQ(device->GetJobFenceCount(), 0u);
    EXPECT_EQ(device->CountOf(130), 0u);

    // With the flag set, the same sync also issues operation 130, once.
    settings->graphicsOptionFlag = 1;
    device->ScheduleJob(slow, nullptr, JobFence{});
    device->SyncJobs();
    EXPECT_EQ(done.load(), 4);
    EXPECT_EQ(device->CountOf(130), 1u);
    // Removing the queue sets up the last case, where ScheduleJob finds none.
    DestroyMainJobQueue();

    // Without a job queue the job runs at once.
    device->ScheduleJob(slow, nullptr, JobFence{});
    // Checked before the sync: the job ran inside ScheduleJob itself. The sync after it must also
    // return without a queue.
    EXPECT_EQ(done.load(), 5);
    device->SyncJobs();
}

}  // namespace
