#pragma once
// Internal to the generator library; promises nothing to its callers. The formulas of outputs,
// evaluated one RGBA8 pixel at a time.

#include <cstdint>

#include "platform/generator/generator_objects.h"

struct GeneratorPixel {
    uint8_t channels[4] = {0, 0, 0, 0};
};

// The pixel at (x, y) of output (in its own size) of the instance's package, with the
// instance's current input values.
GeneratorPixel EvaluateGeneratorPixel(const GeneratorInstanceObject& instance, const GeneratorFormat::Output& output,
                                      uint32_t x, uint32_t y);
