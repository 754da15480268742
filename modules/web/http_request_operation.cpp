/*
 * Holds one counted reference on its request from construction to destruction and folds the
 * handlers' progress into one fraction.
 */
#include "modules/web/http_request_operation.h"

#include <algorithm>

#include "modules/web/http_request.h"

HttpRequestOperation::HttpRequestOperation(HttpRequest* owner) : request(owner) { request->AddRef(); }

HttpRequestOperation::~HttpRequestOperation() { request->DropReference(); }

float HttpRequestOperation::RequestProgress() const
{
    if (request->IsDone())
        return 1.0f;
    const int32_t handlers =
        (request->GetUploadHandler() != nullptr ? 1 : 0) + (request->GetDownloadHandler() != nullptr ? 1 : 0);
    if (handlers == 0)
        return 0.0f;
    // Upload at 1.0 and download at 0.5 give 1.5 / 2 = 0.75.
    return std::clamp((request->UploadProgress() + request->DownloadProgress()) / float(handlers), 0.0f, 1.0f);
}
