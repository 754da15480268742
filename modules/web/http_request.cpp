#include "modules/web/http_request.h"

#include <algorithm>
#include <new>

#include "core/log/report.h"
#include "core/memory/memory_manager.h"
#include "core/text/format_string.h"
#include "core/text/url_for_log.h"
#include "core/threads/job_queue.h"
#include "core/threads/sleep.h"
#include "modules/web/download_handler.h"
#include "modules/web/http_request_operation.h"
#include "modules/web/http_startup.h"
#include "modules/web/redirect_url.h"
#include "modules/web/upload_handler.h"
#include "modules/web/web_module.h"
#include "modules/web/web_request_error.h"

// ===== Creation and ownership ====================================================================

HttpRequest* HttpRequest::Create()
{
    if (!WebModule::IsInitialised()) {
        ReportAt(NotInitialisedMessage, ReportMode::ErrorAlt);
        return nullptr;
    }
    void* storage = MemAlloc(sizeof(HttpRequest), alignof(HttpRequest), Label86, 0);
    return new (storage) HttpRequest();
}

HttpRequest::HttpRequest()
{
    redirects.SetLimit(RedirectPolicy::DefaultLimit);
    HttpStartup::Acquire();
    WebModule::AddLiveRequest(this);
}

HttpRequest::~HttpRequest()
{
    if (uploadHandler != nullptr)
        uploadHandler->Release();
    if (downloadHandler != nullptr)
        downloadHandler->Release();
    headers.Clear();
    WebModule::RemoveLiveRequest(this);
    HttpStartup::Release();
}

void HttpRequest::Destroy()
{
    this->~HttpRequest();
    MemFree(this, Label86);
}

void HttpRequest::Release()
{
    transport.Abort();
    DropReference();
}

void HttpRequest::DropReference()
{
    if (refCount.fetch_sub(1) == 1) {
        transport.Abort();
        Destroy();
    }
}

// ===== Configuration =============================================================================

int32_t HttpRequest::SetUrl(const CoreString& value)
{
    if (!Modifiable())
        return WebError::NotModifiable;
    url = value;
    return WebError::Ok;
}

int32_t HttpRequest::SetMethod(int32_t kind)
{
    if (!Modifiable())
        return WebError::NotModifiable;
    method = kind;
    customMethod.clear();
    return WebError::Ok;
}

int32_t HttpRequest::SetCustomMethod(const CoreString& value)
{
    if (!Modifiable())
        return WebError::NotModifiable;
    customMethod = value;
    method = int32_t(HttpMethod::Custom);
    return WebError::Ok;
}

int32_t HttpRequest::SetTimeoutSeconds(int32_t seconds)
{
    if (!Modifiable())
        return WebError::NotModifiable;
    // Capped where milliseconds would leave 32 bits.
    timeoutMs = std::min(std::max(seconds, 0), INT32_MAX / 1000) * 1000;
    return WebError::Ok;
}

int32_t HttpRequest::SetRedirectLimit(int32_t limit)
{
    if (!Modifiable())
        return WebError::NotModifiable;
    return redirects.SetLimit(limit);
}

int32_t HttpRequest::SetPostHeaderFlag(bool value)
{
    if (!Modifiable())
        return WebError::NotModifiable;
    postHeaderFlag = value;
    return WebError::Ok;
}

int32_t HttpRequest::SetExpectHeaderFlag(bool value)
{
    if (!Modifiable())
        return WebError::NotModifiable;
    expectHeaderFlag = value;
    return WebError::Ok;
}

int32_t HttpRequest::SetRequestHeader(const CoreString& name, const CoreString& value)
{
    if (!Modifiable())
        return WebError::NotModifiable;
    return headers.SetChecked(name, value, true);
}

int32_t HttpRequest::SetUploadHandler(UploadHandler* handler)
{
    if (!Modifiable())
        return WebError::NotModifiable;
    if (handler != nullptr)
        handler->AddRef();
    if (uploadHandler != nullptr)
        uploadHandler->Release();
    uploadHandler = handler;
    return WebError::Ok;
}

int32_t HttpRequest::SetDownloadHandler(DownloadHandler* handler)
{
    if (!Modifiable())
        return WebError::NotModifiable;
    if (handler != nullptr)
        handler->AddRef();
    if (downloadHandler != nullptr)
        downloadHandler->Release();
    downloadHandler = handler;
    return WebError::Ok;
}

// ===== Progress ==================================================================================

float HttpRequest::DownloadProgress() const
{
    if (IsDone())
        return 1.0f;
    return downloadHandler != nullptr ? downloadHandler->Progress() : 0.0f;
}

uint64_t HttpRequest::DownloadedBytes() const { return downloadHandler != nullptr ? downloadHandler->ReceivedBytes() : 0; }

float HttpRequest::UploadProgress() const
{
    if (IsDone())
        return 1.0f;
    return uploadHandler != nullptr ? uploadHandler->Progress() : 0.0f;
}

uint64_t HttpRequest::UploadedBytes() const { return uploadHandler != nullptr ? uploadHandler->BytesSent() : 0; }

// ===== Sending and the run loop ==================================================================

HttpRequestOperation* HttpRequest::Send()
{
    if (State() != StateNew)
        return nullptr;
    // A request sent before graphics and managers were ready still runs: the queue is made
    // on first use as well.
    WebModule::CreateJobQueue();
    // On this thread, before the job runs: scripts read the request's headers while it runs.
    CompleteHeaders();
    auto* operation = AsyncOperation::Create<HttpRequestOperation>(this);
    operation->AddReference();
    pendingOperation = operation;
    state.store(StateRunning, std::memory_order_release);
    AddRef();
    WebModule::Queue()->ScheduleJobWithoutDependency(jobFence, &HttpRequest::RunAndRelease, this, 0);
    return operation;
}

bool HttpRequest::SendUnwatched()
{
    JobQueue* queue = WebModule::Queue();
    if (State() != StateNew || queue == nullptr)
        return false;
    CompleteHeaders();
    state.store(StateRunning, std::memory_order_release);
    AddRef();
    queue->ScheduleJobWithoutDependency(jobFence, &HttpRequest::RunAndRelease, this, 0);
    return true;
}

void HttpRequest::RunAndRelease(void* userData)
{
    auto* request = static_cast<HttpRequest*>(userData);
    request->Run();
    request->DropReference();
}

void HttpRequest::Run()
{
    int32_t code = Prepare();
    for (;;) {
        result = code;
        if (code != WebError::Ok)
            break;
        if (!responses.empty() && responses.back().IsFinal())
            break;
        code = StartTransfer();
        result = code;
        if (code != WebError::Ok)
            break;
        code = HandleResponse();
    }
    Finish();
}

void HttpRequest::CompleteHeaders()
{
    if (uploadHandler != nullptr && headers.Find(ContentTypeHeader, 12) == nullptr) {
        const CoreString& type = uploadHandler->ContentType();
        headers.SetChecked(ContentTypeHeader, type.empty() ? CoreString(DefaultContentType) : type, true);
    }
    headers.Set(ClientHeaderName, ClientHeaderValue, true);
}

int32_t HttpRequest::Prepare()
{
    if (uploadHandler != nullptr)
        uploadHandler->Rewind();
    if (downloadHandler != nullptr) {
        const int32_t code = downloadHandler->Prepare();
        result = code;
        if (code != WebError::Ok)
            return code;
    }
    return transport.AbortRequested() ? WebError::Aborted : WebError::Ok;
}

int32_t HttpRequest::StartTransfer()
{
    if (uploadHandler != nullptr)
        uploadHandler->Rewind();
    bool sendBody = true;
    if (!responses.empty() && responses.back().IsRedirect())
        sendBody = responses.back().Status() == HttpResponse::ResendBodyStatus;
    responses.emplace_back();
    HttpTransferSettings settings;
    settings.url = url.c_str();
    settings.timeoutMs = timeoutMs;
    settings.method = method;
    settings.customMethod = &customMethod;
    settings.postHeaderFlag = postHeaderFlag;
    settings.expectHeaderFlag = expectHeaderFlag;
    settings.firstHop = responses.size() == 1;
    return transport.Perform(settings, headers, sendBody ? uploadHandler : nullptr, downloadHandler,
                             &responses.back());
}

int32_t HttpRequest::HandleResponse()
{
    HttpResponse& last = responses.back();
    const int64_t status = transport.GetResponseCode();
    last.SetStatus(int32_t(status));
    int32_t code = WebError::Ok;
    if (last.IsRedirect()) {
        code = redirects.Count(status);
        if (code == WebError::Ok) {
            const CoreString* location = last.Headers().Find(LocationHeader, 8);
            CoreString target;
            if (location == nullptr)
                code = WebError::RedirectWithoutLocation;
            else if (!ResolveRedirectUrl(url, *location, target))
                code = WebError::Unknown;
            else {
                url = target;
                if (HttpResponse::IsSwitchToGetStatus(status)) {
                    method = int32_t(HttpMethod::Get);
                    if (downloadHandler == nullptr)
                        ReportAt(FormatString("A web request was redirected and continues as a GET of '%s'",
                                              UrlForLog::Cut(url.c_str()).c_str())
                                     .c_str(),
                                 ReportMode::Warning);
                }
            }
        }
    }
    transport.FreeHeaderList();
    return code;
}

void HttpRequest::Finish()
{
    if (downloadHandler != nullptr) {
        while (downloadHandler->HasUndeliveredData())
            SleepSeconds(UndeliveredPollSeconds);
        if (WebError::IsSuccess(result)) {
            downloadHandler->Complete();
            const int32_t handlerCode = downloadHandler->ErrorCode();
            if (handlerCode != WebError::Ok)
                result = handlerCode;
        } else {
            downloadHandler->Failure();
        }
    }
    HttpRequestOperation* operation = pendingOperation;
    pendingOperation = nullptr;
    if (operation != nullptr) {
        operation->SetProgress(1.0f);
        operation->SetState(AsyncOperationState::Executed);
    }
    state.store(WebError::IsSuccess(result) ? StateDone : StateError, std::memory_order_release);
    if (operation == nullptr)
        return;
    operation->SetState(AsyncOperationState::Done);
    auto complete = [](void* userData) {
        auto* done = static_cast<HttpRequestOperation*>(userData);
        done->InvokeCompletion();
        done->Release();
    };
    if (JobQueue* main = JobQueue::Get())
        main->ScheduleOnMainThread(complete, operation, JobFence());
    else
        complete(operation);  // no main queue (tools and tests): nothing waits on the main thread
}
