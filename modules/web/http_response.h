#pragma once
// HttpResponse: what one transfer (one redirect hop) of a web request module request
// received: its status and its header lines.
//
// Status classes: a redirect is a status from RedirectFirst to RedirectLast except 304 (not
// modified) and 306 (unused); a redirect from SwitchToGetFirst to SwitchToGetLast turns the
// next hop into a GET; a status at or above ErrorThreshold is an error.

#include <cstdint>

#include "core/containers/core_string.h"
#include "modules/web/web_header_map.h"

class HttpResponse {
public:
    static constexpr int32_t RedirectFirst = 300;
    static constexpr int32_t RedirectLast = 399;
    static constexpr int32_t SwitchToGetFirst = 301;
    static constexpr int32_t SwitchToGetLast = 303;
    static constexpr int32_t ResendBodyStatus = 307;
    static constexpr int32_t ErrorThreshold = 400;

    static bool IsRedirectStatus(int64_t status)
    {
        return status >= RedirectFirst && status <= RedirectLast && status != 304 && status != 306;
    }
    static bool IsSwitchToGetStatus(int64_t status) { return status >= SwitchToGetFirst && status <= SwitchToGetLast; }

    int32_t Status() const { return status; }
    void SetStatus(int32_t value) { status = value; }
    bool IsRedirect() const { return IsRedirectStatus(status); }
    // Every status but a redirect ends the run loop: an informational 100 or 101 that came
    // last is taken as final, so the loop never repeats the same URL for ever.
    bool IsFinal() const { return !IsRedirect(); }
    bool IsError() const { return status >= ErrorThreshold; }

    WebHeaderMap& Headers() { return headers; }
    const WebHeaderMap& Headers() const { return headers; }

private:
    int32_t status = 0;
    WebHeaderMap headers;
};
