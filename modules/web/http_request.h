#pragma once
// HttpRequest: a script-configurable HTTP request of the web request module: URL, method,
// request headers, time-out, redirect limit, two header flags, an upload handler (the body
// source) and a download handler (the body sink). Send hands it to the module job queue,
// where it runs as one transfer per redirect hop and ends with a module error code.
//
// States: 1 new (every setter works only here), 2 running, 3 done (result 0 or 1), 4 done
// with an error. A request is sent once.
//
// Ownership: made with one reference (the script object's, label 86); the run job holds one
// more. Release sets the abort flag before dropping its reference, so a request a script lets
// go of stops at its transfer's next callback, and the operation still completes.
//
// Threads: created, configured and sent on the main thread; the run loop, the transfers and
// the handlers' callbacks run on a module job thread; the result, the state and the responses
// are read by the main thread once the state is 3 or 4 (published with release order).

#include <atomic>
#include <cstdint>
#include <vector>

#include "core/containers/core_string.h"
#include "core/memory/stl_allocator.h"
#include "core/threads/job_fence.h"
#include "modules/web/http_response.h"
#include "modules/web/http_transport.h"
#include "modules/web/redirect_policy.h"
#include "modules/web/web_header_map.h"

class DownloadHandler;
class HttpRequestOperation;
class UploadHandler;

class HttpRequest {
public:
    static constexpr int32_t StateNew = 1;
    static constexpr int32_t StateRunning = 2;
    static constexpr int32_t StateDone = 3;
    static constexpr int32_t StateError = 4;

    static constexpr const char* ContentTypeHeader = "Content-Type";
    static constexpr const char* DefaultContentType = "application/octet-stream";
    static constexpr const char* LocationHeader = "Location";
    static constexpr const char* ClientHeaderName = "X-Engine-Client";
    static constexpr const char* ClientHeaderValue = "1.0.0.0";
    static constexpr const char* NotInitialisedMessage =
        "The web request module is not initialised: no web request can be made";
    // The pause of the finish step while a handler still holds undelivered bytes, in seconds.
    static constexpr double UndeliveredPollSeconds = 0.001;

    // Null with a report (mode 17) when the module is not initialised. One reference.
    static HttpRequest* Create();

    void AddRef() { refCount.fetch_add(1); }
    // The script's let-go: sets the abort flag, then drops its reference.
    void Release();
    // Drops one reference of an inner holder (the run job, the operation); the last sets the
    // abort flag and destroys the request.
    void DropReference();

    // ---- Configuration (state 1 only; 31 otherwise) ------------------------------------
    int32_t SetUrl(const CoreString& value);
    // Kinds 0 to 4; clears the custom method.
    int32_t SetMethod(int32_t kind);
    // Also sets the method to 4.
    int32_t SetCustomMethod(const CoreString& value);
    // Seconds; negative stores 0 (no time-out).
    int32_t SetTimeoutSeconds(int32_t seconds);
    int32_t SetRedirectLimit(int32_t limit);
    int32_t SetPostHeaderFlag(bool value);
    int32_t SetExpectHeaderFlag(bool value);
    // 32, 33 or 34 for a refused header.
    int32_t SetRequestHeader(const CoreString& name, const CoreString& value);
    // Releases the previous handler and holds one reference on the new one (or none).
    int32_t SetUploadHandler(UploadHandler* handler);
    int32_t SetDownloadHandler(DownloadHandler* handler);

    const CoreString& Url() const { return url; }
    int32_t Method() const { return method; }
    const CoreString& CustomMethod() const { return customMethod; }
    int32_t TimeoutMs() const { return timeoutMs; }
    int32_t RedirectLimit() const { return redirects.Limit(); }
    uint32_t RedirectsFollowed() const { return redirects.Followed(); }
    bool PostHeaderFlag() const { return postHeaderFlag; }
    bool ExpectHeaderFlag() const { return expectHeaderFlag; }
    const WebHeaderMap& Headers() const { return headers; }
    UploadHandler* GetUploadHandler() const { return uploadHandler; }
    DownloadHandler* GetDownloadHandler() const { return downloadHandler; }

    // ---- Running -------------------------------------------------------------------------
    // Null when the request was already sent; otherwise an operation with one reference for
    // the caller, which completes on the main thread once the request is done.
    HttpRequestOperation* Send();
    // Schedules the run as Send does, without an operation: for posts whose answer nobody
    // reads. False, scheduling nothing, when the request was already sent or the module's
    // job queue does not exist yet (it is made on the main thread only, so a post from
    // another thread never makes it).
    bool SendUnwatched();

    int32_t State() const { return state.load(std::memory_order_acquire); }
    bool IsDone() const { return State() == StateDone || State() == StateError; }
    int32_t Result() const { return result; }
    // One record per transfer; the last is the current. Read once the request is done.
    const std::vector<HttpResponse, StlAllocator<HttpResponse, Label86>>& Responses() const { return responses; }
    const HttpResponse* LastResponse() const { return responses.empty() ? nullptr : &responses.back(); }

    float DownloadProgress() const;
    uint64_t DownloadedBytes() const;
    float UploadProgress() const;
    uint64_t UploadedBytes() const;

    HttpTransport& Transport() { return transport; }

    // The run job: Run, then the job's reference is dropped.
    static void RunAndRelease(void* request);
    void Run();

private:
    HttpRequest();
    ~HttpRequest();
    void Destroy();

    // The content type an upload handler gives and the client header, set when the request is
    // sent.
    void CompleteHeaders();
    int32_t Prepare();
    int32_t StartTransfer();
    int32_t HandleResponse();
    void Finish();
    bool Modifiable() const { return State() == StateNew; }

    std::atomic<int32_t> refCount{1};
    HttpTransport transport;
    RedirectPolicy redirects;
    WebHeaderMap headers;
    std::vector<HttpResponse, StlAllocator<HttpResponse, Label86>> responses;
    DownloadHandler* downloadHandler = nullptr;
    UploadHandler* uploadHandler = nullptr;
    CoreString url;
    int32_t method = int32_t(HttpMethod::Get);
    CoreString customMethod;
    int32_t result = 0;
    std::atomic<int32_t> state{StateNew};
    HttpRequestOperation* pendingOperation = nullptr;
    int32_t timeoutMs = 0;
    bool postHeaderFlag = true;
    bool expectHeaderFlag = true;
    JobFence jobFence;
};
