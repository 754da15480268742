#pragma once
// UploadHandler: the body source of a web request module request, and RawUploadHandler, the
// kind that sends a private copy of a script's bytes.
//
// Ownership: made with one reference (the script object's); a request holds one more while
// the handler is attached. The last Release destroys it (label 86).
//
// Threads: created and configured on the main thread; rewind and read run on the request's
// job thread while it sends; progress may be asked from any thread.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "core/containers/core_string.h"
#include "scripting/script_api.h"

class UploadHandler {
public:
    // What read answers when it has nothing to send at all: the transport then aborts.
    static constexpr size_t FailureMarker = ~size_t(0);

    UploadHandler(const UploadHandler&) = delete;
    UploadHandler& operator=(const UploadHandler&) = delete;

    void AddRef() { refCount.fetch_add(1); }
    void Release();

    // ---- Operations, in their order ---------------------------------------------------
    // Before the script object's handle is freed.
    virtual void Detach() {}
    virtual bool Attach(ScriptObjectPtr scriptObject);
    virtual void Rewind() = 0;
    // Copies up to size * count bytes into buffer; 0 at the end of the body; FailureMarker
    // when there is no body.
    virtual size_t Read(char* buffer, size_t size, size_t count) = 0;
    virtual uint64_t RemainingBytes() const = 0;
    virtual const uint8_t* Data() const = 0;
    virtual uint64_t BytesSent() const = 0;
    virtual float Progress() const = 0;

    const CoreString& ContentType() const { return contentType; }
    void SetContentType(const CoreString& type) { contentType = type; }
    ScriptGCHandle ScriptHandle() const { return scriptHandle; }
    void SetScriptHandle(ScriptGCHandle handle) { scriptHandle = handle; }

protected:
    UploadHandler() = default;
    virtual ~UploadHandler();

private:
    std::atomic<int32_t> refCount{1};
    ScriptGCHandle scriptHandle = InvalidScriptGCHandle;
    CoreString contentType;
};

class RawUploadHandler final : public UploadHandler {
public:
    // A private copy of size bytes (none for null data or size 0). One reference.
    static RawUploadHandler* Create(const void* data, uint64_t size);

    void Rewind() override { readPosition.store(0, std::memory_order_relaxed); }
    size_t Read(char* buffer, size_t size, size_t count) override;
    uint64_t RemainingBytes() const override;
    const uint8_t* Data() const override { return data; }
    uint64_t BytesSent() const override { return readPosition.load(std::memory_order_relaxed); }
    // 1 without bytes, else the fraction read.
    float Progress() const override;

private:
    RawUploadHandler() = default;
    ~RawUploadHandler() override;

    uint8_t* data = nullptr;  // label 86, alignment 16
    uint64_t size = 0;
    std::atomic<uint64_t> readPosition{0};
};
