#include "modules/web/web_header_map.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>

#include "modules/web/web_request_error.h"

namespace {

char FoldCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Negative, zero or positive as a sorts before, with or after b, case folded.
int CompareFolded(const char* a, size_t aLength, const char* b, size_t bLength)
{
    const size_t common = std::min(aLength, bLength);
    for (size_t i = 0; i < common; ++i) {
        const unsigned char x = static_cast<unsigned char>(FoldCase(a[i]));
        const unsigned char y = static_cast<unsigned char>(FoldCase(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    return aLength == bLength ? 0 : (aLength < bLength ? -1 : 1);
}

bool IsTokenSeparator(char c) { return std::strchr("()<>@,;:\\\"/[]?={}", c) != nullptr; }

bool IsWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The headers whose lines the transport or libcurl writes itself: framing, connection
// handling, the host, and what a browser would never let a page claim.
constexpr std::string_view ForbiddenNames[] = {
    "accept-charset", "accept-encoding", "access-control-request-headers", "access-control-request-method",
    "connection",     "content-length",  "cookie",                         "cookie2",
    "date",           "expect",          "host",                           "keep-alive",
    "origin",         "referer",         "te",                             "trailer",
    "transfer-encoding", "upgrade",      "via",
};
static_assert(std::size(ForbiddenNames) == 19, "the fixed list of headers scripts may not set");

}  // namespace

WebHeaderMap::Storage::iterator WebHeaderMap::LowerBound(const char* name, size_t length)
{
    return std::lower_bound(entries.begin(), entries.end(), std::string_view(name, length),
                            [](const Entry& entry, std::string_view wanted) {
                                return CompareFolded(entry.first.data(), entry.first.size(), wanted.data(),
                                                     wanted.size()) < 0;
                            });
}

const CoreString* WebHeaderMap::Find(const char* name, size_t nameLength) const
{
    auto found = const_cast<WebHeaderMap*>(this)->LowerBound(name, nameLength);
    if (found == entries.end() || CompareFolded(found->first.data(), found->first.size(), name, nameLength) != 0)
        return nullptr;
    return &found->second;
}

int32_t WebHeaderMap::Set(const CoreString& name, const CoreString& value, bool replace)
{
    auto found = LowerBound(name.data(), name.size());
    if (found == entries.end() || CompareFolded(found->first.data(), found->first.size(), name.data(), name.size()) != 0)
        entries.insert(found, Entry(name, value));
    else if (replace)
        found->second = value;
    else {
        found->second += ListSeparator;
        found->second += value;
    }
    return WebError::Ok;
}

int32_t WebHeaderMap::SetChecked(const CoreString& name, const CoreString& value, bool replace)
{
    if (!IsValidHeaderName(name.data(), name.size()))
        return WebError::InvalidHeaderName;
    if (!IsValidHeaderValue(value.data(), value.size(), false))
        return WebError::InvalidHeaderValue;
    // Compared without case: the map folds case, so "host" names the same header as "Host".
    if (IsForbiddenName(name.data(), name.size()))
        return WebError::HeaderNotAllowed;
    return Set(name, value, replace);
}

bool WebHeaderMap::IsValidHeaderName(const char* name, size_t length)
{
    if (length == 0)
        return false;
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c < 33 || c > 126 || IsTokenSeparator(static_cast<char>(c)))
            return false;
    }
    return true;
}

bool WebHeaderMap::IsValidHeaderValue(const char* value, size_t length, bool allowComments)
{
    bool inQuotes = false;
    int32_t depth = 0;
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(value[i]);
        if (c == '\\') {
            if (!inQuotes || i + 1 >= length)
                return false;
            ++i;  // the escaped byte is part of the value, whatever it is
            const unsigned char escaped = static_cast<unsigned char>(value[i]);
            if (escaped < 32 || escaped > 126)
                return false;
            continue;
        }
        if (c == '"') {
            inQuotes = !inQuotes;
            continue;
        }
        if (c == '\r') {
            if (i + 2 >= length || value[i + 1] != '\n' || (value[i + 2] != ' ' && value[i + 2] != '\t'))
                return false;
            i += 2;
            continue;
        }
        if (!inQuotes && c == '(') {
            if (!allowComments)
                return false;
            ++depth;
            continue;
        }
        if (!inQuotes && c == ')') {
            if (--depth < 0)
                return false;
            continue;
        }
        if (c < 32 || c > 126)
            return false;
    }
    return !inQuotes && depth == 0;
}

bool WebHeaderMap::IsForbiddenName(const char* name, size_t length)
{
    for (std::string_view forbidden : ForbiddenNames)
        if (CompareFolded(forbidden.data(), forbidden.size(), name, length) == 0)
            return true;
    return false;
}

void WebHeaderMap::ParseLine(const char* text, size_t length)
{
    for (size_t i = 0; i < length; ++i)
        if (!IsWhiteSpace(text[i])) {
            ParseBlock(text, length);
            return;
        }
}

void WebHeaderMap::ParseBlock(const char* text, size_t length)
{
    size_t position = 0;
    while (position < length) {
        while (position < length && (text[position] == '\r' || text[position] == '\n'))
            ++position;
        const size_t lineStart = position;
        size_t colon = position;
        while (colon < length && text[colon] != ':' && text[colon] != '\r' && text[colon] != '\n')
            ++colon;
        if (colon >= length)
            return;
        if (text[colon] != ':') {
            // A line without a colon (the status line): skipped.
            position = colon;
            continue;
        }
        size_t valueStart = colon + 1;
        while (valueStart < length && (text[valueStart] == ' ' || text[valueStart] == '\t'))
            ++valueStart;
        size_t valueEnd = valueStart;
        while (valueEnd < length && text[valueEnd] != '\r' && text[valueEnd] != '\n')
            ++valueEnd;
        const CoreString name(text + lineStart, colon - lineStart);
        const CoreString value(text + valueStart, valueEnd - valueStart);
        Set(name, value, value.empty());
        position = valueEnd;
    }
}
