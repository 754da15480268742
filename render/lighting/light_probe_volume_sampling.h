#pragma once
// The sampling of a light probe volume's grid: points grouped 64 to a job, each job walking the
// probe set from the previous point's cell and writing the three texels of its point (red, green
// and blue coefficients, four floats each) into the texture's pixels. Jobs write disjoint texels,
// so any number of workers gives the same bytes.

#include <cstdint>
#include <vector>

#include "math/spherical_harmonics_l2.h"
#include "math/vector3.h"
#include "render/pipeline/scene_lighting_context.h"

class JobQueue;

struct ProbeVolumeSample {
    Vector3f position;
    uint32_t texels[3];
};

struct ProbeVolumeSampleBatch {
    static constexpr uint32_t Capacity = 64;
    const SceneLightingContext* context = nullptr;
    int32_t hint = -1;
    uint32_t count = 0;
    ProbeVolumeSample samples[Capacity];
    float* pixels = nullptr;  // four floats a texel
};

// The three texels of one colour channel's nine coefficients c: (c3, c1, c2, c0 - c6) when the
// device keeps format 6, else (c0 - c6, c3, c1, c2).
void ShToVolumeTexels(const SphericalHarmonicsL2& sh, bool formatSixOrder, float (&out)[3][4]);

// One batch: the cell of every point from the running hint, the blended probes (the ambient
// without cells), the texels written.
void ProbeVolumeSampleJob(ProbeVolumeSampleBatch& batch, bool formatSixOrder);

// Every batch as one job of a group on the queue (the caller helps until all are done), or in
// place without a queue.
void RunProbeVolumeSampleJobs(JobQueue* queue, ProbeVolumeSampleBatch* batches, uint32_t count, bool formatSixOrder);
