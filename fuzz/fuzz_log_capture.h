#pragma once
// The log of a fuzz target: reports are counted and never printed, so that a run's output is
// libFuzzer's own (a reader that reports every refusal would otherwise write its reports for
// every input). Capture installs both hooks once for the process, as at start-up.

#include <cstdarg>
#include <cstdint>

#include "core/log/log.h"

namespace FuzzLog {

inline uint32_t reportCount = 0;

inline bool QuietPrint(int32_t, const char*, va_list) { return false; }
inline void CountReport(const char*, int32_t, const char*, int32_t, uint32_t, int32_t, uint32_t, uint32_t)
{
    ++reportCount;
}

inline void Capture()
{
    static const bool installed = (Log::SetPrintHook(&QuietPrint), Log::SetReportHook(&CountReport), true);
    (void)installed;
}

}  // namespace FuzzLog
