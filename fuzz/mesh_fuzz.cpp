// Fuzz target of the mesh's readers: the native and the byte-swapped stream reads and the
// reads by name against the class's own field tree and against a version-5 tree (the separate
// channel arrays), followed by what the engine does with a loaded mesh: its bounds, its
// triangles and its normals recomputed, every byte of every channel of every vertex walked, and
// the mesh written again and read back, and the mesh uploaded to the null device with every
// submesh (and one past the last) set up for drawing through MeshRenderData::PrepareDraw, alone
// and with itself as its extra-streams mesh, for each requested-channel mask of a table, so that
// any part a read left inconsistent shows as a sanitizer finding. A particle shape module then
// builds its triangle cache over the mesh and samples 64 particles from it in each emission
// mode, so that an index past the vertices shows as a finding too.
//
// Input: one byte of options, then the object's data, read over exactly its range from a
// buffer of exactly its size (cut to whole 4-byte units). Options & 0x7F, modulo 4: 0 native stream read, 1 byte-swapped
// stream read, 2 read by name, 3 read by name of a version-5 tree; with bit 0x80 the reads by
// name take the data as stored in the other byte order.

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "core/containers/common_string_block.h"
#include "core/containers/common_string_set.h"
#include "core/log/log.h"
#include "fuzz/graphics_classes_startup.h"
#include "fuzz/object_read_fuzz.h"
#include "graphics/graphics_device_access.h"
#include "graphics/graphics_device.h"
#include "graphics/mesh/mesh.h"
#include "graphics/mesh/mesh_render_data.h"
#include "graphics/null_graphics_device.h"
#include "graphics/texture/texture_classes.h"
#include "modules/particles/modules/shape_module.h"
#include "modules/particles/particle_data.h"
#include "objects/core_classes/register_core_classes.h"
#include "objects/object_system.h"
#include "objects/type_registry.h"
#include "serialize/class_transfer_registration.h"
#include "serialize/field_tree.h"
#include "serialize/field_tree_builder.h"
#include "serialize/object_copy.h"

namespace {

constexpr size_t MaximumInputSize = 1 << 20;

// The stored tree of version 5: the name, the compression level, then the separate arrays of
// positions and normals in place of the vertex data.
void BuildVersion5Tree(FieldTree& tree)
{
    FieldTreeBuilder builder(tree, 0, nullptr, 0);
    auto scalar = [&](const char* name, const char* type, int32_t size) {
        builder.BeginField(name, type, nullptr, 0);
        builder.SetByteSize(size);
        builder.EndField();
    };
    auto vectors = [&](const char* name) {
        builder.BeginField(name, CommonString::Vector, nullptr, 0);
        int32_t scratch = 0;
        builder.BeginArray(CommonString::Array, CommonString::Array, &scratch, 0);
        builder.BeginField(CommonString::Data, "Vector3f", nullptr, 0);
        for (const char* axis : {"x", "y", "z"})
            scalar(axis, CommonString::Float, 4);
        builder.EndField();
        builder.EndFieldVariableSize();
        builder.EndField();
    };
    CoreString scratch;
    builder.BeginField(CommonString::Root, "Mesh", nullptr, 0);
    builder.SetVersion(5);
    builder.TransferStringField(scratch, "name", 1);
    scalar("compressionLevel", CommonString::UInt8, 1);
    builder.Align();
    vectors("positions");
    vectors("normals");
    builder.EndField();
}

struct Started {
    FieldTree current{LabelTempThread};
    FieldTree version5{LabelTempThread};
};

Started& StartOnce()
{
    static Started* started = [] {
        GraphicsClassesStartup::StartOnce();
        static Started trees;
        NativeObject* mesh = ProduceObject(&Mesh::typeRecord, 0, LabelCoreRecords, CreateMode::Normal);
        FieldTree::BuildForObject(*mesh, trees.current, 0);
        NativeObject::Destroy(mesh);
        BuildVersion5Tree(trees.version5);
        return &trees;
    }();
    return *started;
}

Mesh* NewMesh() { return static_cast<Mesh*>(ProduceObject(&Mesh::typeRecord, 0, LabelCoreRecords, CreateMode::Normal)); }

// Every byte of every channel of every vertex the layout claims.
void WalkChannels(const VertexData& vertexData)
{
    if (vertexData.data == nullptr)
        return;
    volatile uint8_t sum = 0;
    for (int32_t channel = 0; channel < VertexChannel::Count; ++channel) {
        if (!vertexData.HasChannel(channel))
            continue;
        const uint8_t* bytes = vertexData.GetChannelData(channel);
        const uint32_t stride = vertexData.GetChannelStride(channel);
        const uint32_t size = vertexData.channels[channel].ByteSize();
        for (uint32_t vertex = 0; vertex < vertexData.vertexCount; ++vertex)
            for (uint32_t index = 0; index < size; ++index)
                sum = uint8_t(sum + bytes[size_t(vertex) * stride + index]);
    }
}

// Requested channels of draws: none, position alone, position and normal, the texture sets only,
// every channel, and masks with channels a mesh rarely has (tangent, the upper texture sets).
constexpr uint32_t RequestedChannelMasks[] = {0x00, 0x01, 0x03, 0x78, 0xFF, 0x86, 0x45, 0x9B};

// Reads every index a draw range names from the uploaded index buffer (the null device keeps its
// bytes in an allocation of exactly the buffer's size), so a range past the upload is a finding.
void ReadRangeIndices(GraphicsDevice& device, const StreamSetup& setup, const DrawRange& range)
{
    if (setup.indexBuffer == nullptr || range.indexCount == 0)
        return;
    const auto* bytes = static_cast<const uint8_t*>(device.BeginBufferWrite(setup.indexBuffer, 0,
                                                                             setup.indexBuffer->byteSize));
    if (bytes == nullptr)
        return;
    volatile uint8_t sum = 0;
    for (uint64_t offset = 0; offset < uint64_t(range.indexCount) * 2; ++offset)
        sum = uint8_t(sum + bytes[range.firstIndexByte + offset]);
}

// The upload to the null device, then every submesh's draw setup for every mask.
void UploadAndPrepareDraws(Mesh& mesh)
{
    GraphicsDevice* device = GetMainGraphicsDevice();
    if (device == nullptr)
        return;
    mesh.UploadGpuBuffers();
    for (Mesh* extra : {static_cast<Mesh*>(nullptr), &mesh}) {
        MeshRenderData record;
        record.Init(mesh, extra, 1);
        const uint32_t subMeshes = mesh.GetSubMeshCount();
        for (uint32_t subMesh = 0; subMesh <= subMeshes; ++subMesh) {
            for (uint32_t mask : RequestedChannelMasks) {
                StreamSetup setup;
                DrawRange range;
                if (!record.PrepareDraw(mask, subMesh, setup, range, false))
                    continue;
                ReadRangeIndices(*device, setup, range);
                device->DrawBuffers(setup.indexBuffer, setup.streams, int32_t(setup.streamCount), &range, 1,
                                    setup.declaration, 1);
            }
        }
        record.Release();
    }
    // The uploads' block references go back as at the end of a frame.
    device->FrameHook();
}

// The shape module's cache over the mesh and 64 particles sampled in each mode, as one
// emission pass holds the mesh's data.
void SampleAsEmissionShape(Mesh& mesh)
{
    constexpr uint32_t Particles = 64;
    ParticleData particles;
    particles.Reserve(Particles);
    particles.Resize(Particles);
    for (uint32_t i = 0; i < Particles; ++i) {
        for (int axis = 0; axis < 3; ++axis) {
            particles.position[axis].Floats()[i] = 0.0f;
            particles.velocity[axis].Floats()[i] = 1.0f;
        }
        particles.color.Words()[i] = 0xFFFFFFFFu;
    }
    for (int32_t mode = 0; mode <= ParticleShape::LastMeshMode; ++mode) {
        ParticleShape shape;
        shape.type = int32_t(ParticleShapeType::MeshSurface);
        shape.meshMode = mode;
        shape.useMeshColors = 1;
        shape.Reseed(uint32_t(mode));
        shape.resolvedMesh = &mesh;
        shape.RebuildTriangleCache();
        if (shape.resolvedMesh == nullptr)
            continue;
        shape.sharedData = mesh.AcquireSharedData();
        shape.Emit(particles, ShapeEmitterFrame{}, 0, Particles, true);
        shape.EndEmission();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > MaximumInputSize)
        return 0;
    Started& trees = StartOnce();
    Mesh* mesh = NewMesh();
    if (mesh == nullptr)
        __builtin_trap();
    const uint8_t options = data[0];
    const uint8_t context = uint8_t((options & 0x7F) % 4);
    const FuzzReadContext kind = context >= 2  ? FuzzReadContext::ByName
                                 : context == 1 ? FuzzReadContext::Swapped
                                                : FuzzReadContext::Native;
    // A stored object's data is a whole number of 4-byte units (its last field aligns), and the
    // reader's final align may step to the next unit: the data is cut to whole units.
    const size_t dataSize = (size - 1) & ~size_t(3);
    ReadObjectFromFuzzInput(*mesh, kind, context == 3 ? &trees.version5 : &trees.current, (options & 0x80) != 0,
                            data + 1, dataSize);

    mesh->RecalculateBounds();
    DynamicArray<uint32_t> triangles(LabelTempThread);
    mesh->GetTriangles(triangles);
    mesh->RecalculateNormals();
    WalkChannels(mesh->GetVertexData());
    SampleAsEmissionShape(*mesh);
    UploadAndPrepareDraws(*mesh);

    DynamicArray<uint8_t> written(LabelTempThread);
    if (WriteObjectToBuffer(written, *mesh, 0)) {
        Mesh* again = NewMesh();
        if (again == nullptr)
            __builtin_trap();
        ReadObjectFromBuffer(*again, written, 0);
        WalkChannels(again->GetVertexData());
        NativeObject::Destroy(again);
    }
    NativeObject::Destroy(mesh);
    return 0;
}
