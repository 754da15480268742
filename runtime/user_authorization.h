#pragma once
// UserAuthorization: which kinds of user data (mode bits, one per kind) the user has granted
// the application, the kinds of the request in flight and that request's operation. A request
// stays pending until the platform's answer arrives through Complete; this desktop platform has
// no prompt of its own, so the answer comes from whoever completes it (the scripts' entry).
//
// Threads: main thread.

#include <cstdint>

class AsyncOperation;

namespace UserAuthorization {
// Whether every one of the bits is granted.
bool Has(uint32_t modeBits);
uint32_t GrantedBits();
uint32_t RequestedBits();
// A new operation the caller owns one reference of: completed at once when a request is
// already pending (after an error report) or when every bit is granted; else the pending one,
// of which the state keeps a second reference until Complete.
AsyncOperation* Request(uint32_t modeBits);
// granted adds the requested bits to the granted ones; the requested bits are cleared and the
// pending operation, if any, finishes and is released.
void Complete(bool granted);
// Forgets every grant and releases a pending request (the engine's final teardown, tests).
void Reset();
}  // namespace UserAuthorization
