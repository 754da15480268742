#pragma once
// AnalyticsUploader: posts a store's batches to the analytics service, one request at a time:
// the batches the queue hands over and those earlier runs left on disk. A batch folder is
// deleted only once the server accepted its events (2xx) or said it never will (4xx); other
// answers and transport failures are retried after the configured delays, bursts of requests
// are paced, and batches older than the configured age are deleted unsent and counted in
// the next request's header.
//
// Threads: every step runs on the store's worker; Poll, on the main thread, reads only the
// state, the delay and the failure time and posts jobs.

#include <atomic>
#include <cstdint>
#include <map>

#include "core/containers/core_string.h"
#include "core/memory/stl_allocator.h"
#include "modules/web/analytics/analytics_batch.h"
#include "modules/web/analytics/analytics_request.h"
#include "modules/web/analytics/analytics_request_body.h"

class AnalyticsJobWorker;
struct AnalyticsUploadSettings;

namespace AnalyticsUploadHeaders {
constexpr const char* Accept = "Accept";
constexpr const char* AcceptAny = "*/*";
constexpr const char* ContentType = "Content-Type";
constexpr const char* Json = "application/json";
constexpr const char* EventCount = "Event-Count";
constexpr const char* BodyDigest = "Body-Checksum";
constexpr const char* ExpiredCount = "Expired-Batches-Dropped";
constexpr const char* Attempt = "Delivery-Attempt";
constexpr const char* BurstPosition = "Burst-Request-Slot";
}  // namespace AnalyticsUploadHeaders

// The diagnostic event of a batch folder that could not be deleted.
namespace AnalyticsFailureReport {
constexpr const char* EventType = "batch_delete_failed";
}  // namespace AnalyticsFailureReport

class AnalyticsUploader {
public:
    static constexpr int32_t Closed = 0;
    static constexpr int32_t Running = 1;
    static constexpr int32_t RunningToo = 2;
    static constexpr int32_t Attached = 3;
    static constexpr int32_t Stopping = 4;

    AnalyticsUploader() = default;
    AnalyticsUploader(const AnalyticsUploader&) = delete;
    AnalyticsUploader& operator=(const AnalyticsUploader&) = delete;

    // ---- Owner's thread ----------------------------------------------------------------
    bool Attach(const CoreString& batchFolder, char* buffer, size_t bufferSize, AnalyticsJobWorker* worker);
    // Adds the fixed headers and the extra ones, runs, and posts a disk scan.
    bool Start(const AnalyticsUploadSettings* settings, const WebRequestHeaders& extraHeaders);
    void SetState(int32_t value) { state.store(value, std::memory_order_release); }
    int32_t State() const { return state.load(std::memory_order_acquire); }
    void RequestScan();
    // The retry index becomes 0 and a pending delay restarts at the first retry delay.
    void ResetRetry();
    // Main thread, each frame, while running: finishes the request and resends after delays.
    void Poll();
    // Cancels a running transfer (the store's close, after its worker stopped).
    void CancelRequest() { request.Cancel(); }

    // ---- Worker ----------------------------------------------------------------------------
    // The queue's hand-over of a finished batch; taken only when idle.
    void OnBatchReady(AnalyticsBatch& batch);
    // The batch the queue keeps filling: it is never uploaded from disk.
    void OnBatchOpened(const AnalyticsBatch& batch) { openBatchName = batch.name; }

    // ---- Observers (tests) ----------------------------------------------------------------
    uint32_t Delay() const { return delay.load(std::memory_order_acquire); }
    bool Idle() const { return idle.load(std::memory_order_acquire); }
    uint32_t SkippedCount(const char* name) const;

private:
    bool IsRunning() const
    {
        const int32_t value = State();
        return value == Running || value == RunningToo;
    }
    bool Post(void (*task)(AnalyticsUploader&));
    static void RunTask(void* uploader, void* task);

    static void ScanTask(AnalyticsUploader& uploader) { uploader.Scan(); }
    static void RequestEndTask(AnalyticsUploader& uploader) { uploader.OnRequestEnd(); }
    static void AfterSendTask(AnalyticsUploader& uploader) { uploader.AfterSend(); }
    static void ResendTask(AnalyticsUploader& uploader) { uploader.Resend(); }

    void TakeAndSend(AnalyticsBatch& batch);
    // Builds the next body of the batch and sends it (or holds it for the burst pause);
    // false when nothing is left to send.
    bool BuildAndSend();
    void SetContentHeaders();
    // Sends now, or arms the burst pause.
    void SendPaced();
    void SendNow();
    void OnRequestEnd();
    void AfterSend();
    void Resend();
    void Scan();
    AnalyticsBatch* FindNextStored();
    // Frees the batch's slot and makes the uploader idle.
    void ReleaseBatch();
    // The folder of a delivered batch resisted deletion: marks it and reports it.
    void ReportUndeletable(AnalyticsBatch& batch);
    bool IsExpired(uint32_t created, uint64_t now) const;
    void ArmRetry();

    std::atomic<int32_t> state{Closed};
    const AnalyticsUploadSettings* settings = nullptr;
    CoreString folder;
    CoreString openBatchName;
    AnalyticsJobWorker* worker = nullptr;
    AnalyticsRequestBody body;
    uint32_t attempt = 0;
    std::atomic<uint32_t> retryIndex{0};
    std::atomic<uint32_t> failedAt{0};
    std::atomic<uint32_t> delay{0};
    uint32_t sentInBurst = 0;
    uint32_t expiredCount = 0;
    AnalyticsRequest request;
    WebRequestHeaders fixedHeaders;
    AnalyticsBatch* batch = nullptr;
    // The failure report is in flight: no batch belongs to the request.
    bool sendingReport = false;
    AnalyticsBatch loadSlot;
    char* buffer = nullptr;
    size_t bufferSize = 0;
    std::atomic<bool> idle{true};
    std::map<CoreString, uint32_t, std::less<CoreString>,
             StlAllocator<std::pair<const CoreString, uint32_t>, AnalyticsMemoryLabel>>
        skipped;
};
