/*
 * Runs one HTTP transfer per request on a worker thread of its own through a libcurl easy handle
 * and gathers the response in one growing buffer. Start copies what the caller passed and launches
 * Run, whose Perform blocks in curl_easy_perform while libcurl calls OnHeader, OnWrite, OnReadBody
 * and OnProgress on that same thread. Body bytes go through AppendData into the buffer, and
 * FeedArchiveStream passes them on to an archive stream if the first piece carries the archive
 * signature. bufferLock covers the buffer and the header text. Aborting is cooperative: the
 * callbacks look at a flag and make libcurl give up. CallWhenDone polls for the end through the
 * delayed call scheduler and holds a reference meanwhile.
 */
#include "modules/web/web_request.h"

#include <curl/curl.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>

#include <strings.h>

#include "core/log/report.h"
#include "core/memory/huge_page_advice.h"
#include "core/memory/labelled_new.h"
#include "core/text/format_string.h"
#include "core/text/url_for_log.h"
#include "core/threads/performance_counter.h"
#include "files/archive/archive_format.h"
#include "files/archive/archive_io.h"
#include "files/file_handle.h"
#include "files/streams/memory_stream.h"
#include "modules/web/http_proxy.h"
#include "modules/web/http_startup.h"
#include "objects/delayed_call_scheduler.h"
#include "objects/native_object.h"
#include "runtime/archive_stream.h"

// The header declares these without libcurl's header.
static_assert(std::is_same_v<curl_off_t, int64_t>, "OnProgress takes libcurl's progress type");
static_assert(WebRequest::ErrorBufferSize >= CURL_ERROR_SIZE, "the error buffer holds libcurl's longest error");

namespace {

// Stands in whenever no other factory is set. The destructor frees the stream under Label54, so a
// replacement factory has to allocate with that label too.
ArchiveStream* MakeRealArchiveStream(const char* url, const Hash128& contentHash, uint32_t crc, bool cacheFlag)
{
    return NewLabelled<ArchiveStream>(Label54, url, contentHash, crc, cacheFlag);
}

// Both pointers are atomic because workers load them at the moment of use while another thread may
// be setting them.
std::atomic<WebRequest::ArchiveStreamFactory> streamFactory{&MakeRealArchiveStream};
// A replacement must hand out memory that std::free accepts, since the destructor frees the buffer
// that way.
std::atomic<WebRequest::BufferReallocate> bufferReallocate{&std::realloc};

// Touches ASCII letters only and ignores the locale, unlike tolower.
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A line's length without its own line end (CR, LF or both).
size_t WithoutLineEnd(const char* line, size_t length)
{
    // Strips the whole run of trailing CR and LF: "abc\r\n" with length 5 gives 3, and a bare
    // "\r\n" gives 0.
    while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r'))
        --length;
    return length;
}

// A null text becomes an allocated empty string, so a null result means that the allocation
// failed. The caller frees the copy with std::free.
char* CopyText(const char* text)
{
    const size_t length = text != nullptr ? std::strlen(text) : 0;
    char* copy = static_cast<char*>(std::malloc(length + 1));
    if (copy == nullptr)
        return nullptr;
    if (length != 0)
        std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

// The receive buffer at its new size. A large one is about to be written whole by the body, so
// its interior is advised as huge pages: fresh memory then faults once per 2 MB, not per 4 KB.
void* ReallocateReceiveBuffer(void* buffer, size_t bytes)
{
    // As with realloc, a null result leaves the old block with the caller, so callers replace
    // their pointer only after checking.
    void* grown = bufferReallocate.load()(buffer, bytes);
    AdviseHugePages(grown, bytes);
    return grown;
}

}  // namespace

// ===== Services ==================================================================================

void WebRequest::SetArchiveStreamFactory(ArchiveStreamFactory factory)
{
    // Null puts the default factory back instead of storing a pointer that a worker would call.
    streamFactory.store(factory != nullptr ? factory : &MakeRealArchiveStream);
}

void WebRequest::SetBufferReallocate(BufferReallocate reallocate)
{
    bufferReallocate.store(reallocate != nullptr ? reallocate : &std::realloc);
}

// Both counts become doubles before the division, so fractions survive: 25 ticks at 10 ticks per
// second give 2.5.
double WebRequest::ClockSeconds() { return double(ReadPerformanceCounter()) / double(PerformanceCounterFrequency); }

// ===== Construction ==============================================================================

WebRequest::WebRequest(const char* address, bool cache, const Hash128& hash, uint32_t expectedCrc)
    : WebRequestBase(cache, hash, expectedCrc)
{
    // Counted here and taken back by CoreRequestDestroyed as the destructor's last step.
    HttpStartup::CoreRequestCreated();
    worker.name = ThreadName;
    startTime = ClockSeconds();
    url = CopyText(address);
}

WebRequest::~WebRequest()
{
    // The order matters: the flag makes the running callbacks stop the transfer, Join waits until
    // the worker has left, and only then may the memory those callbacks use be freed.
    abortRequested.store(1);
    Join();
    std::free(buffer);
    std::free(body);
    // libcurl does not take ownership of a list given as CURLOPT_HTTPHEADER, so the request frees
    // it once the transfer is over.
    curl_slist_free_all(headerList);
    std::free(url);
    // The stream goes before the start-up count drops, in the base destructor's place.
    DeleteLabelled(archiveStream.exchange(nullptr), Label54);
    HttpStartup::CoreRequestDestroyed();
}

// The counterpart of Make: storage that came from MemAlloc with placement new needs an explicit
// destructor call and MemFree under the same label. The object is gone when this returns.
void WebRequest::Destroy()
{
    this->~WebRequest();
    MemFree(this, LabelNewDelete);
}

WebRequest* WebRequest::Make(const char* url, bool cacheFlag, const Hash128& contentHash, uint32_t crc)
{
    void* storage = MemAlloc(sizeof(WebRequest), alignof(WebRequest), LabelNewDelete, 0);
    return new (storage) WebRequest(url, cacheFlag, contentHash, crc);
}

// Answers the request even when Start failed; the failure is then found in the stored result and
// error text.
WebRequest* WebRequest::Create(const char* url, const void* body, int64_t bodyLength, const WebRequestHeaders& headers,
                               bool cacheFlag, const Hash128& contentHash, uint32_t crc, uint64_t responseLimit)
{
    // The client header goes into a copy, so the caller's own headers stay unchanged.
    WebRequestHeaders sent = headers;
    if (url != nullptr && std::strlen(url) > 3 && std::strncmp(url, ClientHeaderUrlPrefix, 4) == 0)
        sent.Set(ClientHeaderName, ClientHeaderValue);
    WebRequest* request = Make(url, cacheFlag, contentHash, crc);
    // Set before Start, because the worker reads the limit without a lock.
    request->responseLimit = responseLimit;
    request->Start(body, bodyLength, sent);
    return request;
}

WebRequest* WebRequest::CreateUnstarted(const char* url, bool cacheFlag, const Hash128& contentHash, uint32_t crc,
                                        uint64_t responseLimit)
{
    WebRequest* request = Make(url, cacheFlag, contentHash, crc);
    request->responseLimit = responseLimit;
    return request;
}

// On false no worker is running, and the result, the error text and a full download progress are
// already set, so that someone polling the request sees an ended one. A null body with length 0 is
// valid and sends a request without a body; a null body with length 5, or a non-null one with
// length 0, is refused.
bool WebRequest::Start(const void* requestBody, int64_t requestBodyLength, const WebRequestHeaders& requestHeaders)
{
    const char* bodyError = nullptr;
    if (requestBody == nullptr && requestBodyLength >= 1)
        bodyError = LengthWithoutBodyMessage;
    else if (requestBody != nullptr && requestBodyLength == 0)
        bodyError = EmptyBodyMessage;
    if (bodyError != nullptr) {
        result.store(BodyErrorResult);
        SetError(bodyError);
        downloadProgress.store(1.0f, std::memory_order_relaxed);
        return false;
    }
    headers = requestHeaders;
    if (requestBody != nullptr && requestBodyLength > 0) {
        // The worker reads from this copy while the transfer runs, so the caller may drop its own
        // body as soon as Start returns.
        body = static_cast<uint8_t*>(std::malloc(size_t(requestBodyLength)));
        if (body == nullptr) {
            result.store(CURLE_OUT_OF_MEMORY);
            SetError(curl_easy_strerror(CURLE_OUT_OF_MEMORY));
            downloadProgress.store(1.0f, std::memory_order_relaxed);
            return false;
        }
        std::memcpy(body, requestBody, size_t(requestBodyLength));
        bodyLength = requestBodyLength;
    }
    // Cleared before the thread starts: a store after Run could overwrite the result of a worker
    // that has already finished.
    result.store(0);
    worker.priority = Priority();
    worker.Run(&WebRequest::Run, this, 0, 0);
    if (worker.handle == pthread_t{}) {
        // No thread: the request ends at once instead of passing for a finished empty one.
        result.store(CURLE_FAILED_INIT);
        SetError(curl_easy_strerror(CURLE_FAILED_INIT));
        downloadProgress.store(1.0f, std::memory_order_relaxed);
        return false;
    }
    return true;
}

// ===== Worker ====================================================================================

void* WebRequest::Run(void* userData)
{
    auto* request = static_cast<WebRequest*>(userData);
    request->result.store(request->Perform());
    // The last feed tells the stream that no more bytes follow. It is left out after an abort or
    // an error, and a status of 400 or above counts as an error here because CheckStatusLine
    // records one.
    if (request->abortRequested.load() == 0 && request->GetError().empty())
        request->FeedArchiveStream(true);
    return nullptr;
}

int32_t WebRequest::Perform()
{
    int32_t code = CURLE_OK;
    // A handle that cannot be made is libcurl's failed initialisation.
    if (CURL* handle = curl_easy_init(); handle == nullptr) {
        code = CURLE_FAILED_INIT;
    } else {
        curl_easy_setopt(handle, CURLOPT_URL, url);
        curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, FirstUrlProtocols);
        const bool secure = url != nullptr && strncasecmp(url, "https:", 6) == 0;
        curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, secure ? SecureRedirectProtocols : RedirectProtocols);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &WebRequest::OnWrite);
        // Never switched off: certificates and host names are always verified.
        curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
        // With no authority file, libcurl keeps the certificate store it was built with.
        const CoreString authority = HttpStartup::AuthorityFile();
        if (!authority.empty())
            curl_easy_setopt(handle, CURLOPT_CAINFO, authority.c_str());
        // Keeps libcurl from using signals for its timeouts, which is not sound in a process with
        // several threads.
        curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
        // When the server uses one of these encodings, libcurl decodes the body before OnWrite.
        // The stored size can then exceed the Content-Length, which counts encoded bytes.
        curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, AcceptedEncodings);
        curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, ReceiveBufferSize);
        if (body != nullptr && bodyLength >= 0) {
            headers.Set(ContentLengthHeader, FormatString("%lld", static_cast<long long>(bodyLength)).c_str());
            // libcurl takes a header line with nothing after the colon as an order to leave out
            // its own header of that name.
            headers.Set(EmptyBodyHeader, "");
            bodyReadPosition = 0;
            // CURLOPT_POSTFIELDS is not set, so libcurl pulls the body piece by piece through
            // OnReadBody.
            curl_easy_setopt(handle, CURLOPT_POST, 1L);
            curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE, static_cast<long>(bodyLength));
            curl_easy_setopt(handle, CURLOPT_READDATA, this);
            curl_easy_setopt(handle, CURLOPT_READFUNCTION, &WebRequest::OnReadBody);
        }
        if (curl_slist* list = BuildHeaderList())
            curl_easy_setopt(handle, CURLOPT_HTTPHEADER, list);
        // Progress calls are off by default. They are needed for more than the figures: OnProgress
        // notices an abort even while no data flows.
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(handle, CURLOPT_XFERINFODATA, this);
        curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &WebRequest::OnProgress);
        curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(handle, CURLOPT_MAXREDIRS, MaxRedirects);
        // libcurl keeps this pointer and writes to it during the transfer, so the buffer has to
        // outlive the handle; being a member, it does.
        curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorBuffer);
        curl_easy_setopt(handle, CURLOPT_USERAGENT, UserAgent);
        curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, ConnectTimeoutSeconds);
        curl_easy_setopt(handle, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &WebRequest::OnHeader);
        HttpProxy::Apply(handle, url);
        // Blocks until the transfer has ended, redirects included; the callbacks run inside this
        // call.
        code = curl_easy_perform(handle);
        curl_easy_cleanup(handle);
    }
    // Set on failure as well, so a progress of 1 means ended, not succeeded.
    downloadProgress.store(1.0f, std::memory_order_relaxed);
    uploadProgress.store(1.0f, std::memory_order_relaxed);
    secondsRemaining.store(0.0, std::memory_order_relaxed);
    // A refused response keeps its own text over libcurl's "failed writing".
    if (code != CURLE_OK)
        SetError(responseRefused.load() != 0 ? ResponseTooLargeText().c_str()
                                             : curl_easy_strerror(static_cast<CURLcode>(code)));
    return code;
}

curl_slist* WebRequest::BuildHeaderList()
{
    // The member is emptied as the old list is freed, so a rebuild starts from null and the
    // destructor cannot free the same list twice.
    curl_slist_free_all(std::exchange(headerList, nullptr));
    for (const auto& [name, value] : headers.Entries()) {
        CoreString line = name;
        line += ": ";
        line += value;
        // A failed append returns null and leaves the list as it was. Going through a local keeps
        // the entries made so far reachable for freeing.
        curl_slist* grown = curl_slist_append(headerList, line.c_str());
        if (grown == nullptr)
            break;
        headerList = grown;
    }
    return headerList;
}

// ===== Callbacks =================================================================================

size_t WebRequest::OnWrite(char* data, size_t size, size_t count, void* userData)
{
    auto* request = static_cast<WebRequest*>(userData);
    // Any return other than the number of bytes offered ends the transfer with a write error;
    // AppendData's 0 works the same way.
    if (request->abortRequested.load() != 0)
        return CURL_WRITEFUNC_ERROR;
    // libcurl never hands more than its buffer, so the product cannot wrap in practice;
    // a wrapped one is refused all the same.
    if (size != 0 && count > std::numeric_limits<size_t>::max() / size)
        return 0;
    const size_t n = size * count;
    const size_t appended = request->AppendData(data, n);
    request->FeedArchiveStream(false);
    return appended;
}

size_t WebRequest::AppendData(const char* data, size_t n)
{
    // The copy and the sizes that cover it change under the lock: a reader holding it never
    // sees a size whose bytes are not yet written.
    MutexLock hold(bufferLock);
    const uint64_t had = received.load(std::memory_order_relaxed);
    if (n > std::numeric_limits<uint64_t>::max() - had)
        return 0;
    const uint64_t needed = had + n;
    if (RefuseAboveLimit(needed))
        return 0;
    // First choice is one reservation for the whole body: with 1000 bytes expected and 100
    // arriving in an empty buffer, the capacity becomes 1000, if ReservationCap allows it. If 1500
    // are needed against 1000 expected, the announcement is of no more use and the buffer grows by
    // GrowthFactor.
    if (needed > bufferCapacity) {
        uint64_t target = expectedLength.load(std::memory_order_relaxed);
        if (target == 0) {
            if (const ArchiveStream* stream = GetArchiveStream())
                target = stream->ExpectedSize();
        }
        // An announced length alone reserves no more than ReservationCap; beyond that, memory
        // grows only with bytes that really arrive.
        target = std::min(target, ReservationCap);
        uint64_t capacity = 0;
        if (target >= needed) {
            capacity = target;
        } else {
            const double grown = double(bufferCapacity) * GrowthFactor + double(n);
            // The constant rounds to 2^64 as a double, and converting a double that large to
            // uint64_t is undefined, so the exact need is taken instead. The maximum makes up for
            // precision lost in the double.
            capacity = grown >= 18446744073709551615.0 ? needed : std::max<uint64_t>(uint64_t(grown), needed);
        }
        if (!GrowLocked(capacity))
            return 0;
    }
    if (data != nullptr && n != 0) {
        std::memcpy(buffer + had, data, n);
        // Published after the copy with release order, so a thread that loads the size with
        // acquire also sees the bytes it covers.
        received.store(needed, std::memory_order_release);
        bytesWritten.store(bytesWritten.load(std::memory_order_relaxed) + n, std::memory_order_release);
    }
    return n;
}

// The caller holds bufferLock. Success may move the buffer, which makes pointers taken earlier
// stale; failure leaves the buffer and its capacity as they were.
bool WebRequest::GrowLocked(uint64_t capacity)
{
    if (capacity <= bufferCapacity)
        return true;
    // Where size_t is narrower than 64 bits, a larger capacity counts as a failed allocation
    // instead of being cut down.
    void* grown = capacity <= std::numeric_limits<size_t>::max()
                      ? ReallocateReceiveBuffer(buffer, static_cast<size_t>(capacity))
                      : nullptr;
    if (grown == nullptr) {
        ReportAt(FormatString("The receive buffer of the web request for '%s' cannot grow to %llu bytes",
                              UrlForLog::Cut(url).c_str(),
                              static_cast<unsigned long long>(capacity))
                     .c_str(),
                 ReportMode::Error);
        return false;
    }
    // Counts the bytes received so far whenever the block changed its address, since they had to
    // move with it.
    if (grown != buffer && buffer != nullptr)
        bytesMoved += received.load(std::memory_order_relaxed);
    buffer = static_cast<uint8_t*>(grown);
    bufferCapacity = capacity;
    return true;
}

// The limit itself is still allowed: with a limit of 1000, a size of 1000 passes and 1001 is
// refused. Both the announced and the real size are checked, as a response may announce nothing or
// decode to more than it announced.
bool WebRequest::RefuseAboveLimit(uint64_t size)
{
    if (responseLimit == NoResponseLimit || size <= responseLimit)
        return false;
    // Perform looks at this flag to prefer the refusal's text over libcurl's own.
    responseRefused.store(1);
    SetError(ResponseTooLargeText().c_str());
    return true;
}

CoreString WebRequest::ResponseTooLargeText() const
{
    return FormatString(ResponseTooLargeFormat, UrlForLog::Cut(url).c_str(),
                        static_cast<unsigned long long>(responseLimit));
}

void WebRequest::FeedArchiveStream(bool final)
{
    if (!streamChecked) {
        MutexLock hold(bufferLock);
        // The first bytes decide once: a first piece shorter than the signature is not an
        // archive, whatever follows.
        streamChecked = true;
        if (const uint64_t size = received.load(std::memory_order_relaxed); size != 0) {
            FileEntry entry;
            // The memory file reads the receive buffer in place, so the lock is held while the
            // signature is checked.
            MakeMemoryFile(entry, Label54, MemoryStreamMode::ReadOnly, buffer, size, false);
            FileHandle handle;
            bool isArchive = false;
            if (handle.Open(entry, FileOpenMode::Read, 0)) {
                ArchiveInput input(handle, 0);
                isArchive = ArchiveIsSignature(input);
                handle.Close();
            }
            if (isArchive) {
                ArchiveStream* stream = streamFactory.load()(url, contentHash, crc, cacheFlag);
                // Without a stream the body simply stays in the buffer.
                if (stream != nullptr) {
                    // The stream gets its priority and is started before the pointer is published,
                    // so other threads find a running stream or none.
                    stream->SetPriority(Priority());
                    stream->Start();
                    archiveStream.store(stream, std::memory_order_release);
                }
            }
        }
    }
    ArchiveStream* stream = GetArchiveStream();
    if (stream == nullptr)
        return;
    MutexLock hold(bufferLock);
    const uint64_t size = received.load(std::memory_order_relaxed);
    // Passes on only what is new: with 4096 bytes fed and 10000 received, 5904 bytes go from
    // offset 4096. The final call may carry no new bytes and still matters, as it delivers the end
    // mark.
    stream->Feed(buffer + bytesFedToStream, size - bytesFedToStream, final);
    bytesFedToStream = size;
}

size_t WebRequest::OnReadBody(char* destination, size_t size, size_t count, void* userData)
{
    auto* request = static_cast<WebRequest*>(userData);
    if (request->abortRequested.load() != 0)
        return CURL_READFUNC_ABORT;
    // Returning 0 tells libcurl that the body has ended.
    if (request->body == nullptr || request->bodyLength <= 0)
        return 0;
    // With a body of 10000 bytes, 8192 already read and room for 16384, the 1808 left are copied;
    // the next call finds nothing left and returns 0.
    const uint64_t left = uint64_t(request->bodyLength) - request->bodyReadPosition;
    // If the product would wrap, the room is certainly larger than what is left, so the remainder
    // is the bound.
    const uint64_t room = size != 0 && count > std::numeric_limits<size_t>::max() / size ? left : uint64_t(size) * count;
    const size_t n = static_cast<size_t>(std::min(left, room));
    if (n != 0)
        std::memcpy(destination, request->body + request->bodyReadPosition, n);
    request->bodyReadPosition += n;
    return n;
}

// Writes length only on success. "Content-Length:  42 \r\n" gives 42, while "42x", "42, 42" and a
// missing number are refused.
bool WebRequest::ParseContentLength(const char* line, size_t size, uint64_t& length)
{
    static constexpr char Name[] = "content-length:";
    constexpr size_t NameLength = sizeof(Name) - 1;
    size = WithoutLineEnd(line, size);
    if (size < NameLength)
        return false;
    for (size_t i = 0; i < NameLength; ++i) {
        if (AsciiLower(line[i]) != Name[i])
            return false;
    }
    size_t at = NameLength;
    while (at < size && IsBlank(line[at]))
        ++at;
    uint64_t value = 0;
    size_t digits = 0;
    while (at < size && line[at] >= '0' && line[at] <= '9') {
        // Nineteen digits reach at most 9999999999999999999, which still fits in 64 bits, so the
        // sum below cannot overflow. Leading zeros count as digits too.
        if (++digits > 19)
            return false;
        value = value * 10 + uint64_t(line[at] - '0');
        ++at;
    }
    while (at < size && IsBlank(line[at]))
        ++at;
    if (digits == 0 || at != size)
        return false;
    length = value;
    return true;
}

size_t WebRequest::OnHeader(char* line, size_t size, size_t count, void* userData)
{
    auto* request = static_cast<WebRequest*>(userData);
    if (request->abortRequested.load() != 0)
        return 0;
    if (size != 0 && count > std::numeric_limits<size_t>::max() / size)
        return 0;
    const size_t n = size * count;
    // The text up to a NUL byte, without the line's own line end.
    const char* nul = static_cast<const char*>(std::memchr(line, '\0', n));
    // "X: a", a NUL and "b\r\n" leave just "X: a".
    const size_t length = WithoutLineEnd(line, nul != nullptr ? size_t(nul - line) : n);

    uint64_t announced = 0;
    if (ParseContentLength(line, length, announced)) {
        // Refused before anything is reserved: the announcement alone is enough.
        if (request->RefuseAboveLimit(announced))
            return 0;
        MutexLock hold(request->bufferLock);
        if (announced > request->bufferCapacity) {
            // Kept even if the reservation below fails, so AppendData can aim for the full size
            // again when the first bytes arrive.
            request->expectedLength.store(announced, std::memory_order_relaxed);
            // A failed reservation keeps the buffer; the bytes may still fit as they come.
            const uint64_t reserve = std::min(announced, ReservationCap);
            if (reserve > request->bufferCapacity) {
                void* grown = ReallocateReceiveBuffer(request->buffer, static_cast<size_t>(reserve));
                if (grown != nullptr) {
                    if (grown != request->buffer && request->buffer != nullptr)
                        request->bytesMoved += request->received.load(std::memory_order_relaxed);
                    request->buffer = static_cast<uint8_t*>(grown);
                    request->bufferCapacity = reserve;
                }
            }
        }
    }
    {
        MutexLock hold(request->bufferLock);
        // The header text holds one line per header, each ending in "\r\n": a bare CR or LF
        // inside a received line becomes a space, as HTTP asks of recipients, so that no
        // received byte can start a header line of its own.
        CoreString& text = request->responseHeaderText;
        // Only the part added by this call is cleaned; the line ends stored before it must stay.
        const size_t first = text.size();
        text.append(line, length);
        for (size_t at = first; at < text.size(); ++at) {
            if (text[at] == '\r' || text[at] == '\n')
                text[at] = ' ';
        }
        // The empty line that closes a header block is stored as a lone "\r\n". The text is not
        // cleared between responses, so a redirected transfer leaves one block per response.
        text += "\r\n";
    }
    request->CheckStatusLine(line, length);
    // The full count is returned even when the text was cut at a NUL, because any other number
    // would end the transfer.
    return n;
}

void WebRequest::CheckStatusLine(const char* line, size_t length)
{
    const size_t prefixLength = std::strlen(StatusLinePrefix);
    if (length < prefixLength || std::memcmp(line, StatusLinePrefix, prefixLength) != 0)
        return;
    const char* space = static_cast<const char*>(std::memchr(line, ' ', length));
    if (space == nullptr)
        return;
    // "HTTP/1.1 404 Not Found" leaves "404 Not Found", which gives the code 404 and also serves as
    // the error text.
    const CoreString codeAndReason(space + 1, size_t(line + length - (space + 1)));
    int32_t code = 0;
    size_t digits = 0;
    // Nine digits at most keep the code within int32_t.
    while (digits < codeAndReason.size() && digits < 9 && codeAndReason[digits] >= '0' && codeAndReason[digits] <= '9')
        code = code * 10 + (codeAndReason[digits++] - '0');
    if (digits == 0)
        return;
    // Each response of a redirected transfer brings its own status line: the last decides.
    if (code >= 400) {
        SetError(codeAndReason.c_str());
        // Remembered apart from the error itself, so that a later status below 400 can withdraw
        // exactly this text.
        statusError = codeAndReason;
    } else if (!statusError.empty()) {
        ReplaceError(statusError, "");
        statusError.clear();
    }
}

int WebRequest::OnProgress(void* userData, curl_off_t downloadTotal, curl_off_t downloadNow, curl_off_t uploadTotal,
                           curl_off_t uploadNow)
{
    auto* request = static_cast<WebRequest*>(userData);
    // A non-zero return makes libcurl abort the transfer.
    if (request->abortRequested.load() != 0)
        return 1;
    // The total stays 0 while the response's length is unknown, so until then the upload figures
    // are the ones that move.
    if (downloadTotal > 0) {
        const curl_off_t now = std::max<curl_off_t>(downloadNow, 0);
        request->downloadProgress.store(float(double(now) / double(downloadTotal)), std::memory_order_relaxed);
        request->expectedLength.store(uint64_t(downloadTotal), std::memory_order_relaxed);
        request->secondsRemaining.store(EstimateRemaining(uint64_t(now), uint64_t(downloadTotal), request->startTime),
                                        std::memory_order_relaxed);
        request->uploadProgress.store(1.0f, std::memory_order_relaxed);
    } else if (uploadTotal > 0) {
        const curl_off_t now = std::max<curl_off_t>(uploadNow, 0);
        request->uploadProgress.store(float(double(now) / double(uploadTotal)), std::memory_order_relaxed);
    }
    return 0;
}

// Divides the bytes left by the average speed so far: 2000 of 10000 bytes after 10 seconds is 200
// per second, so 40 seconds remain. With nothing received there is no speed, and the answer is
// infinity, or 0 if nothing is left.
double WebRequest::EstimateRemaining(uint64_t now, uint64_t total, double startSeconds)
{
    // Guards the unsigned subtraction, which would wrap if more arrived than was announced.
    const double remaining = total > now ? double(total - now) : 0.0;
    // The lower bound keeps the speed finite when the first bytes come at once.
    const double elapsed = std::max(ClockSeconds() - startSeconds, MinimumElapsedSeconds);
    if (now == 0)
        return remaining > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    return remaining / (double(now) / elapsed);
}

// ===== Operations ================================================================================

void WebRequest::Join()
{
    // A thread may be joined only once, so callers that wait at the same time take turns here.
    MutexLock hold(joinLock);
    worker.WaitForExit(true);
}

void WebRequest::Wait()
{
    // The worker comes first: it makes the stream and gives it the last feed, so the stream
    // pointer is settled once Join returns.
    Join();
    if (ArchiveStream* stream = GetArchiveStream())
        stream->Wait();
}

const uint8_t* WebRequest::WaitForData()
{
    Wait();
    // The worker has ended, so it can no longer move the buffer. The pointer belongs to the
    // request and may be null if nothing was received.
    return buffer;
}

uint64_t WebRequest::WaitForSize()
{
    Wait();
    return received.load(std::memory_order_acquire);
}

double WebRequest::SecondsRemaining() const
{
    return IsDone() ? 0.0 : secondsRemaining.load(std::memory_order_relaxed);
}

void WebRequest::Abort()
{
    // Returns without waiting; the worker stops at its next callback. The text is set before the
    // flag, so it is in place by the time the transfer gives up.
    SetError(AbortMessage);
    if (worker.IsRunning())
        abortRequested.store(1);
}

CoreString WebRequest::GetError()
{
    CoreString error = WebRequestBase::GetError();
    // libcurl writes its buffer on the worker: it is read only once the worker has ended.
    if (error.empty() && IsDone() && errorBuffer[0] != '\0')
        error.assign(errorBuffer, strnlen(errorBuffer, sizeof(errorBuffer)));
    return error;
}

CoreString WebRequest::ResponseHeaders()
{
    MutexLock hold(bufferLock);
    return responseHeaderText;
}

bool WebRequest::CheckSucceeded()
{
    const CoreString error = GetError();
    if (!error.empty()) {
        // The logged copy names the URL without its user part and query; the error text that
        // GetError answers keeps it whole.
        ReportAt(FormatString("The web request for '%s' failed: %s", UrlForLog::Cut(url).c_str(),
                              UrlForLog::CutIn(error, url).c_str())
                     .c_str(),
                 ReportMode::Error);
        return false;
    }
    // URLs with the exempt prefix pass even while they are still running, as long as no error is
    // recorded.
    if (IsDone() || (url != nullptr && strncasecmp(url, HttpProxy::ExemptUrlPrefix,
                                                   std::strlen(HttpProxy::ExemptUrlPrefix)) == 0))
        return true;
    ReportAt(FormatString("The web request for '%s' has not finished", UrlForLog::Cut(url).c_str()).c_str(),
             ReportMode::Error);
    return false;
}

void WebRequest::SetPriority(int32_t level)
{
    // Stored as well as passed on, because a worker or stream started later takes its level from
    // the request.
    priority.store(level);
    if (ArchiveStream* stream = GetArchiveStream())
        stream->SetPriority(level);
    worker.SetPriority(level);
}

// ===== Completion callback =======================================================================

namespace {

// Travels through the scheduler as the user data of the polling step and lives until
// CleanUpDoneRecord frees it.
struct DoneRecord {
    WebRequestBase* request;  // one added reference
    WebRequest::DoneFunction done;
    void* userData;
    WebRequest::CleanupFunction cleanup;
    int32_t contextId;
};

void CleanUpDoneRecord(void* userData)
{
    auto* record = static_cast<DoneRecord*>(userData);
    // The request may be destroyed here, so the caller's clean-up, which runs next, must not count
    // on this reference to keep it alive.
    record->request->Release();
    if (record->cleanup != nullptr)
        record->cleanup(record->userData);
    DeleteLabelled(record, LabelNewDelete);
}

// Several requests may wait on the same context with the same step; comparing the record's address
// cancels just the one that finished.
bool IsRecord(void* userData, void* record) { return userData == record; }

}  // namespace

void WebRequest::CallWhenDone(WebRequestBase* request, DoneFunction done, NativeObject* context, void* userData,
                              CleanupFunction cleanup)
{
    // Neither callback runs for a null request; the wait slot's function in the web module runs
    // the clean-up itself in that case.
    if (request == nullptr)
        return;
    request->AddRef();
    auto* record = NewLabelled<DoneRecord>(LabelNewDelete, DoneRecord{request, done, userData, cleanup, 0});
    DelayedCallScheduler* scheduler = DelayedCallScheduler::Get();
    if (scheduler == nullptr || context == nullptr) {
        // With no scheduler or no context nothing could poll, so the done function is skipped,
        // while the reference and the user data are still released at once.
        CleanUpDoneRecord(record);
        return;
    }
    record->contextId = context->GetInstanceId();
    scheduler->Schedule(&WebRequest::CallWhenDoneStep, record->contextId, 0.0f, record, CallWhenDoneInterval,
                        &CleanUpDoneRecord, DelayedCallFrame | DelayedCallNotBeforeNextFrame);
}

int32_t WebRequest::CallWhenDoneStep(NativeObject* context, void* userData)
{
    auto* record = static_cast<DoneRecord*>(userData);
    // Leaves the scheduled call in place, so the scheduler asks again after the interval.
    if (!record->request->IsDone())
        return 0;
    // Runs before the cancel, since the record and its user data are gone afterwards.
    if (record->done != nullptr)
        record->done(context, record->userData);
    // Cancelling runs the clean-up, which frees the record.
    if (DelayedCallScheduler* scheduler = DelayedCallScheduler::Get())
        scheduler->Cancel(record->contextId, &WebRequest::CallWhenDoneStep, &IsRecord, record);
    return 0;
}
