#pragma once
// HttpRequestOperation: the asynchronous operation a sent HttpRequest hands back. A script
// waits for it, or yields it from a coroutine (the landed coroutine wait of AsyncOperation);
// it is done once its request is, and its completion runs on the main thread.
//
// Ownership: made with one reference (the caller's); the request holds one more until its
// completion ran. It holds one reference on its request.

#include "runtime/async_operation.h"

class HttpRequest;

class HttpRequestOperation final : public AsyncOperation {
public:
    explicit HttpRequestOperation(HttpRequest* request);
    ~HttpRequestOperation() override;

    HttpRequest* Request() const { return request; }
    // 1 once the request is done; else the mean of the attached handlers' progress.
    float RequestProgress() const;
    CoreString Describe() const override { return CoreString("HttpRequestOperation"); }

private:
    HttpRequest* request;
};
