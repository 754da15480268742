#pragma once
// AnalyticsRequest: one upload post at a time over the engine's WebRequest (certificates
// verified), with its request headers, the response's status and headers once it ends.
//
// Threads: the uploader's worker sets it up, sends and finishes it; the main thread only
// asks TakeFinished each frame.

#include <atomic>
#include <cstdint>

#include "core/containers/core_string.h"
#include "modules/web/analytics/analytics_response_headers.h"
#include "modules/web/web_request_headers.h"

class WebRequest;

class AnalyticsRequest {
public:
    enum class Result : int32_t { Pending = 0, Success = 1, Failure = 2 };

    AnalyticsRequest() = default;
    ~AnalyticsRequest();
    AnalyticsRequest(const AnalyticsRequest&) = delete;
    AnalyticsRequest& operator=(const AnalyticsRequest&) = delete;

    void SetAddress(const CoreString& text) { address = text; }
    const CoreString& Address() const { return address; }
    // The body is copied when sent; the bytes must live until then.
    void SetBody(const char* bytes, size_t length);
    void AddHeader(const char* name, const CoreString& value);
    void AddHeaders(const WebRequestHeaders& extra);
    const WebRequestHeaders& Headers() const { return headers; }
    // Starts the transfer (an earlier one is dropped).
    void Send();
    // True once, when the running transfer has ended (main thread, each frame).
    bool TakeFinished();
    bool IsRunning() const { return running.load(std::memory_order_acquire) != nullptr; }
    // Ends the transfer that TakeFinished reported (or waits for it): reads the status and the
    // response headers and releases the web request. A transfer failure without any status
    // line is a failure with status 0, never a success.
    void Finish();
    // Aborts and releases a running transfer.
    void Cancel();

    int32_t Status() const { return status; }
    // The response body of the finished transfer.
    const CoreString& ResponseBody() const { return responseBody; }
    Result GetResult() const { return result; }
    // The response header of that name (tried as given, then in lower case).
    const CoreString* FindResponseHeader(const char* name) const;

private:
    CoreString address;
    const char* body = nullptr;
    size_t bodyLength = 0;
    WebRequestHeaders headers;
    AnalyticsResponseHeaders::Map responseHeaders;
    CoreString responseBody;
    int32_t status = 0;
    Result result = Result::Pending;
    std::atomic<WebRequest*> running{nullptr};
    std::atomic<bool> finishTaken{false};
};
