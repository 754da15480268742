#pragma once
// AnalyticsEventStore: one store per store kind. It groups the items the analytics session
// hands it into batches (AnalyticsEventQueue), keeps every batch in a folder of its own on
// disk until its uploader has delivered it, and offers the session whole-file reads, writes
// and downloads in its folder.
//
// Folders: base / "analytics" / identity / kind name, where base is the persistent data
// folder (or the temporary cache folder when that is empty). The identity and the kind name
// must each be one plain path segment: open flag 2 deletes the store's folder recursively,
// so a name that climbs out of it is refused before anything is made or deleted.
//
// Lifecycle: constructed -> Open -> StartQueue -> PauseQueue <-> StartQueue -> StopQueue ->
// Close. Reference counted; the last Release closes and frees it.
//
// Threads: the operations run on the caller's thread (the main thread); slow work runs on
// the store's worker; Step runs once per frame on the main thread.

#include <atomic>
#include <cstdint>
#include <vector>

#include "core/containers/core_string.h"
#include "core/memory/stl_allocator.h"
#include "modules/web/analytics/analytics_event_queue.h"
#include "modules/web/analytics/analytics_job_worker.h"
#include "modules/web/analytics/analytics_upload_settings.h"
#include "modules/web/analytics/analytics_uploader.h"
#include "modules/web/web_request_headers.h"

struct AnalyticsDownload;
struct AnalyticsQueueItem;
class AnalyticsStoreListener;

// Flags of AnalyticsEventStore::Open.
constexpr uint32_t AnalyticsOpenDeleteBatches = 1;
constexpr uint32_t AnalyticsOpenDeleteRoot = 2;

class AnalyticsEventStore {
public:
    static constexpr size_t TransferBufferSize = 2048;

    // The store of a kind; kindName is the kind's entry of the kind-name table.
    AnalyticsEventStore(int32_t kind, const char* kindName);
    ~AnalyticsEventStore();
    AnalyticsEventStore(const AnalyticsEventStore&) = delete;
    AnalyticsEventStore& operator=(const AnalyticsEventStore&) = delete;

    // Replaces the base folder (tests and benchmarks); null restores the persistent data
    // folder. Set while no store is open.
    static void SetBaseFolder(const char* folder);

    void AddRef() { references.fetch_add(1, std::memory_order_relaxed); }
    void Release();

    bool Open(const CoreString& identity, uint32_t flags);
    bool Close();
    bool StartQueue(const CoreString& identity, uint32_t itemsPerBatch, uint32_t flushSeconds);
    bool PauseQueue(bool flush);
    bool StopQueue();
    bool StopUploader();
    bool ResetRetry();
    bool AddEvent(AnalyticsQueueItem* item);
    bool Flush();
    bool SetUploadSettings(const AnalyticsUploadSettings& settings, const WebRequestHeaders& extraHeaders);
    bool WriteFile(const char* name, const void* bytes, size_t length);
    bool WriteText(const char* name, const CoreString& text) { return WriteFile(name, text.data(), text.size()); }
    bool ReadFile(const char* name, CoreString& out);
    // The listener hears the outcome on the worker thread.
    bool ReadFileAsync(const char* name);
    // Fetches the address into the file; the listener hears the outcome in a later Step.
    bool StartDownload(const char* name, const CoreString& address, const WebRequestHeaders* headers);
    void SetListener(AnalyticsStoreListener* value) { listener = value; }
    // Once per frame: downloads, the flush timer and the uploader. True (done) when the store
    // is not open or of kind 2, which is never stepped.
    bool Step();

    int32_t Kind() const { return kind; }
    bool IsOpen() const { return open; }
    const CoreString& RootFolder() const { return rootFolder; }
    const CoreString& BatchFolder() const { return batchFolder; }
    AnalyticsEventQueue& Queue() { return queue; }
    AnalyticsUploader& Uploader() { return uploader; }
    // Blocks until the worker has run everything posted so far (tests and benchmarks).
    void WaitForWorker() { worker.WaitIdle(); }

private:
    struct AsyncRead;
    static void ReadTask(void* store, void* read);
    CoreString PathOf(const char* name) const;
    void StepDownloads();
    void StartFirstDownload();

    int32_t kind;
    CoreString identity;
    CoreString kindName;
    CoreString rootFolder;
    CoreString batchFolder;
    AnalyticsUploadSettings uploadSettings;
    AnalyticsJobWorker worker;
    AnalyticsEventQueue queue;
    AnalyticsUploader uploader;
    char* transferBuffer = nullptr;
    bool open = false;
    std::atomic<int32_t> references{1};
    std::vector<AnalyticsDownload*, StlAllocator<AnalyticsDownload*, AnalyticsMemoryLabel>> downloads;
    AnalyticsStoreListener* listener = nullptr;
};
