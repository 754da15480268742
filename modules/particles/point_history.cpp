/*
 * Keeps the trail rings in one flat array and changes their size without losing the newest points.
 * Resize rebuilds that array with each ring unrolled from slot 0, CopyParticle duplicates a ring
 * slot by slot, and ResetAll empties the rings through their counters alone, leaving the old
 * points in memory.
 */
#include "modules/particles/point_history.h"

#include <algorithm>
#include <utility>

void PointHistory::Resize(uint32_t particleCount, int32_t newPointsPerParticle)
{
    const uint32_t ringSize = newPointsPerParticle < 0
                                  ? std::max(pointsPerParticle, MinimumPointsPerParticle)
                                  : std::max(uint32_t(newPointsPerParticle), 1u);
    const uint32_t oldEntries = head.Size();
    const bool grew = particleCount > oldEntries;
    if (grew) {
        head.Resize(particleCount);
        start.Resize(particleCount);
        used.Resize(particleCount);
        for (uint32_t i = oldEntries; i < particleCount; ++i) {
            head[i] = int32_t(ringSize) - 1;
            start[i] = 0;
            used[i] = 0;
        }
    }
    if (!grew && ringSize == pointsPerParticle)
        return;

    // A shrinking ring keeps the newest points: the oldest are the ones a trail drops first.
    DynamicArray<Vector4f> rings(points.Label());
    rings.ResizeZeroFilled(particleCount * ringSize, points.Label());
    // Point still reads the old points, start and pointsPerParticle here, so those are replaced
    // only after the copying. Going from 8 slots to 4 with used at 6, kept is 4 and firstKept is
    // 2: points 2 to 5 land in slots 0 to 3.
    const uint32_t carried = std::min(particles, particleCount);
    for (uint32_t i = 0; i < carried; ++i) {
        const uint32_t kept = std::min(used[i], ringSize);
        const uint32_t firstKept = used[i] - kept;
        for (uint32_t j = 0; j < kept; ++j)
            rings[i * ringSize + j] = Point(i, firstKept + j);
        used[i] = kept;
    }
    for (uint32_t i = 0; i < particleCount; ++i) {
        if (i >= carried)
            used[i] = 0;
        start[i] = 0;
        // An empty ring has head on its last slot, so the slot that follows it is 0, where start
        // stands.
        head[i] = used[i] == 0 ? int32_t(ringSize) - 1 : int32_t(used[i]) - 1;
    }
    points = std::move(rings);
    particles = particleCount;
    pointsPerParticle = ringSize;
}

void PointHistory::CopyParticle(uint32_t i, uint32_t j)
{
    head[i] = head[j];
    start[i] = start[j];
    used[i] = used[j];
    for (uint32_t k = 0; k < pointsPerParticle; ++k)
        points[i * pointsPerParticle + k] = points[j * pointsPerParticle + k];
}

void PointHistory::ResetAll()
{
    for (uint32_t particle = 0; particle < particles; ++particle) {
        head[particle] = int32_t(pointsPerParticle) - 1;
        start[particle] = 0;
        used[particle] = 0;
    }
}
