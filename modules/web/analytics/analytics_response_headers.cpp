#include "modules/web/analytics/analytics_response_headers.h"

#include <cstring>
#include <string_view>

namespace {

void ReadStatusLine(std::string_view line, int32_t& status, bool& found)
{
    const size_t space = line.find(' ');
    if (space == std::string_view::npos)
        return;
    std::string_view word = line.substr(space + 1);
    word = word.substr(0, word.find(' '));
    int32_t code = 0;
    size_t digits = 0;
    while (digits < word.size() && word[digits] >= '0' && word[digits] <= '9') {
        code = code * 10 + (word[digits] - '0');
        if (code > AnalyticsResponseHeaders::LargestStatus)
            code = AnalyticsResponseHeaders::LargestStatus;
        ++digits;
    }
    if (digits == 0)
        return;
    status = code;
    found = true;
}

void ReadHeaderLine(std::string_view line, AnalyticsResponseHeaders::Map& headers)
{
    const size_t separator = line.find(AnalyticsResponseHeaders::NameValueSeparator);
    if (separator == std::string_view::npos)
        return;
    CoreString name(line.data(), separator);
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    const std::string_view value = line.substr(separator + std::strlen(AnalyticsResponseHeaders::NameValueSeparator));
    if (CoreString* present = headers.Find(name))
        present->assign(value.data(), value.size());
    else
        headers.Insert(name, CoreString(value.data(), value.size()));
}

}  // namespace

bool AnalyticsResponseHeaders::Parse(const char* text, size_t length, Map& headers, int32_t& status)
{
    status = DefaultStatus;
    bool found = false;
    const std::string_view all(text != nullptr ? text : "", text != nullptr ? length : 0);
    const size_t prefixLength = std::strlen(StatusLinePrefix);
    size_t start = 0;
    while (start < all.size()) {
        size_t end = all.find('\n', start);
        if (end == std::string_view::npos)
            end = all.size();
        std::string_view line = all.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.substr(0, prefixLength) == StatusLinePrefix)
            ReadStatusLine(line, status, found);
        else
            ReadHeaderLine(line, headers);
        start = end + 1;
    }
    return found;
}
