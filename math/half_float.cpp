#include "math/half_float.h"

#include "core/startup/priority_init_table.h"

HalfFloatTables halfFloatTables;

void BuildHalfFloatTables()
{
    for (int32_t biased = 0; biased < 256; ++biased) {
        const int32_t exponent = biased - 127;
        uint8_t shift = 24;
        uint16_t base = 0;
        if (exponent < -24) {
            // Too small for a half: zero.
        } else if (exponent < -14) {
            // Subnormal halves: the implicit leading bit moves into the mantissa.
            shift = static_cast<uint8_t>(-exponent - 1);
            base = static_cast<uint16_t>(0x0400 >> (-exponent - 14));
        } else if (exponent <= 15) {
            shift = 13;
            base = static_cast<uint16_t>((exponent + 15) << 10);
        } else if (exponent < 128) {
            base = 0x7C00;  // overflow to infinity
        } else {
            shift = 13;  // infinity and NaN keep their top mantissa bits
            base = 0x7C00;
        }
        halfFloatTables.shift[biased] = shift;
        halfFloatTables.base[biased] = base;
    }
}

namespace {
void BuildTablesAtStartup(void*)
{
    BuildHalfFloatTables();
}
const PriorityInitRegistration halfFloatTablesEntry(&BuildTablesAtStartup, nullptr, 0, nullptr);
}  // namespace
