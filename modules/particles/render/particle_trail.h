#pragma once
// The trail strips of a particle renderer: per renderer and camera one ParticleTrailDrawData
// record, and the geometry job that turns every particle's recorded points into one
// camera-facing ribbon, all ribbons of the renderer one triangle strip joined by repeated
// vertices. Vertices are LineVertex (24 bytes, world space); a particle of c points writes
// 2 x (c + 1) + 2 of them (its head, its points, and a repeat at each end), the count the
// trails module gave the entry on the main thread. Ribbons are built eight particles at a
// time where the processor has AVX2, else four, a lane per particle, through the line builder;
// both forms write the same bytes.
//
// Ownership: a record holds one reference of its store (with the render modules); the job
// drops it, the last reference freeing the store. The job data block is label 2.
//
// Threads: each entry's job writes only its own output; it reads the store and modules.

#include <cstdint>

#include "graphics/geometry_job_table.h"
#include "math/curves/line_geometry.h"
#include "math/matrix4x4.h"
#include "math/vector3.h"
#include "modules/particles/particle_render_share.h"

struct alignas(16) ParticleTrailDrawData {
    ParticleRenderShare share;
    // viewMatrix when worldSpaceTrails, else the simulation-to-view matrix.
    Matrix4x4f pointsToView;
    Matrix4x4f viewToWorld;
    Matrix4x4f simulationToWorld;
    Vector3f systemScale{1.0f, 1.0f, 1.0f};
    bool sizeAffectsWidth = false;
    bool inheritParticleColor = false;
    bool meshMode = false;
    // The points are recorded in world space while the system simulates locally.
    bool worldSpaceTrails = false;
};

struct ParticleTrailJobData {
    DynamicGeometryBatch header;
    ParticleTrailDrawData* draws = nullptr;
    uint32_t count = 0;
};

namespace ParticleTrail {

// Size exponent of a volume (three scale factors or sizes) taken to one length.
constexpr float ScaleExponent = 1.0f / 3.0f;
constexpr float UnitValue = 1.0f;
constexpr float ZeroLifetime = 0.0f;
// A particle whose age fraction lies above this is dying: a world-space trail's head stays
// on its newest point.
constexpr float LifetimeLimit = 1.0f;
// The ribbon's half extent per unit of width.
constexpr float HalfWidth = 0.5f;
// Random value offsets of the width blend, the colour over lifetime and the colour along
// the trail.
constexpr uint32_t WidthSeedOffset = 0u - 19123109u;
constexpr uint32_t LifetimeColorSeedOffset = 1494990940u;
constexpr uint32_t TrailColorSeedOffset = 1827843104u;

// 2 x (points + 1) + 2: the vertices of one particle's ribbon, 0 without points.
constexpr uint64_t RibbonVertices(uint32_t points) { return points == 0 ? 0 : 2 * (uint64_t(points) + 1) + 2; }

}  // namespace ParticleTrail

namespace ParticleTrailGeometryJob {
void Run(void* jobData, uint32_t index);
void Free(void* jobData);
// A block for count entries, zeroed; null when memory runs out.
ParticleTrailJobData* AllocateJobData(uint32_t count);
}  // namespace ParticleTrailGeometryJob
