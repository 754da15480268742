#pragma once
// Test helper: collects the texts of the reports raised while it lives, through a log
// listener. One capture at a time; the listener list is removed with it.

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "core/log/log.h"

class ReportCapture {
public:
    ReportCapture()
    {
        texts().clear();
        Log::AddListener(&Listen);
    }
    ~ReportCapture() { Log::RemoveAllListeners(); }
    ReportCapture(const ReportCapture&) = delete;
    ReportCapture& operator=(const ReportCapture&) = delete;

    const std::vector<std::string>& Texts() const { return texts(); }

private:
    static std::vector<std::string>& texts()
    {
        static std::vector<std::string> collected;
        return collected;
    }
    static uint8_t Listen(LogType, const char* format, va_list arguments)
    {
        char buffer[2048];
        std::vsnprintf(buffer, sizeof(buffer), format, arguments);
        texts().push_back(buffer);
        return 0;
    }
};
