// The module's error codes: libcurl's results mapped onto them, and a message for exactly
// the codes 2 to 38.

#include "modules/web/web_request_error.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

namespace {

// Several libcurl results may share one module code, as the four about the SSL engine and the use
// of SSL share 20. Code 2 is the general answer, expected for an unsupported protocol, an
// authentication error and the bare number 99 alike.
TEST(WebRequestErrorTest, CurlResultsMapOntoModuleCodes)
{
    const struct {
        CURLcode result;
        int32_t code;
    } cases[] = {
        {CURLE_OK, 0},
        {CURLE_FAILED_INIT, 3},
        {CURLE_COULDNT_RESOLVE_HOST, 7},
        {CURLE_COULDNT_CONNECT, 8},
        {CURLE_HTTP_RETURNED_ERROR, 10},
        {CURLE_WRITE_ERROR, 11},
        {CURLE_OUT_OF_MEMORY, 13},
        {CURLE_OPERATION_TIMEDOUT, 14},
        {CURLE_SSL_CONNECT_ERROR, 16},
        {CURLE_ABORTED_BY_CALLBACK, 17},
        {CURLE_TOO_MANY_REDIRECTS, 18},
        {CURLE_GOT_NOTHING, 19},
        {CURLE_SSL_ENGINE_NOTFOUND, 20},
        {CURLE_SSL_ENGINE_SETFAILED, 20},
        {CURLE_USE_SSL_FAILED, 20},
        {CURLE_SSL_ENGINE_INITFAILED, 20},
        {CURLE_PEER_FAILED_VERIFICATION, 25},
        {CURLE_SSL_SHUTDOWN_FAILED, 28},
        {CURLE_UNSUPPORTED_PROTOCOL, 2},
        {CURLE_AUTH_ERROR, 2},
        {CURLcode(99), 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CurlResultToWebError(int32_t(c.result)), c.code) << "libcurl result " << int(c.result);
}

// The loop runs past both ends of the range, from -2 to 40, so an index one off at either end
// would show. Codes outside 2 to 38, the success code 0 among them, give a null pointer and not an
// empty text, which callers must check before printing.
TEST(WebRequestErrorTest, MessagesExistForCodesTwoToThirtyEightOnly)
{
    for (int32_t code = -2; code <= 40; ++code) {
        const char* message = WebRequestErrorMessage(code);
        if (code >= 2 && code <= 38)
            EXPECT_TRUE(message != nullptr && message[0] != '\0') << code;
        else
            EXPECT_EQ(message, nullptr) << code;
    }
    EXPECT_STREQ(WebRequestErrorMessage(WebError::Aborted), "The request was aborted");
}

}  // namespace
