#pragma once
// GlobalCallbacks: the process-wide table of 51 numbered event lists (0 to 50).
//
// The block lives in static storage for the whole process and is zero at start, so
// modules may register from static initialisers. Each list has one fixed argument list
// that its raising site passes; a listener's function must match it. Lists are raised on
// the main thread, except list 46, which Log::Write raises on whichever thread reports:
// its listeners must be thread-safe and registered before worker threads start.

#include <cstdint>

#include "core/containers/callback_array.h"
#include "core/log/report.h"

struct GlobalCallbacks {
    static constexpr int32_t ListCount = 51;

    // List 46: a log message was dispatched.
    static constexpr int32_t LogMessageDispatched = 46;
    using LogMessageCallback = void (*)(const char* message, const char* stackTrace, LogType type,
                                        bool isMainThread);

    static GlobalCallbacks& Get();

    CallbackArray64& operator[](int32_t list) { return lists[list]; }

    CallbackArray64 lists[ListCount];
};
