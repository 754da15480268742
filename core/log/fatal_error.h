#pragma once
// FatalError: the one way the engine ends the process on a failure it cannot go on from.
// Whoever calls it has already reported the cause through the log where the log can still
// run; FatalError itself neither allocates nor reports (it may be reached from inside the
// memory manager or the log), it writes one line with the code to stderr and aborts.

#include <cstdint>

// Written out in the line FatalError prints; new causes take the next number.
enum class FatalErrorCode : int32_t {
    OutOfMemory = 1,          // an allocation that may not fail found no memory
    StaticAreaExhausted = 2,  // the memory manager's static area is too small for its objects
};

[[noreturn]] void FatalError(FatalErrorCode code, const char* message);
