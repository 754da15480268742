#pragma once
// The pixel reads of video textures for scripts, one function each, shared by the movie and
// capture texture groups: a receiver of any video texture class is accepted.
//
// Main thread, the script runtime's.

#include <cstdint>

#include "math/color.h"
#include "platform/script_runtime/script_runtime_handles.h"

namespace VideoPixelBindings {
void GetPixel(ScriptObjectPtr self, int32_t x, int32_t y, ColorRGBAf* result);
// A new array of w x h colours; null when w x h does not fit 32 bits.
ScriptArrayPtr GetPixels(ScriptObjectPtr self, int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight);
// The whole picture as 8-bit colours into the given array (null: a new one); null, after an
// error naming both sizes, when the given array's length is not width x height.
ScriptArrayPtr GetPixels32(ScriptObjectPtr self, ScriptArrayPtr colours);
}  // namespace VideoPixelBindings
