#include "modules/web/analytics/analytics_event_store.h"

#include <cstring>
#include <string_view>

#include "core/log/report.h"
#include "core/memory/labelled_new.h"
#include "core/memory/memory_manager.h"
#include "core/text/format_string.h"
#include "core/text/path_utilities.h"
#include "files/file_system.h"
#include "modules/web/analytics/analytics_download.h"
#include "modules/web/analytics/analytics_file_writer.h"
#include "modules/web/analytics/analytics_queue_item.h"
#include "modules/web/analytics/analytics_store_listener.h"
#include "modules/web/analytics/analytics_store_manager.h"
#include "modules/web/analytics/analytics_store_names.h"
#include "runtime/cache_folder_names.h"
#include "runtime/per_user_folders.h"

namespace {

CoreString& BaseFolderOverride()
{
    static CoreString folder;
    return folder;
}
bool baseFolderOverridden = false;

// One plain path segment: no separator of either kind, not ".", "..", empty or NUL-holding.
bool IsPlainSegment(const CoreString& text)
{
    const std::string_view view(text.data(), text.size());
    return PathHasOnlyPlainSegments(view) && view.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

CoreString Join(const CoreString& a, const CoreString& b)
{
    CoreString path = a;
    path += '/';
    path += b;
    return path;
}

}  // namespace

struct AnalyticsEventStore::AsyncRead {
    AnalyticsEventStore* store;
    CoreString name;
};

AnalyticsEventStore::AnalyticsEventStore(int32_t storeKind, const char* storeKindName)
    : kind(storeKind), kindName(storeKindName)
{
}

AnalyticsEventStore::~AnalyticsEventStore() { Close(); }

void AnalyticsEventStore::SetBaseFolder(const char* folder)
{
    baseFolderOverridden = folder != nullptr;
    BaseFolderOverride() = folder != nullptr ? folder : "";
}

void AnalyticsEventStore::Release()
{
    if (references.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    Close();
    DeleteLabelled(this, AnalyticsMemoryLabel);
}

bool AnalyticsEventStore::Open(const CoreString& openIdentity, uint32_t flags)
{
    if (open)
        return false;
    if (!IsPlainSegment(openIdentity) || !IsPlainSegment(kindName)) {
        ReportAt(FormatString("Analytics store not opened: the identity \"%s\" and the kind name \"%s\" must each be "
                              "one plain folder name",
                              openIdentity.c_str(), kindName.c_str())
                     .c_str(),
                 ReportMode::Error);
        return false;
    }
    identity = openIdentity;
    CoreString base = baseFolderOverridden ? BaseFolderOverride() : GetPersistentDataFolder();
    if (base.empty())
        base = GetCacheFolder();
    if (base.empty()) {
        // Joined to nothing, the store's folder would land at the top of the file system.
        ReportAt("Analytics store not opened: there is neither a persistent data folder nor a cache folder",
                 ReportMode::Error);
        return false;
    }
    rootFolder = Join(Join(Join(base, CoreString(AnalyticsStoreNames::RootFolder)), identity), kindName);
    if ((flags & AnalyticsOpenDeleteRoot) != 0)
        FileSystem::DeleteRecursive(rootFolder.c_str());
    batchFolder = Join(rootFolder, CoreString(AnalyticsStoreNames::BatchFolder));
    if ((flags & AnalyticsOpenDeleteBatches) != 0)
        FileSystem::DeleteRecursive(batchFolder.c_str());
    FileSystem::EnsureDirectory(batchFolder.c_str(), true);

    worker.Start();
    transferBuffer = static_cast<char*>(MemAlloc(TransferBufferSize, 16, AnalyticsMemoryLabel, 0));
    queue.Attach(batchFolder, &worker);
    uploader.Attach(batchFolder, transferBuffer, TransferBufferSize, &worker);
    queue.SetUploader(&uploader);
    AnalyticsStoreManager::Activate(this);
    open = true;
    return true;
}

bool AnalyticsEventStore::Close()
{
    if (!open)
        return false;
    open = false;
    AnalyticsStoreManager::Deactivate(this);
    queue.SetState(AnalyticsEventQueue::Closed);
    uploader.SetState(AnalyticsUploader::Closed);
    worker.Stop();
    uploader.CancelRequest();
    MemFree(transferBuffer, AnalyticsMemoryLabel);
    transferBuffer = nullptr;
    for (AnalyticsDownload* download : downloads) {
        download->request.Cancel();
        DeleteLabelled(download, AnalyticsMemoryLabel);
    }
    downloads.clear();
    if (const uint32_t dropped = queue.TakeDroppedCount()) {
        ReportAt(FormatString("Analytics dropped %u events of store \"%s\": every batch slot was in use", dropped,
                              kindName.c_str())
                     .c_str(),
                 ReportMode::Warning);
    }
    return true;
}

bool AnalyticsEventStore::StartQueue(const CoreString& queueIdentity, uint32_t itemsPerBatch, uint32_t flushSeconds)
{
    return open && queue.Start(queueIdentity, itemsPerBatch, flushSeconds);
}

bool AnalyticsEventStore::PauseQueue(bool flush) { return open && queue.Pause(flush); }

bool AnalyticsEventStore::StopQueue() { return open && queue.Stop(); }

bool AnalyticsEventStore::StopUploader()
{
    if (!open)
        return false;
    const int32_t state = uploader.State();
    if (state == AnalyticsUploader::Running || state == AnalyticsUploader::RunningToo)
        uploader.SetState(AnalyticsUploader::Stopping);
    return true;
}

bool AnalyticsEventStore::ResetRetry()
{
    if (!open)
        return false;
    uploader.ResetRetry();
    return true;
}

bool AnalyticsEventStore::AddEvent(AnalyticsQueueItem* item) { return open && item != nullptr && queue.Enqueue(item); }

bool AnalyticsEventStore::Flush()
{
    if (!open || queue.State() == AnalyticsEventQueue::Closed)
        return false;
    uploader.RequestScan();
    return queue.FlushCurrent();
}

bool AnalyticsEventStore::SetUploadSettings(const AnalyticsUploadSettings& settings,
                                            const WebRequestHeaders& extraHeaders)
{
    if (!open)
        return false;
    // The uploader reads the settings on the worker: a running one keeps the copy it has.
    if (uploader.State() != AnalyticsUploader::Running)
        uploadSettings = settings;
    return uploader.Start(&uploadSettings, extraHeaders);
}

CoreString AnalyticsEventStore::PathOf(const char* name) const { return Join(rootFolder, CoreString(name)); }

bool AnalyticsEventStore::WriteFile(const char* name, const void* bytes, size_t length)
{
    if (!open)
        return false;
    AnalyticsFileWriter writer;
    if (!writer.Open(PathOf(name)))
        return false;
    const bool written = writer.Write(bytes, length);
    return writer.Close() && written;
}

bool AnalyticsEventStore::ReadFile(const char* name, CoreString& out)
{
    out.clear();
    if (!open)
        return false;
    const CoreString path = PathOf(name);
    if (!FileSystem::IsFile(path.c_str()) || FileSystem::GetFileSize(path.c_str()) == 0)
        return false;
    return FileSystem::ReadAllBytes(out, path.c_str());
}

bool AnalyticsEventStore::ReadFileAsync(const char* name)
{
    if (!open)
        return false;
    AsyncRead* read = NewLabelled<AsyncRead>(AnalyticsMemoryLabel, AsyncRead{this, CoreString(name)});
    if (worker.Post(&ReadTask, this, read))
        return true;
    DeleteLabelled(read, AnalyticsMemoryLabel);
    return false;
}

void AnalyticsEventStore::ReadTask(void* store, void* request)
{
    auto& self = *static_cast<AnalyticsEventStore*>(store);
    auto* read = static_cast<AsyncRead*>(request);
    CoreString content;
    const CoreString path = self.PathOf(read->name.c_str());
    const bool success = FileSystem::IsFile(path.c_str()) && FileSystem::GetFileSize(path.c_str()) != 0 &&
                         FileSystem::ReadAllBytes(content, path.c_str());
    if (self.listener != nullptr)
        self.listener->OnConfigText(read->name, content, success);
    DeleteLabelled(read, AnalyticsMemoryLabel);
}

bool AnalyticsEventStore::StartDownload(const char* name, const CoreString& address, const WebRequestHeaders* headers)
{
    if (!open)
        return false;
    AnalyticsDownload* download = NewLabelled<AnalyticsDownload>(AnalyticsMemoryLabel);
    download->fileName = name;
    download->filePath = PathOf(name);
    download->request.SetAddress(address);
    if (headers != nullptr)
        download->request.AddHeaders(*headers);
    downloads.push_back(download);
    if (downloads.size() == 1)
        StartFirstDownload();
    return true;
}

void AnalyticsEventStore::StartFirstDownload()
{
    if (!downloads.empty())
        downloads.front()->request.Send();
}

void AnalyticsEventStore::StepDownloads()
{
    if (downloads.empty() || !downloads.front()->request.TakeFinished())
        return;
    AnalyticsDownload* download = downloads.front();
    download->Complete();
    downloads.erase(downloads.begin());
    if (listener != nullptr)
        listener->OnConfigDownloaded(download->fileName, download->tag, download->changed, download->request.Status());
    DeleteLabelled(download, AnalyticsMemoryLabel);
    StartFirstDownload();
}

bool AnalyticsEventStore::Step()
{
    if (!open || kind == 2)
        return true;
    StepDownloads();
    queue.CheckTimer();
    uploader.Poll();
    return false;
}
