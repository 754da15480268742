#pragma once
// Procedural draws: geometry with no vertex input, drawn on the calling thread's device outside
// the render pipeline's own loops (command buffers, scripts). Counts go to the device's frame
// statistics while its timer runs: the vertex total into the first block's draw-vertex counters
// and one draw and one batch into its draw counters. Rendering thread.

#include <cstdint>

class GraphicsDevice;

// The frame statistics counters the procedural draws add to (indices of the first block).
namespace ProceduralStats {
constexpr int32_t Vertices = 0;
constexpr int32_t DrawnVertices = 1;
constexpr int32_t BatchedVertices = 2;
constexpr int32_t Draws = 3;
constexpr int32_t Batches = 4;
}  // namespace ProceduralStats

// With instanceCount 2 or more on a device without instancing: an error (mode 1) and nothing
// drawn. Otherwise the device draws without vertex input. Nothing without a device.
void DrawProcedural(int32_t topology, int32_t vertexCount, int32_t instanceCount);
// Needs a device with instancing and indirect arguments (else an error, mode 1) and a non-zero
// argument buffer (else a second error, mode 1).
void DrawProceduralIndirect(int32_t topology, uint32_t argumentBuffer, int32_t argumentOffset);
