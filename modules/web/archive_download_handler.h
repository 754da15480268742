#pragma once
// ArchiveDownloadHandler: turns the response body into an asset archive while it arrives,
// through an archive stream operation; with a content hash it first looks in the local file
// cache, and a cached archive makes the request end without a transfer.
//
// Stages: 0 new, 1 receiving, 2 stream complete, 3 archive ready, -1 failed. Feed, finish and
// integration failures are reported (mode 1) with the operation's error text; a response
// without any byte ends the request with 19.
//
// Threads: prepare, receive data and complete run on the request's job thread; the archive
// getter runs on the main thread, where the archive is integrated.

#include <atomic>
#include <cstdint>

#include "core/containers/core_string.h"
#include "core/hash/hash128.h"
#include "modules/web/download_handler.h"

class ArchiveStreamOperation;
class AssetArchive;

class ArchiveDownloadHandler final : public DownloadHandler {
public:
    static constexpr int32_t StageNew = 0;
    static constexpr int32_t StageReceiving = 1;
    static constexpr int32_t StageStreamComplete = 2;
    static constexpr int32_t StageArchiveReady = 3;
    static constexpr int32_t StageFailed = -1;
    static constexpr const char* FeedFailedFormat = "The downloaded archive could not be read: %s";
    static constexpr const char* FinishFailedFormat = "The downloaded archive could not be finished: %s";
    static constexpr const char* IntegrateFailedFormat = "The downloaded archive could not be loaded: %s";
    static constexpr const char* NoDataMessage = "The archive download received no data";

    // A download kept in memory. One reference.
    static ArchiveDownloadHandler* Create(const char* url, uint32_t crc);
    // A download through the local file cache under (url, contentHash). One reference.
    static ArchiveDownloadHandler* Create(const char* url, const Hash128& contentHash, uint32_t crc);

    void Detach() override;
    size_t ReceiveData(const uint8_t* data, size_t length) override;
    void Complete() override;
    float Progress() const override;
    // 1 when the cache held the archive: no transfer is made.
    int32_t Prepare() override;
    bool IsDone() const override;
    int32_t ErrorCode() const override;

    // Main thread: integrates the archive on first use; null after a failure.
    AssetArchive* GetArchive();
    int32_t Stage() const { return stage.load(); }

private:
    ArchiveDownloadHandler(const char* url, const CoreString& cacheKey, uint32_t crc);
    ~ArchiveDownloadHandler() override;
    void Fail(const char* format);

    ArchiveStreamOperation* load = nullptr;  // both references until Complete hands one on
    bool completed = false;
    AssetArchive* archive = nullptr;
    std::atomic<int32_t> stage{StageNew};
};
