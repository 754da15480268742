#include "modules/web/http_proxy.h"

#include <curl/curl.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "core/log/report.h"
#include "core/text/url_for_log.h"

namespace HttpProxy {
namespace {

std::atomic<PlatformProxyList> platformSource{nullptr};

char AsciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool StartsWithAsciiNoCase(const char* text, const char* prefix)
{
    for (; *prefix != '\0'; ++text, ++prefix) {
        if (*text == '\0' || AsciiLower(*text) != AsciiLower(*prefix))
            return false;
    }
    return true;
}

}  // namespace

void SetPlatformProxyList(PlatformProxyList source)
{
    platformSource.store(source, std::memory_order_release);
}

CoreString EntryFromList(const CoreString& list, size_t position)
{
    if (position >= list.size())
        return CoreString();
    const size_t end = list.find(ListSeparator, position);
    return list.substr(position, end == CoreString::npos ? CoreString::npos : end - position);
}

Choice Choose(const char* url)
{
    Choice choice;
    if (url != nullptr && StartsWithAsciiNoCase(url, ExemptUrlPrefix))
        return choice;

    if (const char* bypass = std::getenv(BypassVariable)) {
        LogInfo("HTTP proxy bypass from %s: %s", BypassVariable, bypass);
        choice.hasNoProxy = true;
        choice.noProxy = bypass;
    }
    if (const char* proxy = std::getenv(ProxyVariable)) {
        // The address may carry a user name and password: the log keeps neither.
        LogInfo("HTTP proxy from %s: %s", ProxyVariable, UrlForLog::Cut(proxy).c_str());
        choice.hasProxy = true;
        choice.proxy = proxy;
        return choice;
    }

    const PlatformProxyList source = platformSource.load(std::memory_order_acquire);
    CoreString list;
    if (source == nullptr || !source(list) || list.empty())
        return choice;
    const size_t key = list.find(SchemeKey);
    if (key != CoreString::npos)
        choice.proxy = EntryFromList(list, key + std::strlen(SchemeKey));
    else if (list.find('=') == CoreString::npos)
        choice.proxy = EntryFromList(list, 0);
    // An empty proxy option would also switch off libcurl's own environment proxies, which
    // an empty list entry never asks for.
    choice.hasProxy = !choice.proxy.empty();
    return choice;
}

void Apply(CURL* handle, const char* url)
{
    const Choice choice = Choose(url);
    // libcurl copies option strings, so the choice may end with this call.
    if (choice.hasNoProxy)
        curl_easy_setopt(handle, CURLOPT_NOPROXY, choice.noProxy.c_str());
    if (choice.hasProxy)
        curl_easy_setopt(handle, CURLOPT_PROXY, choice.proxy.c_str());
}

}  // namespace HttpProxy
