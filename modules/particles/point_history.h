#pragma once
// PointHistory: one ring of 16-byte points per particle, written by the trail module. Point
// j of particle i (0 = oldest) is points[i * pointsPerParticle + (start[i] + j) %
// pointsPerParticle]; head[i] is the newest point's slot and used[i] the number of points.
//
// Not locked: the owning system's update job or the main thread, one at a time.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "math/vector4.h"

class PointHistory {
public:
    static constexpr uint32_t MinimumPointsPerParticle = 4;

    PointHistory() = default;
    PointHistory(const PointHistory&) = delete;
    PointHistory& operator=(const PointHistory&) = delete;

    // Rings for `particleCount` particles of `newPointsPerParticle` points (-1 keeps the
    // current size, but at least 4; any other value is taken as at least 1). New particles
    // get empty rings. When the ring size changes every particle keeps its newest
    // min(used, new size) points, oldest first, at the front of its new ring.
    void Resize(uint32_t particleCount, int32_t newPointsPerParticle);
    // Particle i's ring becomes a copy of particle j's.
    void CopyParticle(uint32_t i, uint32_t j);
    // Every ring emptied: head at the last slot, start and used 0.
    void ResetAll();

    Vector4f& Point(uint32_t particle, uint32_t j)
    {
        return points[particle * pointsPerParticle + (uint32_t(start[particle]) + j) % pointsPerParticle];
    }

    DynamicArray<Vector4f> points{Label68};
    DynamicArray<int32_t> head{Label68};
    DynamicArray<int32_t> start{Label68};
    DynamicArray<uint32_t> used{Label68};
    uint32_t particles = 0;
    uint32_t pointsPerParticle = 0;
};
