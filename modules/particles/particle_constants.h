#pragma once
// The fixed numbers of the particle store's age model. A particle's age is a fraction of its
// lifetime: it starts at 0, grows by dt * inverseStartLifetime each step, and the particle is
// dead once the fraction is past the end-of-life threshold.

#include <limits>

// With threshold and unit both 1 the fraction is exactly elapsed / lifetime, so the record's
// remaining seconds are lifetime * (1 - fraction) without further scaling.
inline constexpr float kParticleEndOfLife = 1.0f;
inline constexpr float kParticleInverseEndOfLife = 1.0f;
inline constexpr float kParticleAgeUnit = 1.0f;
// The step clamps the fraction here; it lies past the threshold so that a particle whose
// lifetime is 0 (fraction growing to infinity) is still seen as dead.
inline constexpr float kParticleMaxAgeFraction = 2.0f;
// A start lifetime that never ends: written from a record it gives fraction 0.
inline constexpr float kParticleEndlessLifetime = std::numeric_limits<float>::infinity();
// The axis particles turn about until a module gives them their own.
inline constexpr float kParticleDefaultAxis[3] = {0.0f, 0.0f, 1.0f};
// Below this frame delta the emitter velocity is not measured (it would divide by almost 0);
// also the margin by which the emission replay of skipped time stops short of its end, seconds.
inline constexpr float kParticleMinimumDelta = 1.0e-5f;
// After the trigger message no particle's age fraction stays above this.
inline constexpr float kTriggerAgeMaximum = kParticleMaxAgeFraction;
