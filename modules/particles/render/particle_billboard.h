#pragma once
// ParticleBillboard: the vertex kernels of the billboard render modes (0 to 3). Every particle
// becomes a quad of four vertices (corners left-top, right-top, right-bottom, left-bottom),
// four particles a group, particle-major, in the layout of the draw's applied stream mask
// (position, normal, colour, UV0, UV1, centre, size, rotation, velocity, lifetime, custom 1,
// custom 2, random, tangent last). The shared quad indices draw each as (0, 1, 2), (0, 2, 3).
//
// Fifteen kernels, one algorithm specialised along what is constant for a draw: the render
// mode, the family (general: pivot and per-axis sizes honoured; centred: neither), one angle or
// Euler angles, one rotation shared by all particles, and facing the camera position. The
// choosers pick one per draw, so the loops test only the sort order, the sheet bits and (for a
// mask other than 27) the channel bits. Each kernel computes four particles at a time in lanes;
// in the default layout a group's 16 vertices go out as whole 16-byte blocks, in the custom
// layouts particle by particle.
//
// Threads: a kernel reads the store, the scratch, the draw record and the texture-sheet module
// and writes only its draw's vertex area; several cameras' kernels read one store at once.

#include <cstdint>

#include "modules/particles/render/particle_draw_data.h"

class ParticleData;

namespace ParticleBillboard {

enum class Kernel : uint8_t {
    None,
    General2D,
    General2DShared,
    General3D,
    General3DShared,
    Centred2D,
    Centred2DShared,
    Centred3D,
    Centred3DShared,
    Facing2D,
    Facing3D,
    StretchedGeneral,
    StretchedCentred,
    HorizontalGeneral,
    VerticalGeneral,
    FixedAxesCentred,
};
constexpr uint32_t KernelCount = 15;

// A pivot whose squared length is above this picks the general family (2^-20, exact).
constexpr double PivotThreshold = 9.5367431640625e-07;
constexpr float SizeEpsilon = 1.0e-6f;
constexpr float HalfExtent = 0.5f;
// Particles at or beyond this age fraction are drawn with no extent.
constexpr float EndOfLife = 1.0f;
constexpr float LengthSquaredEpsilon = 1.0e-12f;
constexpr float Forward[3] = {0.0f, 0.0f, 1.0f};
constexpr float FallbackFacing[3] = {0.0f, 0.0f, 1.0f};
constexpr float FallbackRight[3] = {1.0f, 0.0f, 0.0f};
// Added to the rotation of the fixed-axis modes (2 and 3), radians.
constexpr float FixedAxesAngleOffset = 0.785398163397448f;
constexpr float TangentSign = -1.0f;
constexpr float LifetimeAgeFactor = 1.0f;
constexpr uint32_t RandomSeedOffsets[3] = {0x8A3C1E5Fu, 0x35D7F2A1u, 0xC4B96E03u};
constexpr float RandomAgeFactor = 8.0f;
constexpr uint32_t FlipUSeedOffset = 0x6E9A4D17u;
constexpr uint32_t FlipVSeedOffset = 0x1F83C5B9u;

// The choice of Dispatch: the family by pivot and per-axis sizes, then the choosers.
Kernel Select(const ParticleDrawData& draw, const ParticleData& data);
Kernel SelectGeneral(const ParticleDrawData& draw, const ParticleData& data);
Kernel SelectCentred(const ParticleDrawData& draw, const ParticleData& data);
// Writes the quads of at most vertexCount / 4 particles (the output's room) into vertices.
void Dispatch(const ParticleDrawData& draw, void* vertices, uint32_t vertexCount, const GeometryScratch& scratch,
              const ParticleData& data);
// One kernel, whatever the choosers would pick (for tests and benchmarks).
void Write(Kernel kernel, const ParticleDrawData& draw, void* vertices, uint32_t vertexCount,
           const GeometryScratch& scratch, const ParticleData& data);
// The same kernel one particle at a time, through the very formulas the four-lane groups run:
// every kernel but the centred one-angle pair in the default layout (whose sine and cosine are
// the four-lane polynomial) matches it bit for bit (for tests and benchmarks).
void WriteOneAtATime(Kernel kernel, const ParticleDrawData& draw, void* vertices, uint32_t vertexCount,
                     const GeometryScratch& scratch, const ParticleData& data);
// The reciprocal of the tile count as the kernels take it: the estimate refined by two Newton
// steps, the estimate itself when the refinement is not a number (a count of 0).
float TileReciprocal(float tilesX);

}  // namespace ParticleBillboard
