#pragma once
// RecordingGraphicsDevice: a device for tests that records what it is asked to do: every
// batch of dynamic-geometry jobs and every strip drawn (with a copy
// of the vertex bytes it would draw). With holdBuilds set it keeps the builds of a batch
// back until RunHeldBuilds, so a test can act while a build is still outstanding, as it
// would be on a worker. Destroy it with DestroyGraphicsDevice like any device.

#include <cstdint>
#include <vector>

#include "graphics/graphics_device.h"

class RecordingGraphicsDevice final : public GraphicsDevice {
public:
    struct JobRun {
        uint32_t batchId;
        int32_t jobCount;
        std::vector<DynamicGeometryRequest> requests;  // as the builds received them
        DynamicGeometryChunk chunk;
    };
    struct Draw {
        DynamicGeometryChunk chunk;
        uint32_t firstByte;
        uint32_t vertexCount;
        uint32_t vertexStride;
        std::vector<unsigned char> bytes;  // empty when the chunk was stale
    };

    void DrawDynamicGeometryStrip(const DynamicGeometryChunk& chunk, uint32_t firstByte, uint32_t vertexCount,
                                  uint32_t vertexStride) override;
    // Runs the builds held back so far, in the order they came; answers how many batches ran.
    size_t RunHeldBuilds();

    bool holdBuilds = false;
    std::vector<JobRun> jobRuns;
    std::vector<Draw> draws;

protected:
    void RunBuilds(DynamicGeometryBuildFunction build, DynamicGeometryFreeFunction freeBatch,
                   DynamicGeometryBatch* batch, int32_t jobCount) override;

private:
    struct HeldBuilds {
        DynamicGeometryBuildFunction build;
        DynamicGeometryFreeFunction freeBatch;
        DynamicGeometryBatch* batch;
        int32_t jobCount;
    };
    std::vector<HeldBuilds> held;
};

RecordingGraphicsDevice* CreateRecordingGraphicsDevice();
