/*
 * Gives newly emitted particles their launch velocity, then carries each through the share of a
 * step it has already lived. PresimulateNew first has ApplyStartSpeedToGroups finish the velocity
 * streams, then, group by group, runs pass 1, ages, moves and turns the particles, and last emits
 * their births. Both methods load and store whole aligned groups of four, so the streams need room
 * up to the next multiple of four at or above count.
 */
#pragma once
// The start speed and pre-simulation of new particles, inline: a sub-emission spawn makes
// them for every record of a few particles, where a call per record and kernel cost more
// than the work itself. Only the emission (particle_emission.cpp) and the sub-emission spawn
// (particle_sub_emission_runs.cpp) include this.

#include <algorithm>
#include <xmmintrin.h>

#include "modules/particles/particle_constants.h"
#include "modules/particles/particle_random.h"
#include "modules/particles/particle_system.h"

// alignedStart must be a multiple of four, as the loads are aligned. The first rateCount particles
// from there are spread over the step; later ones get fraction 0, so they neither age nor move by
// their own velocity here.
inline void ParticleSystem::PresimulateNew(uint32_t alignedStart, uint32_t count, float m, float normalisedTime,
                                           uint32_t rateCount, float stepsAhead, uint32_t birthEnd)
{
    const bool births = subEmitters->IsEnabled() && birthEnd > alignedStart;
    // Runs before the loop because the move below reads the velocity streams and must find them
    // already scaled.
    ApplyStartSpeedToGroups(alignedStart, count, normalisedTime, true);
    const EmissionState& emission = state->emissionState;
    const Vector3f& emitter = state->emitterVelocity;
    const float back[3] = {emitter.x, emitter.y, emitter.z};
    for (uint32_t at = alignedStart; at < count; at += 4) {
        alignas(16) float fraction[4];
        alignas(16) float dt[4];
        for (uint32_t lane = 0; lane < 4; ++lane) {
            const uint32_t k = at + lane - alignedStart;
            // With accumulator 0.5 and spacing 0.25, k = 1 gives (1 + 0.5) * 0.25 = 0.375; at m =
            // 0.02 its dt is 0.0075.
            fraction[lane] =
                k < rateCount ? std::clamp((float(k) + emission.accumulator) * emission.spacing, 0.0f, 1.0f) : 0.0f;
            dt[lane] = fraction[lane] * m;
        }
        RunPass1(at, at + 4, dt);
        const __m128 step = _mm_load_ps(dt);
        float* ages = data->ageFraction.Floats() + at;
        const __m128 inverse = _mm_load_ps(data->inverseStartLifetime.Floats() + at);
        _mm_store_ps(ages,
                     _mm_add_ps(_mm_load_ps(ages), _mm_mul_ps(_mm_mul_ps(inverse, step), _mm_set1_ps(kParticleAgeUnit))));
        // Back to where the emitter was at the particle's birth: the spawn frame is the
        // emitter's frame at the end of the update, stepsAhead sub-steps from now.
        const __m128 behind = _mm_mul_ps(_mm_add_ps(_mm_load_ps(fraction), _mm_set1_ps(stepsAhead)), _mm_set1_ps(m));
        for (int axis = 0; axis < 3; ++axis) {
            float* position = data->position[axis].Floats() + at;
            const __m128 velocity = _mm_add_ps(_mm_load_ps(data->velocity[axis].Floats() + at),
                                               _mm_load_ps(data->animatedVelocity[axis].Floats() + at));
            // The way back spans stepsAhead as well as the fraction, while the particle's own
            // motion lasts only dt: fraction 0.375, stepsAhead 2 and m = 0.02 take back 0.0475 of
            // emitter velocity.
            const __m128 moved = _mm_sub_ps(_mm_load_ps(position), _mm_mul_ps(_mm_set1_ps(back[axis]), behind));
            _mm_store_ps(position, _mm_add_ps(moved, _mm_mul_ps(step, velocity)));
        }
        if (data->hasAngularVelocity)
            for (int axis = data->hasRotation3D ? 0 : 2; axis < 3; ++axis) {
                float* rotation = data->rotation[axis].Floats() + at;
                const __m128 spin = _mm_load_ps(data->angularVelocity[axis].Floats() + at);
                _mm_store_ps(rotation, _mm_add_ps(_mm_load_ps(rotation), _mm_mul_ps(spin, step)));
            }
        // Follows the group's ageing, move and turn, so births see the updated streams. The min
        // cuts the last group: birthEnd 6 at group 4 passes 4 and 6.
        if (births && at < birthEnd)
            subEmitters->EmitBirth(*main, *state, *data, at, std::min(at + 4, birthEnd), dt);
    }
}

// Rounds first down to its group: first 6 and count 9 touch lanes 4 to 11.
inline void ParticleSystem::ApplyStartSpeedToGroups(uint32_t first, uint32_t count, float normalisedTime,
                                                    bool applySpeed)
{
    const __m128 age = _mm_set1_ps(normalisedTime);
    const uint32_t* seeds = data->randomSeed.Words();
    if (applySpeed)
        for (uint32_t at = first & ~3u; at < count; at += 4) {
            // One random value per particle serves all three axes, so the velocity is scaled as a
            // whole.
            const __m128 speed = initial->speed.Eval4(age, ParticleRandom::ForUse4(seeds + at, StartSpeedSeedOffset));
            for (ParticleStream& stream : data->velocity) {
                float* velocity = stream.Floats() + at;
                _mm_store_ps(velocity, _mm_mul_ps(_mm_load_ps(velocity), speed));
            }
        }
    if (!main->IsWorldSpace() || !inheritVelocity->IsEnabled() ||
        inheritVelocity->inheritMode != InheritVelocityModule::InitialMode)
        return;
    const Vector3f& v = state->emitterVelocity;
    const float emitter[3] = {v.x, v.y, v.z};
    if (inheritVelocity->AppliesAtBirth()) {
        MinMaxCurve& curve = inheritVelocity->velocityCurve;
        for (uint32_t at = first & ~3u; at < count; at += 4) {
            const __m128 w =
                curve.Eval4(age, ParticleRandom::ForUse4(seeds + at, InheritVelocityModule::SeedOffset));
            for (int axis = 0; axis < 3; ++axis) {
                float* velocity = data->velocity[axis].Floats() + at;
                // Added after the speed scaling, so the inherited part is not multiplied by the
                // start speed: emitter x 2 and w 0.5 add 1.
                _mm_store_ps(velocity, _mm_add_ps(_mm_load_ps(velocity), _mm_mul_ps(_mm_set1_ps(emitter[axis]), w)));
            }
        }
    } else if (data->hasBirthEmitterVelocity) {
        // The kernel applies the kept velocity over the particle's life.
        for (uint32_t at = first & ~3u; at < count; at += 4)
            for (int axis = 0; axis < 3; ++axis)
                _mm_store_ps(data->birthEmitterVelocity[axis].Floats() + at, _mm_set1_ps(emitter[axis]));
    }
}
