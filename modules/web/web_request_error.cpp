#include "modules/web/web_request_error.h"

#include <iterator>

namespace {

// Indexed by code - 2. Codes 4, 35, 37 and 38 are never produced by the module but keep
// their texts, so a code read back from a script always has one.
constexpr const char* Messages[] = {
    "Unknown error",                                   // 2
    "Cannot make a transfer handle",                   // 3
    "Unsupported protocol",                            // 4
    "Malformed URL",                                   // 5
    "Cannot resolve the proxy",                        // 6
    "Cannot resolve the destination host",             // 7
    "Cannot connect to the destination host",          // 8
    "Access denied",                                   // 9
    "The server answered with an HTTP error",          // 10
    "Failed writing the received data",                // 11
    "Failed reading the data to send",                 // 12
    "Out of memory",                                   // 13
    "The request timed out",                           // 14
    "The HTTP POST failed",                            // 15
    "The TLS handshake failed",                        // 16
    "The request was aborted",                         // 17
    "Too many redirects",                              // 18
    "No data received",                                // 19
    "The TLS backend is not available or failed",      // 20
    "Failed sending data to the peer",                 // 21
    "Failed receiving data from the peer",             // 22
    "Problem with the local client certificate",       // 23
    "Cannot use the specified cipher",                 // 24
    "The server certificate could not be verified",    // 25
    "Unrecognised or bad content encoding",            // 26
    "Login denied",                                    // 27
    "The TLS connection could not be shut down",       // 28
    "The redirect limit is out of range",              // 29
    "A redirect came without a location header",       // 30
    "The request can no longer be modified",           // 31
    "Invalid header name",                             // 32
    "Invalid header value",                            // 33
    "This header may not be set",                      // 34
    "Unable to complete the request",                  // 35
    "The request method is not supported",             // 36
    "The request was refused",                         // 37
    "The response could not be processed",             // 38
};
static_assert(std::size(Messages) == WebError::LastCode - 1, "one message per code from 2 to 38");

struct CurlMapping {
    int32_t curlResult;
    int32_t code;
};

// libcurl's numbers (CURLE_*) written out, as they are part of libcurl's stable interface.
constexpr CurlMapping CurlMappings[] = {
    {0, 0},   {2, 3},   {3, 5},   {5, 6},   {6, 7},   {7, 8},   {9, 9},   {22, 10}, {23, 11},
    {26, 12}, {27, 13}, {28, 14}, {34, 15}, {35, 16}, {42, 17}, {47, 18}, {52, 19}, {53, 20},
    {54, 20}, {55, 21}, {56, 22}, {58, 23}, {59, 24}, {60, 25}, {61, 26}, {64, 20}, {66, 20},
    {67, 27}, {80, 28},
};

}  // namespace

const char* WebRequestErrorMessage(int32_t code)
{
    if (code < 2 || code > WebError::LastCode)
        return nullptr;
    return Messages[code - 2];
}

int32_t CurlResultToWebError(int32_t curlResult)
{
    for (const CurlMapping& mapping : CurlMappings)
        if (mapping.curlResult == curlResult)
            return mapping.code;
    return WebError::Unknown;
}
