#pragma once
// Internal to the memory manager and its allocators; promises nothing to other units.
// Their errors and warnings leave through one function so that tests can observe them
// without depending on the log's output. By default they go to Report.

#include <cstdint>

using MemoryReportSink = void (*)(const char* message, uint32_t mode, const char* file, int32_t line);

// Null restores the default (Report).
void SetMemoryReportSink(MemoryReportSink sink);

void ReportMemoryProblem(const char* message, uint32_t mode, const char* file = __builtin_FILE(),
                         int32_t line = __builtin_LINE());
