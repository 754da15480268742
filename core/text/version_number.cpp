#include "core/text/version_number.h"

#include <limits>

#include "core/log/report.h"
#include "core/text/format_string.h"

namespace {

// One report per failed parse: the problem, the character and the whole text.
void ReportUnexpected(const char* text, const char* expected, char found)
{
    ReportAt(FormatString("Parsing the version \"%s\": expected %s, found '%c'", text, expected, found).c_str(),
             ReportMode::Error);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A run of decimal digits at cursor; false at the end of the text. A value beyond the field's
// range saturates instead of wrapping.
bool ReadNumber(const char* text, const char*& cursor, int32_t& field, bool& failed)
{
    if (*cursor == 0)
        return false;
    if (!IsDigit(*cursor)) {
        ReportUnexpected(text, "a digit", *cursor);
        failed = true;
        return false;
    }
    int64_t value = 0;
    for (; IsDigit(*cursor); ++cursor) {
        value = value * 10 + (*cursor - '0');
        if (value > std::numeric_limits<int32_t>::max())
            value = std::numeric_limits<int32_t>::max();
    }
    field = static_cast<int32_t>(value);
    return true;
}

bool ReadDot(const char* text, const char*& cursor, bool& failed)
{
    if (*cursor == 0)
        return false;
    if (*cursor != '.') {
        ReportUnexpected(text, "'.'", *cursor);
        failed = true;
        return false;
    }
    ++cursor;
    return true;
}

bool ReleaseTypeOf(char letter, int32_t& type)
{
    switch (letter) {
    case 'a': case 'A': type = static_cast<int32_t>(VersionNumber::ReleaseType::Alpha); return true;
    case 'b': case 'B': type = static_cast<int32_t>(VersionNumber::ReleaseType::Beta); return true;
    case 'f': case 'F': type = static_cast<int32_t>(VersionNumber::ReleaseType::Final); return true;
    case 'p': case 'P': type = static_cast<int32_t>(VersionNumber::ReleaseType::Patch); return true;
    case 'x': case 'X': type = static_cast<int32_t>(VersionNumber::ReleaseType::Experimental); return true;
    default: return false;
    }
}

}  // namespace

VersionNumber VersionNumber::Parse(const char* text)
{
    VersionNumber version;
    version.releaseType = static_cast<int32_t>(ReleaseType::Final);
    if (text == nullptr)
        return version;
    const char* cursor = text;
    bool failed = false;
    // Until the letter is read, a stop leaves the release type at its 'f' default; a failure
    // before it leaves every later field 0, the release type included.
    const auto stop = [&]() {
        if (failed)
            version.releaseType = 0;
        return version;
    };
    if (!ReadNumber(text, cursor, version.major, failed) || !ReadDot(text, cursor, failed) ||
        !ReadNumber(text, cursor, version.minor, failed) || !ReadDot(text, cursor, failed) ||
        !ReadNumber(text, cursor, version.patch, failed))
        return stop();
    if (*cursor == 0)
        return version;
    if (!ReleaseTypeOf(*cursor, version.releaseType)) {
        ReportUnexpected(text, "a release type (a, b, f, p or x)", *cursor);
        version.releaseType = 0;
        return version;
    }
    const char letter = *cursor++;
    if (letter == 'x' || letter == 'X')
        return version;
    ReadNumber(text, cursor, version.revision, failed);
    return version;
}

bool VersionNumber::Less(const VersionNumber& a, const VersionNumber& b)
{
    const int32_t left[] = {a.major, a.minor, a.patch, a.releaseType, a.revision};
    const int32_t right[] = {b.major, b.minor, b.patch, b.releaseType, b.revision};
    for (int index = 0; index < 5; ++index)
        if (left[index] != right[index])
            return left[index] < right[index];
    return false;
}
