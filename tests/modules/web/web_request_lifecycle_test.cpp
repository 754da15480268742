// The request's lifecycle: references, the last release from another thread, disposal on a
// job thread, the done callback through the delayed-call scheduler with its clean-up, and a
// served block archive that ends in its asset archive.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/threads/job_queue.h"
#include "core/threads/thread_identity.h"
#include "files/assets/asset_archive.h"
#include "modules/web/http_startup.h"
#include "modules/web/web_module.h"
#include "modules/web/web_request.h"
#include "objects/delayed_call_scheduler.h"
#include "objects/global_manager_table.h"
#include "runtime/archive_stream.h"
#include "tests/modules/web/http_test_server.h"
#include "tests/modules/web/recording_archive_stream.h"
#include "tests/objects/lifecycle_test_support.h"
#include "tests/runtime/archive_asset_test_fixture.h"

namespace {

using HttpTest::Route;

// The body opens with the 12 letters of "BlockArchive" and their terminating zero, hence the
// length 13, and goes on with filler. Slow(20, 10) is 2013 bytes, sent in 21 pieces with 10 ms
// pauses, so it takes roughly 200 ms.
Route Slow(size_t pieces, int pauseMs)
{
    Route route;
    route.body = std::make_shared<const std::string>(std::string("BlockArchive", 13) + std::string(pieces * 100, 'z'));
    route.pieceSize = 100;
    route.pausePerPieceMs = pauseMs;
    return route;
}

// Gives up silently after 5000 sleeps of at least 1 ms, so a caller must still check what it
// waited for.
void WaitUntil(const std::function<bool()>& condition)
{
    for (int wait = 0; wait < 5000 && !condition(); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Handed to the callbacks as their user data. It lives on the test's stack, so a call must have
// ended, by running or by its clean-up, before the test returns.
struct DoneCalls {
    int done = 0;
    int cleanups = 0;
    NativeObject* context = nullptr;
};

void CountDone(NativeObject* context, void* userData)
{
    auto* calls = static_cast<DoneCalls*>(userData);
    ++calls->done;
    calls->context = context;
}

void CountCleanup(void* userData) { ++static_cast<DoneCalls*>(userData)->cleanups; }

// Runs requests with a recording archive stream in place of the real one and with a scheduler on
// fake time, so that delayed calls move only when a test calls Pass.
class WebRequestLifecycleTest : public LifecycleTest {
protected:
    void SetUp() override
    {
        LifecycleTest::SetUp();
        HttpTest::ClearProxyVariables();
        // The record is shared by the tests, so counts left by an earlier one must go before this
        // one compares them with 1.
        RecordingArchiveStream::Record().Reset();
        WebRequest::SetArchiveStreamFactory(&RecordingArchiveStream::Make);
        FakeTimeSource::Install();
        scheduler = static_cast<DelayedCallScheduler*>(
            ProduceObject(&DelayedCallScheduler::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        // CallWhenDone is given no scheduler, so the one made here has to be found through the
        // global manager table.
        SetGlobalManager(DelayedCallScheduler::GlobalManagerSlot, scheduler);
        context = MakeEntity("Context");
        ASSERT_TRUE(server.Started());
    }
    void TearDown() override
    {
        // The factory is a static setting that outlives the fixture; left in place it would give
        // later tests recording streams.
        WebRequest::SetArchiveStreamFactory(nullptr);
        LifecycleTest::TearDown();
    }
    // One scheduler pass of a later frame.
    void Pass()
    {
        // Frame count and time both move on, so a call registered in the frame before is due in
        // this pass.
        ++FakeTimeSource::frameCount;
        FakeTimeSource::SetNow(FakeTimeSource::frameTime + 1.0);
        scheduler->Run(DelayedCallFrame);
    }

    HttpTest::Server server;
    DelayedCallScheduler* scheduler = nullptr;
    Entity* context = nullptr;
};

}  // namespace

// The count goes from 1 to 3 and back to 1 before another thread drops the last reference. The
// checks follow the join directly, with no further waiting, so Release must return only when the
// worker has ended and the stream is destroyed.
TEST_F(WebRequestLifecycleTest, TheLastReleaseFromAnyThreadDestroysTheRequestAfterItsWorker)
{
    server.SetRoute("/slow", Slow(20, 10));
    const int32_t requestsBefore = HttpStartup::CoreRequestCount();
    WebRequest* request = WebRequest::Create(server.Url("/slow").c_str(), nullptr, 0, {});
    EXPECT_EQ(request->ReferenceCount(), 1);
    EXPECT_EQ(HttpStartup::CoreRequestCount(), requestsBefore + 1);
    request->AddRef();
    request->AddRef();
    EXPECT_EQ(request->ReferenceCount(), 3);
    request->Release();
    request->Release();
    EXPECT_EQ(request->ReferenceCount(), 1);
    // Without this wait the release could come before any stream exists, and the destroyed count
    // would stay at 0.
    WaitUntil([] { return RecordingArchiveStream::Record().created == 1; });
    std::thread([request] { request->Release(); }).join();
    EXPECT_EQ(HttpStartup::CoreRequestCount(), requestsBefore);
    EXPECT_EQ(RecordingArchiveStream::Record().destroyed, 1);
}

// The module's last release leaves libcurl to the running request, whose end cleans it up;
// the next request initialises it again.
TEST_F(WebRequestLifecycleTest, RunningRequestsKeepLibcurlInitialisedPastTheModulesRelease)
{
    // The started web module is a user of its own: it stands down for the test.
    struct ModuleDown {
        // Set before the constructor's body runs, so it holds the state from before the shut-down.
        // The destructor restores that state even when a failed ASSERT leaves the test early.
        bool wasUp = WebModule::IsInitialised();
        ModuleDown()
        {
            if (wasUp)
                WebModule::Shutdown();
        }
        ~ModuleDown()
        {
            if (wasUp)
                WebModule::Initialise();
        }
    } moduleDown;
    server.SetRoute("/slow", Slow(10, 20));
    ASSERT_EQ(HttpStartup::UserCount(), 0);
    HttpStartup::Acquire();
    WebRequest* running = WebRequest::Create(server.Url("/slow").c_str(), nullptr, 0, {});
    // This stands for the module's release. The transfer takes about 200 ms, so the request is
    // still running and is now the only user of libcurl.
    HttpStartup::Release();
    EXPECT_TRUE(HttpStartup::IsInitialized());
    running->Wait();
    EXPECT_EQ(running->Result(), 0);
    running->Release();
    EXPECT_FALSE(HttpStartup::IsInitialized());
    // Nothing calls Acquire before this, so Create has to initialise libcurl itself.
    WebRequest* next = WebRequest::Create(server.Url("/slow").c_str(), nullptr, 0, {});
    EXPECT_TRUE(HttpStartup::IsInitialized());
    next->Wait();
    EXPECT_EQ(next->Result(), 0);
    next->Release();
}

// With true, Dispose hands the destruction to a job thread; with false it destroys the request on
// the calling thread before it returns. The thread id in the record tells the two apart.
TEST_F(WebRequestLifecycleTest, ADeferredDisposeAbortsAndDestroysOnAJobThread)
{
    CreateMainJobQueue();
    server.SetRoute("/slow", Slow(200, 20));
    ArchiveStreamRecord& record = RecordingArchiveStream::Record();
    WebRequest* request = WebRequest::Create(server.Url("/slow").c_str(), nullptr, 0, {});
    // The abort has to strike in the middle of a transfer, after the stream whose destruction is
    // counted has been made.
    WaitUntil([&] { return record.created == 1; });
    const auto started = std::chrono::steady_clock::now();
    WebRequestBase::Dispose(request, true);
    WaitUntil([&] { return record.destroyed == 1; });
    EXPECT_EQ(record.destroyed, 1);
    EXPECT_NE(record.destroyedOn, std::this_thread::get_id());
    EXPECT_EQ(record.finals, 0);  // aborted, so never finished
    // The abort ended the transfer long before the 4 s the server would take.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
    // The second half runs without a main job queue, so an immediate Dispose cannot depend on one.
    DestroyMainJobQueue();

    record.Reset();
    WebRequest* immediate = WebRequest::Create(server.Url("/slow").c_str(), nullptr, 0, {});
    WaitUntil([&] { return record.created == 1; });
    immediate->Abort();
    WebRequestBase::Dispose(immediate, false);
    EXPECT_EQ(record.destroyed, 1);
    EXPECT_EQ(record.destroyedOn, std::this_thread::get_id());
}

// The scheduled call holds a reference of its own: the count is 2 while it is pending and 1 after
// it has run. The body takes about 300 ms, so the first pass finds the request unfinished and
// leaves the call pending.
TEST_F(WebRequestLifecycleTest, CallWhenDoneCallsOnceAtTheFirstPassAfterTheRequestIsDone)
{
    server.SetRoute("/slow", Slow(10, 30));
    WebRequest* request = WebRequest::Create(server.Url("/slow").c_str(), nullptr, 0, {});
    DoneCalls calls;
    WebRequest::CallWhenDone(request, &CountDone, context, &calls, &CountCleanup);
    EXPECT_EQ(request->ReferenceCount(), 2);
    Pass();
    EXPECT_EQ(calls.done, 0);  // still running
    // The end of the transfer calls nothing by itself; the callback runs in the pass that follows,
    // on the thread that runs the scheduler.
    request->Wait();
    Pass();
    EXPECT_EQ(calls.done, 1);
    EXPECT_EQ(calls.context, context);
    EXPECT_EQ(calls.cleanups, 1);
    EXPECT_EQ(request->ReferenceCount(), 1);
    EXPECT_EQ(scheduler->EntryCount(), 0u);
    // Another pass shows that the finished call is not repeated.
    Pass();
    EXPECT_EQ(calls.done, 1);
    request->Release();
}

// Four ways for a call to end without its callback: cancelled, its context destroyed, the
// scheduler cleared, and no context at all. Each must run the clean-up exactly once, and the last
// check shows that the references are given back, or the request would leak.
TEST_F(WebRequestLifecycleTest, CancellingOrLosingTheContextRunsTheCleanUpOnce)
{
    server.SetRoute("/slow", Slow(10, 30));
    WebRequest* request = WebRequest::Create(server.Url("/slow").c_str(), nullptr, 0, {});

    DoneCalls cancelled;
    WebRequest::CallWhenDone(request, &CountDone, context, &cancelled, &CountCleanup);
    // The entry is cancelled by the context's id and CallWhenDoneStep, the function that is really
    // scheduled, and not by the caller's CountDone.
    scheduler->Cancel(context->GetInstanceId(), &WebRequest::CallWhenDoneStep, nullptr, nullptr);
    EXPECT_EQ(cancelled.cleanups, 1);
    EXPECT_EQ(request->ReferenceCount(), 1);

    Entity* doomed = MakeEntity("Doomed");
    DoneCalls lost;
    WebRequest::CallWhenDone(request, &CountDone, doomed, &lost, &CountCleanup);
    NativeObject::Destroy(doomed);
    // The request is finished first, so a missing callback can only come from the lost context and
    // not from a transfer still running. The clean-up is checked after the pass, not straight
    // after Destroy.
    request->Wait();
    Pass();
    EXPECT_EQ(lost.done, 0);
    EXPECT_EQ(lost.cleanups, 1);

    DoneCalls cleared;
    WebRequest::CallWhenDone(request, &CountDone, context, &cleared, &CountCleanup);
    // The request is already done, but no pass has run since the call was registered, so clearing
    // must end it without the callback.
    scheduler->ClearAll();
    EXPECT_EQ(cleared.cleanups, 1);

    DoneCalls withoutContext;
    // With no context the clean-up runs inside this call, without waiting for a pass.
    WebRequest::CallWhenDone(request, &CountDone, nullptr, &withoutContext, &CountCleanup);
    EXPECT_EQ(withoutContext.cleanups, 1);
    EXPECT_EQ(cancelled.done + lost.done + cleared.done + withoutContext.done, 0);
    EXPECT_EQ(request->ReferenceCount(), 1);
    request->Release();
}

// ===== A served archive ==========================================================================

namespace {

// Installs no stream factory, unlike the lifecycle fixture, so the request builds a real archive
// stream and the store can open what was served.
class WebRequestArchiveTest : public ArchiveAssetTest {
protected:
    void SetUp() override
    {
        ArchiveAssetTest::SetUp();
        SetMainThreadIdentity(GetCurrentThreadIdentity());
        HttpTest::ClearProxyVariables();
    }
};

}  // namespace

// The archive comes in chunks of 50 bytes, so its parts are split at arbitrary places and the
// stream must put them together.
TEST_F(WebRequestArchiveTest, AServedBlockArchiveEndsInItsAssetArchive)
{
    const Bytes bytes = ArchiveBytes("CAB-web");
    HttpTest::Server server;
    Route route;
    route.body = std::make_shared<const std::string>(bytes.begin(), bytes.end());
    route.framing = HttpTest::Framing::Chunked;
    route.pieceSize = 50;
    server.SetRoute("/level.bundle", route);

    WebRequest* request = WebRequest::Create(server.Url("/level.bundle").c_str(), nullptr, 0, {});
    request->Wait();
    ASSERT_TRUE(request->CheckSucceeded());
    ASSERT_NE(request->GetArchiveStream(), nullptr);
    AssetArchive* asset = GetArchiveOfRequest(request);
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->GetInstanceId(), request->GetArchiveStream()->ArchiveObjectId());
    // A chunked response announces no total length, so the size can only come from the bytes that
    // arrived.
    EXPECT_EQ(request->WaitForSize(), bytes.size());
    EXPECT_TRUE(store->IsFileOpen("archive:/CAB-web/CAB-web"));
    loadedAssets.push_back(asset->GetInstanceId());
    request->Release();
}
