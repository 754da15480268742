// The web request against the loopback test server and through its response readers: the
// body rules, the reservation of an announced length, header text and status lines, failures
// and abort, the request's shape on the wire, certificate checks, the redirect limits, lying
// lengths, buffer growth and the archive feed into a recording stream.

#include "modules/web/web_request.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "modules/web/http_startup.h"
#include "tests/modules/web/http_test_server.h"
#include "tests/modules/web/recording_archive_stream.h"
#include "tests/support/report_capture.h"

namespace {

using HttpTest::Framing;
using HttpTest::Route;

std::string Pattern(size_t size)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = char('a' + (i * 7 + i / 251) % 26);
    return bytes;
}

// An archive signature and its NUL, then filler: what the request recognises.
std::string ArchiveLike(size_t fillerSize) { return std::string("BlockArchive", 13) + Pattern(fillerSize); }

class WebRequestTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        HttpTest::ClearProxyVariables();
        RecordingArchiveStream::Record().Reset();
        WebRequest::SetArchiveStreamFactory(&RecordingArchiveStream::Make);
        ASSERT_TRUE(server.Started());
    }
    void TearDown() override
    {
        WebRequest::SetArchiveStreamFactory(nullptr);
        WebRequest::SetBufferReallocate(nullptr);
        HttpStartup::SetAuthorityFile(nullptr);
    }

    struct Outcome {
        int32_t result = 0;
        std::string error;
        std::string body;
        std::string headers;
        uint64_t capacity = 0;
        uint64_t moved = 0;
    };
    // Waits for the request and releases it.
    static Outcome Finish(WebRequest* request)
    {
        Outcome outcome;
        const uint8_t* data = request->WaitForData();
        outcome.body.assign(reinterpret_cast<const char*>(data), request->WaitForSize());
        outcome.result = request->Result();
        outcome.error = request->GetError().c_str();
        outcome.headers = request->ResponseHeaders().c_str();
        outcome.capacity = request->Capacity();
        outcome.moved = request->BytesMovedByGrowth();
        request->Release();
        return outcome;
    }
    static Outcome Get(const std::string& url, const WebRequestHeaders& headers = {})
    {
        return Finish(WebRequest::Create(url.c_str(), nullptr, 0, headers));
    }
    static size_t Header(WebRequest* request, const std::string& line)
    {
        std::string copy = line;
        return WebRequest::OnHeader(copy.data(), 1, copy.size(), request);
    }
    static size_t Write(WebRequest* request, const std::string& bytes)
    {
        std::string copy = bytes;
        return WebRequest::OnWrite(copy.data(), 1, copy.size(), request);
    }
    static std::string Text(const CoreString& text) { return std::string(text.c_str(), text.size()); }

    HttpTest::Server server;
};

}  // namespace

// ===== Body rules ================================================================================

TEST_F(WebRequestTest, BodyArgumentsDecideBetweenAnErrorAGetAndAPost)
{
    server.SetRoute("/body", Route::Text(200, "OK", "seen"));
    const char body[] = "hello";
    struct Case {
        const char* name;
        const void* body;
        int64_t length;
        bool failsAtOnce;
        const char* message;
        const char* method;
        const char* receivedBody;
    } cases[] = {
        {"body with length 0", body, 0, true, WebRequest::EmptyBodyMessage, nullptr, nullptr},
        {"length without body", nullptr, 1, true, WebRequest::LengthWithoutBodyMessage, nullptr, nullptr},
        {"neither", nullptr, 0, false, nullptr, "GET", ""},
        {"negative length", body, -1, false, nullptr, "GET", ""},
        {"body of 5", body, 5, false, nullptr, "POST", "hello"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t requestsBefore = server.Requests().size();
        const int connectionsBefore = server.ConnectionCount();
        WebRequest* request = WebRequest::Create(server.Url("/body").c_str(), c.body, c.length, {});
        if (c.failsAtOnce) {
            EXPECT_TRUE(request->IsDone());
            EXPECT_EQ(request->Result(), WebRequest::BodyErrorResult);
            EXPECT_EQ(Text(request->GetError()), c.message);
            EXPECT_EQ(request->DownloadProgress(), 1.0f);
            request->Release();
            EXPECT_EQ(server.ConnectionCount(), connectionsBefore);
            EXPECT_EQ(server.Requests().size(), requestsBefore);
            continue;
        }
        const Outcome outcome = Finish(request);
        EXPECT_EQ(outcome.result, 0);
        EXPECT_EQ(outcome.body, "seen");
        const std::vector<HttpTest::ReceivedRequest> requests = server.Requests();
        ASSERT_EQ(requests.size(), requestsBefore + 1);
        const HttpTest::ReceivedRequest& seen = requests.back();
        EXPECT_EQ(seen.method, c.method);
        EXPECT_EQ(seen.body, c.receivedBody);
        if (std::string(c.method) == "POST") {
            EXPECT_EQ(seen.Header("Content-Length").value_or(""), "5");
        } else {
            EXPECT_FALSE(seen.Header("Content-Length"));
        }
    }
}

// ===== Reservation and growth ====================================================================

TEST_F(WebRequestTest, AnAnnouncedLengthIsReservedOnceAndTheBytesArriveInThatBuffer)
{
    WebRequest* request = WebRequest::CreateUnstarted("http://127.0.0.1/reader");
    Header(request, "HTTP/1.1 200 OK\r\n");
    Header(request, "Content-Length: 1000\r\n");
    EXPECT_EQ(request->Capacity(), 1000u);
    EXPECT_EQ(request->ExpectedLength(), 1000u);
    const uint8_t* reserved = request->Data();
    WebRequest::OnProgress(request, 1000, 0, 0, 0);
    EXPECT_EQ(request->Capacity(), 1000u);
    const std::string bytes = Pattern(1000);
    for (size_t at = 0; at < bytes.size(); at += 100)
        EXPECT_EQ(Write(request, bytes.substr(at, 100)), 100u);
    EXPECT_EQ(request->Data(), reserved);
    EXPECT_EQ(request->Size(), 1000u);
    EXPECT_EQ(request->BytesMovedByGrowth(), 0u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(request->Data()), request->Size()), bytes);
    request->Release();

    // Over the wire: one reservation, never moved; chunked grows geometrically with the same bytes.
    Route withLength;
    withLength.body = std::make_shared<const std::string>(bytes);
    server.SetRoute("/length", withLength);
    const Outcome lengthOutcome = Get(server.Url("/length"));
    EXPECT_EQ(lengthOutcome.body, bytes);
    EXPECT_EQ(lengthOutcome.capacity, 1000u);
    EXPECT_EQ(lengthOutcome.moved, 0u);

    const std::string large = Pattern(300000);
    Route chunked;
    chunked.body = std::make_shared<const std::string>(large);
    chunked.framing = Framing::Chunked;
    chunked.pieceSize = 1000;
    server.SetRoute("/chunked", chunked);
    const Outcome chunkedOutcome = Get(server.Url("/chunked"));
    EXPECT_EQ(chunkedOutcome.result, 0);
    EXPECT_EQ(chunkedOutcome.body, large);
    EXPECT_GE(chunkedOutcome.capacity, large.size());
    EXPECT_LE(chunkedOutcome.capacity, uint64_t(double(large.size()) * WebRequest::GrowthFactor) +
                                           uint64_t(WebRequest::ReceiveBufferSize));
}

TEST_F(WebRequestTest, DataAndSizeHeldUnderTheLockStayPut)
{
    Route trickled;
    trickled.body = std::make_shared<const std::string>(Pattern(40000));
    trickled.framing = Framing::Chunked;
    trickled.pieceSize = 2000;
    trickled.pausePerPieceMs = 10;
    server.SetRoute("/trickle", trickled);
    WebRequest* request = WebRequest::Create(server.Url("/trickle").c_str(), nullptr, 0, {});
    for (int wait = 0; wait < 500 && request->Size() == 0; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    request->Lock();
    const uint8_t* data = request->Data();
    const uint64_t size = request->Size();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(request->Data(), data);
    EXPECT_EQ(request->Size(), size);
    request->Unlock();
    EXPECT_EQ(Finish(request).body, *trickled.body);
}

TEST_F(WebRequestTest, ContentLengthLinesAreDecimalsOfAtMostNineteenDigits)
{
    struct Case {
        const char* line;
        bool parsed;
        uint64_t length;
    } cases[] = {
        {"Content-Length: 1000\r\n", true, 1000},
        {"content-LENGTH:\t42 \r\n", true, 42},
        {"Content-Length:7", true, 7},
        {"Content-Length: 4294967301\r\n", true, 4294967301ull},
        {"Content-Length: 9999999999999999999\r\n", true, 9999999999999999999ull},
        {"Content-Length: 18446744073709551616\r\n", false, 0},
        {"Content-Length: -5\r\n", false, 0},
        {"Content-Length: abc\r\n", false, 0},
        {"Content-Length: 12abc\r\n", false, 0},
        {"Content-Length: 5 5\r\n", false, 0},
        {"Content-Length:\r\n", false, 0},
        {"X-Content-Length: 5\r\n", false, 0},
        {"Content-Type: 5\r\n", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        uint64_t length = 0;
        EXPECT_EQ(WebRequest::ParseContentLength(c.line, std::strlen(c.line), length), c.parsed);
        if (c.parsed) {
            EXPECT_EQ(length, c.length);
        }

        // Only a parsed length reserves, and never beyond the cap or wrapped to 32 bits.
        WebRequest* request = WebRequest::CreateUnstarted("http://127.0.0.1/reader");
        Header(request, c.line);
        EXPECT_EQ(request->Capacity(), c.parsed ? std::min(c.length, WebRequest::ReservationCap) : 0u);
        request->Release();
    }
}

TEST_F(WebRequestTest, LyingLengthsReserveAtMostTheCapAndEndAsPartialFiles)
{
    for (const char* announced : {"999999999999", "4294967301"}) {
        SCOPED_TRACE(announced);
        Route lying = Route::Text(200, "OK", "0123456789");
        lying.lengthValue = announced;
        lying.framing = Framing::Close;
        server.SetRoute("/lying", lying);
        const Outcome outcome = Get(server.Url("/lying"));
        EXPECT_EQ(outcome.result, CURLE_PARTIAL_FILE);
        EXPECT_EQ(outcome.error, curl_easy_strerror(CURLE_PARTIAL_FILE));
        EXPECT_EQ(outcome.body, "0123456789");
        EXPECT_EQ(outcome.capacity, WebRequest::ReservationCap);
    }
}

TEST_F(WebRequestTest, ABufferThatCannotGrowIsReportedAndStopsWithAWriteError)
{
    WebRequest::SetBufferReallocate([](void*, size_t) -> void* { return nullptr; });
    server.SetRoute("/grow", Route::Text(200, "OK", Pattern(100)));
    ReportCapture reports;
    const Outcome outcome = Get(server.Url("/grow"));
    EXPECT_EQ(outcome.result, CURLE_WRITE_ERROR);
    EXPECT_TRUE(outcome.body.empty());
    ASSERT_GE(reports.CountContaining({"cannot grow"}), 1u);
    EXPECT_EQ(reports.Reports().front().mode & ReportMode::Error, ReportMode::Error);
}

// ===== Header text and status ====================================================================

TEST_F(WebRequestTest, HeaderLinesEndInOneLineBreakAndTheLastStatusDecides)
{
    WebRequest* request = WebRequest::CreateUnstarted("http://127.0.0.1/reader");
    for (const char* line : {"HTTP/1.1 302 Found\r\n", "Location: /b\r\n", "\r\n", "HTTP/1.1 404 Not Found\r\n",
                             "Content-Length: 3\n", "X-Bare", "\r\n"})
        Header(request, line);
    EXPECT_EQ(Text(request->ResponseHeaders()), "HTTP/1.1 302 Found\r\nLocation: /b\r\n\r\nHTTP/1.1 404 Not Found\r\n"
                                                "Content-Length: 3\r\nX-Bare\r\n\r\n");
    EXPECT_EQ(Text(request->GetError()), "404 Not Found");
    // Text after a NUL byte is not part of the line.
    std::string withNul("X-Nul: a\0b\r\n", 12);
    EXPECT_EQ(Header(request, withNul), withNul.size());
    EXPECT_NE(Text(request->ResponseHeaders()).find("X-Nul: a\r\n"), std::string::npos);
    // A bare CR or LF inside a line cannot start a header line of its own.
    Header(request, "X-Split: a\rb\nc\r\n");
    EXPECT_NE(Text(request->ResponseHeaders()).find("\r\nX-Split: a b c\r\n"), std::string::npos);
    request->Release();

    struct Case {
        std::vector<const char*> statusLines;
        const char* error;
    } cases[] = {
        {{"HTTP/1.1 404 Not Found"}, "404 Not Found"},
        {{"HTTP/1.1 302 Found", "HTTP/1.1 404 Not Found"}, "404 Not Found"},
        {{"HTTP/1.1 503 Service Unavailable", "HTTP/1.1 200 OK"}, ""},
        {{"HTTP/1.1 200 OK"}, ""},
        {{"HTTP/2 404"}, "404"},
        {{"http/1.1 404 Not Found"}, ""},
        {{"HTTP/1.1 399 Odd"}, ""},
        {{"HTTP/1.1 abc"}, ""},
    };
    for (const Case& c : cases) {
        WebRequest* statuses = WebRequest::CreateUnstarted("http://127.0.0.1/reader");
        for (const char* line : c.statusLines)
            Header(statuses, std::string(line) + "\r\n");
        EXPECT_EQ(Text(statuses->GetError()), c.error) << c.statusLines.back();
        statuses->Release();
    }
}

TEST_F(WebRequestTest, AnErrorStatusKeepsTheBodyAndFailsTheSuccessCheck)
{
    server.SetRoute("/missing", Route::Text(404, "Not Found", "nothing here"));
    server.SetRoute("/moved", Route::Redirect(302, "/missing"));
    for (const char* path : {"/missing", "/moved"}) {
        SCOPED_TRACE(path);
        WebRequest* request = WebRequest::Create(server.Url(path).c_str(), nullptr, 0, {});
        request->Wait();
        EXPECT_EQ(request->Result(), 0);
        EXPECT_EQ(Text(request->GetError()), "404 Not Found");
        ReportCapture reports;
        EXPECT_FALSE(request->CheckSucceeded());
        ASSERT_EQ(reports.CountContaining({"404 Not Found"}), 1u);
        EXPECT_EQ(reports.Reports().front().mode, ReportMode::Error);
        EXPECT_EQ(Finish(request).body, "nothing here");
    }
    server.SetRoute("/fine", Route::Text(200, "OK", "fine"));
    WebRequest* fine = WebRequest::Create(server.Url("/fine").c_str(), nullptr, 0, {});
    fine->Wait();
    EXPECT_TRUE(fine->CheckSucceeded());
    fine->Release();
}

// ===== Failures and abort ========================================================================

TEST_F(WebRequestTest, ARefusedConnectionGivesLibcurlsTextAndItsBufferOnlyWithoutOne)
{
    const std::string url = "http://127.0.0.1:" + std::to_string(HttpTest::ClosedPort()) + "/";
    WebRequest* request = WebRequest::Create(url.c_str(), nullptr, 0, {});
    request->Wait();
    EXPECT_EQ(request->Result(), CURLE_COULDNT_CONNECT);
    EXPECT_EQ(Text(request->GetError()), curl_easy_strerror(CURLE_COULDNT_CONNECT));
    EXPECT_EQ(request->DownloadProgress(), 1.0f);
    EXPECT_EQ(request->SecondsRemaining(), 0.0);
    request->SetError("");
    const std::string detail = Text(request->GetError());
    EXPECT_FALSE(detail.empty());
    EXPECT_NE(detail, curl_easy_strerror(CURLE_COULDNT_CONNECT));
    request->Release();
}

TEST_F(WebRequestTest, AnAbortShowsItsMessageUntilTheWorkerEndsThenLibcurlsText)
{
    Route trickled;
    trickled.body = std::make_shared<const std::string>(ArchiveLike(20000));
    trickled.pieceSize = 1000;
    trickled.pausePerPieceMs = 200;
    server.SetRoute("/slow", trickled);
    WebRequest* request = WebRequest::Create(server.Url("/slow").c_str(), nullptr, 0, {});
    for (int wait = 0; wait < 1000 && request->Size() == 0; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_FALSE(request->IsDone());
    request->Abort();
    EXPECT_EQ(Text(request->GetError()), WebRequest::AbortMessage);
    request->Wait();
    EXPECT_TRUE(request->IsDone());
    const int32_t result = request->Result();
    EXPECT_TRUE(result == CURLE_WRITE_ERROR || result == CURLE_ABORTED_BY_CALLBACK) << result;
    EXPECT_EQ(Text(request->GetError()), curl_easy_strerror(static_cast<CURLcode>(result)));
    EXPECT_LT(request->Size(), trickled.body->size());
    request->Release();
    // The archive stream got its bytes but never the final piece.
    EXPECT_EQ(RecordingArchiveStream::Record().created, 1);
    EXPECT_EQ(RecordingArchiveStream::Record().finals, 0);
    EXPECT_EQ(RecordingArchiveStream::Record().destroyed, 1);
}

TEST_F(WebRequestTest, ProgressFiguresFollowTheTotalsLibcurlReports)
{
    WebRequest* request = WebRequest::CreateUnstarted("http://127.0.0.1/reader");
    EXPECT_EQ(request->DownloadProgress(), 0.0f);
    EXPECT_EQ(WebRequest::OnProgress(request, 0, 0, 10, 5), 0);
    EXPECT_EQ(request->UploadProgress(), 0.5f);
    EXPECT_EQ(WebRequest::OnProgress(request, 1000, 250, 10, 10), 0);
    EXPECT_EQ(request->DownloadProgress(), 0.25f);
    EXPECT_EQ(request->UploadProgress(), 1.0f);
    EXPECT_EQ(request->ExpectedLength(), 1000u);
    EXPECT_TRUE(std::isinf(WebRequest::EstimateRemaining(0, 1000, WebRequest::ClockSeconds())));
    EXPECT_EQ(WebRequest::EstimateRemaining(1000, 1000, WebRequest::ClockSeconds()), 0.0);
    EXPECT_GT(WebRequest::EstimateRemaining(250, 1000, WebRequest::ClockSeconds() - 1.0), 2.9);
    // An unstarted request counts as done.
    EXPECT_EQ(request->SecondsRemaining(), 0.0);
    request->Release();
}

// ===== Request shape =============================================================================

TEST_F(WebRequestTest, HeaderLinesGoOutInNameOrderWithTheFixedHeadersInPlace)
{
    server.SetRoute("/shape", Route::Text(200, "OK", "shaped"));
    WebRequestHeaders headers;
    headers.Set("b-Second", "2");
    headers.Set("A-First", "1");
    headers.Set(WebRequest::ClientHeaderName, "caller");
    headers.Set("Content-Length", "999");
    headers.Set("Expect", "100-continue");
    const char body[] = "hello";
    EXPECT_EQ(Finish(WebRequest::Create(server.Url("/shape").c_str(), body, 5, headers)).result, 0);
    const HttpTest::ReceivedRequest seen = server.Requests().back();
    const auto position = [&](const std::string& line) {
        for (size_t i = 0; i < seen.headerLines.size(); ++i) {
            if (seen.headerLines[i] == line)
                return int(i);
        }
        return -1;
    };
    const int first = position("A-First: 1");
    const int length = position("Content-Length: 5");
    const int client = position(std::string(WebRequest::ClientHeaderName) + ": " + WebRequest::ClientHeaderValue);
    const int second = position("b-Second: 2");
    EXPECT_GE(first, 0);
    EXPECT_LT(first, length);
    EXPECT_LT(length, client);
    EXPECT_LT(client, second);
    EXPECT_EQ(seen.Header("User-Agent").value_or(""), WebRequest::UserAgent);
    EXPECT_EQ(seen.Header("Accept-Encoding").value_or(""), WebRequest::AcceptedEncodings);
    EXPECT_FALSE(seen.Header("Expect"));
    int lengthLines = 0;
    for (const std::string& line : seen.headerLines)
        lengthLines += line.rfind("Content-Length:", 0) == 0 ? 1 : 0;
    EXPECT_EQ(lengthLines, 1);
    EXPECT_EQ(seen.body, "hello");

    // Without the four-character prefix the caller's value of the client header stays.
    std::string upper = server.Url("/shape");
    upper.replace(0, 4, "HTTP");
    WebRequestHeaders callerOnly;
    callerOnly.Set(WebRequest::ClientHeaderName, "caller");
    callerOnly.Set("Expect", "100-continue");
    EXPECT_EQ(Finish(WebRequest::Create(upper.c_str(), nullptr, 0, callerOnly)).result, 0);
    EXPECT_EQ(server.Requests().back().Header(WebRequest::ClientHeaderName).value_or(""), "caller");
    EXPECT_EQ(server.Requests().back().Header("Expect").value_or(""), "100-continue");
}

// ===== Certificates ==============================================================================

TEST_F(WebRequestTest, CertificatesAreAlwaysVerified)
{
    const HttpTest::TestCertificates& certificates = HttpTest::TestCertificates::Get();
    ASSERT_FALSE(certificates.folder.empty()) << "the openssl command could not make the test certificates";
    struct Case {
        const char* name;
        const std::string& certificate;
        const std::string& key;
        bool trustTestAuthority;
        int32_t result;
    } cases[] = {
        {"signed by the trusted authority", certificates.goodCertificate, certificates.goodKey, true, CURLE_OK},
        {"signed by an authority the system does not trust", certificates.goodCertificate, certificates.goodKey,
         false, CURLE_PEER_FAILED_VERIFICATION},
        {"self-signed", certificates.selfSignedCertificate, certificates.selfSignedKey, true,
         CURLE_PEER_FAILED_VERIFICATION},
        {"for another name", certificates.otherNameCertificate, certificates.otherNameKey, true,
         CURLE_PEER_FAILED_VERIFICATION},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpTest::Server secure(HttpTest::Server::Mode::Tls, c.certificate, c.key);
        ASSERT_TRUE(secure.Started());
        secure.SetRoute("/secret", Route::Text(200, "OK", "secret body"));
        HttpStartup::SetAuthorityFile(c.trustTestAuthority ? certificates.authority.c_str() : nullptr);
        const Outcome outcome = Get(secure.Url("/secret"));
        EXPECT_EQ(outcome.result, c.result);
        if (c.result == CURLE_OK) {
            EXPECT_EQ(outcome.body, "secret body");
            continue;
        }
        EXPECT_EQ(outcome.error, curl_easy_strerror(static_cast<CURLcode>(c.result)));
        EXPECT_TRUE(outcome.body.empty());
        EXPECT_TRUE(secure.Requests().empty());
    }
}

// ===== Protocols and redirects ===================================================================

TEST_F(WebRequestTest, RedirectsStayOnHttpAndEndAfterThirty)
{
    char pattern[] = "/tmp/engine_web_redirect_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string localFile = std::string(pattern) + "/local.txt";
    std::ofstream(localFile) << "local file bytes";
    server.SetRoute("/to-file", Route::Redirect(302, "file://" + localFile));
    server.SetRoute("/to-other", Route::Redirect(302, "ftp://127.0.0.1:" + std::to_string(server.Port()) + "/x"));
    server.SetRoute("/to-http", Route::Redirect(302, "/target"));
    server.SetRoute("/target", Route::Text(200, "OK", "target body"));
    server.SetRoute("/loop", Route::Redirect(302, "/loop"));
    struct Case {
        std::string url;
        int32_t result;
        const char* body;
    } cases[] = {
        {server.Url("/to-file"), CURLE_UNSUPPORTED_PROTOCOL, ""},
        {server.Url("/to-other"), CURLE_UNSUPPORTED_PROTOCOL, ""},
        {server.Url("/to-http"), CURLE_OK, "target body"},
        {server.Url("/loop"), CURLE_TOO_MANY_REDIRECTS, ""},
        {"ftp://127.0.0.1:" + std::to_string(server.Port()) + "/x", CURLE_UNSUPPORTED_PROTOCOL, ""},
        {"file://" + localFile, CURLE_OK, "local file bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const size_t before = server.Requests().size();
        const Outcome outcome = Get(c.url);
        EXPECT_EQ(outcome.result, c.result);
        EXPECT_EQ(outcome.body, c.body);
        if (c.result != CURLE_OK) {
            EXPECT_EQ(outcome.error, curl_easy_strerror(static_cast<CURLcode>(c.result)));
        }
        if (c.result == CURLE_TOO_MANY_REDIRECTS) {
            EXPECT_EQ(server.Requests().size() - before, size_t(WebRequest::MaxRedirects + 1));
        }
    }
    std::remove(localFile.c_str());
    std::remove(pattern);
}

// ===== Archive feed ==============================================================================

TEST_F(WebRequestTest, OnlyTheFirstPieceIsTestedForTheArchiveSignature)
{
    ArchiveStreamRecord& record = RecordingArchiveStream::Record();
    WebRequest* split = WebRequest::CreateUnstarted("http://127.0.0.1/split");
    Write(split, "Block");
    Write(split, std::string("Archive\0rest", 12));
    EXPECT_EQ(record.created, 0);
    EXPECT_EQ(split->GetArchiveStream(), nullptr);
    split->Release();

    record.expectedSize = 50000;
    Hash128 hash;
    hash.bytes[0] = 7;
    WebRequest* whole = WebRequest::CreateUnstarted("http://127.0.0.1/whole", true, hash, 1234);
    const std::string first = ArchiveLike(100);
    Write(whole, first);
    Write(whole, "tail");
    EXPECT_EQ(record.created, 1);
    EXPECT_TRUE(record.started);
    EXPECT_EQ(record.priority, WebRequestBase::DefaultPriority);
    EXPECT_EQ(record.url, "http://127.0.0.1/whole");
    EXPECT_TRUE(record.cacheFlag);
    EXPECT_EQ(record.crc, 1234u);
    EXPECT_EQ(record.bytes, first + "tail");
    EXPECT_EQ(record.pieces, 2);
    EXPECT_EQ(record.finals, 0);
    // Without an announced length the stream's expected size is reserved.
    EXPECT_EQ(whole->Capacity(), 50000u);
    whole->Release();
    EXPECT_EQ(record.destroyed, 1);
}

TEST_F(WebRequestTest, ReceivedArchiveBytesReachTheStreamWithOneFinalPieceUnlessTheRequestFailed)
{
    const std::string archive = ArchiveLike(6000);
    Route trickled;
    trickled.body = std::make_shared<const std::string>(archive);
    trickled.framing = Framing::Chunked;
    trickled.pieceSize = 1500;
    server.SetRoute("/archive", trickled);
    Route missing = Route::Text(404, "Not Found", archive);
    server.SetRoute("/missing-archive", missing);
    ArchiveStreamRecord& record = RecordingArchiveStream::Record();

    EXPECT_EQ(Get(server.Url("/archive")).body, archive);
    EXPECT_EQ(record.bytes, archive);
    EXPECT_EQ(record.finals, 1);
    EXPECT_FALSE(record.fedAfterFinal);
    EXPECT_EQ(record.destroyed, 1);

    record.Reset();
    EXPECT_EQ(Get(server.Url("/missing-archive")).error, "404 Not Found");
    EXPECT_EQ(record.created, 1);
    EXPECT_EQ(record.finals, 0);

    // A failing stream names itself and the URL in the request's error.
    record.Reset();
    record.failing = true;
    const std::string url = server.Url("/archive");
    WebRequest* request = WebRequest::Create(url.c_str(), nullptr, 0, {});
    request->Wait();
    EXPECT_EQ(Text(request->GetError()), record.failureText + WebRequestBase::StreamErrorSeparator + url);
    EXPECT_EQ(record.finals, 0);
    request->Release();
}

// ===== Secrets in the log ========================================================================

// The error text keeps the URL whole for the caller; the logged failure names it without its
// user part and query, where signed URLs carry their keys.
TEST_F(WebRequestTest, AFailedRequestLogsItsUrlWithoutUserPartOrQuery)
{
    Route archive;
    archive.body = std::make_shared<const std::string>(ArchiveLike(100));
    server.SetRoute("/archive?token=secret", archive);
    ArchiveStreamRecord& record = RecordingArchiveStream::Record();
    record.failing = true;
    const std::string url =
        "http://user:password@127.0.0.1:" + std::to_string(server.Port()) + "/archive?token=secret";
    WebRequest* request = WebRequest::Create(url.c_str(), nullptr, 0, {});
    request->Wait();
    EXPECT_EQ(Text(request->GetError()), record.failureText + WebRequestBase::StreamErrorSeparator + url);
    ReportCapture reports;
    EXPECT_FALSE(request->CheckSucceeded());
    ASSERT_EQ(reports.Count(), 1u);
    const std::string& logged = reports.Reports().front().text;
    EXPECT_NE(logged.find("http://127.0.0.1:" + std::to_string(server.Port()) + "/archive"), std::string::npos)
        << logged;
    EXPECT_EQ(logged.find("password"), std::string::npos) << logged;
    EXPECT_EQ(logged.find("secret"), std::string::npos) << logged;
    EXPECT_NE(logged.find(record.failureText), std::string::npos) << logged;
    request->Release();
}

// ===== Redirects that keep TLS ===================================================================

TEST_F(WebRequestTest, ARequestBegunOverTlsFollowsOnlyTlsRedirects)
{
    const HttpTest::TestCertificates& certificates = HttpTest::TestCertificates::Get();
    ASSERT_FALSE(certificates.folder.empty()) << "the openssl command could not make the test certificates";
    HttpTest::Server secure(HttpTest::Server::Mode::Tls, certificates.goodCertificate, certificates.goodKey);
    ASSERT_TRUE(secure.Started());
    HttpStartup::SetAuthorityFile(certificates.authority.c_str());
    server.SetRoute("/plain", Route::Text(200, "OK", "plain body"));
    secure.SetRoute("/target", Route::Text(200, "OK", "secure body"));
    secure.SetRoute("/to-plain", Route::Redirect(302, server.Url("/plain")));
    secure.SetRoute("/to-secure", Route::Redirect(302, "/target"));
    server.SetRoute("/up", Route::Redirect(302, secure.Url("/target")));

    const Outcome down = Get(secure.Url("/to-plain"));
    EXPECT_EQ(down.result, CURLE_UNSUPPORTED_PROTOCOL);
    EXPECT_TRUE(down.body.empty());
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_EQ(Get(secure.Url("/to-secure")).body, "secure body");
    // A plain request may still move to TLS.
    EXPECT_EQ(Get(server.Url("/up")).body, "secure body");
}
