#pragma once
// Test helper: collects the informational lines printed while it lives (LogInfo), beside the
// reports a ReportCapture keeps, and keeps the printer quiet. One at a time per process; when it
// ends it puts back the print hook it found, so a capture around it stays quiet.

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "core/log/installed_log_hooks.h"
#include "core/log/log.h"

class PrintedLines {
public:
    PrintedLines() : found(Log::InstalledPrintHook())
    {
        lines().clear();
        Log::SetPrintHook(&Keep);
    }
    ~PrintedLines() { Log::SetPrintHook(found); }
    PrintedLines(const PrintedLines&) = delete;
    PrintedLines& operator=(const PrintedLines&) = delete;

    size_t CountContaining(std::initializer_list<const char*> fragments) const
    {
        size_t count = 0;
        for (const std::string& line : lines()) {
            bool all = true;
            for (const char* fragment : fragments)
                all = all && line.find(fragment) != std::string::npos;
            count += all ? 1 : 0;
        }
        return count;
    }
    size_t Count() const { return lines().size(); }

private:
    LogPrintHook found;

    static std::vector<std::string>& lines()
    {
        static std::vector<std::string> kept;
        return kept;
    }
    static bool Keep(int32_t, const char* format, va_list arguments)
    {
        char text[2048];
        va_list copy;
        va_copy(copy, arguments);
        std::vsnprintf(text, sizeof(text), format, copy);
        va_end(copy);
        lines().emplace_back(text);
        return false;
    }
};
