#pragma once
// WebRequest: one HTTP or HTTPS transfer through libcurl on a worker thread of its own.
//
// Created with a URL, an optional body, request headers and the archive-cache parameters, it
// starts at once and collects the response body in one growing buffer, the response header
// lines and the progress figures, and ends with a result code (libcurl's; -1 when the body
// arguments disagree) and an error text. When the first received bytes start with a block
// archive signature, they also stream into an ArchiveStream as they arrive.
//
// Safety: peer certificates and host names are always verified (against the system's
// authorities, or the test authority HttpStartup holds); the first URL may be http, https
// or file, redirects only http or https, at most MaxRedirects of them. Sizes are 64-bit with
// checked additions, and an announced length reserves at most ReservationCap bytes: beyond
// it the buffer grows geometrically with the bytes that really arrive.
//
// Status: every status line is examined as it arrives, so the final response of a
// redirected transfer decides whether it failed ("code reason" of a 4xx or 5xx).
//
// Threads: libcurl's callbacks run on the worker, the only writer of the buffer, the counts,
// the progress and the result while it runs. Progress and the expected length are relaxed
// atomics read without a lock; data and size are stable after Wait or between Lock and
// Unlock (the buffer lock, which also guards the header text and the archive feed). Lock
// order: buffer lock, then the base lock.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "core/threads/thread.h"
#include "modules/web/web_request_base.h"
#include "modules/web/web_request_headers.h"

class NativeObject;
// libcurl's header list; only web_request.cpp includes libcurl's header.
struct curl_slist;

class WebRequest final : public WebRequestBase {
public:
    // ---- Fixed texts and limits --------------------------------------------------------
    static constexpr const char* ThreadName = "WebRequest";
    static constexpr const char* UserAgent = "EngineHttp/1.0";
    static constexpr const char* AcceptedEncodings = "deflate, gzip";
    // Sent on every URL with the prefix (a counted comparison of its four characters).
    static constexpr const char* ClientHeaderUrlPrefix = "http";
    static constexpr const char* ClientHeaderName = "X-Engine-Client";
    static constexpr const char* ClientHeaderValue = "1.0.0.0";
    static constexpr const char* ContentLengthHeader = "Content-Length";
    // Sent empty with a body: libcurl then leaves out its own "Expect: 100-continue".
    static constexpr const char* EmptyBodyHeader = "Expect";
    static constexpr const char* StatusLinePrefix = "HTTP/";
    static constexpr const char* AbortMessage = "The web request was aborted";
    static constexpr const char* LengthWithoutBodyMessage = "A web request body length was given without a body";
    static constexpr const char* EmptyBodyMessage = "A web request body was given with length 0";
    static constexpr const char* FirstUrlProtocols = "http,https,file";
    static constexpr const char* RedirectProtocols = "http,https";
    // A transfer that began over TLS keeps it: its redirects may lead to https only.
    static constexpr const char* SecureRedirectProtocols = "https";
    static constexpr long MaxRedirects = 30;
    static constexpr long ConnectTimeoutSeconds = 30;
    // libcurl's receive buffer, the size the command-line tool uses.
    static constexpr long ReceiveBufferSize = 102400;
    // libcurl's error buffer (CURL_ERROR_SIZE, checked where libcurl's header is included).
    static constexpr size_t ErrorBufferSize = 256;
    // The most an announced length (or an archive's expected size) reserves up front.
    static constexpr uint64_t ReservationCap = uint64_t(256) << 20;
    // Each growth that returns a new address moves every byte received so far, and those
    // moves add up to as much as GrowthFactor / (GrowthFactor - 1) times the body: 4 keeps
    // them under 4/3 of it where 2 allows twice. The price is capacity up to 4x what
    // arrived, which for large buffers is address space that stays unbacked until written.
    static constexpr double GrowthFactor = 4.0;
    static constexpr double MinimumElapsedSeconds = 0.001;
    static constexpr double NoEstimate = -1.0;
    // Seconds between the checks of CallWhenDone.
    static constexpr float CallWhenDoneInterval = 0.05f;
    // The number of a transfer that never started because the body arguments disagree.
    static constexpr int32_t BodyErrorResult = -1;
    // A response limit of 0 accepts any size.
    static constexpr uint64_t NoResponseLimit = 0;
    static constexpr const char* ResponseTooLargeFormat =
        "The response of the web request for '%s' is larger than its limit of %llu bytes";

    // ---- Replaceable services ---------------------------------------------------------
    // Makes the archive stream of a request (allocated with NewLabelled, Label54; the
    // request deletes it with that label). Null restores the real ArchiveStream.
    using ArchiveStreamFactory = ArchiveStream* (*)(const char* url, const Hash128& contentHash, uint32_t crc,
                                                    bool cacheFlag);
    static void SetArchiveStreamFactory(ArchiveStreamFactory factory);
    // Grows the receive buffer (realloc's contract). Null restores realloc.
    using BufferReallocate = void* (*)(void* buffer, size_t size);
    static void SetBufferReallocate(BufferReallocate reallocate);

    // ---- Creation ----------------------------------------------------------------------
    // body null and bodyLength >= 1, or body present and bodyLength 0: done at once with
    // BodyErrorResult. body present and bodyLength >= 1: a POST of those bytes (copied).
    // Otherwise a GET. A response (announced or received) above responseLimit bytes ends the
    // transfer with ResponseTooLargeFormat's error. Returns one reference.
    static WebRequest* Create(const char* url, const void* body, int64_t bodyLength, const WebRequestHeaders& headers,
                              bool cacheFlag = false, const Hash128& contentHash = Hash128{}, uint32_t crc = 0,
                              uint64_t responseLimit = NoResponseLimit);
    // A request whose worker never starts, for driving the response readers directly.
    static WebRequest* CreateUnstarted(const char* url, bool cacheFlag = false, const Hash128& contentHash = Hash128{},
                                       uint32_t crc = 0, uint64_t responseLimit = NoResponseLimit);

    // Calls done(context, userData) once, at the first scheduler pass after the request is
    // done, and cancels itself. Cancelling, a dead context or the scheduler's teardown runs
    // the clean-up once: the added reference is released and cleanup(userData) is called.
    // Without a scheduler or a context only the clean-up runs, at once.
    using DoneFunction = void (*)(NativeObject* context, void* userData);
    using CleanupFunction = void (*)(void* userData);
    static void CallWhenDone(WebRequestBase* request, DoneFunction done, NativeObject* context, void* userData,
                             CleanupFunction cleanup);
    // The scheduler callback of CallWhenDone, named for cancelling.
    static int32_t CallWhenDoneStep(NativeObject* context, void* record);

    // ---- Operations --------------------------------------------------------------------
    const uint8_t* WaitForData() override;
    const uint8_t* Data() const override { return buffer; }
    uint64_t WaitForSize() override;
    uint64_t Size() const override { return received.load(std::memory_order_acquire); }
    double SecondsRemaining() const override;
    void Lock() override { bufferLock.Lock(); }
    void Unlock() override { bufferLock.Unlock(); }
    // Stores the abort message; a running transfer stops at its next callback.
    void Abort() override;
    bool IsDone() const override { return !worker.IsRunning(); }
    float DownloadProgress() const override { return downloadProgress.load(std::memory_order_relaxed); }
    float UploadProgress() const override { return uploadProgress.load(std::memory_order_relaxed); }
    // The base error; without one, libcurl's error buffer once the worker has ended.
    CoreString GetError() override;
    const char* Url() const override { return url; }
    CoreString ResponseHeaders() override;
    // An error is reported (mode 1) and answers false; otherwise true when done or for a
    // local-file URL, else the unfinished request is reported and false.
    bool CheckSucceeded() override;
    // Waits for the worker, then for the archive stream.
    void Wait() override;
    void SetPriority(int32_t priority) override;

    int32_t Result() const { return result.load(); }
    uint64_t ExpectedLength() const { return expectedLength.load(std::memory_order_relaxed); }
    uint64_t ResponseLimit() const { return responseLimit; }
    uint64_t Capacity() const { return bufferCapacity; }
    // Bytes written into the buffer, and bytes moved by growths that changed its address.
    uint64_t BytesWritten() const { return bytesWritten.load(std::memory_order_acquire); }
    uint64_t BytesMovedByGrowth() const { return bytesMoved; }

    // ---- libcurl's callbacks (worker thread) -------------------------------------------
    // The progress figures are libcurl's curl_off_t, a 64-bit signed count.
    static size_t OnWrite(char* data, size_t size, size_t count, void* request);
    static size_t OnReadBody(char* destination, size_t size, size_t count, void* request);
    static size_t OnHeader(char* line, size_t size, size_t count, void* request);
    static int OnProgress(void* request, int64_t downloadTotal, int64_t downloadNow, int64_t uploadTotal,
                          int64_t uploadNow);

    // The value of a "Content-Length:" line (name without case, then blanks, 1 to 19
    // digits, then only blanks and the line end); false for anything else.
    static bool ParseContentLength(const char* line, size_t size, uint64_t& length);
    // remaining / (now / elapsed); no received bytes gives an infinite estimate.
    static double EstimateRemaining(uint64_t now, uint64_t total, double startSeconds);
    static double ClockSeconds();

private:
    WebRequest(const char* url, bool cacheFlag, const Hash128& contentHash, uint32_t crc);
    ~WebRequest() override;
    static WebRequest* Make(const char* url, bool cacheFlag, const Hash128& contentHash, uint32_t crc);
    void Destroy() override;

    // Checks the body arguments and starts the worker; false when they disagree.
    bool Start(const void* body, int64_t bodyLength, const WebRequestHeaders& headers);
    static void* Run(void* request);
    int32_t Perform();
    curl_slist* BuildHeaderList();
    // Appends n bytes (null data: only grows) under bufferLock; 0 when the buffer cannot grow.
    size_t AppendData(const char* data, size_t n);
    // Caller holds bufferLock. Grows the buffer to capacity; false when it cannot.
    bool GrowLocked(uint64_t capacity);
    void FeedArchiveStream(bool final);
    void CheckStatusLine(const char* line, size_t length);
    // Stores the limit's error and answers true when size exceeds the response limit.
    bool RefuseAboveLimit(uint64_t size);
    CoreString ResponseTooLargeText() const;
    void Join();

    uint64_t bufferCapacity = 0;
    uint64_t responseLimit = NoResponseLimit;  // set before the worker starts
    std::atomic<uint8_t> responseRefused{0};
    curl_slist* headerList = nullptr;
    mutable Mutex bufferLock;
    // The bytes of the buffer that are written. Changed under bufferLock after the bytes are
    // copied, and published with release order, so that a reader who sees a size without
    // the lock (acquire) also sees the bytes it covers.
    std::atomic<uint64_t> received{0};
    uint8_t* buffer = nullptr;
    std::atomic<uint8_t> abortRequested{0};
    std::atomic<float> downloadProgress{0.0f};
    std::atomic<float> uploadProgress{0.0f};
    std::atomic<uint64_t> expectedLength{0};
    std::atomic<double> secondsRemaining{NoEstimate};
    double startTime = 0;
    uint8_t* body = nullptr;
    int64_t bodyLength = -1;
    uint64_t bodyReadPosition = 0;
    WebRequestHeaders headers;
    Thread worker;
    Mutex joinLock;  // one joiner at a time
    char* url = nullptr;
    std::atomic<int32_t> result{0};
    char errorBuffer[ErrorBufferSize] = {};
    // The text of the status error this request stored, cleared by a later good status.
    CoreString statusError;
    std::atomic<uint64_t> bytesWritten{0};
    uint64_t bytesMoved = 0;
};
