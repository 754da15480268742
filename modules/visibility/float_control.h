#pragma once
// The SSE control and status register, the one processor service of the visibility queries.
// Its exception masks are per thread: a query scope masks them on the thread that runs the
// query and restores them there.

#include <cstdint>

namespace Visibility {

// Bits 7-12: the invalid, denormal, divide-by-zero, overflow, underflow and precision masks.
constexpr uint32_t FloatExceptionMaskBits = 0x1F80u;

uint32_t ReadFloatControl();
void WriteFloatControl(uint32_t value);

// Masks every floating-point exception on this thread for the scope's life and then puts the
// caller's masks back, keeping the status flags raised meanwhile. Writing the register is
// costly, so a write that would not change it is left out.
class FloatMaskScope {
public:
    FloatMaskScope() : saved(ReadFloatControl())
    {
        if ((saved & FloatExceptionMaskBits) != FloatExceptionMaskBits)
            WriteFloatControl(saved | FloatExceptionMaskBits);
    }
    ~FloatMaskScope()
    {
        const uint32_t current = ReadFloatControl();
        const uint32_t restored = (current & ~FloatExceptionMaskBits) | (saved & FloatExceptionMaskBits);
        if (restored != current)
            WriteFloatControl(restored);
    }
    FloatMaskScope(const FloatMaskScope&) = delete;
    FloatMaskScope& operator=(const FloatMaskScope&) = delete;

private:
    uint32_t saved;
};

}  // namespace Visibility
