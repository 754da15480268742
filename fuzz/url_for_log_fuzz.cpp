// Fuzz target of the logged form of a URL or proxy address.
//
// Input: the address text (cut at its first NUL, as the C string a request holds). The cut
// form must be no longer than the address, hold no '?' or '#', and contain no '@' before its first '/' after the scheme (no user part). A text
// that is the address itself must become the cut form.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/text/url_for_log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string address(reinterpret_cast<const char*>(data), size);
    const char* text = address.c_str();
    const CoreString cut = UrlForLog::Cut(text);
    const std::string_view logged(cut.data(), cut.size());
    if (logged.size() > std::string_view(text).size() || logged.find_first_of("?#") != std::string_view::npos)
        std::abort();
    const size_t scheme = logged.find("://");
    const size_t authorityStart = scheme != std::string_view::npos && logged.find('/') > scheme ? scheme + 3 : 0;
    const size_t authorityEnd = logged.find('/', authorityStart);
    const std::string_view authority = logged.substr(authorityStart, authorityEnd == std::string_view::npos
                                                                         ? std::string_view::npos
                                                                         : authorityEnd - authorityStart);
    if (authority.find('@') != std::string_view::npos)
        std::abort();
    // A text that is the address itself becomes the cut form.
    const CoreString whole = UrlForLog::CutIn(CoreString(text), text);
    if (*text != '\0' && std::string_view(whole.data(), whole.size()) != logged)
        std::abort();
    return 0;
}
