// The null device's device skinning: a skin state holds the last bone matrices it was given, and
// SkinOnDevice runs the CPU kernels from the source stream's bytes into the destination buffer's
// bytes, both of which live in CPU memory on this device. It is what lets the device road of
// skinned renderers be run and checked without a GPU.
//
// The source stream holds the deformable layout: Float channels in channel order, Position
// (three floats) at 0, then Normal (three floats) and Tangent (four floats) when the channel mask
// names them. Every size and bone index comes from the caller and is checked before a byte is
// read: a call that does not fit is reported and writes nothing.

#include <cstdio>
#include <cstring>

#include "core/log/report.h"
#include "core/memory/labelled_new.h"
#include "core/memory/memory_manager.h"
#include "graphics/mesh/skin_job.h"
#include "graphics/mesh/skin_kernels.h"
#include "graphics/mesh/vertex_channel_layout.h"
#include "graphics/null_graphics_device_impl.h"
#include "graphics/stream_setup.h"

namespace {

// The bone matrices of one skinned renderer, 16-byte aligned for the kernels (LabelGraphicsDevice).
struct NullSkinState {
    Matrix4x4f* matrices = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
};

constexpr uint32_t SkinMatrixAlignment = 16;
constexpr uint32_t PositionBytes = 3 * sizeof(float);
constexpr uint32_t NormalBytes = 3 * sizeof(float);
constexpr uint32_t TangentBytes = 4 * sizeof(float);

// Every bone index of the records names one of the state's matrices.
bool SkinIndicesBelow(const unsigned char* records, int32_t bonesPerVertex, uint32_t vertexCount, int32_t boneCount)
{
    const uint32_t recordSize = uint32_t(SkinRecordBytes(bonesPerVertex));
    // The indices follow the weights; the one-bone record is the index alone.
    const uint32_t indexOffset = bonesPerVertex == 1 ? 0 : uint32_t(bonesPerVertex) * sizeof(float);
    for (uint32_t vertex = 0; vertex < vertexCount; ++vertex) {
        for (int32_t influence = 0; influence < bonesPerVertex; ++influence) {
            int32_t index = 0;
            std::memcpy(&index, records + size_t(vertex) * recordSize + indexOffset + size_t(influence) * sizeof(int32_t),
                        sizeof(index));
            if (index < 0 || index >= boneCount)
                return false;
        }
    }
    return true;
}

void ReportRefused(const char* why)
{
    char message[160];
    std::snprintf(message, sizeof(message), "Device skinning refused: %s; nothing is written", why);
    ReportAt(message, ReportMode::Error);
}

}  // namespace

void* NullGraphicsDevice::CreateSkinState() { return NewLabelled<NullSkinState>(LabelGraphicsDevice); }

void NullGraphicsDevice::ReleaseSkinState(void* skinState)
{
    if (skinState == nullptr)
        return;
    auto* state = static_cast<NullSkinState*>(skinState);
    MemFree(state->matrices, LabelGraphicsDevice);
    DeleteLabelled(state, LabelGraphicsDevice);
}

void NullGraphicsDevice::SetSkinBoneMatrices(void* skinState, const Matrix4x4f* boneMatrices, int32_t boneCount)
{
    if (skinState == nullptr)
        return;
    auto* state = static_cast<NullSkinState*>(skinState);
    if (boneCount <= 0 || boneMatrices == nullptr) {
        state->count = 0;
        return;
    }
    if (boneCount > state->capacity) {
        void* grown = MemAlloc(size_t(boneCount) * sizeof(Matrix4x4f), SkinMatrixAlignment, LabelGraphicsDevice,
                               AllocOptionAllowFailure);
        if (grown == nullptr) {
            state->count = 0;
            return;
        }
        MemFree(state->matrices, LabelGraphicsDevice);
        state->matrices = static_cast<Matrix4x4f*>(grown);
        state->capacity = boneCount;
    }
    std::memcpy(state->matrices, boneMatrices, size_t(boneCount) * sizeof(Matrix4x4f));
    state->count = boneCount;
}

void NullGraphicsDevice::SkinOnDevice(const void* sourceStreams, const void* skinRecords, void* skinState,
                                      GraphicsBuffer* destination, uint32_t vertexCount, int32_t bonesPerVertex,
                                      uint32_t channelMask, bool)
{
    const auto* streams = static_cast<const StreamSetup*>(sourceStreams);
    auto* state = static_cast<NullSkinState*>(skinState);
    // The renderer hands the mesh's skin buffer as the records.
    auto* records = static_cast<GraphicsBuffer*>(const_cast<void*>(skinRecords));
    if (streams == nullptr || streams->streamCount == 0 || streams->streams[0].buffer == nullptr || state == nullptr ||
        destination == nullptr || records == nullptr)
        return ReportRefused("a source stream, skin records, skin state or destination is missing");
    if (vertexCount == 0)
        return;
    const uint32_t recordSize = uint32_t(SkinRecordBytes(bonesPerVertex));
    if (recordSize == 0)
        return ReportRefused("bones per vertex is not 1, 2 or 4");
    if ((channelMask & (1u << VertexChannel::Position)) == 0)
        return ReportRefused("the stream has no positions");
    const bool normals = (channelMask & (1u << VertexChannel::Normal)) != 0;
    const bool tangents = (channelMask & (1u << VertexChannel::Tangent)) != 0;
    const uint32_t normalOffset = PositionBytes;
    const uint32_t tangentOffset = PositionBytes + (normals ? NormalBytes : 0);
    const uint32_t layoutBytes = tangentOffset + (tangents ? TangentBytes : 0);
    GraphicsBuffer* source = streams->streams[0].buffer;
    const uint32_t stride = streams->streams[0].stride;
    const uint64_t vertexBytes = uint64_t(stride) * vertexCount;
    if (stride < layoutBytes)
        return ReportRefused("the stream's stride is narrower than its channels");
    if (vertexBytes > source->byteSize || vertexBytes > destination->byteSize ||
        uint64_t(recordSize) * vertexCount > records->byteSize || BufferBytes(source) == nullptr ||
        BufferBytes(destination) == nullptr || BufferBytes(records) == nullptr)
        return ReportRefused("a buffer is smaller than the vertices it must hold");
    if (!SkinIndicesBelow(BufferBytes(records), bonesPerVertex, vertexCount, state->count))
        return ReportRefused("a bone index is past the matrices set for the state");

    SkinJob job;
    job.bonesPerVertex = bonesPerVertex;
    job.boneWeights = BufferBytes(records);
    job.boneCount = state->count;
    job.boneMatrices = state->matrices;
    job.source = BufferBytes(source);
    job.destination = BufferBytes(destination);
    job.sourceStride = job.destinationStride = int32_t(stride);
    job.hasNormals = normals ? 1 : 0;
    job.normalOffset = int32_t(normalOffset);
    job.hasTangents = tangents ? 1 : 0;
    job.tangentOffset = int32_t(tangentOffset);
    job.vertexCount = int32_t(vertexCount);
    SkinVertices(job);
}
