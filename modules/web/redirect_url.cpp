/*
 * Resolves a location through libcurl's URL API and writes the target only on success.
 */
#include "modules/web/redirect_url.h"

#include <curl/curl.h>

#include <strings.h>

bool ResolveRedirectUrl(const CoreString& base, const CoreString& location, CoreString& target)
{
    CURLU* parsed = curl_url();
    if (parsed == nullptr)
        return false;
    bool resolved = false;
    // Setting a relative URL over an absolute one resolves it as a browser would.
    if (curl_url_set(parsed, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK &&
        curl_url_set(parsed, CURLUPART_URL, location.c_str(), 0) == CURLUE_OK) {
        // Both start as null, which curl_free accepts, so one clean-up path also serves a get that
        // failed or was never reached.
        char* scheme = nullptr;
        char* full = nullptr;
        if (curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
            (strcasecmp(scheme, "http") == 0 || strcasecmp(scheme, "https") == 0) &&
            curl_url_get(parsed, CURLUPART_URL, &full, 0) == CURLUE_OK) {
            // Copies the text, which curl_free releases below.
            target = full;
            resolved = true;
        }
        curl_free(full);
        curl_free(scheme);
    }
    curl_url_cleanup(parsed);
    return resolved;
}
