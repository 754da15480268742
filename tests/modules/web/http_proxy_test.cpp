#include "modules/web/http_proxy.h"

#include <curl/curl.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/log/log.h"
#include "modules/web/http_startup.h"
#include "modules/web/web_request.h"
#include "tests/modules/web/http_test_server.h"

namespace {

int platformCalls = 0;
const char* platformList = nullptr;  // null: the platform has no list

bool FakePlatformList(CoreString& list)
{
    ++platformCalls;
    if (platformList == nullptr)
        return false;
    list = platformList;
    return true;
}

std::vector<std::string>& InfoLines()
{
    static std::vector<std::string> lines;
    return lines;
}

bool KeepLine(int32_t, const char* format, va_list arguments)
{
    char line[512];
    std::vsnprintf(line, sizeof(line), format, arguments);
    InfoLines().emplace_back(line);
    return false;
}

const char* const ClearedVariables[] = {HttpProxy::ProxyVariable, HttpProxy::BypassVariable,
                                        "http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                        "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"};

// No proxy variable of the engine's or of libcurl's own is set, the platform slot is the
// counting fake, and information lines are kept.
class HttpProxyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : ClearedVariables)
            unsetenv(name);
        platformCalls = 0;
        platformList = nullptr;
        HttpProxy::SetPlatformProxyList(&FakePlatformList);
        InfoLines().clear();
        Log::SetPrintHook(&KeepLine);
    }
    void TearDown() override
    {
        Log::SetPrintHook(nullptr);
        HttpProxy::SetPlatformProxyList(nullptr);
        for (const char* name : ClearedVariables)
            unsetenv(name);
    }
    static bool Logged(const std::string& fragment)
    {
        for (const std::string& line : InfoLines()) {
            if (line.find(fragment) != std::string::npos)
                return true;
        }
        return false;
    }
};

TEST_F(HttpProxyTest, ChoosesFromVariablesAndPlatformList)
{
    struct Case {
        const char* label;
        const char* url;
        const char* proxyVariable;
        const char* bypassVariable;
        const char* list;
        int expectedPlatformCalls;
        const char* expectedProxy;     // null: no proxy option
        const char* expectedNoProxy;   // null: no bypass option
    };
    const Case cases[] = {
        {"both variables", "http://a.test/", "proxy.test:3128", "local.test", "http=p:1", 0, "proxy.test:3128",
         "local.test"},
        {"exempt prefix in upper case", "FILE:///tmp/x", "proxy.test:3128", "local.test", "p:1", 0, nullptr, nullptr},
        {"bypass only, platform list read", "http://a.test/", nullptr, "local.test", "p:1;q:2", 1, "p:1",
         "local.test"},
        {"scheme key entry", "http://a.test/", nullptr, nullptr, "ftp=f:21;http=h:8080;https=s:443", 1, "h:8080",
         nullptr},
        {"key as the last entry", "http://a.test/", nullptr, nullptr, "https=s:443;http=h:8080", 1, "h:8080",
         nullptr},
        {"other scheme only", "http://a.test/", nullptr, nullptr, "https=s:443", 1, nullptr, nullptr},
        {"no equals sign, two entries", "http://a.test/", nullptr, nullptr, "first:1;second:2", 1, "first:1",
         nullptr},
        {"no equals sign, one entry", "http://a.test/", nullptr, nullptr, "only:3", 1, "only:3", nullptr},
        {"scheme key with an empty entry", "http://a.test/", nullptr, nullptr, "http=;x:1", 1, nullptr, nullptr},
        {"empty list", "http://a.test/", nullptr, nullptr, "", 1, nullptr, nullptr},
        {"no platform list", "http://a.test/", nullptr, nullptr, nullptr, 1, nullptr, nullptr},
        {"prefix alone is not the exempt form", "file:", "proxy.test:3128", nullptr, nullptr, 0, "proxy.test:3128",
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        for (const char* name : ClearedVariables)
            unsetenv(name);
        if (c.proxyVariable != nullptr)
            setenv(HttpProxy::ProxyVariable, c.proxyVariable, 1);
        if (c.bypassVariable != nullptr)
            setenv(HttpProxy::BypassVariable, c.bypassVariable, 1);
        platformList = c.list;
        platformCalls = 0;
        InfoLines().clear();

        const HttpProxy::Choice choice = HttpProxy::Choose(c.url);
        EXPECT_EQ(platformCalls, c.expectedPlatformCalls);
        EXPECT_EQ(choice.hasProxy, c.expectedProxy != nullptr);
        if (c.expectedProxy != nullptr) {
            EXPECT_EQ(choice.proxy.c_str(), std::string(c.expectedProxy));
        }
        EXPECT_EQ(choice.hasNoProxy, c.expectedNoProxy != nullptr);
        if (c.expectedNoProxy != nullptr) {
            EXPECT_EQ(choice.noProxy.c_str(), std::string(c.expectedNoProxy));
        }
        // Every variable used is logged with its value; an exempt URL reads none.
        EXPECT_EQ(Logged(std::string(HttpProxy::ProxyVariable) + ": "),
                  c.proxyVariable != nullptr && c.expectedPlatformCalls == 0 && c.expectedProxy != nullptr);
        if (c.expectedProxy != nullptr && c.proxyVariable != nullptr) {
            EXPECT_TRUE(Logged(c.proxyVariable));
        }
        if (c.expectedNoProxy != nullptr) {
            EXPECT_TRUE(Logged(std::string(HttpProxy::BypassVariable) + ": " + c.expectedNoProxy));
        }
    }
}

// The proxy is used whole; its log line keeps neither the user name nor the password.
TEST_F(HttpProxyTest, TheLoggedProxyKeepsNoUserPart)
{
    setenv(HttpProxy::ProxyVariable, "http://user:password@proxy.test:3128", 1);
    const HttpProxy::Choice choice = HttpProxy::Choose("http://a.test/");
    EXPECT_EQ(std::string(choice.proxy.c_str()), "http://user:password@proxy.test:3128");
    EXPECT_TRUE(Logged(std::string(HttpProxy::ProxyVariable) + ": http://proxy.test:3128"));
    EXPECT_FALSE(Logged("password"));
    EXPECT_FALSE(Logged("user"));
}

TEST(HttpProxyList, EntryStopsAtTheSeparatorAndToleratesAnyPosition)
{
    const CoreString list = "a:1;b:2";
    EXPECT_EQ(HttpProxy::EntryFromList(list, 0), "a:1");
    EXPECT_EQ(HttpProxy::EntryFromList(list, 4), "b:2");
    EXPECT_EQ(HttpProxy::EntryFromList(list, 3), "");
    EXPECT_EQ(HttpProxy::EntryFromList(list, 7), "");
    EXPECT_EQ(HttpProxy::EntryFromList(list, 100), "");
}

// Real transfers of the web request through the loopback server in proxy mode: what reached
// it as an absolute URI, and how often the platform slot was asked.
TEST_F(HttpProxyTest, TransfersGoThroughTheChosenProxyOnly)
{
    HttpTest::Server proxy(HttpTest::Server::Mode::Proxy);
    ASSERT_TRUE(proxy.Started());
    proxy.SetRoute("/path", HttpTest::Route::Text(200, "OK", "proxied"));
    const std::string address = "127.0.0.1:" + std::to_string(proxy.Port());
    char pattern[] = "/tmp/engine_proxy_file_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string localFile = std::string(pattern) + "/local.txt";
    std::ofstream(localFile) << "local";
    // A closed loopback port: a transfer that is not proxied is refused, and nothing is looked up.
    const std::string remote = "http://127.0.0.1:" + std::to_string(HttpTest::ClosedPort()) + "/path";
    struct Case {
        const char* name;
        std::string url;
        const char* proxyVariable;
        const char* bypassVariable;
        std::string list;  // empty: the platform has none
        bool proxied;
        int platformCalls;
    } cases[] = {
        {"both variables", remote, address.c_str(), "bypassed.invalid", "", true, 0},
        {"upper-case exempt prefix", "FILE://" + localFile, address.c_str(), "bypassed.invalid", "", false, 0},
        {"plain-HTTP scheme key", remote, nullptr, nullptr, "https=127.0.0.1:1;http=" + address, true, 1},
        {"another scheme only", remote, nullptr, nullptr, "ftp=" + address, false, 1},
        {"two entries without a key", remote, nullptr, nullptr, address + ";127.0.0.1:1", true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.proxyVariable != nullptr)
            setenv(HttpProxy::ProxyVariable, c.proxyVariable, 1);
        if (c.bypassVariable != nullptr)
            setenv(HttpProxy::BypassVariable, c.bypassVariable, 1);
        platformList = c.list.empty() ? nullptr : c.list.c_str();
        platformCalls = 0;
        InfoLines().clear();
        const size_t before = proxy.Requests().size();
        WebRequest* request = WebRequest::Create(c.url.c_str(), nullptr, 0, {});
        request->Wait();
        const std::vector<HttpTest::ReceivedRequest> seen = proxy.Requests();
        EXPECT_EQ(seen.size() - before, c.proxied ? 1u : 0u);
        if (!c.proxied && c.url == remote) {
            EXPECT_EQ(request->Result(), CURLE_COULDNT_CONNECT);
        }
        if (c.proxied && seen.size() > before) {
            EXPECT_EQ(seen.back().target, c.url);
            EXPECT_EQ(request->Result(), 0);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(request->WaitForData()), request->WaitForSize()),
                      "proxied");
        }
        EXPECT_EQ(platformCalls, c.platformCalls);
        EXPECT_EQ(Logged(std::string(HttpProxy::ProxyVariable) + ": "), c.proxyVariable != nullptr && c.proxied);
        request->Release();
        unsetenv(HttpProxy::ProxyVariable);
        unsetenv(HttpProxy::BypassVariable);
    }
    std::remove(localFile.c_str());
    std::remove(pattern);
}

}  // namespace
