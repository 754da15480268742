#pragma once
// The active colour space and the conversion of colours between gamma and linear space.
//
// The active colour space belongs to the project settings (application runtime), which the
// maths library cannot reach; the value is kept here instead, behind a setter that the
// settings call when they load, change or go away. Until then it reads -1 (no project
// settings): every space other than ColorSpace::Linear works in gamma space, so colours
// stay as they are. Reads and writes may come from any thread.

#include <cstdint>

#include "math/color.h"

namespace ColorSpace {

// Values of the project setting; any value other than Linear is gamma space.
constexpr int32_t NoProjectSettings = -1;
constexpr int32_t Gamma = 0;
constexpr int32_t Linear = 1;

// The active colour space, NoProjectSettings while nothing has set one.
int32_t GetActive();
// Called by the project settings (NoProjectSettings when they go away) and by tests.
void SetActive(int32_t space);

}  // namespace ColorSpace

// The sRGB decoding curve: c <= 0.04045 gives c / 12.92, c < 1 gives
// ((c + 0.055) / 1.055)^2.4, exactly 1 at 1, and c^2.2 above 1 (over-range values keep
// growing smoothly).
float GammaToLinear(float c);

// The sRGB encoding curve, the inverse of GammaToLinear: 0 and below give 0, c <= 0.0031308
// gives c * 12.92,
// c < 1 gives 1.055 * c^(1 / 2.4) - 0.055, exactly 1 at 1, and c^(1 / 2.2) above 1.
float LinearToGamma(float c);

// r, g and b through GammaToLinear when the active colour space is linear; otherwise, and
// always for alpha, unchanged.
ColorRGBAf GammaToActiveColorSpace(const ColorRGBAf& color);
