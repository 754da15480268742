#pragma once
// The draw order of a particle renderer's particles: one {index, key} entry per particle, keys
// by camera depth (1), remaining life (2) or age (3), ordered larger key first comparing the
// keys' bit patterns as unsigned integers (so negative depths come first, the most negative
// leading). The order is not stable. The entries from the count up to the next multiple of 4
// copy the last entry, so kernels read whole groups of four.
//
// Pure functions over the caller's arrays; safe in any job.

#include <cstdint>

#include "math/matrix4x4.h"
#include "modules/particles/render/particle_draw_data.h"

class ParticleData;

namespace ParticleSort {
// Depths not below this (and depths that are not a number) sort as this.
constexpr float DepthLimit = 1.0e30f;
// The age fraction at which a particle is dead; remaining life is this minus the age.
constexpr float LifetimeLimit = 1.0f;

// One entry per particle: plane = (normal, w), the keys of sortMode (1, 2 or 3).
void ComputeSortKeys(ParticleSortEntry* entries, const float (&plane)[4], const ParticleData& data, uint16_t sortMode);
// Fills and orders entries (room for the count rounded up to 4); simulationToView's depth row
// gives the plane, through the camera position taken from viewToSimulation.
void SortParticles(const Matrix4x4f& simulationToView, const Matrix4x4f& viewToSimulation, const ParticleData& data,
                   uint16_t sortMode, ParticleSortEntry* entries);
// Orders count entries larger key first (a byte-wise radix sort on the inverted keys).
void OrderEntries(ParticleSortEntry* entries, uint32_t count);
}  // namespace ParticleSort
