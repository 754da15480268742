/*
 * Thin wrappers over the SSE intrinsics that read and write MXCSR.
 */
#include "modules/visibility/float_control.h"

#include <xmmintrin.h>

namespace Visibility {

uint32_t ReadFloatControl() { return _mm_getcsr(); }

void WriteFloatControl(uint32_t value) { _mm_setcsr(value); }

}  // namespace Visibility
