#include "core/log/fatal_error.h"

#include <cstdio>
#include <cstdlib>

[[noreturn]] void FatalError(FatalErrorCode code, const char* message)
{
    // The log prints to stdout; what it holds goes out before the process ends.
    std::fflush(stdout);
    std::fprintf(stderr, "Fatal error %d: %s\n", static_cast<int>(code), message != nullptr ? message : "");
    std::fflush(stderr);
    std::abort();
}
