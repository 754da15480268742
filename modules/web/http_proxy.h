#pragma once
// Proxy choice of one libcurl transfer.
//
// Order: an exempt URL gets no proxy option; otherwise the engine's two environment
// variables (bypass list and proxy address) are used when set; without the proxy variable
// the platform's proxy list for the current user is read through a function slot. Linux
// has no such per-user setting, so nothing fills the slot there; when no step sets a proxy,
// libcurl still applies the conventional proxy variables of the environment by itself.

#include "core/containers/core_string.h"

namespace HttpProxy {

// The bypass list (CURLOPT_NOPROXY form) and the proxy address. libcurl reads the
// conventional lower-case and upper-case proxy variables on its own; these names are the
// engine's so that neither overrides the other by accident.
constexpr const char* BypassVariable = "ENGINE_HTTP_PROXY_BYPASS";
constexpr const char* ProxyVariable = "ENGINE_HTTP_PROXY";
// Compared ASCII case-insensitively. Local files are never proxied, by libcurl either.
constexpr const char* ExemptUrlPrefix = "file://";
// The platform list is either "host:port;..." for every scheme or "scheme=host:port;...".
constexpr const char* SchemeKey = "http=";
constexpr char ListSeparator = ';';

// Answers the current user's proxy list as UTF-8 text in list, or false when there is none.
using PlatformProxyList = bool (*)(CoreString& list);
// Installs the platform slot; null empties it.
void SetPlatformProxyList(PlatformProxyList source);

struct Choice {
    bool hasNoProxy = false;
    bool hasProxy = false;
    CoreString noProxy;
    CoreString proxy;
};

// The options a transfer of url gets, logging each environment variable used with its
// value. A null url counts as not exempt; an empty list or list entry sets no proxy.
Choice Choose(const char* url);

// Sets CURLOPT_NOPROXY and CURLOPT_PROXY of the libcurl easy handle (a CURL*) from
// Choose(url); options not chosen are left untouched.
void Apply(void* easyHandle, const char* url);

// The list entry that starts at position: up to the next separator, or the rest of list.
CoreString EntryFromList(const CoreString& list, size_t position);

}  // namespace HttpProxy
