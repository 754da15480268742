#pragma once
// Removal of dead particles by swap with the last, group by group, so that the live ones
// stay contiguous from index 0 without a second pass.

#include <cstdint>
#include <xmmintrin.h>

#include "modules/particles/particle_constants.h"
#include "modules/particles/particle_data.h"

namespace ParticleCompaction {
// Bit lane set for the lanes of the group below count and at least first whose age is past
// the end of life. Lanes past the count are padding and may hold anything.
inline uint32_t DeadLanes(const float* ages, uint32_t group, uint32_t first, uint32_t count)
{
    const uint32_t base = group * ParticleData::GroupSize;
    const __m128 past = _mm_cmpgt_ps(_mm_load_ps(ages + base), _mm_set1_ps(kParticleEndOfLife));
    uint32_t mask = uint32_t(_mm_movemask_ps(past));
    for (uint32_t lane = 0; lane < ParticleData::GroupSize; ++lane)
        if (base + lane >= count || base + lane < first)
            mask &= ~(1u << lane);
    return mask;
}
}  // namespace ParticleCompaction

// Kills every particle from index `first` on whose age fraction is past the end of life:
// the last particle is copied over it and the count drops by one. A group is tested again
// after its kills, because the particles moved in from the end may be dead too. Finishes
// with ParticleData::Resize to the new count, which it answers.
uint32_t KillDeadParticles(ParticleData& data, uint32_t first);
// The same kills within [first, end) only, the last particle of the range copied over a
// dead one; the store's count stays. Answers the range's new end. Inline: a sub-emission
// spawn calls it for every record of a few particles.
inline uint32_t KillDeadParticlesInRange(ParticleData& data, uint32_t first, uint32_t end)
{
    uint32_t count = end;
    for (uint32_t group = first / ParticleData::GroupSize; group * ParticleData::GroupSize < count;) {
        const uint32_t mask = ParticleCompaction::DeadLanes(data.ageFraction.Floats(), group, first, count);
        if (mask == 0) {
            ++group;
            continue;
        }
        // From the highest lane down, so a dead lane is never the "last" moved over a lower one.
        for (uint32_t lane = ParticleData::GroupSize; lane-- > 0;) {
            if ((mask & (1u << lane)) == 0)
                continue;
            --count;
            const uint32_t index = group * ParticleData::GroupSize + lane;
            if (index != count)
                data.CopyParticle(index, count);
        }
    }
    return count;
}
