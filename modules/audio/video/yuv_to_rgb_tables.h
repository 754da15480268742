#pragma once
// The integer tables of the 4:2:0 video colour conversion (studio-range BT.601 in 8.8 fixed
// point): luma and the four chroma terms as 256 signed entries each, and a clamp table that
// turns any sum the converter forms (-384..639) into a byte. Built once for the process;
// Get builds them on first use from any thread and never again.

#include <cstdint>

// One table's line: entry i is (coefficient x i + offset) >> 8.
struct YuvTableTerm {
    int32_t coefficient;
    int32_t offset;
    constexpr int32_t At(int32_t sample) const { return (coefficient * sample + offset) >> 8; }
};

namespace YuvTerms {
constexpr YuvTableTerm Luma{298, -4768};
constexpr YuvTableTerm RedV{409, -52224};
constexpr YuvTableTerm GreenV{208, -26496};
constexpr YuvTableTerm GreenU{100, -12672};
constexpr YuvTableTerm BlueU{516, -65920};
}  // namespace YuvTerms

struct YuvToRgbTables {
    int32_t luma[256];
    int32_t redV[256];
    int32_t greenV[256];
    int32_t greenU[256];
    int32_t blueU[256];
    // clampStorage[ClampZero + s] is s limited to 0..255.
    static constexpr int32_t ClampZero = 384;
    static constexpr int32_t ClampSize = 1024;
    uint8_t clampStorage[ClampSize];

    const uint8_t* Clamp() const { return clampStorage + ClampZero; }

    static const YuvToRgbTables& Get();
};
