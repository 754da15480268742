#include "modules/web/http_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/log/log.h"
#include "modules/web/http_startup.h"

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

TEST(HttpProxyList, EntryStopsAtTheSeparatorAndToleratesAnyPosition)
{
    const CoreString list = "a:1;b:2";
    EXPECT_EQ(HttpProxy::EntryFromList(list, 0), "a:1");
    EXPECT_EQ(HttpProxy::EntryFromList(list, 4), "b:2");
    EXPECT_EQ(HttpProxy::EntryFromList(list, 3), "");
    EXPECT_EQ(HttpProxy::EntryFromList(list, 7), "");
    EXPECT_EQ(HttpProxy::EntryFromList(list, 100), "");
}

// Accepts one connection on 127.0.0.1, keeps its request line and answers an empty 200.
class OneShotRecorder {
public:
    OneShotRecorder()
    {
        listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bound = listener >= 0 && bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
                listen(listener, 1) == 0;
        socklen_t length = sizeof(address);
        if (bound && getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port = ntohs(address.sin_port);
        if (bound)
            worker = std::thread([this] { Serve(); });
    }
    ~OneShotRecorder()
    {
        if (listener >= 0)
            shutdown(listener, SHUT_RDWR);
        if (worker.joinable())
            worker.join();
        if (listener >= 0)
            close(listener);
    }
    bool bound = false;
    int port = 0;
    std::string requestLine;  // read after the transfer ends

private:
    void Serve()
    {
        const int connection = accept(listener, nullptr, nullptr);
        if (connection < 0)
            return;
        std::string head;
        char buffer[1024];
        while (head.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = recv(connection, buffer, sizeof(buffer), 0);
            if (n <= 0)
                break;
            head.append(buffer, static_cast<size_t>(n));
        }
        requestLine = head.substr(0, head.find("\r\n"));
        const char answer[] = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        (void)send(connection, answer, sizeof(answer) - 1, MSG_NOSIGNAL);
        close(connection);
    }
    int listener = -1;
    std::thread worker;
};

TEST_F(HttpProxyTest, ApplySendsTheTransferThroughTheFirstListEntry)
{
    OneShotRecorder proxy;
    ASSERT_TRUE(proxy.bound);
    const std::string list = "127.0.0.1:" + std::to_string(proxy.port) + ";127.0.0.1:1";
    platformList = list.c_str();

    HttpStartup::CoreRequestCreated();
    CURL* handle = curl_easy_init();
    ASSERT_NE(handle, nullptr);
    const char* url = "http://unresolvable.invalid/path?q=1";
    curl_easy_setopt(handle, CURLOPT_URL, url);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, 20L);
    HttpProxy::Apply(handle, url);
    const CURLcode result = curl_easy_perform(handle);
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(handle);
    HttpStartup::CoreRequestDestroyed();

    EXPECT_EQ(result, CURLE_OK) << curl_easy_strerror(result);
    EXPECT_EQ(status, 200);
    EXPECT_EQ(proxy.requestLine, std::string("GET ") + url + " HTTP/1.1");
    EXPECT_EQ(platformCalls, 1);
}

}  // namespace
