/*
 * Obtains one asset archive, from the local file cache where possible and from the network
 * otherwise. The work is a chain of steps taken by Update, which runs whenever IsDone is asked, so
 * the object moves on only while someone polls or waits. A cache load without a usable entry gives
 * way to a download. A download that was written into the cache is dropped again, and its archive
 * is then loaded through a new cache load. The final archive therefore belongs to whichever of the
 * two, transfer or load, is still held at the end.
 */
#include "modules/web/cached_archive_download.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "core/log/report.h"
#include "core/memory/labelled_new.h"
#include "core/text/format_string.h"
#include "core/text/url_for_log.h"
#include "core/threads/sleep.h"
#include "files/local_cache/file_cache.h"
#include "modules/web/web_request.h"
#include "files/assets/asset_archive.h"
#include "objects/object_ref.h"
#include "runtime/archive_operation.h"
#include "runtime/archive_stream.h"
#include "runtime/asset_archive_unload.h"
#include "runtime/background_job_worker.h"

// The address is copied with strdup, so the caller's string need not outlive the call, and the
// destructor must give it back with free. A null address becomes an empty one.
CachedArchiveDownload::CachedArchiveDownload(const char* address, const Hash128& hash, uint32_t expectedCrc)
    : WebRequestBase(false, hash, expectedCrc), url(strdup(address != nullptr ? address : ""))
{
}

CachedArchiveDownload::~CachedArchiveDownload()
{
    free(url);
    url = nullptr;
    if (cacheLoad != nullptr)
        cacheLoad->Release();
    cacheLoad = nullptr;
    if (download != nullptr)
        download->Release();
    download = nullptr;
}

// Create builds the object with placement new in memory from MemAlloc, so it has to be torn down
// the same way: destructor first, then MemFree with the same label. A plain delete would not
// match.
void CachedArchiveDownload::Destroy()
{
    this->~CachedArchiveDownload();
    MemFree(this, LabelNewDelete);
}

// Takes over the caller's references to the transfer and the load; the destructor releases them.
// Start passes exactly one of the two and null for the other.
CachedArchiveDownload* CachedArchiveDownload::Create(const char* address, const Hash128& hash, uint32_t expectedCrc,
                                                     WebRequestBase* transfer, ArchiveCacheOperation* load)
{
    void* storage = MemAlloc(sizeof(CachedArchiveDownload), alignof(CachedArchiveDownload), LabelNewDelete, 0);
    auto* request = new (storage) CachedArchiveDownload(address, hash, expectedCrc);
    request->download = transfer;
    request->cacheLoad = load;
    if (load != nullptr)
        load->SetHash(hash);
    return request;
}

CachedArchiveDownload* CachedArchiveDownload::Start(const char* address, const Hash128& hash, uint32_t expectedCrc)
{
    const FileCache* cache = FileCache::GetIfCreated();
    // Without a usable cache the archive comes straight from the network with caching off, and no
    // cache load is ever created for this first step.
    if (cache == nullptr || !cache->IsEnabled()) {
        WebRequest* transfer = WebRequest::Create(address, nullptr, 0, WebRequestHeaders{}, false, hash, expectedCrc);
        return Create(address, hash, expectedCrc, transfer, nullptr);
    }
    ArchiveCacheOperation* load =
        ArchiveCacheOperation::Create(address != nullptr ? address : "", hash, expectedCrc, true);
    CachedArchiveDownload* request = Create(address, hash, expectedCrc, nullptr, load);
    load->Start();
    return request;
}

// ---- Status ---------------------------------------------------------------------------------

void CachedArchiveDownload::SetPriority(int32_t value)
{
    // The value is kept as well as passed on, because a transfer or load started by a later step
    // reads it from here.
    priority.store(value);
    if (cacheLoad != nullptr)
        cacheLoad->SetPriority(value);
    if (download != nullptr)
        download->SetPriority(value);
}

bool CachedArchiveDownload::CacheSupplied() const
{
    return cacheLoad != nullptr && cacheLoad->IsDone() && cacheLoad->ResultCode() == ArchiveResult::None &&
           cacheLoad->ResultInstanceId() != 0;
}

float CachedArchiveDownload::GetProgress() const
{
    // Once the body was streamed into the cache the network part counts as complete, so progress
    // stays at 1 while the archive is loaded back.
    if (IsDone() || streamedToCache != 0 || CacheSupplied())
        return 1.0f;
    return download != nullptr ? download->DownloadProgress() : 0.0f;
}

float CachedArchiveDownload::GetSecondaryProgress() const
{
    if (IsDone() || CacheSupplied())
        return 0.0f;
    return download != nullptr ? download->UploadProgress() : 0.0f;
}

CoreString CachedArchiveDownload::GetError()
{
    // The transfer's worker writes its text while this copies it: both copies happen under
    // this request's lock, and the transfer takes its own lock for its text.
    MutexLock hold(lock);
    // This object's own failure text wins; the transfer's text is asked for only when there is
    // none.
    if (!errorText.empty())
        return errorText;
    return download != nullptr ? download->GetError() : CoreString();
}

// A cache load that is still running has no error text either, so true means success only once
// IsDone has answered true.
bool CachedArchiveDownload::CheckSucceeded()
{
    const CoreString error = GetError();
    if (!error.empty()) {
        // The text names the URL whole for the caller; the log gets it cut.
        ReportAt(FormatString(FailureFormat, UrlForLog::CutIn(error, url).c_str()).c_str(), ReportMode::Error);
        return false;
    }
    return download != nullptr ? download->CheckSucceeded() : true;
}

bool CachedArchiveDownload::WaitForCompletion()
{
    // Each round asks IsDone first, which may replace the transfer by a cache load or the other
    // way round. That is why both pointers are tested afresh in every round.
    while (!IsDone()) {
        if (download != nullptr)
            download->Wait();
        // The cache load depends on background jobs, so this thread runs some of them itself
        // instead of merely sleeping.
        if (cacheLoad != nullptr)
            GetBackgroundJobWorker().RunForBudget();
        if (IsDone())
            break;
        SleepSeconds(WaitPollSeconds);
    }
    return IsDone();
}

// ---- Operations ------------------------------------------------------------------------------

void CachedArchiveDownload::ReportUnsupported() const
{
    ReportAt(UnsupportedMessage, ReportMode::Error);
}

// The result here is an archive, not raw bytes. The data and size calls therefore report an error
// and answer null or 0 at once, without waiting.
const uint8_t* CachedArchiveDownload::WaitForData()
{
    ReportUnsupported();
    return nullptr;
}

const uint8_t* CachedArchiveDownload::Data() const
{
    ReportUnsupported();
    return nullptr;
}

uint64_t CachedArchiveDownload::WaitForSize()
{
    ReportUnsupported();
    return 0;
}

uint64_t CachedArchiveDownload::Size() const
{
    ReportUnsupported();
    return 0;
}

double CachedArchiveDownload::SecondsRemaining() const
{
    if (IsDone() || streamedToCache != 0 || CacheSupplied())
        return 0.0;
    return download != nullptr ? download->SecondsRemaining() : 0.0;
}

// Can block: an archive load that is under way is waited for, not cut off.
void CachedArchiveDownload::Abort()
{
    if (download != nullptr)
        download->Abort();
    if (cacheLoad != nullptr && archiveTaken == 0) {
        // An archive nobody took would stay loaded for ever: wait for the load and unload it.
        WaitForCacheLoad();
        if (cacheLoad->ResultCode() == ArchiveResult::None)
            if (AssetArchive* archive = GetArchiveOfRequest(cacheLoad)) {
                // Marked before the unload, so a second Abort does not try to unload the same
                // archive again.
                archiveTaken = 1;
                UnloadAssetArchive(*archive, true);
            }
    }
    finished = 1;
}

// Const in name only: a call can release and replace both the transfer and the load, so a pointer
// to either taken before it must not be used after it.
bool CachedArchiveDownload::IsDone() const
{
    // The done query is the switching's step, as callers poll it until it answers true; a
    // step that ended the object in failure answers done at once.
    return const_cast<CachedArchiveDownload*>(this)->Update() || finished != 0;
}

// ---- Switching -------------------------------------------------------------------------------

void CachedArchiveDownload::FailWith(const CoreString& text)
{
    {
        MutexLock hold(lock);
        errorText = text;
    }
    // Set after the text is stored, so the object is not marked finished before its error can be
    // read.
    finished = 1;
}

// Also serves the retry without the cache, where an earlier transfer is still held and has to be
// released first.
void CachedArchiveDownload::StartDownload(bool withCache)
{
    if (download != nullptr)
        download->Release();
    download = nullptr;
    LogInfo("%s", FormatString(DownloadingFormat, UrlForLog::Cut(url).c_str()).c_str());
    download = WebRequest::Create(url, nullptr, 0, WebRequestHeaders{}, withCache, contentHash, crc);
    download->SetPriority(Priority());
}

// Overwrites the pointer without releasing it, so no load may be held on entry. Update ensures
// this by dropping the old load whenever it switches to a download.
void CachedArchiveDownload::StartCacheLoad()
{
    cacheLoad = ArchiveCacheOperation::Create(url, contentHash, crc, true);
    cacheLoad->SetHash(contentHash);
    cacheLoad->SetPriority(Priority());
    cacheLoad->Start();
}

// Waits for the load alone and never calls Update, so Abort can use it without setting off another
// download.
void CachedArchiveDownload::WaitForCacheLoad()
{
    while (!cacheLoad->IsDone()) {
        GetBackgroundJobWorker().RunForBudget();
        if (cacheLoad->IsDone())
            break;
        SleepSeconds(WaitPollSeconds);
    }
}

// Takes at most one step per call. True means nothing is left to do; false means still busy, just
// switched, or just failed, and in the last case finished tells IsDone the difference.
bool CachedArchiveDownload::Update()
{
    if (finished != 0)
        return true;
    if (download == nullptr && cacheLoad == nullptr)
        return true;
    if (download == nullptr) {
        if (!cacheLoad->IsDone())
            return false;
        const int32_t code = cacheLoad->ResultCode();
        if (code == ArchiveResult::None && cacheLoad->ResultInstanceId() != 0) {
            if (auto* archive = dynamic_cast<AssetArchive*>(ObjectRef::Dereference(cacheLoad->ResultInstanceId()))) {
                CoreString error;
                // An incompatible archive ends the request, but the load stays held, so Abort can
                // still unload what it brought in.
                if (!archive->CheckCompatible(url, error)) {
                    FailWith(error);
                    return false;
                }
            }
            return true;
        }
        // These two codes are final and no download is tried. For the others streamedToCache
        // prevents an endless circle: the first miss downloads into the cache, and if loading that
        // entry back fails too, the next download skips the cache and keeps its result.
        if (code == ArchiveResult::OpenFailed || code == ArchiveResult::AlreadyLoaded)
            FailWith(cacheLoad->GetError());
        else
            // Not cached (or a cache entry that cannot be used): download it, into the cache
            // unless this load already followed a download into the cache.
            StartDownload(streamedToCache == 0);
        cacheLoad->Release();
        cacheLoad = nullptr;
        return false;
    }
    if (!download->IsDone())
        return false;
    // A copy, because the transfer it comes from may be released before this step ends.
    const CoreString error = download->GetError();
    if (error.empty()) {
        if (!download->IsCachedToDisk())
            return true;  // no archive, or one kept in memory: the download holds the result
        streamedToCache = 1;
        LogInfo("%s", FormatString(LoadingFromCacheFormat, UrlForLog::Cut(url).c_str()).c_str());
        // With the transfer gone, the next Update takes the cache-load branch above.
        download->Release();
        download = nullptr;
        StartCacheLoad();
        return false;
    }
    // A stream that failed while writing into the cache gets one more download without it;
    // that download's own failure is final.
    const ArchiveStream* stream = download->GetArchiveStream();
    // Only a caching transfer whose archive stream reports an error is repeated. A failure without
    // such a stream error goes straight to FailWith.
    if (download->CacheFlag() && stream != nullptr && !stream->ErrorText().empty()) {
        StartDownload(false);
        return false;
    }
    FailWith(error);
    download->Release();
    download = nullptr;
    return false;
}

// Waits for the end first. Taking the archive from a cache load sets archiveTaken, which hands it
// to the caller: a later Abort leaves it loaded.
AssetArchive* CachedArchiveDownload::GetArchive()
{
    Wait();
    if (download != nullptr)
        return GetArchiveOfRequest(download);
    if (cacheLoad != nullptr) {
        archiveTaken = 1;
        return GetArchiveOfRequest(cacheLoad);
    }
    return nullptr;
}

// Headers live in the transfer, so they are empty when the cache supplied the archive, even if it
// was downloaded just before.
CoreString CachedArchiveDownload::ResponseHeaders()
{
    return download != nullptr ? download->ResponseHeaders() : CoreString();
}

// Neither waits nor sets archiveTaken, so an archive seen only through this call is still unloaded
// by Abort if it came from the cache.
AssetArchive* CachedArchiveDownload::HeldArchive() const
{
    if (download != nullptr)
        return GetArchiveOfRequest(download);
    return CacheSupplied() ? GetArchiveOfRequest(cacheLoad) : nullptr;
}
