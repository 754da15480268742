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

}  // namespace Visibility
