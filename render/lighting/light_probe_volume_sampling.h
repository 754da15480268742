#pragma once
// The sampling of a light probe volume's grid: points grouped 64 to a job, each job placing its
// points, walking the probe set from the previous point's cell and writing the three texels of its point (red, green
// and blue coefficients, four floats each) into the texture's pixels. Jobs write disjoint texels,
// so any number of workers gives the same bytes.

#include <cstdint>
#include <vector>

#include "math/matrix4x4.h"
#include "math/spherical_harmonics_l2.h"
#include "math/vector3.h"
#include "render/pipeline/scene_lighting_context.h"

class JobQueue;

// The grid a volume samples: its points in z, y, x order, each at the centre of its cell of the
// box, carried to world space when the volume is transformed. Every job computes its own
// points' positions, so planning a resample costs no pass over the grid on the calling thread.
struct ProbeVolumeSampleGrid {
    const SceneLightingContext* context = nullptr;
    int32_t hint = -1;
    float* pixels = nullptr;  // four floats a texel, 4 x width texels a row
    Vector3f minimum{0.0f, 0.0f, 0.0f};
    Vector3f size{0.0f, 0.0f, 0.0f};
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 0;
    bool transformed = false;
    Matrix4x4f toWorld;

    uint32_t PointCount() const { return width * height * depth; }
    // The world position of grid point p and the texels of its red, green and blue rows.
    void Point(uint32_t p, Vector3f& position, uint32_t (&texels)[3]) const;
};

// One job's run of points: 64 from firstPoint, fewer in the last.
struct ProbeVolumeSampleBatch {
    static constexpr uint32_t Capacity = 64;
    uint32_t firstPoint = 0;
    uint32_t count = 0;
};

struct ProbeVolumeSamplePlan {
    ProbeVolumeSampleGrid grid;
    std::vector<ProbeVolumeSampleBatch> batches;
};

// The three texels of one colour channel's nine coefficients c: (c3, c1, c2, c0 - c6) when the
// device keeps format 6, else (c0 - c6, c3, c1, c2).
void ShToVolumeTexels(const SphericalHarmonicsL2& sh, bool formatSixOrder, float (&out)[3][4]);

// One batch: the cell of every point from the running hint (the grid's at the batch's start), the
// blended probes (the ambient without cells), the texels written.
void ProbeVolumeSampleJob(const ProbeVolumeSampleGrid& grid, const ProbeVolumeSampleBatch& batch, bool formatSixOrder);

// Every batch as one job of a group on the queue (the caller helps until all are done), or in
// place without a queue.
void RunProbeVolumeSampleJobs(JobQueue* queue, const ProbeVolumeSamplePlan& plan, bool formatSixOrder);
