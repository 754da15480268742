/*
 * Runs one HTTP hop at a time on a libcurl easy handle that is reused between hops. Perform resets
 * the handle, sets the hop's options, builds the header list and blocks in curl_easy_perform,
 * which calls back into the static callbacks. These get the transport as their user pointer and
 * find the hop's handlers and response in members that Perform sets beforehand. The abort flag is
 * tested before the transfer and again while data or progress is reported, so an abort ends a
 * running hop through a callback's return value.
 */
#include "modules/web/http_transport.h"

#include <curl/curl.h>

#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

#include "modules/web/download_handler.h"
#include "modules/web/http_proxy.h"
#include "modules/web/http_response.h"
#include "modules/web/http_startup.h"
#include "modules/web/upload_handler.h"
#include "modules/web/web_header_map.h"
#include "modules/web/web_request_error.h"

static_assert(std::is_same_v<curl_off_t, int64_t>, "OnProgress takes libcurl's progress type");

namespace {

bool IsTokenCharacter(char c)
{
    if (c >= 'a' && c <= 'z')
        return true;
    if (c >= 'A' && c <= 'Z')
        return true;
    if (c >= '0' && c <= '9')
        return true;
    // strchr also finds the terminator of its own text, so without the second test a zero byte
    // would pass as a token character.
    return std::strchr("!#$%&'*+-.^_`|~", c) != nullptr && c != '\0';
}

}  // namespace

HttpTransport::HttpTransport()
{
    // Comes before curl_easy_init, which would otherwise run libcurl's global initialisation
    // itself, outside the start-up's lock.
    HttpStartup::Acquire();
    handle = curl_easy_init();
}

HttpTransport::~HttpTransport()
{
    FreeHeaderList();
    if (handle != nullptr) {
        // The handle goes before the start-up use is given back, because the last Release may run
        // curl_global_cleanup.
        curl_easy_cleanup(static_cast<CURL*>(handle));
        HttpStartup::Release();
    }
}

bool HttpTransport::IsValidMethodName(const CoreString& method)
{
    // The verb is sent as it stands in the request line: PATCH passes, while "MY VERB" fails at
    // its space, which would split that line.
    if (method.empty())
        return false;
    for (char c : method)
        if (!IsTokenCharacter(c))
            return false;
    return true;
}

int32_t HttpTransport::FreeHeaderList()
{
    // The member is cleared as the list is freed, and curl_slist_free_all accepts null, so a
    // repeated call does nothing.
    curl_slist_free_all(std::exchange(headerList, nullptr));
    return WebError::Ok;
}

bool HttpTransport::AppendLine(const char* line)
{
    // curl_slist_append copies the text, so the caller's buffer may go at once. On failure it
    // returns null and leaves the old list intact, hence the test before the head is replaced.
    curl_slist* grown = curl_slist_append(headerList, line);
    if (grown == nullptr)
        return false;
    headerList = grown;
    return true;
}

int64_t HttpTransport::GetResponseCode() const
{
    // libcurl writes this value through a pointer to long, so the variable must be a long whatever
    // the return type is.
    long code = 0;
    if (handle != nullptr)
        curl_easy_getinfo(static_cast<CURL*>(handle), CURLINFO_RESPONSE_CODE, &code);
    return code;
}

int32_t HttpTransport::Perform(const HttpTransferSettings& settings, const WebHeaderMap& headers,
                               UploadHandler* upload, DownloadHandler* download, HttpResponse* response)
{
    if (AbortRequested())
        return WebError::Aborted;
    if (handle == nullptr)
        return WebError::NoTransferHandle;
    CURL* curl = static_cast<CURL*>(handle);
    uploadHandler = upload;
    downloadHandler = download;
    // Cleared for each hop, so that OnProgress can report a new length.
    contentLengthReported = false;

    // Each hop starts from libcurl's defaults, so that the previous hop's method options
    // (a custom verb, no body) never leak into the next one; the connection cache stays.
    curl_easy_reset(curl);
    curl_easy_setopt(curl, CURLOPT_URL, settings.url);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, settings.firstHop ? FirstUrlProtocols : Protocols);
    // libcurl calls the progress function only with this set to 0; that call lets an abort end a
    // transfer in which no bytes move.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &HttpTransport::OnProgress);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &HttpTransport::OnWrite);
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // Never switched off: certificates and host names are always verified.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    const CoreString authority = HttpStartup::AuthorityFile();
    if (!authority.empty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, authority.c_str());
    // Keeps libcurl from using signals for its timeouts; they would act on the whole process,
    // while this runs on a job thread.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, UserAgent);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &HttpTransport::OnHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
    // Zero keeps libcurl's defaults. A value of 5000 gives this hop five seconds in all,
    // connecting included; the next Perform starts counting afresh.
    if (settings.timeoutMs != 0) {
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(settings.timeoutMs));
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(settings.timeoutMs));
    }
    HttpProxy::Apply(curl, settings.url);

    // libcurl keeps the pointer to a header list, not a copy, so a list must outlive its transfer.
    // The reset above has dropped the old pointer, which makes freeing possible here.
    FreeHeaderList();
    uint64_t bodySize = 0;
    switch (settings.method) {
        case int32_t(HttpMethod::Get):
            curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
            break;
        case int32_t(HttpMethod::Post):
            curl_easy_setopt(curl, CURLOPT_POST, 1L);
            // Null fields make libcurl take the body from the read function instead of from
            // memory.
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, static_cast<const char*>(nullptr));
            // A header name with nothing after its colon removes that header, which leaves the
            // length set below to describe the body.
            AppendLine(settings.postHeaderFlag ? PostLengthLine : PostChunkedLine);
            if (upload != nullptr) {
                curl_easy_setopt(curl, CURLOPT_READFUNCTION, &HttpTransport::OnRead);
                curl_easy_setopt(curl, CURLOPT_READDATA, this);
                bodySize = upload->RemainingBytes();
            }
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(bodySize));
            break;
        case int32_t(HttpMethod::Custom):
        case int32_t(HttpMethod::Put):
            // Custom shares Put's upload path and replaces only the verb. A missing or malformed
            // verb returns before anything is sent.
            if (settings.method == int32_t(HttpMethod::Custom)) {
                if (settings.customMethod == nullptr || !IsValidMethodName(*settings.customMethod))
                    return WebError::MethodNotSupported;
                curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, settings.customMethod->c_str());
            }
            curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
            curl_easy_setopt(curl, CURLOPT_READFUNCTION, &HttpTransport::OnRead);
            curl_easy_setopt(curl, CURLOPT_READDATA, this);
            bodySize = upload != nullptr ? upload->RemainingBytes() : 0;
            curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(bodySize));
            break;
        case int32_t(HttpMethod::Head):
            curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
            break;
        default:
            return WebError::MethodNotSupported;
    }
    // bodySize is still 0 for GET and HEAD, so they get this line too; with no body there is
    // nothing to hold back until the server agrees.
    if (!settings.expectHeaderFlag || bodySize == 0)
        AppendLine(NoExpectLine);
    for (const auto& [name, value] : headers.Entries()) {
        CoreString line = name;
        line += ": ";
        line += value;
        AppendLine(line.c_str());
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headerList);

    // Catches an abort that came during the set-up, before a connection is opened.
    if (AbortRequested())
        return WebError::Aborted;
    // Set only around the call, so the pointer to the caller's response does not outlast the
    // transfer.
    currentResponse = response;
    const CURLcode code = curl_easy_perform(curl);
    currentResponse = nullptr;
    uploadHandler = nullptr;
    downloadHandler = nullptr;
    return CurlResultToWebError(int32_t(code));
}

// ===== Callbacks =================================================================================

size_t HttpTransport::OnWrite(char* data, size_t size, size_t count, void* userData)
{
    auto* transport = static_cast<HttpTransport*>(userData);
    // Taking fewer bytes than offered makes libcurl fail the transfer, so 0 stops it.
    if (transport->AbortRequested())
        return 0;
    // Tests the product by division before it is formed, as an overflow would wrap to a small
    // length; the size test avoids dividing by zero.
    if (size != 0 && count > std::numeric_limits<size_t>::max() / size)
        return 0;
    // Bytes dropped below are still reported as taken in full, or libcurl would fail the hop.
    const size_t n = size * count;
    // A redirect's body is never the response the script asked for.
    if (HttpResponse::IsRedirectStatus(transport->GetResponseCode()) || transport->downloadHandler == nullptr)
        return n;
    return transport->downloadHandler->ReceiveData(reinterpret_cast<const uint8_t*>(data), n);
}

size_t HttpTransport::OnRead(char* buffer, size_t size, size_t count, void* userData)
{
    auto* transport = static_cast<HttpTransport*>(userData);
    // Returning 0 would mean the normal end of the body, so stopping needs libcurl's abort value.
    if (transport->AbortRequested() || transport->uploadHandler == nullptr)
        return CURL_READFUNC_ABORT;
    const size_t read = transport->uploadHandler->Read(buffer, size, count);
    return read == UploadHandler::FailureMarker ? size_t(CURL_READFUNC_ABORT) : read;
}

size_t HttpTransport::OnHeader(char* data, size_t size, size_t count, void* userData)
{
    auto* transport = static_cast<HttpTransport*>(userData);
    if (size != 0 && count > std::numeric_limits<size_t>::max() / size)
        return 0;
    const size_t n = size * count;
    if (n == 0)
        return 0;
    // libcurl passes one header line per call without a terminating zero, so the length must go
    // along.
    if (transport->currentResponse != nullptr)
        transport->currentResponse->Headers().ParseLine(data, n);
    return n;
}

int HttpTransport::OnProgress(void* userData, int64_t downloadTotal, int64_t downloadNow, int64_t uploadTotal,
                              int64_t uploadNow)
{
    (void)downloadNow;
    (void)uploadTotal;
    (void)uploadNow;
    auto* transport = static_cast<HttpTransport*>(userData);
    if (transport->AbortRequested())
        return 1;
    // The total is 0 while the length is unknown, as in a chunked answer, and is then not
    // reported.
    if (!transport->contentLengthReported && transport->downloadHandler != nullptr && downloadTotal > 0) {
        transport->downloadHandler->ReceiveContentLength(uint64_t(downloadTotal));
        transport->contentLengthReported = true;
    }
    return 0;
}
