#pragma once
// Removal of dead particles by swap with the last, group by group, so that the live ones
// stay contiguous from index 0 without a second pass.

#include <cstdint>

class ParticleData;

// Kills every particle from index `first` on whose age fraction is past the end of life:
// the last particle is copied over it and the count drops by one. A group is tested again
// after its kills, because the particles moved in from the end may be dead too. Finishes
// with ParticleData::Resize to the new count, which it answers.
uint32_t KillDeadParticles(ParticleData& data, uint32_t first);
// The same kills within [first, end) only, the last particle of the range copied over a
// dead one; the store's count stays. Answers the range's new end.
uint32_t KillDeadParticlesInRange(ParticleData& data, uint32_t first, uint32_t end);
