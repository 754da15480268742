/*
 * Kills dead particles up to the count, then shrinks the streams to the survivors.
 */
#include "modules/particles/particle_compaction.h"

#include "modules/particles/particle_data.h"

uint32_t KillDeadParticles(ParticleData& data, uint32_t first)
{
    const uint32_t count = KillDeadParticlesInRange(data, first, data.ParticleCount());
    data.Resize(count);
    return count;
}
