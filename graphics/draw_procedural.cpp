/*
 * Checks that the calling thread's device can make the draw, issues it, then adds it to the frame
 * statistics. A refused draw returns before the counting, so the counters hold only draws passed
 * to the device.
 */
#include "graphics/draw_procedural.h"

#include "core/log/report.h"
#include "graphics/graphics_caps.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"

namespace {

void CountDraw(GraphicsDevice& device, uint64_t vertices)
{
    FrameStats& stats = device.GetFrameStats();
    if (!stats.IsTiming())
        return;
    // The first block's words wrap like every other draw counter of a frame.
    uint32_t* block = stats.counters.firstBlock;
    // Only the low 32 bits are kept: 5,000,000,000 vertices add 705,032,704.
    const auto add = static_cast<uint32_t>(vertices);
    block[ProceduralStats::Vertices] += add;
    block[ProceduralStats::DrawnVertices] += add;
    block[ProceduralStats::BatchedVertices] += add;
    block[ProceduralStats::Draws] += 1;
    block[ProceduralStats::Batches] += 1;
}

}  // namespace

void DrawProcedural(int32_t topology, int32_t vertexCount, int32_t instanceCount)
{
    GraphicsDevice* device = GetThreadGraphicsDevice();
    if (device == nullptr)
        return;
    // Instance counts of 0 and 1 pass even without instancing support.
    if (instanceCount >= 2 && GetGraphicsCaps().supportsInstancing == 0) {
        ReportAt("DrawProcedural: instanced drawing is not supported on this device", ReportMode::Error);
        return;
    }
    device->DrawProceduralGeometry(topology, vertexCount, instanceCount);
    // Negative counts become zero for the statistics, though the device gets them unchanged. The
    // product is taken in 64 bits, since 100,000 vertices times 50,000 instances would overflow
    // 32.
    const int64_t vertices = int64_t(vertexCount > 0 ? vertexCount : 0) * (instanceCount > 0 ? instanceCount : 0);
    CountDraw(*device, uint64_t(vertices));
}

void DrawProceduralIndirect(int32_t topology, uint32_t argumentBuffer, int32_t argumentOffset)
{
    GraphicsDevice* device = GetThreadGraphicsDevice();
    if (device == nullptr)
        return;
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (caps.supportsInstancing == 0 || caps.supportsIndirectArguments == 0) {
        ReportAt("DrawProceduralIndirect: indirect drawing is not supported on this device", ReportMode::Error);
        return;
    }
    if (argumentBuffer == 0) {
        ReportAt("DrawProceduralIndirect: no argument buffer was given", ReportMode::Error);
        return;
    }
    device->DrawProceduralGeometryIndirect(topology, argumentBuffer, uint32_t(argumentOffset));
    // The real vertex count lies in the argument buffer and is not read here, so one vertex stands
    // in for it.
    CountDraw(*device, 1);
}
