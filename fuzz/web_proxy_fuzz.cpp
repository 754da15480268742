// Fuzz target of the proxy choice over the platform's proxy list text.
//
// Input: the text up to the first line feed is the URL, the rest is the list the platform
// slot answers (NUL bytes included). The engine's proxy variables are cleared, so the list
// decides. A chosen proxy must be a piece of the list without the separator, and an exempt
// URL must read no list at all.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/fuzz_log_capture.h"
#include "modules/web/http_proxy.h"

namespace {

std::string_view currentList;
int listCalls = 0;

bool FuzzedList(CoreString& list)
{
    ++listCalls;
    list.assign(currentList.data(), currentList.size());
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool prepared = [] {
        FuzzLog::Capture();
        unsetenv(HttpProxy::ProxyVariable);
        unsetenv(HttpProxy::BypassVariable);
        HttpProxy::SetPlatformProxyList(&FuzzedList);
        return true;
    }();
    (void)prepared;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t lineEnd = input.find('\n');
    const std::string url(input.substr(0, lineEnd));
    currentList = lineEnd == std::string_view::npos ? std::string_view() : input.substr(lineEnd + 1);
    listCalls = 0;

    const HttpProxy::Choice choice = HttpProxy::Choose(url.c_str());
    if (choice.hasNoProxy)
        std::abort();
    if (choice.hasProxy) {
        const std::string_view proxy(choice.proxy.data(), choice.proxy.size());
        if (proxy.empty() || proxy.find(HttpProxy::ListSeparator) != std::string_view::npos ||
            currentList.find(proxy) == std::string_view::npos)
            std::abort();
    }
    if (listCalls > 1)
        std::abort();
    return 0;
}
