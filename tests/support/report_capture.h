#pragma once
// Test helper: collects the reports raised while it lives (mode and full text) and keeps the
// printer quiet. Captures nest: the innermost one collects, and when it ends it puts back the
// hooks it found, so the one around it collects again.

#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

#include "core/log/installed_log_hooks.h"
#include "core/log/log.h"

class ReportCapture {
public:
    struct Entry {
        uint32_t mode;
        std::string text;
        int32_t context = 0;  // the context object's instance id; 0 for none
        std::string file;     // the file and line the report names; "" and -1 for none
        int32_t line = -1;
    };

    ReportCapture() : outer(innermost), foundPrint(Log::InstalledPrintHook()), foundReport(Log::InstalledReportHook())
    {
        innermost = this;
        Log::SetPrintHook(&Quiet);
        Log::SetReportHook(&Keep);
    }
    ~ReportCapture()
    {
        if (innermost == this) {
            innermost = outer;
            Log::SetReportHook(foundReport);
            Log::SetPrintHook(foundPrint);
            return;
        }
        // Ended before a capture made inside it (an optional reset early): that one inherits
        // what this one found, so neither a dangling link nor this one's hooks are left.
        ReportCapture* inner = innermost;
        while (inner->outer != this)
            inner = inner->outer;
        inner->outer = outer;
        inner->foundPrint = foundPrint;
        inner->foundReport = foundReport;
    }
    ReportCapture(const ReportCapture&) = delete;
    ReportCapture& operator=(const ReportCapture&) = delete;

    const std::vector<Entry>& Reports() const { return entries; }
    size_t Count() const { return entries.size(); }
    void Clear() { entries.clear(); }
    // Number of reports whose text holds every one of the fragments.
    size_t CountContaining(std::initializer_list<const char*> fragments) const
    {
        size_t count = 0;
        for (const Entry& entry : entries) {
            bool all = true;
            for (const char* fragment : fragments)
                all = all && entry.text.find(fragment) != std::string::npos;
            count += all ? 1 : 0;
        }
        return count;
    }

private:
    static bool Quiet(int32_t, const char*, va_list) { return false; }
    static void Keep(const char* fullText, int32_t, const char* file, int32_t line, uint32_t mode, int32_t context,
                     uint32_t, uint32_t)
    {
        if (innermost != nullptr)
            innermost->entries.push_back(
                Entry{mode, fullText != nullptr ? fullText : "", context, file != nullptr ? file : "", line});
    }

    inline static ReportCapture* innermost = nullptr;
    ReportCapture* outer;
    LogPrintHook foundPrint;
    ReportHook foundReport;
    std::vector<Entry> entries;
};
