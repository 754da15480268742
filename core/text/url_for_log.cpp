#include "core/text/url_for_log.h"

#include <cstring>

namespace UrlForLog {

CoreString Cut(const char* address)
{
    if (address == nullptr)
        return CoreString();
    // The query and the fragment go first: a '@' or "://" inside them says nothing about the
    // parts before.
    const CoreString whole(address, std::strcspn(address, "?#"));
    size_t authorityStart = 0;
    const size_t schemeEnd = whole.find("://");
    if (schemeEnd != CoreString::npos && whole.find('/') > schemeEnd)
        authorityStart = schemeEnd + 3;
    size_t authorityEnd = whole.find('/', authorityStart);
    if (authorityEnd == CoreString::npos)
        authorityEnd = whole.size();
    // The last '@' of the authority ends the user part (a password may hold '@' itself).
    const size_t at = whole.rfind('@', authorityEnd == 0 ? 0 : authorityEnd - 1);
    CoreString cut = whole.substr(0, authorityStart);
    if (at != CoreString::npos && at >= authorityStart && at < authorityEnd)
        cut += whole.substr(at + 1);
    else
        cut += whole.substr(authorityStart);
    return cut;
}

CoreString CutIn(const CoreString& text, const char* address)
{
    if (address == nullptr || *address == '\0')
        return text;
    const CoreString cut = Cut(address);
    const size_t length = std::strlen(address);
    CoreString result;
    size_t from = 0;
    for (size_t found = text.find(address); found != CoreString::npos; found = text.find(address, from)) {
        result += text.substr(from, found - from);
        result += cut;
        from = found + length;
    }
    result += text.substr(from);
    return result;
}

}  // namespace UrlForLog
