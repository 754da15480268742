// Emission: the counts of the emission module turned into live particles. New particles are
// written from a 4-aligned start so that the start-value kernels handle whole groups, then
// the last of them move down into the gap; each is simulated for the part of the interval
// since its own birth and placed back along the emitter's path.

#include <algorithm>
#include <cmath>
#include <xmmintrin.h>

#include "modules/particles/particle_compaction.h"
#include "modules/particles/particle_constants.h"
#include "modules/particles/particle_random.h"
#include "modules/particles/particle_system.h"

namespace {

// The largest value of a curve, whichever way its scalar orders the range.
float LargestValue(const MinMaxCurve& curve)
{
    alignas(16) float range[4];
    _mm_store_ps(range, curve.FindValueRange());
    return std::fmax(range[0], range[1]);
}
}  // namespace

void ParticleSystem::EmitParticles(float t0, float t1, float m, uint32_t rateCount, uint32_t n, float stepsAhead)
{
    (void)t0;
    if (n == 0)
        return;
    uint32_t realStart = 0;
    const uint32_t alignedStart = ReserveSpawn(n, realStart);
    Matrix4x4f identity;
    identity.SetIdentity();
    const Matrix4x4f& frame = main->simulationSpace == MainModule::LocalSpace ? identity : state->emissionMatrix;
    SpawnBatch(frame, alignedStart, m, t1, rateCount, stepsAhead, n, true);
    FinishSpawn(alignedStart, realStart, n);
}

uint32_t ParticleSystem::ReserveSpawn(uint32_t& n, uint32_t& realStart)
{
    const uint32_t count = data->ParticleCount();
    const uint32_t maximum = uint32_t(std::max(initial->maxParticleCount, 0));
    n = count >= maximum ? 0 : std::min(n, maximum - count);
    realStart = std::min(count, maximum);
    const uint32_t alignedStart = ParticleData::Pad4(realStart);
    const uint32_t size = ParticleData::Pad4(alignedStart + n);
    data->Reserve(size);
    data->Resize(size);
    return alignedStart;
}

void ParticleSystem::SpawnBatch(const Matrix4x4f& frame, uint32_t alignedStart, float m, float t1,
                                uint32_t rateCount, float stepsAhead, uint32_t& n, bool shapeWritesAxes)
{
    SpawnPlaced(initial->PlacementFor(*main, frame, t1), alignedStart, m, rateCount, stepsAhead, n, frame.data,
                shapeWritesAxes);
}

void ParticleSystem::PlaceByShape(const float* frame, uint32_t first, uint32_t end, bool writeAxes)
{
    if (shape.IsEnabled())
        shape.Emit(*data, ParticleShape::FrameOf(frame, state->shapeScale), first, end, writeAxes);
}

void ParticleSystem::SpawnPlaced(const InitialModule::StartPlacement& placement, uint32_t alignedStart, float m,
                                 uint32_t rateCount, float stepsAhead, uint32_t& n, const float* shapeFrame,
                                 bool shapeWritesAxes)
{
    initial->InitGroups(*data, placement, alignedStart, data->ParticleCount());
    PlaceByShape(shapeFrame, alignedStart, data->ParticleCount(), shapeWritesAxes);
    PresimulateNew(alignedStart, data->ParticleCount(), m, placement.normalisedTime, rateCount, stepsAhead);
    // The padding lanes past the new particles are not particles: dropping them first lets
    // the kills below count only new particles.
    data->Resize(alignedStart + n);
    const uint32_t kept = KillDeadParticles(*data, alignedStart);
    n = kept - alignedStart;
    if (lights->IsEnabled())
        lights->MarkNewParticles(*data, alignedStart, n);
}

void ParticleSystem::PresimulateNew(uint32_t alignedStart, uint32_t count, float m, float normalisedTime,
                                    uint32_t rateCount, float stepsAhead)
{
    ApplyStartSpeedToGroups(alignedStart, count, normalisedTime, true);
    const EmissionState& emission = state->emissionState;
    const Vector3f& emitter = state->emitterVelocity;
    const float back[3] = {emitter.x, emitter.y, emitter.z};
    for (uint32_t at = alignedStart; at < count; at += 4) {
        alignas(16) float fraction[4];
        alignas(16) float dt[4];
        for (uint32_t lane = 0; lane < 4; ++lane) {
            const uint32_t k = at + lane - alignedStart;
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
            const __m128 moved = _mm_sub_ps(_mm_load_ps(position), _mm_mul_ps(_mm_set1_ps(back[axis]), behind));
            _mm_store_ps(position, _mm_add_ps(moved, _mm_mul_ps(step, velocity)));
        }
        if (data->hasAngularVelocity)
            for (int axis = data->hasRotation3D ? 0 : 2; axis < 3; ++axis) {
                float* rotation = data->rotation[axis].Floats() + at;
                const __m128 spin = _mm_load_ps(data->angularVelocity[axis].Floats() + at);
                _mm_store_ps(rotation, _mm_add_ps(_mm_load_ps(rotation), _mm_mul_ps(spin, step)));
            }
    }
}

void ParticleSystem::ApplyStartSpeed(uint32_t first, float time, bool applySpeed)
{
    ApplyStartSpeedToGroups(first, data->ParticleCount(), InitialModule::NormalisedTime(time, *main), applySpeed);
}

void ParticleSystem::ApplyStartSpeedToGroups(uint32_t first, uint32_t count, float normalisedTime, bool applySpeed)
{
    const __m128 age = _mm_set1_ps(normalisedTime);
    const uint32_t* seeds = data->randomSeed.Words();
    if (applySpeed)
        for (uint32_t at = first & ~3u; at < count; at += 4) {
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

void ParticleSystem::FinishSpawn(uint32_t alignedStart, uint32_t realStart, uint32_t n)
{
    if (alignedStart != realStart) {
        const uint32_t moved = std::min(n, alignedStart - realStart);
        const uint32_t count = data->ParticleCount();
        for (uint32_t i = 0; i < moved; ++i) {
            const uint32_t from = alignedStart + n - moved + i;
            if (from < count)
                data->CopyParticle(realStart + i, from);
        }
    }
    data->Resize(realStart + n);
}

uint32_t ParticleSystem::EstimateMaxParticles() const
{
    const float longest = LargestValue(initial->lifetime);
    const float rate = LargestValue(emission.rateOverTime) + LargestValue(emission.rateOverDistance);
    const double byRate = std::ceil(double(rate) * double(longest));
    // NaN and negative products estimate nothing; a product past the count range saturates.
    uint64_t estimate = byRate >= 4294967295.0 ? 4294967295u : byRate > 0.0 ? uint64_t(byRate) : 0u;
    const int32_t bursts = emission.BurstsInUse();
    uint64_t burstWindow = 0;
    for (int32_t i = 0; i < bursts; ++i) {
        uint64_t sum = uint64_t(std::max(emission.burstMaxCount[i], 0));
        for (int32_t j = i + 1; j < bursts && emission.burstTime[j] <= emission.burstTime[i] + longest; ++j)
            sum += uint64_t(std::max(emission.burstMaxCount[j], 0));
        burstWindow = std::max(burstWindow, sum);
    }
    estimate += burstWindow;
    return estimate > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(estimate);
}

uint32_t ParticleSystem::RegistrationReserve() const
{
    uint32_t estimate = EstimateMaxParticles();
    if (estimate > LargeEstimateLimit)
        estimate = LargeEstimateReserve;
    return std::min(uint32_t(std::max(initial->maxParticleCount, 0)), estimate);
}
