// Emission: the counts of the emission module turned into live particles. New particles are
// written from a 4-aligned start so that the start-value kernels handle whole groups, then
// the last of them move down into the gap; each is simulated for the part of the interval
// since its own birth and placed back along the emitter's path.

#include <algorithm>
#include <cmath>
#include <xmmintrin.h>

#include "modules/particles/particle_compaction.h"
#include "modules/particles/particle_constants.h"
#include "modules/particles/particle_presimulation.h"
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
                shapeWritesAxes, true);
}

void ParticleSystem::PlaceByShape(const float* frame, uint32_t first, uint32_t end, bool writeAxes)
{
    if (shape.IsEnabled())
        shape.Emit(*data, ParticleShape::FrameOf(frame, state->shapeScale), first, end, writeAxes);
}

void ParticleSystem::SpawnPlaced(const InitialModule::StartPlacement& placement, uint32_t alignedStart, float m,
                                 uint32_t rateCount, float stepsAhead, uint32_t& n, const float* shapeFrame,
                                 bool shapeWritesAxes, bool birthStep)
{
    initial->InitGroups(*data, placement, alignedStart, data->ParticleCount());
    PlaceByShape(shapeFrame, alignedStart, data->ParticleCount(), shapeWritesAxes);
    PresimulateNew(alignedStart, data->ParticleCount(), m, placement.normalisedTime, rateCount, stepsAhead,
                   birthStep ? alignedStart + n : alignedStart);
    if (velocityByAge->IsEnabled())
        velocityByAge->ApplyAtEmission(*main, *state, *data, alignedStart, data->ParticleCount());
    // The padding lanes past the new particles are not particles: dropping them first lets
    // the kills below count only new particles.
    data->Resize(alignedStart + n);
    const uint32_t kept = KillDeadParticles(*data, alignedStart);
    n = kept - alignedStart;
    if (lights->IsEnabled())
        lights->MarkNewParticles(*data, alignedStart, n);
}

void ParticleSystem::ApplyStartSpeed(uint32_t first, float time, bool applySpeed)
{
    ApplyStartSpeedToGroups(first, data->ParticleCount(), InitialModule::NormalisedTime(time, *main), applySpeed);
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
