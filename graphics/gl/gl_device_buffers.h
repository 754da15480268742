#pragma once
// Internal to the OpenGL back end: the device's buffers and vertex declarations, and the streams
// that dynamic geometry chunks are drawn from. A device buffer is a GL buffer with a CPU copy
// that writes go through: it grows (never past 4 GB) and is sent to the GPU whole when a write
// ends. A vertex declaration is kept once per distinct channel array and lives as long as the
// device. The device's context is current whenever the helper is called.

#include <cstdint>

#include "core/containers/dynamic_array.h"
#include "core/memory/memory_label.h"
#include "graphics/dynamic_geometry_buffer.h"

struct GLDeclaration;

class GLDeviceBuffers {
public:
    // Makes the vertex array and the two stream buffers.
    GLDeviceBuffers();
    ~GLDeviceBuffers();
    GLDeviceBuffers(const GLDeviceBuffers&) = delete;
    GLDeviceBuffers& operator=(const GLDeviceBuffers&) = delete;

    GraphicsBuffer* Create();
    void Update(GraphicsBuffer* buffer, uint32_t byteCount, const void* data);
    void* BeginWrite(GraphicsBuffer* buffer, uint32_t offset, uint32_t size);
    void EndWrite(GraphicsBuffer* buffer);
    void Delete(GraphicsBuffer* buffer);
    VertexDeclaration* CreateDeclaration(const ChannelInfo* channels);

    // Sends a chunk's vertices (and indices) to the stream buffers and binds them with the
    // declaration's channels; false, with nothing bound, for a chunk that cannot be drawn.
    bool BindChunk(const ChunkRecord& record, VertexDeclaration* declaration, uint32_t stride);
    // Draws the ranges of the bound chunk; a range that passes the chunk's data is skipped.
    static void DrawRanges(const ChunkRecord& record, const GeometryDrawRange* ranges,
                           int32_t rangeCount);

    // Binds device buffers as the declaration's streams (each channel reads the stream its entry
    // names, at that stream's stride; stride 0 repeats the first element for every vertex, as
    // default streams do) and the index buffer; false, with nothing bound, when the declaration
    // names a stream that is not given.
    bool BindStreams(GraphicsBuffer* indexBuffer, const VertexStreamSource* streams, int32_t streamCount,
                     const VertexDeclaration* declaration);
    // Draws instanceCount instances of each range from the bound streams (those BindStreams
    // accepted); a range whose vertex span passes a stream's vertices, or whose indices pass the
    // index buffer, is skipped.
    static void DrawBufferRanges(GraphicsBuffer* indexBuffer, const VertexStreamSource* streams,
                                 int32_t streamCount, const DeviceDrawRange* ranges, int32_t rangeCount,
                                 int32_t instanceCount);
    // The GL name of a device buffer (0 for null): what the native buffer queries answer.
    static uint32_t NativeName(const GraphicsBuffer* buffer);
    // Labels the buffer for GL debuggers and captures; a name longer than the driver keeps is cut.
    static void SetName(GraphicsBuffer* buffer, const char* name);

private:
    uint32_t vertexArray = 0;
    // The vertex array of device-buffer draws, apart from the chunks' so neither rebinds the other's.
    uint32_t bufferVertexArray = 0;
    uint32_t streamVertices = 0;
    uint32_t streamIndices = 0;
    DynamicArray<GLDeclaration*> declarations{LabelGraphicsDevice};
};
