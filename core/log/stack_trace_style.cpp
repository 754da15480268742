// The per-log-type stack-trace style table.
#include <atomic>

#include "core/log/log.h"

namespace {
// Before the project settings load, every log type asks for script traces (which are
// empty until a script runtime installs its provider) and prints the long form.
constinit std::atomic<int32_t> styles[StackTraceStyleEntryCount] = {1, 1, 1, 1, 1, 1};
}  // namespace

void Log::SetStackTraceStyle(int32_t entry, int32_t style)
{
    if (entry < 0 || entry >= StackTraceStyleEntryCount)
        return;
    styles[entry].store(style, std::memory_order_relaxed);
}

int32_t Log::GetStackTraceStyle(int32_t entry)
{
    if (entry < 0 || entry >= StackTraceStyleEntryCount)
        return static_cast<int32_t>(StackTraceStyle::None);
    return styles[entry].load(std::memory_order_relaxed);
}

void Log::SetAllStackTraceStyles(int32_t style)
{
    for (std::atomic<int32_t>& entry : styles)
        entry.store(style, std::memory_order_relaxed);
}
