// The download request's status over a fake transfer and a fake cache load: progress, the error
// text read against a writing thread, the success check, priority, the completion wait with the
// background-job worker's budget, the unsupported operations and destruction.

#include "modules/web/cached_archive_download.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "core/startup/module_static_initialisers.h"
#include "modules/web/web_module.h"
#include "runtime/archive_operation.h"
#include "runtime/async_operation.h"
#include "runtime/background_job_worker.h"
#include "scripting/script_web_wait_slot.h"
#include "tests/objects/lifecycle_test_support.h"
#include "tests/support/report_capture.h"

namespace {

// The web module in its place before any test of this program starts the engine, as the shell
// puts it there in the player.
[[maybe_unused]] const bool webModuleRegistered =
    (SetModuleStaticInitialiser(ModuleStaticInitialiser::WebRequests, &WebModule::RegisterStatics), true);

// What a fake records after it is gone.
struct FakeRecord {
    int32_t priority = -1;
    int32_t pumps = 0;
    bool destroyed = false;
};

class FakeTransfer final : public WebRequestBase {
public:
    explicit FakeTransfer(FakeRecord& record) : WebRequestBase(false, Hash128{}, 0), record(record) {}

    const uint8_t* WaitForData() override { return nullptr; }
    const uint8_t* Data() const override { return nullptr; }
    uint64_t WaitForSize() override { return 0; }
    uint64_t Size() const override { return 0; }
    double SecondsRemaining() const override { return 7.0; }
    void Lock() override {}
    void Unlock() override {}
    void Abort() override {}
    bool IsDone() const override { return doneAfterPumps >= 0 && record.pumps >= doneAfterPumps; }
    float DownloadProgress() const override { return progress; }
    float UploadProgress() const override { return secondProgress; }
    const char* Url() const override { return "http://example.invalid/a"; }
    CoreString ResponseHeaders() override { return CoreString(); }
    bool CheckSucceeded() override { return succeeds; }
    void Wait() override { ++record.pumps; }
    void SetPriority(int32_t value) override { record.priority = value; }

    float progress = 0.25f;
    float secondProgress = 0.5f;
    bool succeeds = true;
    int32_t doneAfterPumps = -1;  // -1: never done

private:
    ~FakeTransfer() override { record.destroyed = true; }
    void Destroy() override { delete this; }
    FakeRecord& record;
};

// A cache load that never runs: the test sets its outcome.
class FakeCacheLoad final : public ArchiveCacheOperation {
public:
    FakeCacheLoad(FakeRecord& record) : ArchiveCacheOperation("http://example.invalid/a", "key", false), record(record)
    {
    }
    ~FakeCacheLoad() override { record.destroyed = true; }

    void Supply(int32_t objectId)
    {
        assetId = objectId;
        SetState(AsyncOperationState::Done);
    }
    int32_t SeenPriority() const { return priority; }

private:
    FakeRecord& record;
};

// A job whose activation on the main thread, which only the worker's budget gives, releases
// the cache load's outcome.
class ReleaseJob final : public AsyncOperation {
public:
    explicit ReleaseJob(FakeCacheLoad* load) : load(load) {}
    void Activate() override { load->Supply(42); }

private:
    FakeCacheLoad* load;
};

class CachedArchiveDownloadTest : public LifecycleTest {
protected:
    void TearDown() override
    {
        GetBackgroundJobWorker().Stop();
        LifecycleTest::TearDown();
    }
    CachedArchiveDownload* WithTransfer(FakeTransfer*& transfer)
    {
        transfer = new FakeTransfer(transferRecord);
        return CachedArchiveDownload::Create("http://example.invalid/a", Hash128{}, 0, transfer, nullptr);
    }
    CachedArchiveDownload* WithCacheLoad(FakeCacheLoad*& load)
    {
        load = AsyncOperation::Create<FakeCacheLoad>(loadRecord);
        return CachedArchiveDownload::Create("http://example.invalid/a", hash, 0, nullptr, load);
    }

    ReportCapture reports;
    FakeRecord transferRecord;
    FakeRecord loadRecord;
    Hash128 hash{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}};
};

}  // namespace

TEST_F(CachedArchiveDownloadTest, ProgressFollowsTheTransferUntilDoneOrSuppliedByTheCache)
{
    FakeTransfer* transfer = nullptr;
    CachedArchiveDownload* request = WithTransfer(transfer);
    EXPECT_FLOAT_EQ(request->GetProgress(), 0.25f);
    EXPECT_FLOAT_EQ(request->GetSecondaryProgress(), 0.5f);
    EXPECT_DOUBLE_EQ(request->SecondsRemaining(), 7.0);
    // Done after a failed end too: progress 1, the second value 0.
    transfer->doneAfterPumps = 0;
    transfer->SetError("404 Not Found");
    EXPECT_FLOAT_EQ(request->GetProgress(), 1.0f);
    EXPECT_FLOAT_EQ(request->GetSecondaryProgress(), 0.0f);
    EXPECT_DOUBLE_EQ(request->SecondsRemaining(), 0.0);
    request->Release();
    EXPECT_TRUE(transferRecord.destroyed);

    FakeCacheLoad* load = nullptr;
    request = WithCacheLoad(load);
    EXPECT_EQ(load->ContentHash(), hash) << "the hash is copied into the cache load";
    EXPECT_FLOAT_EQ(request->GetProgress(), 0.0f) << "no transfer";
    EXPECT_FALSE(request->IsDone());
    load->Supply(17);
    EXPECT_TRUE(request->CacheSupplied());
    EXPECT_FLOAT_EQ(request->GetProgress(), 1.0f);
    EXPECT_FLOAT_EQ(request->GetSecondaryProgress(), 0.0f);
    request->Release();
    EXPECT_TRUE(loadRecord.destroyed);
}

TEST_F(CachedArchiveDownloadTest, TheErrorIsTheOwnTextElseTheTransfersAndTheCheckReportsIt)
{
    FakeTransfer* transfer = nullptr;
    CachedArchiveDownload* request = WithTransfer(transfer);
    EXPECT_TRUE(request->GetError().empty());
    transfer->succeeds = false;
    EXPECT_FALSE(request->CheckSucceeded()) << "without an error: the transfer's answer";
    transfer->succeeds = true;
    EXPECT_TRUE(request->CheckSucceeded());
    EXPECT_EQ(reports.Count(), 0u);

    transfer->SetError("transfer text");
    EXPECT_EQ(std::string(request->GetError().c_str()), "transfer text");
    request->SetError("own text");
    EXPECT_EQ(std::string(request->GetError().c_str()), "own text");
    EXPECT_FALSE(request->CheckSucceeded());
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].mode, ReportMode::Error);
    EXPECT_EQ(reports.CountContaining({"own text"}), 1u);
    request->Release();

    // Without a transfer: no error and success.
    FakeCacheLoad* load = nullptr;
    request = WithCacheLoad(load);
    EXPECT_TRUE(request->GetError().empty());
    EXPECT_TRUE(request->CheckSucceeded());
    request->Release();
}

TEST_F(CachedArchiveDownloadTest, AWriterThreadSettingTheErrorNeverTearsTheTextTheMainThreadReads)
{
    FakeTransfer* transfer = nullptr;
    CachedArchiveDownload* request = WithTransfer(transfer);
    const std::string first(200, 'a');
    const std::string second(300, 'b');
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int round = 0; !stop.load(); ++round)
            request->SetError(round % 2 == 0 ? first.c_str() : second.c_str());
    });
    int torn = 0;
    for (int read = 0; read < 20000; ++read) {
        const CoreString text = request->GetError();
        const std::string seen(text.c_str());
        torn += seen.empty() || seen == first || seen == second ? 0 : 1;
    }
    stop = true;
    writer.join();
    EXPECT_EQ(torn, 0);
    request->Release();
}

TEST_F(CachedArchiveDownloadTest, PriorityIsStoredAndForwardedToTheCacheLoadAndTheTransfer)
{
    FakeTransfer* transfer = new FakeTransfer(transferRecord);
    FakeCacheLoad* load = AsyncOperation::Create<FakeCacheLoad>(loadRecord);
    CachedArchiveDownload* request = CachedArchiveDownload::Create("http://example.invalid/a", hash, 0, transfer, load);
    request->SetPriority(4);
    EXPECT_EQ(request->GetPriority(), 4);
    EXPECT_EQ(transferRecord.priority, 4);
    EXPECT_EQ(load->SeenPriority(), 4);
    request->Release();
    EXPECT_TRUE(transferRecord.destroyed);
    EXPECT_TRUE(loadRecord.destroyed);

    FakeCacheLoad* alone = nullptr;
    request = WithCacheLoad(alone);
    request->SetPriority(0);  // no transfer: nothing else to reach
    EXPECT_EQ(alone->SeenPriority(), 0);
    request->Release();
}

TEST_F(CachedArchiveDownloadTest, WaitForCompletionPumpsTheTransferAndGivesTheWorkerItsBudget)
{
    FakeTransfer* transfer = nullptr;
    CachedArchiveDownload* request = WithTransfer(transfer);
    transfer->doneAfterPumps = 3;
    EXPECT_TRUE(request->WaitForCompletion());
    EXPECT_EQ(transferRecord.pumps, 3);
    request->Release();

    // The cache load's outcome arrives only through a job's main-thread step.
    FakeCacheLoad* load = nullptr;
    request = WithCacheLoad(load);
    ReleaseJob* job = AsyncOperation::Create<ReleaseJob>(load);
    GetBackgroundJobWorker().Enqueue(job);
    job->Release();
    EXPECT_TRUE(request->WaitForCompletion());
    EXPECT_TRUE(request->CacheSupplied());
    request->Release();
}

TEST_F(CachedArchiveDownloadTest, TheUnsupportedOperationsReportTheSameErrorAndAnswerZero)
{
    FakeCacheLoad* load = nullptr;
    CachedArchiveDownload* request = WithCacheLoad(load);
    EXPECT_EQ(request->WaitForData(), nullptr);
    EXPECT_EQ(request->Data(), nullptr);
    EXPECT_EQ(request->WaitForSize(), 0u);
    EXPECT_EQ(request->Size(), 0u);
    EXPECT_EQ(reports.CountContaining({CachedArchiveDownload::UnsupportedMessage}), 4u);
    for (const ReportCapture::Entry& entry : reports.Reports())
        EXPECT_EQ(entry.mode, ReportMode::Error);
    EXPECT_STREQ(request->GetAddress(), "http://example.invalid/a");
    EXPECT_EQ(request->Kind(), ArchiveRequest::HoldsArchiveKind);
    request->Release();
}

TEST_F(CachedArchiveDownloadTest, TheModuleFillsTheCoroutineWaitSlotAndItsCleanupAlwaysRuns)
{
    // The start-up ran the module's static initialiser and then its initialise callback.
    ASSERT_NE(GetScriptWebWaitSlot().CallWhenDone, nullptr);
    WebModule::Shutdown();
    EXPECT_EQ(GetScriptWebWaitSlot().CallWhenDone, nullptr);
    WebModule::Initialise();
    ASSERT_NE(GetScriptWebWaitSlot().CallWhenDone, nullptr);
    int cleanups = 0;
    GetScriptWebWaitSlot().CallWhenDone(
        nullptr, [](NativeObject*, void*) {}, nullptr, &cleanups, [](void* count) { ++*static_cast<int*>(count); });
    EXPECT_EQ(cleanups, 1) << "a null request still runs the clean-up";

    // Without a scheduler: the clean-up runs at once and the reference is given back.
    FakeTransfer* transfer = new FakeTransfer(transferRecord);
    GetScriptWebWaitSlot().CallWhenDone(
        transfer, [](NativeObject*, void*) {}, nullptr, &cleanups, [](void* count) { ++*static_cast<int*>(count); });
    EXPECT_EQ(cleanups, 2);
    EXPECT_EQ(transfer->ReferenceCount(), 1);
    transfer->Release();
}
