#include "modules/web/archive_download_handler.h"

#include <new>
#include <string_view>

#include "core/log/report.h"
#include "core/memory/memory_manager.h"
#include "core/text/format_string.h"
#include "files/assets/archive_request.h"
#include "files/local_cache/cache_folder.h"
#include "runtime/archive_operation.h"

ArchiveDownloadHandler* ArchiveDownloadHandler::Create(const char* url, uint32_t crc)
{
    void* storage = MemAlloc(sizeof(ArchiveDownloadHandler), alignof(ArchiveDownloadHandler), Label86, 0);
    return new (storage) ArchiveDownloadHandler(url, CoreString(), crc);
}

ArchiveDownloadHandler* ArchiveDownloadHandler::Create(const char* url, const Hash128& contentHash, uint32_t crc)
{
    const std::string_view address = url != nullptr ? std::string_view(url) : std::string_view();
    void* storage = MemAlloc(sizeof(ArchiveDownloadHandler), alignof(ArchiveDownloadHandler), Label86, 0);
    return new (storage) ArchiveDownloadHandler(url, CacheFolder::EntryName(address, contentHash), crc);
}

ArchiveDownloadHandler::ArchiveDownloadHandler(const char* url, const CoreString& cacheKey, uint32_t crc)
{
    const std::string_view address = url != nullptr ? std::string_view(url) : std::string_view();
    load = ArchiveStreamOperation::Create(address, cacheKey, false, true);
    load->SetExpectedCrc(crc);
}

ArchiveDownloadHandler::~ArchiveDownloadHandler() { Detach(); }

void ArchiveDownloadHandler::Detach()
{
    archive = nullptr;
    if (load == nullptr)
        return;
    if (!completed) {
        // Never finished: the archive is abandoned, and its completion never runs.
        load->Cancel();
        load->Release();
    }
    load->Release();
    load = nullptr;
}

void ArchiveDownloadHandler::Fail(const char* format)
{
    ReportAt(FormatString(format, load != nullptr ? load->GetError().c_str() : "").c_str(), ReportMode::Error);
    stage.store(StageFailed);
}

int32_t ArchiveDownloadHandler::Prepare()
{
    if (load != nullptr && !load->CacheKey().empty() && load->TryLoadFromCache()) {
        completed = true;
        load->Complete();
        stage.store(StageStreamComplete);
        return WebError::OkWithoutTransfer;
    }
    stage.store(StageReceiving);
    return WebError::Ok;
}

size_t ArchiveDownloadHandler::ReceiveData(const uint8_t* data, size_t length)
{
    if (load == nullptr || archive != nullptr || stage.load() == StageFailed)
        return 0;
    if (stage.load() != StageReceiving)
        return length;
    if (!load->Feed(data, length)) {
        Fail(FeedFailedFormat);
        return 0;
    }
    receivedBytes.fetch_add(length, std::memory_order_relaxed);
    return length;
}

void ArchiveDownloadHandler::Complete()
{
    if (stage.load() != StageReceiving || archive != nullptr || load == nullptr)
        return;
    if (ReceivedBytes() == 0) {
        ReportAt(NoDataMessage, ReportMode::Error);
        stage.store(StageFailed);
        return;
    }
    const bool finished = load->ResultCode() == ArchiveResult::None && load->Finalize();
    // A failed archive completes too, so that the operation's own error reaches the log.
    completed = true;
    load->Complete();
    if (finished && load->ResultCode() == ArchiveResult::None)
        stage.store(StageStreamComplete);
    else
        Fail(FinishFailedFormat);
}

AssetArchive* ArchiveDownloadHandler::GetArchive()
{
    if (stage.load() != StageStreamComplete)
        return archive;
    load->Finish();
    archive = GetArchiveOfRequest(load);
    if (load->ResultCode() == ArchiveResult::None && archive != nullptr) {
        stage.store(StageArchiveReady);
    } else {
        archive = nullptr;
        Fail(IntegrateFailedFormat);
    }
    return archive;
}

bool ArchiveDownloadHandler::IsDone() const
{
    const int32_t current = stage.load();
    if (current == StageStreamComplete || current == StageArchiveReady)
        return true;
    return load != nullptr && load->IsDone();
}

int32_t ArchiveDownloadHandler::ErrorCode() const
{
    return stage.load() == StageFailed && ReceivedBytes() == 0 ? WebError::NoDataReceived : WebError::Ok;
}

float ArchiveDownloadHandler::Progress() const { return load != nullptr ? load->Progress() : 0.0f; }
