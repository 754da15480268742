/*
 * Compares, edits, joins and splits strings byte by byte, with case folding limited to ASCII. The
 * comparisons are templates over a folding function, so the exact and the case-blind variants
 * share one body. C strings that may be null pass through ViewOf in the joining and replacing
 * functions; the comparing functions read their pointers directly and need real texts. Results are
 * built in new strings, apart from StringReplaceAll, which changes its argument, and SplitByChar,
 * which appends to the caller's vector.
 */
#include "core/text/string_utilities.h"

#include <algorithm>
#include <cstring>

#include "core/log/report.h"

namespace {

// Changes only 'A' to 'Z' and ignores the locale, so the bytes of multi-byte UTF-8 characters stay
// as they are.
inline unsigned char FoldCase(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

inline unsigned char AsIs(unsigned char c)
{
    return c;
}

// A string_view must not be built from a null pointer, so null becomes the empty view.
inline std::string_view ViewOf(const char* text)
{
    return text != nullptr ? std::string_view(text) : std::string_view();
}

CoreString ConcatViews(std::string_view a, std::string_view b)
{
    CoreString joined;
    joined.reserve(a.size() + b.size());
    joined.append(a);
    joined.append(b);
    return joined;
}

// Answers the difference of the first unequal bytes, not just -1 or 1: "ab" against "abc" gives 0
// - 99 = -99. Bytes are compared unsigned, so those from 0x80 up sort after ASCII.
template <unsigned char (*Fold)(unsigned char)>
int CompareTexts(const char* a, const char* b, size_t n)
{
    const auto* left = reinterpret_cast<const unsigned char*>(a);
    const auto* right = reinterpret_cast<const unsigned char*>(b);
    for (size_t i = 0; i < n; ++i) {
        const int difference = static_cast<int>(Fold(left[i])) - static_cast<int>(Fold(right[i]));
        // With no difference, a NUL on the left means that both texts end here; going on would
        // read past them.
        if (difference != 0 || left[i] == 0)
            return difference;
    }
    return 0;
}

template <unsigned char (*Fold)(unsigned char)>
bool StartsWith(const char* text, const char* prefix)
{
    const auto* t = reinterpret_cast<const unsigned char*>(text);
    const auto* p = reinterpret_cast<const unsigned char*>(prefix);
    for (; *p != 0; ++p, ++t) {
        // A shorter text fails here at its NUL, which no prefix character matches.
        if (Fold(*t) != Fold(*p))
            return false;
    }
    return true;
}

template <unsigned char (*Fold)(unsigned char)>
bool EndsWith(const char* text, size_t textLength, const char* suffix, size_t suffixLength)
{
    // Also guards the subtraction below, which would wrap for a suffix longer than the text. An
    // empty suffix matches.
    if (suffixLength > textLength)
        return false;
    const auto* t = reinterpret_cast<const unsigned char*>(text) + (textLength - suffixLength);
    const auto* s = reinterpret_cast<const unsigned char*>(suffix);
    for (size_t i = 0; i < suffixLength; ++i) {
        if (Fold(t[i]) != Fold(s[i]))
            return false;
    }
    return true;
}

}  // namespace

// ===== Case =====

CoreString StringToLowerAscii(std::string_view text)
{
    CoreString lowered(text);
    for (char& c : lowered)
        c = static_cast<char>(FoldCase(static_cast<unsigned char>(c)));
    return lowered;
}

CoreString StringToLower(std::string_view text)
{
    return StringToLowerAscii(text);
}

// ===== Editing and joining =====

void StringReplaceAll(CoreString& text, std::string_view find, std::string_view replacement)
{
    // An empty search text matches everywhere without moving forward, so the loop below would not
    // end.
    if (find.empty())
        return;
    // One character for another keeps the length, so this case works in place and needs no second
    // string.
    if (find.size() == 1 && replacement.size() == 1) {
        std::replace(text.begin(), text.end(), find[0], replacement[0]);
        return;
    }
    size_t match = text.find(find.data(), 0, find.size());
    if (match == CoreString::npos)
        return;
    CoreString result;
    result.reserve(text.size());
    size_t from = 0;
    // Each search resumes behind the last match, and inserted text is not searched again:
    // replacing "aa" by "a" in "aaa" gives "aa". The length is passed to find because the view
    // need not end with a NUL.
    while (match != CoreString::npos) {
        result.append(text, from, match - from);
        result.append(replacement);
        from = match + find.size();
        match = text.find(find.data(), from, find.size());
    }
    result.append(text, from, CoreString::npos);
    text.swap(result);
}

void StringReplaceAll(CoreString& text, const char* find, const char* replacement)
{
    // Passing views selects the other overload. A null find changes nothing, and a null
    // replacement removes the matches.
    StringReplaceAll(text, ViewOf(find), ViewOf(replacement));
}

CoreString StringTrim(std::string_view text, std::string_view characters)
{
    // Text made up only of the given characters has no first position to keep and gives an empty
    // string. For "  ab " and a space, first is 2 and last is 3, so 2 characters remain.
    const size_t first = text.find_first_not_of(characters);
    if (first == std::string_view::npos)
        return CoreString();
    const size_t last = text.find_last_not_of(characters);
    return CoreString(text.substr(first, last - first + 1));
}

CoreString JoinWithSeparator(std::string_view a, std::string_view separator, std::string_view b)
{
    CoreString joined;
    // The separator goes in only between two non-empty parts, so an empty side leaves no stray
    // separator.
    const bool both = !a.empty() && !b.empty();
    joined.reserve(a.size() + (both ? separator.size() : 0) + b.size());
    joined.append(a);
    if (both)
        joined.append(separator);
    joined.append(b);
    return joined;
}

CoreString ConcatCStrings(const char* a, const char* b)
{
    return ConcatViews(ViewOf(a), ViewOf(b));
}

CoreString ConcatStringCString(const CoreString& text, const char* b)
{
    return ConcatViews(text, ViewOf(b));
}

CoreString String::Concat(const char* cText, const CoreString& text)
{
    return ConcatViews(ViewOf(cText), text);
}

// ===== Splitting =====

void SplitByChar(std::string_view text, char separator, CoreStringVector& out, int32_t maxParts)
{
    // A maxParts of 0 or less means no limit, because only a positive count is reduced and only 1
    // triggers the final piece.
    int32_t partsLeft = maxParts;
    size_t position = 0;
    while (position < text.size()) {
        if (partsLeft == 1) {
            // The last allowed piece is the unsplit rest, separators included: "a,,b,c" with a
            // limit of 2 gives "a" and ",b,c".
            out.emplace_back(text.substr(position));
            return;
        }
        size_t end = text.find(separator, position);
        if (end == std::string_view::npos)
            end = text.size();
        // Empty pieces are dropped and do not count towards the limit.
        if (end > position) {
            out.emplace_back(text.substr(position, end - position));
            if (partsLeft > 0)
                --partsLeft;
        }
        // After the last piece this lies one past the size, which ends the loop.
        position = end + 1;
    }
}

CoreStringVector StringSplit(const char* text, size_t length, char separator)
{
    CoreStringVector pieces;
    if (text == nullptr)
        return pieces;
    SplitByChar(std::string_view(text, length), separator, pieces, 0);
    return pieces;
}

// ===== Comparing =====

int StringCompare(const char* a, const char* b)
{
    // SIZE_MAX stands for no limit, so both texts must end with a NUL.
    return CompareTexts<AsIs>(a, b, SIZE_MAX);
}

int StringCompareNoCase(const char* a, const char* b)
{
    return CompareTexts<FoldCase>(a, b, SIZE_MAX);
}

int StringCompareNoCaseN(const char* a, const char* b, size_t n)
{
    // Compares at most n characters and stops earlier at a common NUL; an n of 0 makes any two
    // texts equal.
    return CompareTexts<FoldCase>(a, b, n);
}

bool StringStartsWith(const char* text, const char* prefix)
{
    return StartsWith<AsIs>(text, prefix);
}

bool StringStartsWithNoCase(const char* text, const char* prefix)
{
    return StartsWith<FoldCase>(text, prefix);
}

bool StringEndsWith(const char* text, size_t textLength, const char* suffix, size_t suffixLength)
{
    return EndsWith<AsIs>(text, textLength, suffix, suffixLength);
}

bool StringEndsWithNoCase(const char* text, size_t textLength, const char* suffix, size_t suffixLength)
{
    return EndsWith<FoldCase>(text, textLength, suffix, suffixLength);
}

// ===== Reporting =====

void ReportString(const CoreString& message, int32_t errorId, const char* file, int32_t line, uint32_t mode,
                  int32_t contextInstanceId, uint32_t identifier, uint32_t extra)
{
    Report(message.c_str(), errorId, file, line, mode, contextInstanceId, identifier, extra);
}
