#pragma once
// VersionNumber: an engine version text of the form major.minor.patch, a release-type letter
// and a revision ("5.6.3p4"), parsed into five integers and ordered field by field.

#include <cstdint>

struct VersionNumber {
    // Release types by letter, either case: 'a' alpha, 'b' beta, 'f' final, 'p' patch, 'x'
    // experimental.
    enum class ReleaseType : int32_t {
        Alpha = 0,
        Beta = 1,
        Final = 2,
        Patch = 3,
        Experimental = 4,
    };

    int32_t major = 0;
    int32_t minor = 0;
    int32_t patch = 0;
    int32_t releaseType = 0;
    int32_t revision = 0;

    // The text may end anywhere: a missing '.' or number leaves its field 0, a missing letter
    // counts as 'f'; nothing is read after an 'x'. Parsing stops at the first unexpected
    // character with one error report (mode 1) that shows it; the fields read so far stay.
    // A null text is the empty text.
    static VersionNumber Parse(const char* text);
    // major, minor, patch, releaseType, revision in this order; at the first difference a is
    // less when its field is smaller.
    static bool Less(const VersionNumber& a, const VersionNumber& b);

    bool operator==(const VersionNumber&) const = default;
};
