#pragma once
// The scalar xorshift128 generator (Marsaglia) over a 16-byte state, seeded by the
// multiplicative recurrence word * 1812433253 + 1. Shared by the scripts' random functions
// and the engine's own users, each passing the state it draws from.
//
// Not locked: a caller sharing a state between threads serialises the calls itself.

#include <cstdint>

#include "core/base/random_state.h"

// The process-wide state is the same four words; every other user keeps its own.
using RandomState = GlobalRandomState;

namespace Random {

// x = seed; y, z and w each follow from the word before as word * 1812433253 + 1.
void InitState(RandomState& state, uint32_t seed);
// One step; answers the new w.
uint32_t NextUInt(RandomState& state);

}  // namespace Random
