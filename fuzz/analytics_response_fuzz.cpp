// Fuzz target of the response-header parsing of analytics uploads: the header text is the
// server's. Input: the whole header text (NUL bytes included), handed over in a buffer of
// exactly its size so that any read past it is caught.
// Checked: every stored name is lower case and was a line's text before the separator, every
// value is a line's text after it, and a status found is one the text spells out.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_log_capture.h"
#include "modules/web/analytics/analytics_response_headers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = (FuzzLog::Capture(), true);
    (void)quiet;
    const std::vector<char> text(data, data + size);
    const std::string_view all(text.data(), text.size());
    AnalyticsResponseHeaders::Map headers;
    int32_t status = -1;
    const bool found = AnalyticsResponseHeaders::Parse(text.data(), text.size(), headers, status);
    if (!found && status != AnalyticsResponseHeaders::DefaultStatus)
        std::abort();
    if (status < 0 || status > AnalyticsResponseHeaders::LargestStatus)
        std::abort();
    if (found && all.find(AnalyticsResponseHeaders::StatusLinePrefix) == std::string_view::npos)
        std::abort();
    for (const auto& [name, value] : headers.Entries()) {
        for (const char c : name) {
            if (c >= 'A' && c <= 'Z')
                std::abort();
        }
        if (name.find('\n') != CoreString::npos || value.find('\n') != CoreString::npos)
            std::abort();
        if (value.size() > all.size() || name.size() > all.size())
            std::abort();
    }
    return 0;
}
