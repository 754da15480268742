#pragma once
// The processor's spin-wait hint, used inside every busy-wait loop.

#include <immintrin.h>

inline void CpuRelax() { _mm_pause(); }
