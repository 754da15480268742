#pragma once
// Internal to core/log/: the joins between the log's units. Promises nothing to callers.

#include <cstdint>

#include "core/log/report.h"

namespace Log::Internal {

// Calls every listener in insertion order with the message (and the error id when it is
// not 0) through the fixed listener formats.
void CallListeners(LogType type, int32_t errorId, const char* message);

// Makes the stream choice a printed line needs: nothing once chosen; before the project
// settings exist nothing either (the line goes to standard output unchosen); otherwise
// opens the log file or chooses standard output. Lines always go to stdout afterwards,
// which is redirected into the log file when one is open.
void PrepareStreamForLine();

}  // namespace Log::Internal
