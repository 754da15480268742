/*
 * Keeps device buffers as pairs of a GL buffer and a CPU copy, and turns vertex declarations into
 * GL attribute state for drawing. Update and BeginWrite enlarge both halves through Grow; bytes
 * written through a BeginWrite pointer reach the GPU at EndWrite. Drawing has two separate paths,
 * each with its own vertex array: BindChunk then DrawRanges for dynamic chunks, which are uploaded
 * again at every bind, and BindStreams then DrawBufferRanges for device buffers. The draw methods
 * rely on the matching bind having just succeeded, and check ranges against sizes without binding
 * anything themselves.
 */
#include "graphics/gl/gl_device_buffers.h"

// Has to come before the GL header, which otherwise declares just the function pointer types and
// not the functions called here.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <algorithm>
#include <cstring>

#include "core/memory/labelled_new.h"
#include "graphics/graphics_device_types.h"
#include "graphics/vertex_format.h"

// A vertex declaration: the eight channel entries it was made from.
struct GLDeclaration {
    // The position in this array is also the GL attribute location. An entry of dimension 0 marks
    // a channel the layout lacks.
    ChannelInfo channels[VertexChannel::Count];
};

namespace {

// A device buffer: a GL buffer and the CPU copy that writes go through.
struct GLBuffer : GraphicsBuffer {
    // The inherited byteSize describes both halves: the length of `shadow` and of the GL store.
    // Grow changes them together.
    GLuint name = 0;
    unsigned char* shadow = nullptr;
};

// Any value without a case of its own, triangles included, draws as a triangle list.
GLenum TopologyMode(int32_t topology)
{
    switch (topology) {
    case GeometryTopology::TriangleStrip: return GL_TRIANGLE_STRIP;
    case GeometryTopology::Lines: return GL_LINES;
    case GeometryTopology::LineStrip: return GL_LINE_STRIP;
    case GeometryTopology::Points: return GL_POINTS;
    default: return GL_TRIANGLES;
    }
}

// Makes the buffer at least `bytes` long and never shrinks it. On failure it returns false with
// the old copy, size and GL store intact. Reallocation may move the copy, so a pointer from
// BeginWrite holds only until the buffer next grows.
bool Grow(GLBuffer& buffer, uint64_t bytes)
{
    if (bytes <= buffer.byteSize)
        return true;
    // byteSize has 32 bits, so a larger request is refused here before the narrowing cast below.
    if (bytes > UINT32_MAX)
        return false;
    auto* grown = static_cast<unsigned char*>(
        MemRealloc(buffer.shadow, static_cast<size_t>(bytes), 16, LabelGraphicsDevice, AllocOptionAllowFailure));
    if (grown == nullptr)
        return false;
    // Just the new tail is cleared; growing from 64 to 100 bytes zeroes bytes 64 to 99 and keeps
    // the first 64.
    std::memset(grown + buffer.byteSize, 0, size_t(bytes - buffer.byteSize));
    buffer.shadow = grown;
    buffer.byteSize = static_cast<uint32_t>(bytes);
    // This call replaces the whole GL store, so the complete copy is sent and the old contents
    // survive the growth.
    glNamedBufferData(buffer.name, GLsizeiptr(bytes), buffer.shadow, GL_DYNAMIC_DRAW);
    return true;
}

}  // namespace

GLDeviceBuffers::GLDeviceBuffers()
{
    glCreateVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);
    glCreateBuffers(1, &streamVertices);
    glCreateBuffers(1, &streamIndices);
    glCreateVertexArrays(1, &bufferVertexArray);
}

// Frees the declarations, so pointers from CreateDeclaration end here. Buffers from Create are not
// tracked by this class and must each go through Delete.
GLDeviceBuffers::~GLDeviceBuffers()
{
    for (GLDeclaration* declaration : declarations)
        DeleteLabelled(declaration, LabelGraphicsDevice);
    declarations.ClearAndFree();
    glDeleteBuffers(1, &streamVertices);
    glDeleteBuffers(1, &streamIndices);
    glDeleteVertexArrays(1, &vertexArray);
    glDeleteVertexArrays(1, &bufferVertexArray);
}

GraphicsBuffer* GLDeviceBuffers::Create()
{
    GLBuffer* buffer = NewLabelled<GLBuffer>(LabelGraphicsDevice);
    // glCreateBuffers makes the object at once, where glGenBuffers would just reserve a name, so
    // the glNamed calls work without a bind. Storage comes with the first Grow.
    glCreateBuffers(1, &buffer->name);
    return buffer;
}

// Overwrites the first byteCount bytes in both halves; bytes beyond them keep their values. Null
// data still grows the buffer, which makes this a way to reserve room.
void GLDeviceBuffers::Update(GraphicsBuffer* buffer, uint32_t byteCount, const void* data)
{
    auto* gl = static_cast<GLBuffer*>(buffer);
    if (gl == nullptr || !Grow(*gl, byteCount))
        return;
    if (data != nullptr && byteCount != 0) {
        std::memcpy(gl->shadow, data, byteCount);
        glNamedBufferSubData(gl->name, 0, byteCount, data);
    }
}

// Hands out memory in the CPU copy, so jobs on other threads can fill it without a GL context. The
// end is summed in 64 bits, so a large offset plus size is refused by Grow instead of wrapping.
void* GLDeviceBuffers::BeginWrite(GraphicsBuffer* buffer, uint32_t offset, uint32_t size)
{
    auto* gl = static_cast<GLBuffer*>(buffer);
    if (gl == nullptr || !Grow(*gl, uint64_t(offset) + size))
        return nullptr;
    return gl->shadow + offset;
}

void GLDeviceBuffers::EndWrite(GraphicsBuffer* buffer)
{
    auto* gl = static_cast<GLBuffer*>(buffer);
    // Sends all of the copy, not the range given to BeginWrite, since that range is not kept. A
    // buffer that has no bytes yet is skipped.
    if (gl != nullptr && gl->byteSize != 0)
        glNamedBufferSubData(gl->name, 0, gl->byteSize, gl->shadow);
}

void GLDeviceBuffers::Delete(GraphicsBuffer* buffer)
{
    auto* gl = static_cast<GLBuffer*>(buffer);
    if (gl == nullptr)
        return;
    glDeleteBuffers(1, &gl->name);
    MemFree(gl->shadow, LabelGraphicsDevice);
    DeleteLabelled(gl, LabelGraphicsDevice);
}

// Equal channel arrays return the same pointer, so declarations can be compared by address.
// `channels` must hold VertexChannel::Count entries, as that many are compared and copied.
VertexDeclaration* GLDeviceBuffers::CreateDeclaration(const ChannelInfo* channels)
{
    if (channels == nullptr)
        return nullptr;
    for (GLDeclaration* held : declarations)
        if (std::memcmp(held->channels, channels, sizeof(held->channels)) == 0)
            return reinterpret_cast<VertexDeclaration*>(held);
    GLDeclaration* declaration = NewLabelled<GLDeclaration>(LabelGraphicsDevice);
    std::memcpy(declaration->channels, channels, sizeof(declaration->channels));
    declarations.PushBack(declaration);
    return reinterpret_cast<VertexDeclaration*>(declaration);
}

bool GLDeviceBuffers::BindChunk(const ChunkRecord& record, VertexDeclaration* declaration,
                                uint32_t stride)
{
    const auto* layout = reinterpret_cast<const GLDeclaration*>(declaration);
    // A stride of 0 is refused because glVertexAttribPointer would take it to mean tightly packed.
    if (layout == nullptr || record.vertexMemory == nullptr || stride == 0)
        return false;
    // The upload size uses the chunk's common stride, while the attributes below step by the
    // `stride` argument. A chunk of 2 units of 48 bytes uploads 96 bytes, which a layout of stride
    // 16 reads as 6 vertices.
    const uint64_t vertexBytes = uint64_t(record.stride) * record.vertexCount;
    glNamedBufferData(streamVertices, GLsizeiptr(vertexBytes), record.vertexMemory, GL_STREAM_DRAW);
    glBindVertexArray(vertexArray);
    // glVertexAttribPointer records whichever buffer is bound here, so this bind must precede the
    // channel loop.
    glBindBuffer(GL_ARRAY_BUFFER, streamVertices);
    for (int32_t channel = 0; channel < VertexChannel::Count; ++channel) {
        const ChannelInfo& info = layout->channels[channel];
        if (info.dimension == 0) {
            glDisableVertexAttribArray(GLuint(channel));
            continue;
        }
        const bool bytes = info.format == VertexChannelFormat::UNorm8;
        glEnableVertexAttribArray(GLuint(channel));
        glVertexAttribPointer(GLuint(channel), info.dimension, bytes ? GL_UNSIGNED_BYTE : GL_FLOAT,
                              bytes ? GL_TRUE : GL_FALSE, GLsizei(stride),
                              reinterpret_cast<const void*>(uintptr_t(info.offset)));
    }
    // Channels the layout lacks read as white colour and zero elsewhere.
    glVertexAttrib4f(VertexChannel::Color, 1, 1, 1, 1);
    if (record.hasIndices != 0 && record.indexMemory != nullptr) {
        glNamedBufferData(streamIndices, GLsizeiptr(uint64_t(record.indexCount) * 2), record.indexMemory,
                          GL_STREAM_DRAW);
        // The index buffer binding belongs to the bound vertex array, so it has to follow
        // glBindVertexArray.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, streamIndices);
    }
    return true;
}

void GLDeviceBuffers::DrawRanges(const ChunkRecord& record, const GeometryDrawRange* ranges,
                                 int32_t rangeCount)
{
    for (int32_t index = 0; index < rangeCount; ++index) {
        const GeometryDrawRange& range = ranges[index];
        const GLenum mode = TopologyMode(range.topology);
        if (record.hasIndices != 0) {
            // With 6 indices (12 bytes), a range of 3 starting at byte 6 ends at 12 and is drawn;
            // one starting at byte 8 ends at 14 and is skipped. The 64-bit sums cannot wrap.
            if (uint64_t(range.firstIndexByte) + uint64_t(range.indexCount) * 2 > uint64_t(record.indexCount) * 2)
                continue;
            glDrawElementsBaseVertex(mode, GLsizei(range.indexCount), GL_UNSIGNED_SHORT,
                                     reinterpret_cast<const void*>(uintptr_t(range.firstIndexByte)),
                                     GLint(range.baseVertex));
        } else {
            if (uint64_t(range.firstVertex) + range.vertexCount > record.vertexCount)
                continue;
            glDrawArrays(mode, GLint(range.firstVertex), GLsizei(range.vertexCount));
        }
    }
}

// ---- Device-buffer draws -------------------------------------------------------------------

bool GLDeviceBuffers::BindStreams(GraphicsBuffer* indexBuffer, const VertexStreamSource* streams, int32_t streamCount,
                                  const VertexDeclaration* declaration)
{
    const auto* layout = reinterpret_cast<const GLDeclaration*>(declaration);
    if (layout == nullptr || (streamCount > 0 && streams == nullptr))
        return false;
    // Every channel in use is checked before any state changes, so a refusal leaves the vertex
    // array as it was.
    for (const ChannelInfo& info : layout->channels)
        if (info.dimension != 0 &&
            (info.stream >= streamCount || streams[info.stream].buffer == nullptr))
            return false;
    for (int32_t stream = 0; stream < streamCount; ++stream) {
        const GLuint name = streams[stream].buffer != nullptr ? static_cast<GLBuffer*>(streams[stream].buffer)->name : 0;
        // Unlike glVertexAttribPointer, this call takes a stride of 0 literally, which is how a
        // default stream repeats its first element.
        glVertexArrayVertexBuffer(bufferVertexArray, GLuint(stream), name, 0, GLsizei(streams[stream].stride));
    }
    for (int32_t channel = 0; channel < VertexChannel::Count; ++channel) {
        const ChannelInfo& info = layout->channels[channel];
        if (info.dimension == 0) {
            glDisableVertexArrayAttrib(bufferVertexArray, GLuint(channel));
            continue;
        }
        const bool bytes = info.format == VertexChannelFormat::UNorm8;
        glEnableVertexArrayAttrib(bufferVertexArray, GLuint(channel));
        glVertexArrayAttribFormat(bufferVertexArray, GLuint(channel), info.dimension, bytes ? GL_UNSIGNED_BYTE : GL_FLOAT,
                                  bytes ? GL_TRUE : GL_FALSE, info.offset);
        // Format and buffer are separate here: the channel names a binding slot, and the loop
        // above filled that slot with the stream's buffer and stride.
        glVertexArrayAttribBinding(bufferVertexArray, GLuint(channel), info.stream);
    }
    glVertexArrayElementBuffer(bufferVertexArray, indexBuffer != nullptr ? static_cast<GLBuffer*>(indexBuffer)->name : 0);
    glBindVertexArray(bufferVertexArray);
    // Channels the layout lacks read as white colour and zero elsewhere.
    glVertexAttrib4f(VertexChannel::Color, 1, 1, 1, 1);
    return true;
}

void GLDeviceBuffers::DrawBufferRanges(GraphicsBuffer* indexBuffer, const VertexStreamSource* streams,
                                       int32_t streamCount, const DeviceDrawRange* ranges, int32_t rangeCount,
                                       int32_t instanceCount)
{
    if (ranges == nullptr)
        return;
    // The vertices every stream holds; a stride of 0 repeats one element and limits nothing.
    uint64_t vertexLimit = UINT64_MAX;
    // The shortest stream decides: 1200 bytes at stride 24 hold 50 vertices and 640 at stride 16
    // hold 40, so the limit is 40. If no stream has a stride, the limit stays at its maximum.
    for (int32_t stream = 0; stream < streamCount; ++stream)
        if (streams[stream].stride != 0 && streams[stream].buffer != nullptr)
            vertexLimit = std::min<uint64_t>(vertexLimit, streams[stream].buffer->byteSize / streams[stream].stride);
    for (int32_t index = 0; index < rangeCount; ++index) {
        const DeviceDrawRange& range = ranges[index];
        const GLenum mode = TopologyMode(range.topology);
        if (uint64_t(range.baseVertex) + range.firstVertex + range.vertexCount > vertexLimit)
            continue;
        if (indexBuffer != nullptr) {
            if (uint64_t(range.firstIndexByte) + uint64_t(range.indexCount) * 2 > indexBuffer->byteSize)
                continue;
            glDrawElementsInstancedBaseVertex(mode, GLsizei(range.indexCount), GL_UNSIGNED_SHORT,
                                              reinterpret_cast<const void*>(uintptr_t(range.firstIndexByte)),
                                              GLsizei(instanceCount), GLint(range.baseVertex));
        } else {
            glDrawArraysInstanced(mode, GLint(range.firstVertex), GLsizei(range.vertexCount), GLsizei(instanceCount));
        }
    }
}

uint32_t GLDeviceBuffers::NativeName(const GraphicsBuffer* buffer)
{
    return buffer != nullptr ? static_cast<const GLBuffer*>(buffer)->name : 0;
}

void GLDeviceBuffers::SetName(GraphicsBuffer* buffer, const char* name)
{
    const uint32_t glName = NativeName(buffer);
    if (glName == 0 || name == nullptr)
        return;
    GLint limit = 0;
    glGetIntegerv(GL_MAX_LABEL_LENGTH, &limit);
    // GL rejects a label as long as its limit, so one character fewer is kept: a limit of 256
    // allows 255. Passing the length means the cut name needs no terminator of its own.
    const size_t length = std::min(std::strlen(name), size_t(limit > 1 ? limit - 1 : 0));
    glObjectLabel(GL_BUFFER, glName, GLsizei(length), name);
}
