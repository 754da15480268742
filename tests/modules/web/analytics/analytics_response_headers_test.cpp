// The server's response-header text read into a status and lower-case header names.

#include "modules/web/analytics/analytics_response_headers.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Returned by value, so a test can check the result flag, the status and the header map after the
// input text is gone.
struct Parsed {
    bool found;
    int32_t status;
    AnalyticsResponseHeaders::Map headers;
};

Parsed ParseText(const std::string& text)
{
    // Value-initialised, so status is 0 before the call. The 200 expected for texts without a
    // usable status line is therefore written by Parse itself.
    Parsed parsed{};
    parsed.found = AnalyticsResponseHeaders::Parse(text.data(), text.size(), parsed.headers, parsed.status);
    return parsed;
}

TEST(AnalyticsResponseHeadersTest, StatusComesFromTheLastStatusLine)
{
    struct Case {
        const char* text;
        bool found;
        int32_t status;
    };
    for (const Case& c : {
             // 100 followed by 404 gives 404, since a later status line replaces an earlier one. A
             // missing or non-numeric code counts as not found and leaves 200. Too many digits
             // stop at LargestStatus, and the last line needs no line end.
             Case{"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 404 Not Found\r\n\r\n", true, 404},
             Case{"HTTP/2 204\r\n", true, 204},
             Case{"Server: x\r\n", false, 200},
             Case{"", false, 200},
             Case{"HTTP/1.1 OK\r\n", false, 200},
             Case{"HTTP/1.1\r\n", false, 200},
             Case{"HTTP/1.1 99999999999999999999 Big\r\n", true, AnalyticsResponseHeaders::LargestStatus},
             Case{"HTTP/1.1 503 Unavailable", true, 503},
         }) {
        const Parsed parsed = ParseText(c.text);
        EXPECT_EQ(parsed.found, c.found) << c.text;
        EXPECT_EQ(parsed.status, c.status) << c.text;
    }
}

TEST(AnalyticsResponseHeadersTest, HeadersAreStoredUnderLowerCaseNames)
{
    // Name and value part at the first colon followed by a space: "X-Pair: a: b" keeps "a: b",
    // while "Tight:x" and "NoSeparator" are dropped, which leaves two entries.
    Parsed parsed = ParseText("HTTP/1.1 200 OK\r\nETag: \"v1\"\r\nX-Pair: a: b\r\nNoSeparator\r\nTight:x\r\n");
    ASSERT_NE(parsed.headers.Find(CoreString("etag")), nullptr);
    EXPECT_EQ(*parsed.headers.Find(CoreString("etag")), "\"v1\"");
    EXPECT_EQ(*parsed.headers.Find(CoreString("x-pair")), "a: b");
    // Lower-casing happens when a header is stored, not when it is looked up, so a lookup must
    // already use the lower-case name.
    EXPECT_EQ(parsed.headers.Find(CoreString("ETag")), nullptr);
    EXPECT_EQ(parsed.headers.Find(CoreString("tight")), nullptr);
    EXPECT_EQ(parsed.headers.Size(), 2u);
}

}  // namespace
