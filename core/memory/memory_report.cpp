/*
 * Passes memory problems to the installed sink, or to Report while that is null; one atomic load
 * serves both the test and the call.
 */
#include "core/memory/memory_report.h"

#include <atomic>

#include "core/log/report.h"

namespace {
std::atomic<MemoryReportSink> installedSink{nullptr};
}

void SetMemoryReportSink(MemoryReportSink sink) { installedSink.store(sink, std::memory_order_release); }

void ReportMemoryProblem(const char* message, uint32_t mode, const char* file, int32_t line)
{
    if (MemoryReportSink sink = installedSink.load(std::memory_order_acquire))
        sink(message, mode, file, line);
    else
        Report(message, 0, file, line, mode, 0, 0, 0);
}
