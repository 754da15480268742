#include "graphics/recording_graphics_device.h"

#include <cstring>

#include "core/memory/labelled_new.h"
#include "graphics/null_graphics_device.h"

void RecordingGraphicsDevice::RunBuilds(DynamicGeometryBuildFunction build, DynamicGeometryFreeFunction freeBatch,
                                        DynamicGeometryBatch* batch, int32_t jobCount)
{
    JobRun run{batch->batchId, jobCount, {}, {}};
    run.requests.assign(batch->requests, batch->requests + jobCount);
    jobRuns.push_back(run);
    if (holdBuilds)
        held.push_back(HeldBuilds{build, freeBatch, batch, jobCount});
    else
        RunBuildsInline(build, freeBatch, batch, jobCount);
}

size_t RecordingGraphicsDevice::RunHeldBuilds()
{
    const std::vector<HeldBuilds> running = std::move(held);
    held.clear();
    for (const HeldBuilds& builds : running)
        RunBuildsInline(builds.build, builds.freeBatch, builds.batch, builds.jobCount);
    return running.size();
}

void RecordingGraphicsDevice::DrawDynamicGeometryStrip(const DynamicGeometryChunk& chunk, uint32_t firstByte,
                                                       uint32_t vertexCount, uint32_t vertexStride)
{
    Draw draw{chunk, firstByte, vertexCount, vertexStride, {}};
    const auto* data = static_cast<const unsigned char*>(GetDynamicGeometryBuffer().ChunkData(chunk));
    const uint64_t end = uint64_t(firstByte) + uint64_t(vertexCount) * vertexStride;
    if (data != nullptr && end <= chunk.size)
        draw.bytes.assign(data + firstByte, data + end);
    draws.push_back(std::move(draw));
}

RecordingGraphicsDevice* CreateRecordingGraphicsDevice()
{
    return NewLabelled<RecordingGraphicsDevice>(LabelCoreRecords);
}
