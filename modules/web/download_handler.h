#pragma once
// DownloadHandler: the body sink of a web request module request. The kinds deliver a byte
// buffer (BufferDownloadHandler), a texture, a media clip, an archive, or the script's own
// chunks.
//
// Ownership: made with one reference (the script object's); a request holds one more while
// the handler is attached. The last Release destroys it (label 86).
//
// Threads: prepare, receive data, receive content length, complete and failure run on the
// request's job thread; the getters run on the main thread once the request is done;
// progress and is-done may be asked from any thread.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "modules/web/web_request_error.h"
#include "scripting/script_api.h"

class DownloadHandler {
public:
    DownloadHandler(const DownloadHandler&) = delete;
    DownloadHandler& operator=(const DownloadHandler&) = delete;

    void AddRef() { refCount.fetch_add(1); }
    void Release();

    // ---- Operations, in their order ---------------------------------------------------
    // Before the script object's handle is freed.
    virtual void Detach() {}
    virtual bool Attach(ScriptObjectPtr scriptObject);
    // The bytes accepted; fewer than length stops the transfer with the write error.
    virtual size_t ReceiveData(const uint8_t* data, size_t length) = 0;
    virtual void ReceiveContentLength(uint64_t length) { (void)length; }
    virtual void Complete() { done.store(1); }
    virtual const uint8_t* Data() const { return nullptr; }
    virtual uint64_t DataSize() const { return 0; }
    virtual float Progress() const { return IsDone() ? 1.0f : 0.0f; }
    // A module code: 1 when the handler satisfied the request without a transfer.
    virtual int32_t Prepare() { return WebError::Ok; }
    // The request failed (with any code but 0 and 1).
    virtual void Failure() {}
    virtual bool IsDone() const { return done.load() != 0; }
    // Replaces a successful request's result once the handler completed.
    virtual int32_t ErrorCode() const { return WebError::Ok; }
    // The request's finish step waits while this answers true.
    virtual bool HasUndeliveredData() const { return false; }

    uint64_t ReceivedBytes() const { return receivedBytes.load(std::memory_order_relaxed); }
    ScriptGCHandle ScriptHandle() const { return scriptHandle; }
    void SetScriptHandle(ScriptGCHandle handle) { scriptHandle = handle; }

protected:
    DownloadHandler() = default;
    virtual ~DownloadHandler();

    ScriptGCHandle scriptHandle = InvalidScriptGCHandle;
    std::atomic<uint8_t> done{0};
    std::atomic<uint64_t> receivedBytes{0};

private:
    std::atomic<int32_t> refCount{1};
};

