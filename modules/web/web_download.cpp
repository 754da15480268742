#include "modules/web/web_download.h"

#include <limits>

#include "core/log/report.h"
#include "core/text/format_string.h"
#include "core/text/url_for_log.h"
#include "files/assets/archive_request.h"
#include "files/assets/asset_archive.h"
#include "files/assets/asset_archive_manager.h"
#include "files/local_cache/cache_folder.h"
#include "files/local_cache/file_cache.h"
#include "graphics/texture/texture2d.h"
#include "modules/web/texture_download_handler.h"
#include "modules/web/web_request.h"
#include "objects/object_ref.h"

namespace WebDownload {

namespace {

constexpr const char* NoArchiveFormat = "The download from '%s' is no asset archive";
constexpr const char* ArchiveFailedFormat = "The download from '%s' gives no asset archive: %s";
constexpr const char* TooLargeForImageFormat = "The download from '%s' is too large to be read as an image";

// The bytes a request of core kind offers once done; false for the others.
bool FinishedData(WebRequestBase& request, const uint8_t*& data, uint64_t& size)
{
    if (request.Kind() == ArchiveRequest::HoldsArchiveKind || !request.IsDone())
        return false;
    data = request.WaitForData();
    size = request.WaitForSize();
    return true;
}

}  // namespace

uint64_t ResponseLimit()
{
    FileCache* cache = FileCache::GetIfCreated();
    CacheFolder* folder = cache != nullptr ? cache->CurrentFolder() : nullptr;
    const int64_t limit = folder != nullptr ? folder->MaximumBytes() : 0;
    return limit > 0 ? uint64_t(limit) : DefaultResponseLimit;
}

WebRequest* Create(const char* url, const void* body, int64_t bodyLength, const WebRequestHeaders& headers)
{
    return WebRequest::Create(url, body, body != nullptr ? bodyLength : -1, headers, false, Hash128{}, 0,
                              ResponseLimit());
}

WebRequest* ConstructCached(const char* url, const Hash128& contentHash, uint32_t crc)
{
    return WebRequest::Create(url, nullptr, -1, WebRequestHeaders{}, true, contentHash, crc, ResponseLimit());
}

CoreString ResultText(WebRequestBase& request)
{
    const uint8_t* data = nullptr;
    uint64_t size = 0;
    if (!FinishedData(request, data, size) || data == nullptr)
        return CoreString();
    return CoreString(reinterpret_cast<const char*>(data), size_t(size));
}

NativeObject* GetResultObject(WebRequestBase& request) { return ObjectRef::Dereference(request.ResultInstanceId()); }

Texture2D* MakeTexture(WebRequestBase& request, bool makeUnreadable)
{
    Texture2D* texture = Texture2D::CreateRuntime(LoadMode::InPlace, Label50);
    if (texture == nullptr)
        return nullptr;
    const uint8_t* data = nullptr;
    uint64_t size = 0;
    if (!FinishedData(request, data, size))
        return texture;
    if (size > std::numeric_limits<uint32_t>::max()) {
        ReportAt(FormatString(TooLargeForImageFormat, UrlForLog::Cut(request.Url()).c_str()).c_str(),
                 ReportMode::Error);
        return texture;
    }
    if (texture->LoadImage(data, uint32_t(size), 0, makeUnreadable, TextureDownloadHandler::PixelBudget))
        texture->RegisterAndApply();
    return texture;
}

AssetArchive* OpenArchive(WebRequestBase& request)
{
    request.Wait();
    AssetArchive* archive = GetArchiveOfRequest(&request);
    if (archive != nullptr) {
        request.SetResultObject(archive->GetInstanceId());
        return archive;
    }
    const CoreString error = UrlForLog::CutIn(request.GetError(), request.Url());
    const CoreString url = UrlForLog::Cut(request.Url());
    const CoreString text = error.empty() ? FormatString(NoArchiveFormat, url.c_str())
                                          : FormatString(ArchiveFailedFormat, url.c_str(), error.c_str());
    ReportAt(text.c_str(), ReportMode::Error);
    return nullptr;
}

}  // namespace WebDownload
