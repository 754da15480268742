#pragma once
// HttpTransport: the libcurl easy handle of one web request module request, and one HTTP
// transfer per Perform. libcurl follows no redirect itself: the request's run loop does,
// hop by hop.
//
// Safety: every transfer allows only http and https, except a script's first URL, which may
// also be a file URL; peer certificates and host names are always verified.
//
// Threads: Perform and libcurl's callbacks run on a module job thread; the abort flag is set
// from any thread and polled by every callback.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "core/containers/core_string.h"

class DownloadHandler;
class HttpResponse;
class UploadHandler;
class WebHeaderMap;
// libcurl's header list; only http_transport.cpp includes libcurl's header.
struct curl_slist;

enum class HttpMethod : int32_t {
    Get = 0,
    Post = 1,
    Put = 2,
    Head = 3,
    Custom = 4,
};

struct HttpTransferSettings {
    const char* url = nullptr;
    int32_t timeoutMs = 0;
    int32_t method = int32_t(HttpMethod::Get);
    const CoreString* customMethod = nullptr;
    bool postHeaderFlag = true;
    bool expectHeaderFlag = true;
    // The first hop of a script's request: a file URL is allowed too.
    bool firstHop = true;
};

class HttpTransport {
public:
    static constexpr const char* UserAgent = "EngineWebRequest/1.0";
    // POST: with postHeaderFlag set the body goes with its length, otherwise chunked.
    static constexpr const char* PostLengthLine = "Transfer-Encoding:";
    static constexpr const char* PostChunkedLine = "Transfer-Encoding: chunked";
    // Keeps libcurl from asking "Expect: 100-continue" before the body.
    static constexpr const char* NoExpectLine = "Expect:";
    static constexpr const char* FirstUrlProtocols = "http,https,file";
    static constexpr const char* Protocols = "http,https";

    // Acquires the HTTP start-up and makes the handle.
    HttpTransport();
    ~HttpTransport();
    HttpTransport(const HttpTransport&) = delete;
    HttpTransport& operator=(const HttpTransport&) = delete;

    // One transfer; a module error code.
    int32_t Perform(const HttpTransferSettings& settings, const WebHeaderMap& headers, UploadHandler* upload,
                    DownloadHandler* download, HttpResponse* response);
    // CURLINFO_RESPONSE_CODE of the last transfer (0 before any).
    int64_t GetResponseCode() const;
    // Frees and clears the header list; 0.
    int32_t FreeHeaderList();

    void Abort() { abortRequested.store(1); }
    bool AbortRequested() const { return abortRequested.load() != 0; }

    // An empty text or one with any byte outside the HTTP token characters (CR and LF
    // included) is no method.
    static bool IsValidMethodName(const CoreString& method);

    // ---- libcurl's callbacks (job thread) ----------------------------------------------
    static size_t OnWrite(char* data, size_t size, size_t count, void* transport);
    static size_t OnRead(char* buffer, size_t size, size_t count, void* transport);
    static size_t OnHeader(char* data, size_t size, size_t count, void* transport);
    static int OnProgress(void* transport, int64_t downloadTotal, int64_t downloadNow, int64_t uploadTotal,
                          int64_t uploadNow);

private:
    bool AppendLine(const char* line);

    std::atomic<uint8_t> abortRequested{0};
    void* handle = nullptr;  // CURL*
    bool contentLengthReported = false;
    curl_slist* headerList = nullptr;
    HttpResponse* currentResponse = nullptr;
    UploadHandler* uploadHandler = nullptr;
    DownloadHandler* downloadHandler = nullptr;
};
