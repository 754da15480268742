// The cached archive download's switching: caching off, a cache hit, a plain (non-archive)
// download, a download that went into the cache, a failing archive stream tried once more
// without the cache, and an abort that unloads the archive a cache load produced for nobody.

#include <gtest/gtest.h>

#include <string>

#include "files/assets/asset_archive.h"
#include "files/local_cache/file_cache.h"
#include "modules/web/cached_archive_download.h"
#include "modules/web/web_request.h"
#include "objects/instance_id_map.h"
#include "runtime/archive_operation.h"
#include "runtime/background_job_worker.h"
#include "tests/modules/web/http_test_server.h"
#include "tests/modules/web/recording_archive_stream.h"
#include "tests/objects/lifecycle_test_support.h"
#include "tests/runtime/archive_asset_test_fixture.h"
#include "tests/support/fresh_process.h"
#include "tests/support/report_capture.h"

namespace {

using HttpTest::Route;

// A transfer that is done at once, with what a test gives it.
class DoneTransfer final : public WebRequestBase {
public:
    DoneTransfer(bool cacheFlag, bool cachedToDisk, ArchiveStream* stream = nullptr)
        : WebRequestBase(cacheFlag, Hash128{}, 0), cachedToDisk(cachedToDisk)
    {
        archiveStream.store(stream);
    }

    const uint8_t* WaitForData() override { return nullptr; }
    const uint8_t* Data() const override { return nullptr; }
    uint64_t WaitForSize() override { return 0; }
    uint64_t Size() const override { return 0; }
    double SecondsRemaining() const override { return 0.0; }
    void Lock() override {}
    void Unlock() override {}
    void Abort() override {}
    bool IsDone() const override { return true; }
    float DownloadProgress() const override { return 0.5f; }
    float UploadProgress() const override { return 0.0f; }
    const char* Url() const override { return "fake"; }
    CoreString ResponseHeaders() override { return CoreString(); }
    bool CheckSucceeded() override { return true; }
    void Wait() override {}
    void SetPriority(int32_t) override {}
    bool IsCachedToDisk() const override { return cachedToDisk; }

    static int& Destroyed()
    {
        static int count = 0;
        return count;
    }

private:
    void Destroy() override
    {
        ++Destroyed();
        delete this;
    }
    bool cachedToDisk;
};

class CachedArchiveSwitchingTest : public LifecycleTest {
protected:
    void SetUp() override
    {
        LifecycleTest::SetUp();
        HttpTest::ClearProxyVariables();
        RecordingArchiveStream::Record().Reset();
        WebRequest::SetArchiveStreamFactory(&RecordingArchiveStream::Make);
        DoneTransfer::Destroyed() = 0;
        ASSERT_TRUE(server.Started());
    }
    void TearDown() override
    {
        WebRequest::SetArchiveStreamFactory(nullptr);
        GetBackgroundJobWorker().Stop();
        LifecycleTest::TearDown();
    }

    ReportCapture reports;
    HttpTest::Server server;
};

}  // namespace

TEST_F(CachedArchiveSwitchingTest, WithCachingOffTheDownloadHasNoCacheFlagAndNeverLoadsFromTheCache)
{
    server.SetRoute("/plain", Route::Text(200, "OK", "not an archive"));
    // The cache of an earlier test may stand: switched off for this one, and back after.
    FileCache* cache = FileCache::GetIfCreated();
    const bool wasEnabled = cache != nullptr && cache->IsEnabled();
    if (cache != nullptr)
        cache->SetEnabled(false);
    CachedArchiveDownload* request = CachedArchiveDownload::Start(server.Url("/plain").c_str(), Hash128{}, 0);
    if (cache != nullptr)
        cache->SetEnabled(wasEnabled);
    ASSERT_NE(request->Download(), nullptr);
    EXPECT_FALSE(request->Download()->CacheFlag());
    EXPECT_EQ(request->CacheLoad(), nullptr);
    EXPECT_TRUE(request->WaitForCompletion());
    EXPECT_EQ(request->CacheLoad(), nullptr);
    EXPECT_FALSE(request->StreamedToCache());
    EXPECT_TRUE(request->GetError().empty());
    EXPECT_EQ(request->GetArchive(), nullptr) << "a plain download holds no archive";
    EXPECT_EQ(server.Requests().size(), 1u);
    request->Release();
}

TEST_F(CachedArchiveSwitchingTest, AFailingStreamIsTriedOnceMoreWithoutTheCacheAndTheSecondFailureIsFinal)
{
    ArchiveStreamRecord& record = RecordingArchiveStream::Record();
    record.failing = true;
    const std::string archiveLike = std::string("BlockArchive", 13) + std::string(200, 'z');
    server.SetRoute("/broken", Route::Text(200, "OK", archiveLike));
    ArchiveStream* failed = RecordingArchiveStream::Make("first", Hash128{}, 0, true);
    CachedArchiveDownload* request = CachedArchiveDownload::Create(server.Url("/broken").c_str(), Hash128{}, 0,
                                                                   new DoneTransfer(true, false, failed), nullptr);
    EXPECT_FALSE(request->Update());
    EXPECT_EQ(DoneTransfer::Destroyed(), 1);
    ASSERT_NE(request->Download(), nullptr);
    EXPECT_FALSE(request->Download()->CacheFlag()) << "the second attempt goes without the cache";
    EXPECT_TRUE(request->WaitForCompletion());
    EXPECT_EQ(server.Requests().size(), 1u) << "one retry, no more";
    EXPECT_FALSE(record.cacheFlag);
    EXPECT_NE(std::string(request->GetError().c_str()).find("the stream broke"), std::string::npos);
    EXPECT_EQ(request->Download(), nullptr);
    EXPECT_FALSE(request->CheckSucceeded());
    EXPECT_EQ(request->GetArchive(), nullptr);
    request->Release();
}

TEST_F(CachedArchiveSwitchingTest, AFailedDownloadOrAFinalCacheFailureEndsWithItsText)
{
    DoneTransfer* transfer = new DoneTransfer(false, false);
    transfer->SetError("404 Not Found");
    CachedArchiveDownload* request = CachedArchiveDownload::Create("http://example.invalid/a", Hash128{}, 0,
                                                                   transfer, nullptr);
    EXPECT_TRUE(request->IsDone());
    EXPECT_EQ(std::string(request->GetError().c_str()), "404 Not Found");
    EXPECT_EQ(request->Download(), nullptr);
    request->Release();

    for (int32_t code : {ArchiveResult::OpenFailed, ArchiveResult::AlreadyLoaded}) {
        ArchiveCacheOperation* load = AsyncOperation::Create<ArchiveCacheOperation>("http://example.invalid/a", "k", false);
        load->Fail(code, "the cached archive does not open");
        load->SetState(AsyncOperationState::Done);
        CachedArchiveDownload* cached =
            CachedArchiveDownload::Create("http://example.invalid/a", Hash128{}, 0, nullptr, load);
        EXPECT_TRUE(cached->IsDone()) << code;
        EXPECT_EQ(cached->Download(), nullptr) << "a final cache failure makes no download (" << code << ")";
        EXPECT_EQ(cached->CacheLoad(), nullptr);
        EXPECT_EQ(std::string(cached->GetError().c_str()), "the cached archive does not open");
        cached->Release();
    }
}

namespace {

// The cache loads run on the background object worker, which this fixture starts and stops.
class CachedArchiveCacheLoadTest : public ArchiveAssetTest {
protected:
    void SetUp() override
    {
        ArchiveAssetTest::SetUp();
        DoneTransfer::Destroyed() = 0;
    }
};

// A cache load whose result the test names.
class SuppliedCacheLoad final : public ArchiveCacheOperation {
public:
    SuppliedCacheLoad() : ArchiveCacheOperation("http://example.invalid/a", "key", false) {}
    void Supply(int32_t objectId)
    {
        assetId = objectId;
        SetState(AsyncOperationState::Done);
    }
};

}  // namespace

TEST_F(CachedArchiveCacheLoadTest, AbortingAfterTheCacheLoadProducedAnUntakenArchiveUnloadsIt)
{
    struct Case {
        bool taken;
        bool unloaded;
    };
    for (const Case c : {Case{false, true}, Case{true, false}}) {
        ArchiveMemoryOperation* memory = ArchiveMemoryOperation::Create(0, false);
        const Bytes bytes = ArchiveBytes(c.taken ? "CAB-taken" : "CAB-untaken");
        memory->RunSync(bytes.data(), bytes.size());
        const int32_t assetId = memory->AssetId();
        memory->Release();
        ASSERT_NE(assetId, 0);
        loadedAssets.push_back(assetId);

        auto* load = AsyncOperation::Create<SuppliedCacheLoad>();
        load->Supply(assetId);
        CachedArchiveDownload* request =
            CachedArchiveDownload::Create("http://example.invalid/a", Hash128{}, 0, nullptr, load);
        EXPECT_FLOAT_EQ(request->GetProgress(), 1.0f);
        EXPECT_EQ(request->Download(), nullptr) << "a cache hit makes no web request";
        if (c.taken) {
            AssetArchive* archive = request->GetArchive();
            ASSERT_NE(archive, nullptr);
            EXPECT_EQ(archive->GetInstanceId(), assetId);
        }
        request->Abort();
        EXPECT_TRUE(request->IsDone());
        EXPECT_EQ(InstanceIdMap::Get()->Find(assetId) == nullptr, c.unloaded) << "taken " << c.taken;
        request->Release();
    }
}

TEST_F(CachedArchiveCacheLoadTest, ADownloadWrittenIntoTheCacheSwitchesToACacheLoadWithProgressOne)
{
    // The cache load runs on the background object worker, whose queue shares the job records
    // that an earlier test's main job queue may have freed: a process of its own.
    InAFreshProcess([] {
        CachedArchiveDownload* request = CachedArchiveDownload::Create("http://example.invalid/a", Hash128{}, 0,
                                                                       new DoneTransfer(true, true), nullptr);
        EXPECT_FALSE(request->Update());
        EXPECT_TRUE(request->StreamedToCache());
        EXPECT_EQ(DoneTransfer::Destroyed(), 1) << "the download is released";
        EXPECT_EQ(request->Download(), nullptr);
        ASSERT_NE(request->CacheLoad(), nullptr);
        EXPECT_FLOAT_EQ(request->GetProgress(), 1.0f);
        EXPECT_DOUBLE_EQ(request->SecondsRemaining(), 0.0);
        // Cancelled, the load reads nothing more and goes with the request.
        request->CacheLoad()->Cancel();
        request->CacheLoad()->SetState(AsyncOperationState::Done);
        request->Release();
    });
}
