#pragma once
// Sines and cosines of many angles at once that equal the C library's float sin and cos bit for
// bit. Each angle is evaluated in double, to 2^-36 of its value, four lanes at a time where the
// processor has AVX2; a lane whose result lies within the library's own error of a halfway
// point between two floats (where the library's rounding could go either way) takes the
// library's answer, as do angles beyond a few turns and angles that are not finite.
//
// Pure functions: safe on any number of threads at once.

#include <cstdint>

namespace SinCosLanes {

// sines[i] = std::sin(angles[i]) and cosines[i] = std::cos(angles[i]).
void SinCos(const float* angles, float* sines, float* cosines, uint32_t count);

}  // namespace SinCosLanes
