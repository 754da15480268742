// The transfers of Mesh: registration, the hooks around its field list and the checks of
// stored data that every read ends in.

#include "graphics/mesh/mesh_transfer.h"

#include <algorithm>
#include <cstring>

#include "core/log/report.h"
#include "core/memory/memory_manager.h"
#include <new>
#include "core/services/module_interface_slots.h"
#include "core/text/format_string.h"
#include "graphics/mesh/packed_mesh.h"
#include "graphics/mesh/vertex_byte_swap.h"
#include "serialize/class_transfer_routines.h"
#include "serialize/class_transfer_table.h"

namespace {

// Moves a mesh between its live data and its stored form, with a staged MeshStoredForm as the
// state the steps share. Before a write, PrepareStoredFormForWrite stages the packed mesh or a
// recoloured vertex copy. Before a read, BeforeRead empties the stage and puts live colours into
// stored order. The field list then fills the live mesh and the stage, and AfterFieldsRead turns
// both into a usable mesh: unpack, or swap bytes and upgrade old arrays, then check, restore the
// colour order and hand over collision data. Those steps depend on their order, and the stage is
// emptied last.
constexpr uint32_t ColorMask = 1u << VertexChannel::Color;

// Exchanges red and blue of every UNorm8 x4 colour; other colour formats are never swizzled.
void SwapColorRedBlue(VertexData& vertexData)
{
    if (!vertexData.HasChannel(VertexChannel::Color) || vertexData.data == nullptr)
        return;
    const ChannelInfo& channel = vertexData.channels[VertexChannel::Color];
    if (channel.format != VertexChannelFormat::UNorm8 || channel.dimension != 4)
        return;
    uint8_t* color = vertexData.GetChannelData(VertexChannel::Color);
    const uint32_t stride = vertexData.GetChannelStride(VertexChannel::Color);
    // Bytes 10, 20, 30, 40 become 30, 20, 10, 40; green and alpha stay. The exchange is its own
    // inverse, so the same function serves writing and reading, and running it twice undoes it.
    for (uint32_t vertex = 0; vertex < vertexData.vertexCount; ++vertex, color += stride)
        std::swap(color[0], color[2]);
}

// Copies min(vertexCount, count) elements of componentCount floats into a Float channel of at
// least that many components; a channel of another format receives nothing.
void CopyFloatsIntoChannel(VertexData& vertexData, int32_t channel, const float* source, uint32_t sourceStride,
                           uint32_t count, uint32_t componentCount)
{
    if (!vertexData.HasChannel(channel) || vertexData.data == nullptr)
        return;
    const ChannelInfo& info = vertexData.channels[channel];
    // A wider channel is accepted and its further components keep their values: three floats
    // copied into a four-component channel leave the fourth as it was.
    if (info.format != VertexChannelFormat::Float32 || info.dimension < componentCount)
        return;
    uint8_t* destination = vertexData.GetChannelData(channel);
    const uint32_t stride = vertexData.GetChannelStride(channel);
    const auto* bytes = reinterpret_cast<const uint8_t*>(source);
    // The shorter of the two counts bounds the copy. With 80 elements for 100 vertices, vertices
    // 80 to 99 are left untouched; with 0 elements the source may be null, as it is never read.
    for (uint32_t vertex = 0; vertex < std::min(count, vertexData.vertexCount); ++vertex)
        std::memcpy(destination + size_t(vertex) * stride, bytes + size_t(vertex) * sourceStride,
                    componentCount * sizeof(float));
}

}  // namespace

void Mesh::RegisterTransfers() { ClassTransferTable::Register(typeRecord, ClassTransferRoutines<Mesh>::routines); }

// ===== The staged form =====

Mesh::StoredFormHolder::~StoredFormHolder()
{
    // The form was built by placement new in memory from MemAlloc, so it is destroyed by hand and
    // its memory returned under the same label.
    if (form != nullptr) {
        form->~MeshStoredForm();
        MemFree(form, Label14);
    }
}

MeshStoredForm& Mesh::StoredForm()
{
    // Built at the first use, so a mesh that is never transferred carries only a pointer. Later
    // calls return the same object, which is how the hooks and the field list share it.
    if (storedForm.form == nullptr) {
        void* memory = MemAlloc(sizeof(MeshStoredForm), 16, Label14, 0);
        storedForm.form = new (memory) MeshStoredForm();
    }
    return *storedForm.form;
}

// The collision flags become 0 here, so a hook that wants the live value in the stage must copy it
// in after this call.
void MeshStoredForm::Reset()
{
    indexBytes.ClearAndFree();
    skin.ClearAndFree();
    vertexData.FreeData();
    vertexData.Init();
    packedMesh = PackedMesh{};
    collisionPrecookFlags = 0;
    cookedConvexData.ClearAndFree();
    cookedTriangleData.ClearAndFree();
    positions.ClearAndFree();
    texCoords.ClearAndFree();
    texCoords1.ClearAndFree();
    tangents.ClearAndFree();
    normals.ClearAndFree();
    colors.ClearAndFree();
    packedStorage = 0;
    packedFound = 0;
    separateArraysRead = 0;
    swappedData = 0;
    colorsWereSwizzled = 0;
    writesStagedVertices = 0;
}

// ===== Hooks =====

// The write stores colours in R, G, B, A order and leaves the live mesh as it is: a mesh that
// holds them swapped writes a staged copy of its vertices instead. Packed storage builds the
// packed mesh here, the colour order taken into account by the packing.
void Mesh::PrepareStoredFormForWrite(bool copyingBetweenObjects)
{
    UnshareVertexData();
    MeshStoredForm& stage = StoredForm();
    stage.Reset();
    stage.collisionPrecookFlags = static_cast<int32_t>(collisionPrecookFlags);
    // Fields asks the same question of UsesPackedStorage when it chooses its branch; the two
    // answers must agree, or the list would store a packed mesh that was not built here.
    if (UsesPackedStorage(copyingBetweenObjects)) {
        CompressMesh(stage.packedMesh, *this, GetPackedMeshSettings(compressionLevel));
        return;
    }
    // Without a colour channel there is nothing to exchange, and the costly copy of all vertices
    // is avoided.
    if ((flags & MeshFlag::ColorsSwizzled) != 0 && sharedData->vertexData.HasChannel(VertexChannel::Color)) {
        stage.vertexData.CopyConstruct(sharedData->vertexData, VertexChannel::AllMask);
        SwapColorRedBlue(stage.vertexData);
        // Makes Fields write the staged vertices in place of the live ones.
        stage.writesStagedVertices = 1;
    }
}

void Mesh::BeforeRead()
{
    UnshareVertexData();
    MeshStoredForm& stage = StoredForm();
    stage.Reset();
    // AfterFieldsRead copies this value back without a condition. Starting from the live flags
    // means that a read which does not set the field leaves them as they were.
    stage.collisionPrecookFlags = static_cast<int32_t>(collisionPrecookFlags);
    // Stored colours are R, G, B, A: the read starts from that order and restores the device's
    // order afterwards (RestoreColorOrderAfterRead).
    if ((flags & MeshFlag::ColorsSwizzled) != 0) {
        RestoreColorOrder(true);
        // Recorded in the stage because the mesh's own flag no longer tells, after the read, which
        // order the colours had before it.
        stage.colorsWereSwizzled = 1;
    }
}

void Mesh::AfterFieldsRead()
{
    NamedObject::AfterFieldsRead();
    MeshStoredForm& stage = StoredForm();
    collisionPrecookFlags = static_cast<uint32_t>(stage.collisionPrecookFlags);
    // A packed read puts the raw index and vertex fields into the stage and not into the live
    // mesh, so there are no freshly read raw bytes to swap or upgrade on this path.
    if (stage.packedStorage != 0) {
        DecompressStoredMesh();
    } else {
        SwapAfterSwappedRead();
        UpgradeSeparateArrays();
    }
    // Needs the final vertex count and indices in native byte order, so it follows the unpacking,
    // swapping and upgrading. It precedes the steps below so that they work on checked data.
    CheckStoredData();
    RestoreColorOrderAfterRead();
    HandOverCookedData();
    // Frees the staged arrays, cooked bytes and packed mesh; everything above reads them, so this
    // stays last.
    stage.Reset();
}

void Mesh::SwapAfterSwappedRead()
{
    MeshStoredForm& stage = StoredForm();
    if (stage.swappedData == 0)
        return;
    DynamicArray<uint8_t>& indexBytes = sharedData->indexBytes;
    static constexpr uint8_t ReversedPair[2] = {1, 0};
    // Index bytes are 16-bit values stored as raw bytes, which the read does not reorder. An odd
    // last byte belongs to no pair and is left alone: 7 bytes give 3 pairs. CheckStoredData
    // refuses such a length afterwards.
    const uint32_t pairs = indexBytes.Size() / 2;
    const uint32_t shuffled = ReverseStreamWithShuffle(indexBytes.Data(), 2, pairs, ReversedPair);
    // The shuffle reports how many pairs it has reversed, and the loop finishes the rest one by
    // one: 0x0102 becomes 0x0201. Starting at any other pair would reverse some twice or leave
    // some out.
    uint8_t* index = indexBytes.Data() + size_t(shuffled) * 2;
    for (uint32_t pair = shuffled; pair < pairs; ++pair, index += 2) {
        uint16_t value;
        std::memcpy(&value, index, 2);
        value = __builtin_bswap16(value);
        std::memcpy(index, &value, 2);
    }
    // With separate arrays the list did not read the vertex data, so what it holds is not in the
    // other byte order and must not be swapped.
    if (stage.separateArraysRead == 0)
        sharedData->vertexData.SwapEndian();
}

void Mesh::UpgradeSeparateArrays()
{
    MeshStoredForm& stage = StoredForm();
    if (stage.separateArraysRead == 0)
        return;
    VertexData& vertexData = sharedData->vertexData;
    // The positions alone decide the vertex count. Longer arrays are cut to it, and a mesh without
    // positions gets 0 vertices whatever the other arrays hold.
    const uint32_t count = std::min(stage.positions.Size(), MaxMeshVertexCount);
    uint32_t mask = 0;
    if (stage.positions.Size() != 0)
        mask |= 1u << VertexChannel::Position;
    if (stage.normals.Size() != 0)
        mask |= 1u << VertexChannel::Normal;
    if (stage.colors.Size() != 0)
        mask |= ColorMask;
    if (stage.texCoords.Size() != 0)
        mask |= 1u << VertexChannel::TexCoord0;
    if (stage.texCoords1.Size() != 0)
        mask |= 1u << VertexChannel::TexCoord1;
    if (stage.tangents.Size() != 0)
        mask |= 1u << VertexChannel::Tangent;
    // The layout is rebuilt only when the count or the set of channels differs. If that fails, the
    // function ends before anything is copied.
    if (count != vertexData.vertexCount || mask != vertexData.ChannelMask()) {
        uint32_t streams[VertexStreamCount];
        GetStreamAssignment(streams);
        if (!vertexData.Resize(count, mask, VertexChannel::AllMask & ~mask, streams, DefaultChannelFormats))
            return;
    }
    // The element address is taken only from a non-empty array, since Data() of an empty one need
    // not point at an element.
    CopyFloatsIntoChannel(vertexData, VertexChannel::Position,
                          stage.positions.Size() != 0 ? &stage.positions.Data()->x : nullptr, sizeof(Vector3f),
                          stage.positions.Size(), 3);
    CopyFloatsIntoChannel(vertexData, VertexChannel::Normal, stage.normals.Size() != 0 ? &stage.normals.Data()->x : nullptr,
                          sizeof(Vector3f), stage.normals.Size(), 3);
    CopyFloatsIntoChannel(vertexData, VertexChannel::TexCoord0,
                          stage.texCoords.Size() != 0 ? &stage.texCoords.Data()->x : nullptr, sizeof(Vector2f),
                          stage.texCoords.Size(), 2);
    CopyFloatsIntoChannel(vertexData, VertexChannel::TexCoord1,
                          stage.texCoords1.Size() != 0 ? &stage.texCoords1.Data()->x : nullptr, sizeof(Vector2f),
                          stage.texCoords1.Size(), 2);
    CopyFloatsIntoChannel(vertexData, VertexChannel::Tangent,
                          stage.tangents.Size() != 0 ? &stage.tangents.Data()->x : nullptr, sizeof(StoredVector4),
                          stage.tangents.Size(), 4);
    if (vertexData.HasChannel(VertexChannel::Color) && vertexData.data != nullptr &&
        vertexData.channels[VertexChannel::Color].format == VertexChannelFormat::UNorm8 &&
        vertexData.channels[VertexChannel::Color].dimension >= 4) {
        uint8_t* destination = vertexData.GetChannelData(VertexChannel::Color);
        const uint32_t stride = vertexData.GetChannelStride(VertexChannel::Color);
        for (uint32_t vertex = 0; vertex < std::min(stage.colors.Size(), vertexData.vertexCount); ++vertex) {
            const ColorRGBA32& color = stage.colors[vertex];
            // The bytes are laid out by name, so the channel receives R, G, B, A whatever the
            // member order of the colour type. RestoreColorOrderAfterRead may exchange red and
            // blue later.
            const uint8_t bytes[4] = {color.r, color.g, color.b, color.a};
            std::memcpy(destination + size_t(vertex) * stride, bytes, 4);
        }
    }
}

void Mesh::DecompressStoredMesh()
{
    MeshStoredForm& stage = StoredForm();
    // If the read did not find the packed mesh, the live mesh is left as it is and goes on to the
    // checks.
    if (stage.packedFound != 0)
        DecompressMesh(stage.packedMesh, *this);
}

void Mesh::RestoreColorOrderAfterRead()
{
    MeshStoredForm& stage = StoredForm();
    // Acts only when BeforeRead noted swapped colours and the flag is clear now. Testing the flag
    // keeps a mesh already marked as swapped from being exchanged a second time, which would undo
    // the order.
    if (stage.colorsWereSwizzled == 0 || (flags & MeshFlag::ColorsSwizzled) != 0)
        return;
    SwapColorRedBlue(sharedData->vertexData);
    flags |= MeshFlag::ColorsSwizzled;
}

// Cooked bytes come from the file: they go to the physics service as they are, which must
// refuse what it cannot parse (core/services/physics3d_module_interface.h). Without the service
// they are dropped.
void Mesh::HandOverCookedData()
{
    MeshStoredForm& stage = StoredForm();
    Physics3DModuleInterface* physics = GetPhysics3DInterface();
    if (physics == nullptr)
        return;
    // Empty cooked data leaves an existing shape in place. Otherwise the old shape is released
    // before its handle is overwritten. The first argument of the creation call selects the convex
    // form (true) or the triangle form (false).
    if (stage.cookedConvexData.Size() != 0) {
        if (physicsShapes.convexShape != 0)
            physics->ReleaseConvexMesh(physicsShapes.convexShape);
        physicsShapes.convexShape =
            physics->CreateMeshFromCookedData(true, stage.cookedConvexData.Data(), stage.cookedConvexData.Size());
    }
    if (stage.cookedTriangleData.Size() != 0) {
        if (physicsShapes.triangleShape != 0)
            physics->ReleaseTriangleMesh(physicsShapes.triangleShape);
        physicsShapes.triangleShape = physics->CreateMeshFromCookedData(false, stage.cookedTriangleData.Data(),
                                                                        stage.cookedTriangleData.Size());
    }
}

// ===== Checks of stored data =====

void Mesh::CheckStoredData()
{
    // Each group of data is checked and emptied by itself, so a mesh with a bad skin keeps its
    // triangles, and one with bad blend shapes keeps both.
    SharedMeshData& data = *sharedData;
    const uint32_t vertexCount = data.vertexData.vertexCount;
    // Only reports; the caller does the emptying. A submesh of -1 means that none is named in the
    // message.
    auto refuse = [&](const char* what, uint64_t value, int64_t subMesh = -1) {
        const CoreString where =
            subMesh >= 0 ? FormatString(" (submesh %lld)", static_cast<long long>(subMesh)) : CoreString();
        ReportAt(FormatString("Mesh '%s' has stored %s that cannot be used%s: %llu; it is emptied", GetName(), what,
                              where.c_str(), static_cast<unsigned long long>(value))
                     .c_str(),
                 ReportMode::Error, GetInstanceId());
    };

    if (data.skin.Size() != 0 && data.skin.Size() != vertexCount) {
        refuse("skin records of another count than its vertices", data.skin.Size());
        data.skin.ClearAndFree();
    }

    // Index data: an even length, every submesh inside it and inside the vertices, every index
    // below the vertex count. A failure keeps the submesh records (materials still map) with
    // empty ranges.
    bool indicesSound = true;
    if (data.indexBytes.Size() % 2 != 0) {
        refuse("index bytes of an odd length", data.indexBytes.Size());
        indicesSound = false;
    }
    for (uint32_t index = 0; indicesSound && index < data.subMeshes.Size(); ++index) {
        const SubMesh& subMesh = data.subMeshes[index];
        // Two bytes an index: firstByte 12 with 6 indices ends at byte 24. The 64-bit sum matters,
        // as 0x80000000 indices from byte 0 would wrap to an end of 0 in 32 bits and pass.
        const uint64_t end = uint64_t(subMesh.firstByte) + 2 * uint64_t(subMesh.indexCount);
        if (subMesh.firstByte % 2 != 0) {
            refuse("an odd first index byte", subMesh.firstByte, index);
            indicesSound = false;
        } else if (end > data.indexBytes.Size()) {
            refuse("an index range beyond the index bytes", end, index);
            indicesSound = false;
        } else if (uint64_t(subMesh.firstVertex) + subMesh.vertexCount > vertexCount) {
            refuse("a vertex range beyond the vertices", uint64_t(subMesh.firstVertex) + subMesh.vertexCount, index);
            indicesSound = false;
        }
    }
    // The largest index first, in one pass without an early exit; only a refused one looks
    // for the first offender to name it.
    const uint32_t indexCount = data.indexBytes.Size() / 2;
    const uint8_t* indexData = data.indexBytes.Data();
    uint16_t largest = 0;
    for (uint32_t index = 0; index < indexCount; ++index) {
        uint16_t value;
        std::memcpy(&value, indexData + size_t(index) * 2, 2);
        largest = std::max(largest, value);
    }
    // Indices run from 0 to vertexCount - 1, so an index equal to the count is refused too. On a
    // mesh without vertices any index at all is refused.
    const bool anyRefused = indexCount != 0 && largest >= vertexCount;
    for (uint32_t index = 0; indicesSound && anyRefused && index < indexCount; ++index) {
        uint16_t value;
        std::memcpy(&value, indexData + size_t(index) * 2, 2);
        if (value >= vertexCount) {
            // The submesh whose range holds it, for the report.
            int64_t owner = -1;
            for (uint32_t s = 0; s < data.subMeshes.Size(); ++s) {
                const SubMesh& subMesh = data.subMeshes[s];
                // The loop runs only after every submesh range was found to lie inside the index
                // bytes, so these 32-bit products cannot wrap. An index outside all ranges leaves
                // the owner at -1; where ranges overlap, the last submesh is named.
                if (index * 2u >= subMesh.firstByte && index * 2u < subMesh.firstByte + 2u * subMesh.indexCount)
                    owner = s;
            }
            refuse("an index not below the vertex count", value, owner);
            indicesSound = false;
        }
    }
    if (!indicesSound) {
        data.indexBytes.ClearAndFree();
        // Every submesh is reset, not just the one named: the index bytes are gone, and any range
        // left over would point into nothing.
        for (SubMesh& subMesh : data.subMeshes) {
            subMesh.firstByte = 0;
            subMesh.indexCount = 0;
            subMesh.firstVertex = 0;
            subMesh.vertexCount = 0;
            subMesh.triangleFirstByte = 0;
            subMesh.triangleIndexCount = 0;
        }
    }

    // Blend shapes: every frame inside the vertices, every channel inside the frames, one weight
    // a frame, every vertex index below the vertex count.
    BlendShapeSet& set = blendShapes;
    // Holds the first fault found. The later checks are skipped once it is set, so the blend
    // shapes give one report at most.
    const char* fault = nullptr;
    uint64_t value = 0;
    for (const BlendShapeFrame& frame : set.frames) {
        // A frame from vertex 10 with 5 vertices ends at 15 and is refused when only 12 are
        // stored; 15 is the value reported.
        if (uint64_t(frame.firstVertex) + frame.vertexCount > set.deltaVertices.Size()) {
            fault = "a blend-shape frame beyond its vertices";
            value = uint64_t(frame.firstVertex) + frame.vertexCount;
            break;
        }
    }
    for (const BlendShapeChannel& channel : set.channels) {
        if (fault != nullptr)
            break;
        if (channel.frameIndex < 0 || channel.frameCount < 0 ||
            int64_t(channel.frameIndex) + channel.frameCount > int64_t(set.frames.Size())) {
            fault = "a blend-shape channel beyond its frames";
            // The sum is reported as an unsigned number, so a frameIndex of -1 with 0 frames
            // appears as 18446744073709551615.
            value = static_cast<uint64_t>(int64_t(channel.frameIndex) + channel.frameCount);
        }
    }
    if (fault == nullptr && set.frameWeights.Size() != set.frames.Size()) {
        fault = "blend-shape frame weights of another count than the frames";
        value = set.frameWeights.Size();
    }
    for (const BlendShapeVertex& vertex : set.deltaVertices) {
        if (fault != nullptr)
            break;
        if (vertex.vertexIndex >= vertexCount) {
            fault = "a blend-shape vertex index not below the vertex count";
            value = vertex.vertexIndex;
        }
    }
    if (fault != nullptr) {
        refuse(fault, value);
        // Frames, channels, weights and vertices refer to each other by index, so the whole set
        // goes and not just the faulty entry.
        set.Clear();
    }
}
