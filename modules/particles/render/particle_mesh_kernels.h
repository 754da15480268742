#pragma once
// ParticleMesh: mesh particles. For every particle (in draw order) one copy of a mesh, chosen
// per particle when the set has several, is transformed by the particle's position, rotation
// and size and written in the renderer's layout (position, normal, colour, the UV sets,
// centre, size, rotation, velocity, lifetime, custom 1, custom 2, random, tangent last), and
// the mesh's triangle indices follow, relative to the first vertex of their 16-bit chunk.
// A chunk restarts before a particle that would bring it to 65535 vertices; the eighth restart
// ends the draw. The chunk planning (ParticleRenderer::BuildMeshSet) applies the same rule and
// the same mesh choice, and the writers never pass the totals it planned.
//
// Threads: one geometry job per draw, on any worker; reads only (store, scratch, draw record,
// the meshes' shared data the draw holds) and writes only its own output areas.

#include <cstdint>

#include "modules/particles/render/particle_draw_data.h"

class ParticleData;

namespace ParticleMesh {
// Subtracted from a particle's seed for its mesh choice.
constexpr uint32_t MeshChoiceSeedOffset = 0x43ADB1A1u;
constexpr float HalfAngle = 0.5f;
constexpr float MinAxisLength = 1.0e-6f;
constexpr float DefaultAxis[3] = {0.0f, 0.0f, 1.0f};
constexpr float EndOfLife = 1.0f;
constexpr float DeadSize[3] = {0.0f, 0.0f, 0.0f};
constexpr float LifetimeAgeFactor = 1.0f;
constexpr float RandomAgeFactor = 8.0f;
// In the default layout, meshes up to this many vertices are spread into lanes once a draw;
// larger ones take the general writer, with the same bytes.
constexpr uint32_t SpreadVertexLimit = 1024;

// The mesh of a particle of this seed among meshCount (1 to 4): the first m whose interval
// [m / n, (m + 1) / n] holds the particle's random value; mesh 0 when none does.
uint32_t ChooseMesh(uint32_t seed, uint32_t meshCount);

void GenerateSingleMesh(const ParticleDrawData& draw, const ParticleData& data, const GeometryScratch& scratch,
                        uint8_t* vertices, uint16_t* indices);
void GenerateMultiMesh(const ParticleDrawData& draw, const ParticleData& data, const GeometryScratch& scratch,
                       uint8_t* vertices, uint16_t* indices);
}  // namespace ParticleMesh
