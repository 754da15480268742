#pragma once
// The number of the shader property registry's current start (0 while it is not started). Ids
// given out in one start mean nothing in another, so a caller that keeps an id made from a name
// keeps this number beside it and converts the name again when it differs. Start-up and clean-up
// run while nobody converts, so a relaxed read is enough.

#include <cstdint>

uint32_t ShaderPropertyRegistryGeneration();
