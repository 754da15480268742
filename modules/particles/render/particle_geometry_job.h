#pragma once
// ParticleGeometryJob: the device's geometry write job over a ParticleGeometryJobData block,
// one index per draw record. An entry with indices but no vertices writes the shared quad
// indices; an entry with vertices builds its renderer's billboards or mesh particles; every
// entry with a store then drops the draw's mesh and store references (the last store
// reference frees the store and its render modules, label 18).
//
// Threads: indices of one group run in parallel; each writes only its own output, scratch and
// draw record.

#include <cstdint>

#include "modules/particles/render/particle_draw_data.h"

namespace ParticleGeometryJob {
// Quads the shared index entry addresses at most: its largest index is 65535.
constexpr uint32_t MaxQuadsPerDraw = 16384;

void Run(void* jobData, uint32_t index);
// The completion: frees the job data block (label 2).
void Free(void* jobData);
// Writes the quad indices 4k, 4k+1, 4k+2, 4k, 4k+2, 4k+3 of floor(indexCount / 6) quads.
void WriteQuadIndices(uint16_t* indices, uint32_t indexCount);
// The release step of one draw: its mesh references, then its store reference.
void ReleaseDraw(ParticleDrawData& draw);
// A job data block for count entries, the requests and draws zeroed; null when memory runs out.
ParticleGeometryJobData* AllocateJobData(uint32_t count);
}  // namespace ParticleGeometryJob
