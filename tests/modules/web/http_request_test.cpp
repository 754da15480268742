// Script web requests against the loopback test server: the request's shape on the wire by
// method, time-outs, redirects hop by hop (bodies, the switch to GET, limits, missing and
// foreign locations), sending twice, releasing a running request, a handler that needs no
// transfer, and the buffer and raw handlers' counters.

#include "modules/web/http_request.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "core/threads/job_queue.h"
#include "modules/web/buffer_download_handler.h"
#include "modules/web/http_request_operation.h"
#include "modules/web/upload_handler.h"
#include "modules/web/web_module.h"
#include "modules/web/web_request_error.h"
#include "tests/modules/web/http_test_server.h"
#include "tests/modules/web/web_module_test_scope.h"
#include "tests/support/report_capture.h"

namespace {

using HttpTest::Framing;
using HttpTest::Route;

// The text depends on the size alone, so a test can compare what arrived with a second call. Each
// byte moves 7 letters on, modulo 26: Pattern(4) is "ahov". After every 251 bytes the term i / 251
// shifts the sequence by one more letter, so a long body is not a plain repeat of 26 letters and a
// lost or doubled block shows up in a comparison.
std::string Pattern(size_t size)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = char('a' + (i * 7 + i / 251) % 26);
    return bytes;
}

// The length comes from DataSize and not from a terminator, so a body with zero bytes in it is
// compared whole.
std::string BodyOf(const DownloadHandler* handler)
{
    return std::string(reinterpret_cast<const char*>(handler->Data()), size_t(handler->DataSize()));
}

class HttpRequestTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here skips the test body, but gtest still calls TearDown, so the module
        // is stopped in that case too.
        web.Start();
        ASSERT_TRUE(server.Started());
    }
    void TearDown() override
    {
        web.Stop();
    }

    static bool WaitFor(HttpRequestOperation* operation) { return WebModuleTestScope::WaitFor(operation); }

    struct Outcome {
        int32_t state = 0;
        // Success is 0, so the starting value of -1 keeps a run that did not complete from passing
        // as a good one.
        int32_t result = -1;
        std::string body;
    };
    // Sends the request with a fresh buffer handler, waits, and releases both.
    Outcome Run(HttpRequest* request, BufferDownloadHandler* handler = nullptr)
    {
        // The body is later read from this sink. A request that already carries some other handler
        // keeps it, and the outcome's body then stays empty, so a test with its own handler has to
        // pass that same handler in.
        BufferDownloadHandler* sink = handler != nullptr ? handler : BufferDownloadHandler::Create();
        if (request->GetDownloadHandler() == nullptr)
            request->SetDownloadHandler(sink);
        HttpRequestOperation* operation = request->Send();
        Outcome outcome;
        // Send gives null when it refuses to start. The failure is added without ending the
        // function, because the fatal gtest assertions work only in functions that return void;
        // the caller gets the default outcome and fails on that as well.
        if (operation == nullptr || !WaitFor(operation)) {
            ADD_FAILURE() << "the request did not complete";
        } else {
            outcome.state = request->State();
            outcome.result = request->Result();
            outcome.body = BodyOf(sink);
            // This holds for failed runs too: a refused method or a time-out still has to leave
            // the operation at full progress.
            EXPECT_FLOAT_EQ(operation->RequestProgress(), 1.0f);
            operation->Release();
        }
        // Only a sink made here is released here; a handler passed in stays the caller's to
        // release.
        if (handler == nullptr)
            sink->Release();
        return outcome;
    }

    // The numbers select the method as the tables below show: 0 GET, 1 POST, 2 PUT, 3 HEAD and 4
    // the custom method's text. The caller owns the returned request and must release it.
    HttpRequest* Make(const std::string& path, int32_t method = 0)
    {
        HttpRequest* request = HttpRequest::Create();
        EXPECT_NE(request, nullptr);
        request->SetUrl(server.Url(path).c_str());
        request->SetMethod(method);
        return request;
    }

    // Members are destroyed in reverse order, so the module's scope goes first and the server is
    // still there for a transfer that is winding down.
    HttpTest::Server server;
    WebModuleTestScope web;
};

// ===== The request on the wire ===================================================================

TEST_F(HttpRequestTest, EachMethodSendsItsVerbBodyAndLengthLine)
{
    server.SetRoute("/echo", Route::Text(200, "OK", "answer"));
    struct Case {
        int32_t method;
        const char* custom;
        const char* upload;  // null: no upload handler
        const char* verb;
        const char* body;
        const char* length;  // the Content-Length line's value, null when absent
        const char* answer;
        bool expectFlag;
        // An upload with the flag set lets libcurl ask to continue first; without a body, or
        // with the flag cleared, the fixed line keeps it from asking.
        bool asksToContinue;
    };
    // A POST or PUT without an upload still announces a length of "0", while GET and HEAD send no
    // length line. The HEAD row expects an empty answer although the route has a body. Of the rows
    // with the flag set, only the PUT with an upload expects an Expect line; the next row repeats
    // that PUT with the flag cleared and expects none.
    const Case cases[] = {
        {0, nullptr, nullptr, "GET", "", nullptr, "answer", true, false},
        {3, nullptr, nullptr, "HEAD", "", nullptr, "", true, false},
        {1, nullptr, nullptr, "POST", "", "0", "answer", true, false},
        {1, nullptr, "post-bytes", "POST", "post-bytes", "10", "answer", true, false},
        {2, nullptr, "put-bytes", "PUT", "put-bytes", "9", "answer", true, true},
        {2, nullptr, "put-bytes", "PUT", "put-bytes", "9", "answer", false, false},
        {2, nullptr, nullptr, "PUT", "", "0", "answer", true, false},
        {4, "PATCH", "patched", "PATCH", "patched", "7", "answer", false, false},
    };
    for (const Case& c : cases) {
        HttpRequest* request = Make("/echo", c.method);
        if (c.custom != nullptr)
            request->SetCustomMethod(c.custom);
        request->SetExpectHeaderFlag(c.expectFlag);
        if (c.upload != nullptr) {
            // The length is passed explicitly, without the terminating zero: "post-bytes" gives
            // 10, the value expected in the Content-Length line.
            RawUploadHandler* upload = RawUploadHandler::Create(c.upload, std::strlen(c.upload));
            request->SetUploadHandler(upload);
            // The test drops its own reference at once; from here on the handler lives through the
            // request that will read from it.
            upload->Release();
        }
        // One server serves all rows and its list keeps growing, so each row counts from where the
        // previous one ended.
        const size_t before = server.Requests().size();
        const Outcome outcome = Run(request);
        EXPECT_EQ(outcome.result, 0) << c.verb;
        EXPECT_EQ(outcome.state, HttpRequest::StateDone) << c.verb;
        EXPECT_EQ(outcome.body, c.answer) << c.verb;
        const auto received = server.Requests();
        // Exactly one more request also shows that nothing was sent twice. The assertion is fatal
        // because the checks below read the last entry, which would otherwise belong to an earlier
        // row.
        ASSERT_EQ(received.size(), before + 1) << c.verb;
        const HttpTest::ReceivedRequest& seen = received.back();
        EXPECT_EQ(seen.method, c.verb);
        EXPECT_EQ(seen.body, c.body) << c.verb;
        EXPECT_EQ(seen.Header("Content-Length").value_or("<none>"), c.length ? c.length : "<none>") << c.verb;
        EXPECT_EQ(seen.Header("Expect").has_value(), c.asksToContinue) << c.verb;
        EXPECT_EQ(seen.Header("X-Engine-Client").value_or(""), HttpRequest::ClientHeaderValue);
        EXPECT_EQ(seen.Header("User-Agent").value_or(""), HttpTransport::UserAgent);
        if (c.upload != nullptr) {
            EXPECT_EQ(seen.Header("Content-Type").value_or(""), HttpRequest::DefaultContentType) << c.verb;
        }
        request->Release();
    }
}

TEST_F(HttpRequestTest, RequestHeadersAndTheUploadContentTypeAreSent)
{
    server.SetRoute("/h", Route::Text(200, "OK", ""));
    HttpRequest* request = Make("/h", 1);
    RawUploadHandler* upload = RawUploadHandler::Create("{}", 2);
    upload->SetContentType("application/json");
    request->SetUploadHandler(upload);
    upload->Release();
    EXPECT_EQ(request->SetRequestHeader("X-Custom", "one"), 0);
    // The name differs only in case, so this replaces the first value. The server's Header returns
    // the first matching line, and seeing "two" there means that "one" was not sent ahead of it.
    EXPECT_EQ(request->SetRequestHeader("x-custom", "two"), 0);
    // The refusal leaves the request usable: it still runs, and its Host line is the address and
    // port of the URL.
    EXPECT_EQ(request->SetRequestHeader("host", "elsewhere"), WebError::HeaderNotAllowed);
    EXPECT_EQ(Run(request).result, 0);
    // Requests returns a temporary vector, so the last entry is copied out of it; a reference to
    // it would dangle after this statement.
    const auto seen = server.Requests().back();
    EXPECT_EQ(seen.Header("X-Custom").value_or(""), "two");
    EXPECT_EQ(seen.Header("Content-Type").value_or(""), "application/json");
    EXPECT_EQ(seen.Header("Host").value_or(""), "127.0.0.1:" + std::to_string(server.Port()));
    request->Release();
}

TEST_F(HttpRequestTest, CustomMethodsOutsideTheTokenCharactersAreRefused)
{
    // The cases are an empty method, a space that would split the request line, a line break that
    // would smuggle in a header line, and a byte outside ASCII. The escape \x80 ends before the T,
    // since T is no hex digit. The refusal is checked on the finished run, which ends in the error
    // state.
    for (const char* method : {"", "GE T", "GET\r\nX: y", "G\x80T"}) {
        HttpRequest* request = Make("/never", 4);
        request->SetCustomMethod(method);
        const Outcome outcome = Run(request);
        EXPECT_EQ(outcome.result, WebError::MethodNotSupported) << method;
        EXPECT_EQ(outcome.state, HttpRequest::StateError);
        request->Release();
    }
    // A method number with no meaning ends with the same code as bad custom text.
    HttpRequest* request = Make("/never", 9);
    EXPECT_EQ(Run(request).result, WebError::MethodNotSupported);
    request->Release();
    // The refusals come before any transfer: not even a partial request reached the server.
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(HttpRequestTest, ATimeOutEndsASlowResponseAndNoTimeOutWaits)
{
    // Four one-byte pieces have three pauses between them, so the body takes about 3 * 450 = 1350
    // ms. That is beyond the limit of 1000 ms although no single pause is, so the limit has to
    // cover the whole transfer and not just the silence between two pieces.
    Route slow = Route::Text(200, "OK", Pattern(4));
    slow.pieceSize = 1;
    slow.pausePerPieceMs = 450;
    server.SetRoute("/slow", slow);
    HttpRequest* limited = Make("/slow");
    limited->SetTimeoutSeconds(1);
    EXPECT_EQ(limited->TimeoutMs(), 1000);
    HttpRequest* unlimited = Make("/slow");
    // A negative number of seconds is stored as 0, which means no limit; the same slow route then
    // has to arrive complete.
    unlimited->SetTimeoutSeconds(-3);
    EXPECT_EQ(unlimited->TimeoutMs(), 0);
    EXPECT_EQ(Run(limited).result, 14);
    const Outcome outcome = Run(unlimited);
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(outcome.body, Pattern(4));
    limited->Release();
    unlimited->Release();
}

// ===== Redirects =================================================================================

TEST_F(HttpRequestTest, RedirectsCarryTheBodyOnlyOn307AndSwitchToGetInTheirRange)
{
    server.SetRoute("/final", Route::Text(200, "OK", "final"));
    struct Case {
        int status;
        const char* nextMethod;
        const char* nextBody;
    };
    const Case cases[] = {
        {301, "GET", ""}, {302, "GET", ""}, {303, "GET", ""}, {307, "POST", "payload"}, {308, "POST", ""},
    };
    for (const Case& c : cases) {
        Route hop = Route::Redirect(c.status, "/final");
        // Redirect builds its route with an empty body. This one gets text of its own, so that a
        // client passing it on to the handler would produce something other than "final".
        hop.body = std::make_shared<const std::string>("the redirect's own body");
        server.SetRoute("/hop", hop);
        HttpRequest* request = Make("/hop", 1);
        RawUploadHandler* upload = RawUploadHandler::Create("payload", 7);
        request->SetUploadHandler(upload);
        upload->Release();
        // Each run adds two entries: the one at index "before" is the first hop with the payload,
        // and the next one is the request for /final. A 301 turns the POST into a GET without a
        // body, while a 307 sends "payload" a second time.
        const size_t before = server.Requests().size();
        const Outcome outcome = Run(request);
        EXPECT_EQ(outcome.result, 0) << c.status;
        EXPECT_EQ(outcome.body, "final") << "a redirect's body never reaches the handler (" << c.status << ")";
        const auto received = server.Requests();
        ASSERT_EQ(received.size(), before + 2) << c.status;
        EXPECT_EQ(received[before].body, "payload");
        EXPECT_EQ(received[before + 1].target, "/final");
        EXPECT_EQ(received[before + 1].method, c.nextMethod) << c.status;
        EXPECT_EQ(received[before + 1].body, c.nextBody) << c.status;
        // One response is kept for each hop, in order, and the redirect itself counts as one of
        // them.
        ASSERT_EQ(request->Responses().size(), 2u);
        EXPECT_EQ(request->Responses()[0].Status(), c.status);
        EXPECT_EQ(request->Responses()[1].Status(), 200);
        EXPECT_EQ(request->RedirectsFollowed(), 1u);
        request->Release();
    }
}

TEST_F(HttpRequestTest, RedirectLimitsLocationsAndTargetsEndTheRunWithTheirCodes)
{
    // The chain /a, /b, /c, /d takes three redirects, and its locations come in three forms: a
    // path, a full URL and the relative "d", which resolves against /c to /d. A limit of 2
    // therefore fails at the third redirect, and 3 is just enough.
    server.SetRoute("/a", Route::Redirect(302, "/b"));
    server.SetRoute("/b", Route::Redirect(302, server.Url("/c")));
    server.SetRoute("/c", Route::Redirect(307, "d"));
    server.SetRoute("/d", Route::Text(200, "OK", "end"));
    // This route has a redirect status but no Location header, which has to end the run with a
    // code of its own.
    server.SetRoute("/nowhere", Route::Text(302, "Found", ""));
    // A redirect may not lead out of HTTP: a server must not be able to make the client read a
    // local file or open an FTP connection.
    server.SetRoute("/file", Route::Redirect(302, "file:///etc/passwd"));
    server.SetRoute("/ftp", Route::Redirect(301, "ftp://127.0.0.1/x"));
    struct Case {
        const char* path;
        int32_t limit;
        int32_t result;
        const char* body;
    };
    // Limit 0 already fails on the first redirect, and -5 stands for no limit at all. A run that
    // ends in an error leaves the body empty.
    const Case cases[] = {
        {"/a", 0, WebError::TooManyRedirects, ""},
        {"/a", 2, WebError::TooManyRedirects, ""},
        {"/a", 3, 0, "end"},
        {"/a", -5, 0, "end"},
        {"/nowhere", 32, WebError::RedirectWithoutLocation, ""},
        {"/file", 32, WebError::Unknown, ""},
        {"/ftp", 32, WebError::Unknown, ""},
    };
    for (const Case& c : cases) {
        HttpRequest* request = Make(c.path);
        EXPECT_EQ(request->SetRedirectLimit(c.limit), 0);
        const Outcome outcome = Run(request);
        EXPECT_EQ(outcome.result, c.result) << c.path << " limit " << c.limit;
        EXPECT_EQ(outcome.state, c.result == 0 ? HttpRequest::StateDone : HttpRequest::StateError);
        EXPECT_EQ(outcome.body, c.body) << c.path;
        request->Release();
    }
}

TEST(RedirectPolicyTest, LimitsAreCheckedAgainstTheRangeAndTheRedirectsFollowed)
{
    RedirectPolicy policy;
    EXPECT_EQ(policy.Limit(), 32);
    // 128 is the highest limit accepted. A refused value changes nothing, and a negative one is
    // stored as NoLimit.
    EXPECT_EQ(policy.SetLimit(129), WebError::RedirectLimitOutOfRange);
    EXPECT_EQ(policy.SetLimit(128), 0);
    EXPECT_EQ(policy.SetLimit(-5), 0);
    EXPECT_EQ(policy.Limit(), RedirectPolicy::NoLimit);
    // 200 redirects go beyond the largest limit that can be set, so this loop passes only if
    // NoLimit is really treated as unlimited.
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(policy.Count(302), 0);
    EXPECT_EQ(policy.Count(200), 0);
    EXPECT_EQ(policy.Count(304), 0) << "not modified is no redirect";
    EXPECT_EQ(policy.Followed(), 200u);
    // 100 lies within the allowed range, so the refusal can come only from the 200 redirects
    // already counted.
    EXPECT_EQ(policy.SetLimit(100), WebError::RedirectLimitOutOfRange) << "below the redirects followed";
    RedirectPolicy one;
    one.SetLimit(1);
    EXPECT_EQ(one.Count(301), 0);
    // One redirect has been followed, so a limit of 0 is refused and 1 stays in force; the second
    // redirect then exceeds it.
    EXPECT_EQ(one.SetLimit(0), WebError::RedirectLimitOutOfRange);
    EXPECT_EQ(one.Count(301), WebError::TooManyRedirects);
}

// ===== Lifecycle =================================================================================

TEST_F(HttpRequestTest, SendingTwiceRefusesAndEverySetterStopsAfterSend)
{
    server.SetRoute("/once", Route::Text(200, "OK", "once"));
    HttpRequest* request = Make("/once");
    BufferDownloadHandler* sink = BufferDownloadHandler::Create();
    request->SetDownloadHandler(sink);
    HttpRequestOperation* operation = request->Send();
    ASSERT_NE(operation, nullptr);
    // A request runs once. The second Send gives no operation, so there is nothing more to wait
    // for or release.
    EXPECT_EQ(request->Send(), nullptr);
    // From Send on the transfer depends on these settings, so each setter has to refuse, whether
    // the run is still going or has already ended. The checks after the wait show that the old
    // values are still in place.
    EXPECT_EQ(request->SetUrl("http://127.0.0.1:1/other"), WebError::NotModifiable);
    EXPECT_EQ(request->SetMethod(1), WebError::NotModifiable);
    EXPECT_EQ(request->SetCustomMethod("X"), WebError::NotModifiable);
    EXPECT_EQ(request->SetTimeoutSeconds(5), WebError::NotModifiable);
    EXPECT_EQ(request->SetRedirectLimit(3), WebError::NotModifiable);
    EXPECT_EQ(request->SetPostHeaderFlag(false), WebError::NotModifiable);
    EXPECT_EQ(request->SetExpectHeaderFlag(false), WebError::NotModifiable);
    EXPECT_EQ(request->SetRequestHeader("X-A", "b"), WebError::NotModifiable);
    EXPECT_EQ(request->SetUploadHandler(nullptr), WebError::NotModifiable);
    EXPECT_EQ(request->SetDownloadHandler(nullptr), WebError::NotModifiable);
    ASSERT_TRUE(WaitFor(operation));
    EXPECT_EQ(request->Result(), 0);
    EXPECT_EQ(BodyOf(sink), "once");
    EXPECT_EQ(request->Method(), 0);
    EXPECT_EQ(request->RedirectLimit(), 32);
    EXPECT_EQ(request->GetDownloadHandler(), sink);
    EXPECT_EQ(server.Requests().size(), 1u);
    operation->Release();
    sink->Release();
    request->Release();
}

TEST_F(HttpRequestTest, ReleasingARunningRequestAbortsItAndTheOperationStillCompletes)
{
    Route trickle = Route::Text(200, "OK", Pattern(4000));
    // 4000 bytes in pieces of 100 make 40 pieces with 39 pauses of 50 ms, close to two seconds.
    // That leaves ample time to release the request in the middle of its body.
    trickle.pieceSize = 100;
    trickle.pausePerPieceMs = 50;
    server.SetRoute("/trickle", trickle);
    HttpRequest* request = Make("/trickle");
    BufferDownloadHandler* sink = BufferDownloadHandler::Create();
    request->SetDownloadHandler(sink);
    HttpRequestOperation* operation = request->Send();
    ASSERT_NE(operation, nullptr);
    // Waiting for the first bytes makes sure that the release meets a transfer in progress and not
    // one that has yet to start.
    while (sink->ReceivedBytes() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // After the release below the test has no reference of its own. The pointer is good only while
    // the operation keeps the request, so everything is read from it before the operation is
    // released.
    HttpRequest* held = operation->Request();
    request->Release();
    ASSERT_TRUE(WaitFor(operation));
    // Either code is accepted for the abort, and the shorter body below shows that the transfer
    // really stopped early.
    EXPECT_TRUE(held->Result() == WebError::Aborted || held->Result() == WebError::WriteError) << held->Result();
    EXPECT_EQ(held->State(), HttpRequest::StateError);
    EXPECT_LT(sink->DataSize(), 4000u);
    operation->Release();
    sink->Release();
}

// A handler that answers from elsewhere (a cache): the request makes no transfer.
class SatisfiedHandler final : public DownloadHandler {
public:
    // The object is built by placement new in memory from MemAlloc, so it must not be deleted
    // directly; the tests end it with Release like the other handlers.
    static SatisfiedHandler* Create() { return new (MemAlloc(sizeof(SatisfiedHandler), 16, Label86, 0)) SatisfiedHandler(); }
    int32_t Prepare() override { return WebError::OkWithoutTransfer; }
    size_t ReceiveData(const uint8_t*, size_t) override
    {
        // Counting the calls lets the test show that no data was offered. Returning 0 would also
        // refuse the data.
        ++writes;
        return 0;
    }
    int32_t writes = 0;
};

TEST_F(HttpRequestTest, AHandlerSatisfiedWithoutATransferEndsDoneWithNoRequestSent)
{
    HttpRequest* request = Make("/cached");
    SatisfiedHandler* handler = SatisfiedHandler::Create();
    request->SetDownloadHandler(handler);
    HttpRequestOperation* operation = request->Send();
    ASSERT_TRUE(WaitFor(operation));
    // The state is Done although the result is not 0, so a caller that tests the result alone
    // would take this run for a failure.
    EXPECT_EQ(request->State(), HttpRequest::StateDone);
    EXPECT_EQ(request->Result(), WebError::OkWithoutTransfer);
    EXPECT_TRUE(request->Responses().empty());
    EXPECT_TRUE(handler->IsDone());
    EXPECT_EQ(handler->writes, 0);
    // No route is set for the path, but the server records unknown paths as well, so an empty list
    // proves that nothing was asked.
    EXPECT_TRUE(server.Requests().empty());
    operation->Release();
    handler->Release();
    request->Release();
}

TEST_F(HttpRequestTest, TransferFailuresMapOntoModuleCodes)
{
    HttpRequest* refused = HttpRequest::Create();
    // The port was bound and closed again, so nothing is listening there and the connection
    // attempt is refused.
    refused->SetUrl(("http://127.0.0.1:" + std::to_string(HttpTest::ClosedPort()) + "/").c_str());
    EXPECT_EQ(Run(refused).result, 8);
    refused->Release();
    Route cut = Route::Text(200, "OK", Pattern(1000));
    // The server still announces 1000 bytes, sends 10 and closes the connection.
    cut.cutAfter = 10;
    server.SetRoute("/cut", cut);
    HttpRequest* partial = Make("/cut");
    EXPECT_EQ(Run(partial).result, WebError::Unknown) << "a body cut short has no code of its own";
    partial->Release();
    server.SetRoute("/missing", Route::Text(404, "Not Found", "gone"));
    HttpRequest* missing = Make("/missing");
    const Outcome outcome = Run(missing);
    EXPECT_EQ(outcome.result, 0) << "an HTTP error status is a response, not a transfer failure";
    EXPECT_EQ(outcome.body, "gone");
    EXPECT_TRUE(missing->LastResponse()->IsError());
    missing->Release();
}

TEST_F(HttpRequestTest, ResponseHeadersAreKeptPerHop)
{
    Route hop = Route::Redirect(302, "/last");
    hop.headers.emplace_back("X-Hop", "first");
    server.SetRoute("/first", hop);
    Route last = Route::Text(200, "OK", "");
    // The server writes these as two separate lines. The client joins them in order, separated by
    // a comma and a space, and finds them under a name in any case.
    last.headers.emplace_back("X-Multi", "a");
    last.headers.emplace_back("x-multi", "b");
    server.SetRoute("/last", last);
    HttpRequest* request = Make("/first");
    EXPECT_EQ(Run(request).result, 0);
    ASSERT_EQ(request->Responses().size(), 2u);
    EXPECT_NE(request->Responses()[0].Headers().Find(CoreString("x-hop")), nullptr);
    const CoreString* multi = request->LastResponse()->Headers().Find(CoreString("X-MULTI"));
    ASSERT_NE(multi, nullptr);
    EXPECT_EQ(*multi, "a, b");
    // A header of the first hop must not show up in the response of the last one.
    EXPECT_EQ(request->LastResponse()->Headers().Find(CoreString("X-Hop")), nullptr);
    request->Release();
}

// ===== Handlers ==================================================================================

TEST(BufferDownloadHandlerTest, ProgressFollowsTheAnnouncedLengthWhoseReservationIsCapped)
{
    BufferDownloadHandler* handler = BufferDownloadHandler::Create();
    EXPECT_FLOAT_EQ(handler->Progress(), 0.0f);
    handler->ReceiveContentLength(1000);
    const std::string half = Pattern(500);
    EXPECT_EQ(handler->ReceiveData(reinterpret_cast<const uint8_t*>(half.data()), half.size()), 500u);
    EXPECT_FLOAT_EQ(handler->Progress(), 0.5f);
    // The announced length is reserved ahead of the data: 500 bytes have arrived, yet the capacity
    // is already 1000.
    EXPECT_EQ(handler->Capacity(), 1000u);
    handler->Complete();
    // Completing sets the progress to 1 even though only half of the announced bytes came.
    EXPECT_FLOAT_EQ(handler->Progress(), 1.0f);
    EXPECT_EQ(BodyOf(handler), half);
    handler->Release();

    BufferDownloadHandler* liar = BufferDownloadHandler::Create();
    // The announcement is 2^40 bytes. The length is only a claim by the server, so the memory
    // reserved for it stops at the cap.
    liar->ReceiveContentLength(uint64_t(1) << 40);
    EXPECT_EQ(liar->Capacity(), BufferDownloadHandler::ReservationCap);
    liar->Release();
}

TEST(BufferDownloadHandlerTest, ABodyBeyondTheBufferIsRefusedWithOneReport)
{
    ReportCapture reports;
    BufferDownloadHandler* handler = BufferDownloadHandler::Create();
    const uint8_t byte = 'x';
    EXPECT_EQ(handler->ReceiveData(&byte, 1), 1u);
    // The length is refused before any byte is read, so one byte stands for the whole claim.
    EXPECT_EQ(handler->ReceiveData(&byte, size_t(BufferDownloadHandler::MaxBodySize)), 0u);
    // Added to the byte already held, this length wraps around to 0, so a check that simply adds
    // the two would let it through.
    EXPECT_EQ(handler->ReceiveData(&byte, size_t(-1)), 0u);
    // Two refusals make one report, and neither changes the size or the count of received bytes.
    EXPECT_EQ(reports.Count(), 1u);
    EXPECT_EQ(handler->DataSize(), 1u);
    EXPECT_EQ(handler->ReceivedBytes(), 1u);
    handler->Release();
}

TEST(RawUploadHandlerTest, BytesAreReadInPiecesAndAnEmptyHandlerHasNothingToSend)
{
    RawUploadHandler* handler = RawUploadHandler::Create("abcdefg", 7);
    char piece[4] = {};
    EXPECT_EQ(handler->Read(piece, 1, 4), 4u);
    EXPECT_EQ(std::string(piece, 4), "abcd");
    EXPECT_EQ(handler->RemainingBytes(), 3u);
    EXPECT_NEAR(handler->Progress(), 4.0f / 7.0f, 1e-6f);
    // The arguments are an item size and an item count, but the result is in bytes: there is room
    // for 2 * 2 = 4, and only 3 are left.
    EXPECT_EQ(handler->Read(piece, 2, 2), 3u);
    EXPECT_EQ(handler->Read(piece, 1, 4), 0u);
    EXPECT_EQ(handler->BytesSent(), 7u);
    handler->Rewind();
    EXPECT_EQ(handler->RemainingBytes(), 7u);
    handler->Release();

    RawUploadHandler* empty = RawUploadHandler::Create(nullptr, 0);
    EXPECT_FLOAT_EQ(empty->Progress(), 1.0f);
    EXPECT_EQ(empty->RemainingBytes(), 0u);
    // With nothing to send the handler answers with the failure marker and not with 0, which is
    // how a handler with data signals its end.
    EXPECT_EQ(empty->Read(piece, 1, 4), UploadHandler::FailureMarker);
    empty->Release();
}

}  // namespace

namespace {

TEST_F(HttpRequestTest, AnInformationalStatusWithoutAFinalOneEndsTheRunWithoutARepeat)
{
    for (int status : {100, 101}) {
        Route route = Route::Text(status, "Informational", "");
        // This framing writes no length line, and the server hangs up right after the head.
        route.framing = Framing::Close;
        server.SetRoute("/informational", route);
        HttpRequest* request = Make("/informational");
        // If the client kept waiting for a final status, the run would end by this limit with a
        // different code, not with NoDataReceived.
        request->SetTimeoutSeconds(3);
        const size_t before = server.Requests().size();
        const Outcome outcome = Run(request);
        // libcurl waits past an interim status for the final one; a connection that closes
        // instead gives nothing, and the run ends there.
        EXPECT_EQ(outcome.result, WebError::NoDataReceived) << status;
        EXPECT_EQ(outcome.state, HttpRequest::StateError);
        EXPECT_EQ(server.Requests().size(), before + 1) << "the same URL is not asked again (" << status << ")";
        EXPECT_EQ(request->Responses().size(), 1u);
        request->Release();
    }
}

}  // namespace
