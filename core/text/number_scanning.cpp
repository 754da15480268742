/*
 * Checks whether a text looks like a number and converts texts to numbers. The check and the
 * conversions are independent: ScanNumber also accepts ',' as separator, where StringToFloat
 * stops. The conversions read up to the first character they cannot use, so their input must end
 * with a NUL or another such character.
 */
#include "core/text/number_scanning.h"

#include <cstdlib>

namespace {

inline bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

}  // namespace

NumberScan ScanNumber(std::string_view text)
{
    bool sawDigit = false;
    bool sawSeparator = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (IsDigit(c)) {
            sawDigit = true;
            continue;
        }
        if ((c == '+' || c == '-') && i == 0)
            continue;
        // Both separators share one flag, so "1.000,5" stops at index 5.
        if ((c == '.' || c == ',') && !sawSeparator) {
            sawSeparator = true;
            continue;
        }
        return NumberScan{false, static_cast<uint32_t>(i)};
    }
    // A text such as "+." is walked to its end but is no number, since it has no digit.
    return NumberScan{sawDigit, static_cast<uint32_t>(text.size())};
}

bool IsNumber(std::string_view text)
{
    return ScanNumber(text).isNumber;
}

float StringToFloat(const char* text, uint32_t* consumed)
{
    const char* cursor = text;
    // The sign is applied at the end, so the digits accumulate as a positive value and "-0" gives
    // negative zero.
    double sign = 1.0;
    if (*cursor == '+' || *cursor == '-') {
        if (*cursor == '-')
            sign = -1.0;
        ++cursor;
    }
    double value = 0.0;
    for (; IsDigit(*cursor); ++cursor)
        value = value * 10.0 + (*cursor - '0');
    if (*cursor == '.') {
        ++cursor;
        double scale = 0.1;
        for (; IsDigit(*cursor); ++cursor) {
            // "12.5" reaches 12 in the first loop and adds 5 × 0.1 here.
            value += (*cursor - '0') * scale;
            scale *= 0.1;
        }
    }
    if (consumed != nullptr)
        *consumed = static_cast<uint32_t>(cursor - text);
    return static_cast<float>(sign * value);
}

int32_t StringToInt(const char* text)
{
    // long may have 64 bits, so 3000000000 can arrive here whole and is clamped to 2147483647;
    // with a 32-bit long, strtol has already clamped it.
    const long value = std::strtol(text, nullptr, 10);
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

int64_t StringToInteger64(const char* text)
{
    return static_cast<int64_t>(std::strtoll(text, nullptr, 10));
}
