#pragma once
// The web request module's error codes (0 to 38), their message texts, and the mapping of
// libcurl's result numbers onto them. Results 0 and 1 are successes; every other code ends a
// request in its error state.

#include <cstdint>

namespace WebError {
constexpr int32_t Ok = 0;
// The download handler satisfied the request itself (for example from the cache).
constexpr int32_t OkWithoutTransfer = 1;
constexpr int32_t Unknown = 2;
constexpr int32_t NoTransferHandle = 3;
constexpr int32_t WriteError = 11;
constexpr int32_t OutOfMemory = 13;
constexpr int32_t Aborted = 17;
constexpr int32_t TooManyRedirects = 18;
constexpr int32_t NoDataReceived = 19;
constexpr int32_t RedirectLimitOutOfRange = 29;
constexpr int32_t RedirectWithoutLocation = 30;
constexpr int32_t NotModifiable = 31;
constexpr int32_t InvalidHeaderName = 32;
constexpr int32_t InvalidHeaderValue = 33;
constexpr int32_t HeaderNotAllowed = 34;
constexpr int32_t MethodNotSupported = 36;
constexpr int32_t LastCode = 38;

constexpr bool IsSuccess(int32_t code) { return code == Ok || code == OkWithoutTransfer; }
}  // namespace WebError

// The message of codes 2 to 38; null for every other code (0 and 1 included).
const char* WebRequestErrorMessage(int32_t code);

// The module code of a libcurl result number (CURLcode); 2 for results without their own.
int32_t CurlResultToWebError(int32_t curlResult);
