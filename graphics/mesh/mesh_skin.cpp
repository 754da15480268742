// The mesh's skin: bone weights and bind poses replaced, the skin in its three forms, their
// device buffers and the per-bone boxes.

#include <cstring>

#include "core/log/report.h"
#include "core/text/format_string.h"
#include "graphics/graphics_device.h"
#include "graphics/graphics_device_access.h"
#include "graphics/mesh/mesh.h"
#include "graphics/mesh/skin_kernels.h"
#include "objects/message_catalogue.h"

namespace {

// Replaces a mesh's bone weights and bind poses and builds what skinning derives from them on
// demand. The setters unshare the vertex data before they write. GetSkinBuffer uploads a skin form
// once and then returns the buffer kept in its slot: slot 0 for four bones a vertex, 1 for two, 2
// for any other number. GetBoneBounds fills one box a bind pose and reuses the boxes while that
// number stays the same.
int32_t SkinBufferSlot(uint32_t bonesPerVertex) { return bonesPerVertex == 4 ? 0 : bonesPerVertex == 2 ? 1 : 2; }

}  // namespace

// A count of 0 removes the skin; any other count must equal the vertex count. A refused call keeps
// the old weights, although the skinning caches are already cleared by then.
bool Mesh::SetBoneWeights(const BoneWeights4* weights, uint32_t count)
{
    UnshareVertexData();
    ClearSkinningCaches();
    if (count == 0) {
        sharedData->skin.ClearAndFree();
    } else {
        if (count != GetVertexCount() || weights == nullptr) {
            ReportAt(FormatString("Mesh '%s': %u bone weights were given for %u vertices; the number of bone "
                                  "weights must equal the number of vertices",
                                  GetName(), count, GetVertexCount())
                         .c_str(),
                     ReportMode::Error, GetInstanceId());
            return false;
        }
        if (!sharedData->skin.Resize(count))
            return false;
        std::memcpy(static_cast<void*>(sharedData->skin.Data()), weights, sizeof(BoneWeights4) * count);
        NotifyUsers(MeshModifiedMessage);
    }
    // The layout follows the stream assignment that now applies: weights move the channels into
    // the deformable streams.
    ConvertUnsupportedChannelFormats();
    return true;
}

void Mesh::SetBindPoses(const Matrix4x4f* matrices, uint32_t count)
{
    UnshareVertexData();
    // A null pointer clears the bind poses even when the count is not 0.
    if (count == 0 || matrices == nullptr) {
        sharedData->bindPoses.Resize(0);
        return;
    }
    if (!sharedData->bindPoses.Resize(count))
        return;
    std::memcpy(static_cast<void*>(sharedData->bindPoses.Data()), matrices, sizeof(Matrix4x4f) * count);
}

GraphicsBuffer* Mesh::GetSkinBuffer(uint32_t bonesPerVertex)
{
    const void* data = GetSkin(bonesPerVertex);
    if (data == nullptr)
        return nullptr;
    StreamSetup setup;
    // The setup serves only as a test here: without usable streams and an index buffer no skin
    // buffer is made.
    if (!SetupStreams(setup, GetChannelMask(), nullptr, false) || setup.indexBuffer == nullptr)
        return nullptr;
    // A reference into the array, so that the assignment at the end fills the cache. It stays null
    // on every failure, and the next call tries again.
    GraphicsBuffer*& slot = skinBuffers[SkinBufferSlot(bonesPerVertex)];
    if (slot != nullptr)
        return slot;
    GraphicsDevice* device = GetThreadGraphicsDevice();
    if (device == nullptr)
        return nullptr;
    GraphicsBuffer* buffer = device->CreateVertexBuffer();
    if (buffer == nullptr)
        return nullptr;
    // Counted in 64 bits because the upload takes a 32-bit size: 134217728 records of 32 bytes
    // make 4294967296 bytes, one more than fits.
    const uint64_t bytes = uint64_t(SkinRecordBytes(int32_t(bonesPerVertex))) * GetVertexCount();
    if (bytes > UINT32_MAX) {
        device->DeleteBuffer(buffer);
        return nullptr;
    }
    device->UpdateBuffer(buffer, 0, 0, uint32_t(bytes), data, 0);
    slot = buffer;
    return slot;
}

const DynamicArray<MinMaxAABB>& Mesh::GetBoneBounds()
{
    const uint32_t boneCount = sharedData->bindPoses.Size();
    // The cache is known by its size alone: a change of the bind poses that keeps their number
    // keeps the boxes.
    if (boneBounds.Size() == boneCount)
        return boneBounds;
    // There is one box a bind pose, so with 30 poses the highest usable bone index is 29. This has
    // to be known before the boxes are computed from the weights.
    if (!SkinBoneIndicesBelow(boneCount)) {
        ReportAt(FormatString("Mesh.GetBoneBounds: the bone weights name bones beyond the %u bind poses", boneCount)
                     .c_str(),
                 ReportMode::Error, GetInstanceId());
        boneBounds.Resize(0);
        return boneBounds;
    }
    const uint32_t kept = boneBounds.Size();
    if (!boneBounds.Resize(boneCount)) {
        boneBounds.Resize(0);
        return boneBounds;
    }
    for (uint32_t bone = kept; bone < boneCount; ++bone)
        boneBounds[bone] = EmptyMinMaxAABB();
    ComputeBoneBounds(boneCount != 0 ? sharedData->bindPoses.Data() : nullptr, boneCount, GetPositionView(),
                      sharedData->skin.Size() != 0 ? sharedData->skin.Data() : nullptr, GetVertexCount(),
                      blendShapes.deltaVertices, boneBounds.Data());
    return boneBounds;
}
