#pragma once
// The weights of legacy blending: per bound property, the normalised weights of the states
// that animate it. States come in list order (layers highest first); the highest layer takes
// its weights (capped at full weight in total), each lower layer shares what remains, and the
// result is normalised to sum to the unit, so a single state always has the full unit.

#include <cstdint>

class AnimationState;

// Bit i of mask selects states[i]; unselected states get 0. count is at most 32.
void ComputeMaskedWeights(AnimationState* const* states, uint32_t count, uint32_t mask, float* weights);
// Over any number of states: a state is selected when it has a clip, is enabled, weighs more
// than the weight epsilon, has a curve in slot property and blends (mode 0).
void ComputePropertyWeights(AnimationState* const* states, uint32_t count, uint32_t property, float* weights);
