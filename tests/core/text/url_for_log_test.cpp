// The logged forms of URLs and proxy addresses: neither a user part nor a query is kept.

#include "core/text/url_for_log.h"

#include <gtest/gtest.h>

#include <string>

TEST(UrlForLog, KeepsSchemeHostPortAndPathOnly)
{
    struct Case {
        const char* address;
        const char* logged;
    };
    const Case cases[] = {
        {"https://user:password@example.test:8443/a/b?token=secret#part", "https://example.test:8443/a/b"},
        {"http://example.test/path", "http://example.test/path"},
        {"http://example.test", "http://example.test"},
        {"http://us@er:p@ss@example.test/x", "http://example.test/x"},
        {"http://example.test/mail@box/file", "http://example.test/mail@box/file"},
        {"http://example.test?key=http://user:pw@other/", "http://example.test"},
        {"user:password@proxy.test:3128", "proxy.test:3128"},
        {"proxy.test:3128", "proxy.test:3128"},
        {"file:///tmp/data?x=1", "file:///tmp/data"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::string(UrlForLog::Cut(c.address).c_str()), c.logged) << c.address;
    EXPECT_TRUE(UrlForLog::Cut(nullptr).empty());
}

TEST(UrlForLog, CutsEveryOccurrenceOfTheAddressInAText)
{
    const char* url = "https://u:p@host.test/x?sig=abc";
    const CoreString text = CoreString("stream failed for ") + url + " (again: " + url + ")";
    EXPECT_EQ(std::string(UrlForLog::CutIn(text, url).c_str()),
              "stream failed for https://host.test/x (again: https://host.test/x)");
    EXPECT_EQ(std::string(UrlForLog::CutIn(text, nullptr).c_str()), std::string(text.c_str()));
}
