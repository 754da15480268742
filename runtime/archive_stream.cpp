#include "runtime/archive_stream.h"

#include "core/threads/thread_identity.h"
#include "files/local_cache/cache_folder.h"
#include "runtime/archive_operation.h"

ArchiveStream::ArchiveStream(const char* url, const Hash128& contentHash, uint32_t crc, bool cacheFlag)
{
    const std::string_view address = url != nullptr ? std::string_view(url) : std::string_view();
    const CoreString key = cacheFlag ? CacheFolder::EntryName(address, contentHash) : CoreString();
    operation = ArchiveStreamOperation::Create(address, key, false, true);
    operation->SetExpectedCrc(crc);
}

ArchiveStream::~ArchiveStream()
{
    if (operation == nullptr)
        return;
    MutexLock hold(finishLock);
    if (!completed) {
        // No final piece came: the archive is abandoned, and its completion never runs.
        operation->Cancel();
        operation->Release();
    }
    operation->Release();
}

void ArchiveStream::SetPriority(int32_t priority)
{
    if (operation != nullptr)
        operation->SetPriority(priority);
}

void ArchiveStream::Start() { started.store(true); }

void ArchiveStream::Feed(const void* data, uint64_t size, bool final)
{
    if (operation == nullptr)
        return;
    MutexLock hold(finishLock);
    if (completed)
        return;
    if (!started.load()) {
        operation->Fail(ArchiveResult::ConversionFailed, "The archive stream was fed before it started");
        return;
    }
    if (size != 0 && !operation->Feed(data, size))
        return;
    if (!final)
        return;
    if (operation->ResultCode() == ArchiveResult::None)
        operation->Finalize();
    // The completion takes the completion reference; a failed archive completes too, so that
    // its error is reported on the main thread.
    completed = true;
    finished.store(true);
    operation->Complete();
}

void ArchiveStream::Wait()
{
    if (operation == nullptr)
        return;
    MutexLock hold(finishLock);
    if (completed && CurrentThreadIsMainThread())
        operation->Finish();
}

bool ArchiveStream::Failed() const
{
    if (operation == nullptr)
        return false;
    const int32_t code = operation->ResultCode();
    return code != ArchiveResult::None;
}

CoreString ArchiveStream::ErrorText() const { return operation != nullptr ? operation->GetError() : CoreString(); }

uint64_t ArchiveStream::ExpectedSize() const { return operation != nullptr ? operation->ArchiveSize() : 0; }

bool ArchiveStream::IsCachedToDisk() const
{
    // The operation drops its cache key when it falls back to a folder in memory.
    return operation != nullptr && finished.load() && !Failed() && !operation->CacheKey().empty();
}

int32_t ArchiveStream::ArchiveObjectId() const { return operation != nullptr ? operation->AssetId() : 0; }
