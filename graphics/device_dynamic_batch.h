#pragma once
// DeviceDynamicBatch: a device's own dynamic batch. Many small meshes are copied, transformed,
// into one chunk of the device's dynamic geometry buffer and drawn with one draw. Quads
// (topology 2) are written as triangles: indexCount quad indices reserve (indexCount / 4) x 6.
// Without an acquired chunk every add is ignored and the end draws nothing.

#include <cstdint>

#include "graphics/dynamic_geometry_buffer.h"
#include "math/matrix4x4.h"

class FrameStats;
class GraphicsDevice;
struct VertexDeclaration;
struct VertexSourceDescriptor;

class DeviceDynamicBatch {
public:
    // Answers whether a chunk of the device's buffer was acquired.
    bool Begin(GraphicsDevice& device, const uint32_t* channelMask, uint32_t formatChannelMask, uint32_t vertexStride,
               VertexDeclaration* declaration, uint32_t vertexCount, uint32_t indexCount, int32_t topology);
    // Copies vertexCount vertices from firstVertex of the source, transformed by matrix, and the
    // indices rebased on the vertices already written. A mesh that would pass what the chunk
    // reserved is reported (mode 1) and skipped. Nothing while no batch is active.
    void Add(const Matrix4x4f& matrix, const VertexSourceDescriptor& source, uint32_t firstVertex,
             uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount, uint32_t channelMask,
             uint32_t options);
    // Ends the chunk, sets the identity world matrix with transformType, draws the chunk and
    // answers the primitives drawn (0 while no batch is active), counted in stats only while its
    // timer runs.
    int32_t End(GraphicsDevice& device, int32_t transformType, FrameStats& stats);
    bool IsActive() const { return active != 0; }

private:
    uint8_t active = 0;
    int64_t startTicks = 0;
    uint32_t channelMask = 0;
    uint32_t formatChannelMask = 0;
    uint32_t vertexCount = 0;  // asked for
    uint32_t indexCount = 0;   // asked for, quads counted as triangles
    uint32_t verticesWritten = 0;
    uint32_t indicesWritten = 0;
    uint32_t meshesAdded = 0;
    int32_t topology = 0;
    uint32_t stride = 0;
    ChunkHandle chunk;
    uint8_t* vertexWrite = nullptr;
    uint16_t* indexWrite = nullptr;
    VertexDeclaration* declaration = nullptr;
};
