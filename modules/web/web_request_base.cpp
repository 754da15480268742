#include "modules/web/web_request_base.h"

#include "core/memory/labelled_new.h"
#include "core/threads/job_queue.h"
#include "runtime/archive_stream.h"

WebRequestBase::WebRequestBase(bool cache, const Hash128& hash, uint32_t expectedCrc)
    : cacheFlag(cache), contentHash(hash), crc(expectedCrc)
{
}

WebRequestBase::~WebRequestBase() { DeleteLabelled(archiveStream.exchange(nullptr), Label54); }

void WebRequestBase::AddRef() { refCount.fetch_add(1, std::memory_order_relaxed); }

void WebRequestBase::Release()
{
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        Destroy();
}

namespace {

void AbortAndRelease(void* request)
{
    auto* held = static_cast<WebRequestBase*>(request);
    held->Abort();
    held->Release();
}

}  // namespace

void WebRequestBase::Dispose(WebRequestBase* request, bool deferred)
{
    if (request == nullptr)
        return;
    if (!deferred) {
        request->Release();
        return;
    }
    JobQueue* queue = JobQueue::Get();
    if (queue == nullptr) {
        AbortAndRelease(request);
        return;
    }
    JobFence fence;
    queue->ScheduleJobWithoutDependency(fence, &AbortAndRelease, request, 0);
}

CoreString WebRequestBase::GetError()
{
    MutexLock hold(lock);
    ArchiveStream* stream = GetArchiveStream();
    if (errorText.empty() && stream != nullptr && stream->Failed()) {
        errorText = stream->ErrorText();
        errorText += StreamErrorSeparator;
        errorText += Url();
    }
    return errorText;
}

void WebRequestBase::SetError(const char* text)
{
    MutexLock hold(lock);
    errorText = text != nullptr ? text : "";
}

void WebRequestBase::ReplaceError(const CoreString& expected, const char* replacement)
{
    MutexLock hold(lock);
    if (errorText == expected)
        errorText = replacement;
}

bool WebRequestBase::IsCachedToDisk() const
{
    const ArchiveStream* stream = GetArchiveStream();
    return stream != nullptr ? stream->IsCachedToDisk() : cacheFlag;
}

int32_t WebRequestBase::ResultInstanceId() const
{
    if (const int32_t stored = resultObject.load(); stored != 0)
        return stored;
    const ArchiveStream* stream = GetArchiveStream();
    return stream != nullptr ? stream->ArchiveObjectId() : 0;
}
