#pragma once
// The answer to the generator's request for the pixels of an image input: the input's slot is
// set up for the requested size and layout (or reused), the main thread reads the bound
// texture into it, and the slot converts the pixels for the generator; an input without a
// texture gives black. Afterwards the material is recorded as a dependent of the package
// instance, so that a re-run of the package refreshes it.
//
// Refused requests (an unknown layout, a side of 0 or less or above 65535) are reported with
// the input's name and get no answer; the other failures reach the main thread as errors.
//
// Threads: a generator worker inside a run of the job that owns state.

#include <cstdint>

class GeneratorState;
class MaterialJobManager;

// index: the input's index in the package instance; request: GeneratorLayout::RequestBytes.
void ProvideGeneratorImage(GeneratorState& state, int32_t index, const uint8_t* request, MaterialJobManager& manager);
