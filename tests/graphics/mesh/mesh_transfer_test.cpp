// The stored form of Mesh through the real transfer contexts: the defaults of a new mesh, the
// field tree, raw and packed storage, the colour order, both byte orders, the older layouts
// read by name, the cooked collision data, the object store, and the checks of stored data.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <unistd.h>
#include <string>
#include <vector>

#include "core/services/module_interface_slots.h"
#include "files/file_read_thread.h"
#include "files/file_system.h"
#include "objects/instance_id_map.h"
#include "serialize/object_store.h"
#include "tools/object_file_image.h"
#include "graphics/mesh/mesh_transfer.h"
#include "serialize/object_copy.h"
#include "serialize/transfer_flags.h"
#include "tests/graphics/mesh/mesh_transfer_test_support.h"
#include "tests/support/report_capture.h"

namespace {

// Most tests here write a mesh from MakeFilled, read the bytes into a new mesh and compare the two
// with ExpectSameGeometry. Where the stored fields themselves matter, Dump turns the bytes into
// text and Value picks one line from it.
class MeshTransferTest : public MeshStoredTest {
protected:
    // Four vertices of Position, Normal, UNorm8 Color and TexCoord0, two submeshes.
    Mesh* MakeFilled()
    {
        Mesh* mesh = MakeMesh();
        mesh->SetName("filled");
        // The layout and vertex count come first, because the fill calls write into channels that
        // must already exist.
        SetLayout(*mesh,
                  {{VertexChannel::Position, VertexChannelFormat::Float32, 3},
                   {VertexChannel::Normal, VertexChannelFormat::Float32, 3},
                   {VertexChannel::Color, VertexChannelFormat::UNorm8, 4},
                   {VertexChannel::TexCoord0, VertexChannelFormat::Float32, 2}},
                  4);
        FillFloats(*mesh, VertexChannel::Position, 0.0f);
        FillUnitNormals(*mesh);
        FillFloats(*mesh, VertexChannel::TexCoord0, 0.5f);
        // Both submeshes have to exist before SetIndices addresses them by number.
        mesh->SetSubMeshCount(2, false);
        // Later tests count on these sizes: 6 + 4 = 10 indices make 20 bytes, and the second
        // submesh starts at byte 12.
        const uint16_t first[] = {0, 1, 2, 0, 2, 3};
        const uint16_t second[] = {3, 2, 1, 0};
        EXPECT_TRUE(mesh->SetIndices(first, 6, 0, MeshTopology::Triangles, Mesh::SetIndicesOptions::Indices16));
        EXPECT_TRUE(mesh->SetIndices(second, 4, 1, MeshTopology::Quads, Mesh::SetIndicesOptions::Indices16));
        return mesh;
    }

    // Unit normals that turn with the vertex: (sin a, 0, cos a).
    static void FillUnitNormals(Mesh& mesh)
    {
        VertexData& vertexData = mesh.sharedData->vertexData;
        uint8_t* at = vertexData.GetChannelData(VertexChannel::Normal);
        for (uint32_t vertex = 0; vertex < vertexData.vertexCount; ++vertex) {
            // The four angles are 0.2, 0.6, 1.0 and 1.4, all below a quarter turn, so z stays
            // positive and each vertex gets a different normal.
            const float angle = 0.4f * float(vertex) + 0.2f;
            const float normal[3] = {std::sin(angle), 0.0f, std::cos(angle)};
            // Steps by the channel's stride, since a stream can hold other channels between two
            // normals; 12 is the size of the three floats.
            std::memcpy(at + size_t(vertex) * vertexData.GetChannelStride(VertexChannel::Normal), normal, 12);
        }
    }
    void DestroyMesh(Mesh* mesh)
    {
        // The mesh leaves the list before it is destroyed, so that the list never holds a dead
        // pointer. It must have come from MakeMesh: erasing the end iterator that find returns for
        // an unknown mesh is undefined.
        made.erase(std::find(made.begin(), made.end(), mesh));
        NativeObject::Destroy(mesh);
    }
    // Indices and submesh fields must match exactly whatever the tolerance, which applies to the
    // float channels; raw storage is compared with 0 and packed storage with a small margin.
    // Submesh vertex ranges are not compared.
    static void ExpectSameGeometry(const Mesh& a, const Mesh& b, float tolerance)
    {
        EXPECT_EQ(Indices(a), Indices(b));
        ASSERT_EQ(a.GetSubMeshCount(), b.GetSubMeshCount());
        for (uint32_t index = 0; index < a.GetSubMeshCount(); ++index) {
            EXPECT_EQ(a.GetSubMesh(index).firstByte, b.GetSubMesh(index).firstByte);
            EXPECT_EQ(a.GetSubMesh(index).indexCount, b.GetSubMesh(index).indexCount);
            EXPECT_EQ(a.GetSubMesh(index).topology, b.GetSubMesh(index).topology);
        }
        EXPECT_EQ(a.GetVertexCount(), b.GetVertexCount());
        for (const int32_t channel : {VertexChannel::Position, VertexChannel::Normal, VertexChannel::TexCoord0}) {
            SCOPED_TRACE(channel);
            const std::vector<float> first = Floats(a, channel);
            const std::vector<float> second = Floats(b, channel);
            // The sizes are asserted before the loop because it indexes the second list by the
            // length of the first.
            ASSERT_EQ(first.size(), second.size());
            for (size_t index = 0; index < first.size(); ++index)
                EXPECT_NEAR(first[index], second[index], tolerance) << index;
        }
        const std::vector<uint8_t> first = ChannelBytes(a, VertexChannel::Color);
        const std::vector<uint8_t> second = ChannelBytes(b, VertexChannel::Color);
        ASSERT_EQ(first.size(), second.size());
        // Colours are whole bytes, so a float tolerance means nothing for them: they must be equal
        // when it is 0 and may differ by one step otherwise.
        for (size_t index = 0; index < first.size(); ++index)
            EXPECT_NEAR(first[index], second[index], tolerance == 0.0f ? 0 : 1) << index;
    }

    static std::string Dump(Mesh& mesh, const std::vector<uint8_t>& bytes)
    {
        // The tree is built from the mesh being dumped, and the walk relies on it to find each
        // field, so bytes must have been written in the current layout and native byte order.
        FieldTree tree(LabelTempThread);
        FieldTree::BuildForObject(mesh, tree, 0);
        return StoredFormWalk::FieldDump(tree, bytes);
    }
    // "type = value" of the dump line of path ("" when absent).
    static std::string Value(const std::string& dump, const std::string& path)
    {
        // The space keeps "skin" from matching "skin.count". The first match wins, so callers pass
        // the whole path from the top-level field down.
        const size_t at = dump.find(path + " ");
        if (at == std::string::npos)
            return "";
        // Starts after the path and its space and runs to the line's end. On a last line without a
        // newline, find returns npos and substr takes the rest.
        const size_t from = at + path.size() + 1;
        return dump.substr(from, dump.find('\n', from) - from);
    }
};

// Records the physics calls the mesh makes and answers handles 100, 101, ...
class RecordingPhysics final : public Physics3DModuleInterface {
public:
    // The bytes are copied into the record, so they can be compared after the read that passed
    // them has finished.
    struct Cooked {
        bool convex;
        std::vector<uint8_t> bytes;
    };
    // Hands out a handle without recording the call, so the cooked list shows only shapes made
    // from stored data.
    PhysicsShapeHandle CookAndCreateMesh(Mesh&, bool, int32_t, const Matrix4x4f&, uint32_t, float) override
    {
        return next++;
    }
    // Both kinds of release go into one list, which keeps the order of the calls but not the kind
    // of shape.
    void ReleaseTriangleMesh(PhysicsShapeHandle shape) override { released.push_back(shape); }
    void ReleaseConvexMesh(PhysicsShapeHandle shape) override { released.push_back(shape); }
    PhysicsShapeHandle CreateMeshFromCookedData(bool convex, const uint8_t* bytes, uint32_t byteCount) override
    {
        cooked.push_back({convex, std::vector<uint8_t>(bytes, bytes + byteCount)});
        return next++;
    }
    std::vector<Cooked> cooked;
    std::vector<PhysicsShapeHandle> released;
    // Starts well above 0, because a mesh without a shape holds handle 0 and the tests must tell
    // the two apart.
    PhysicsShapeHandle next = 100;
};

}  // namespace

TEST_F(MeshTransferTest, ANewMeshReadsBackAsItsDefaults)
{
    Mesh* mesh = MakeMesh();
    const std::vector<uint8_t> bytes = Write(*mesh);
    const std::string dump = Dump(*mesh, bytes);
    EXPECT_EQ(Value(dump, "cpuReadable"), "bool = 1");
    EXPECT_EQ(Value(dump, "collisionPrecookFlags"), "int32 = 0");
    EXPECT_EQ(Value(dump, "cookedConvexData.count"), "int32 = 0");
    EXPECT_EQ(Value(dump, "cookedTriangleData.count"), "int32 = 0");

    Mesh* read = MakeMesh();
    // Both fields are set against their defaults, so the checks below pass only if the read really
    // writes them.
    read->cpuReadable = 0;
    read->retainIndexData = 1;
    // The third argument says whether the bytes are in the other byte order; here they are native.
    Read(*read, bytes, false);
    ASSERT_EQ(read->GetSubMeshCount(), 1u);
    const SubMesh& subMesh = read->GetSubMesh(0);
    // An OR of unsigned values is 0 only when each of them is 0, so one comparison covers all five
    // fields.
    EXPECT_EQ(subMesh.firstByte | subMesh.indexCount | uint32_t(subMesh.topology) | subMesh.firstVertex |
                  subMesh.vertexCount,
              0u);
    EXPECT_EQ(read->cpuReadable, 1);
    EXPECT_EQ(read->retainVertexData | read->retainIndexData | read->compressionLevel, 0);
    EXPECT_EQ(read->collisionPrecookFlags, 0u);
    EXPECT_EQ(read->GetVertexCount(), 0u);
    // These are counts, so a sum of 0 means that every one of the arrays is empty.
    EXPECT_EQ(read->GetSharedData().indexBytes.Size() + read->GetSharedData().skin.Size() +
                  read->GetSharedData().bindPoses.Size() + read->bonePathHashes.Size() +
                  read->blendShapes.frames.Size(),
              0u);
    EXPECT_EQ(read->physicsShapes.convexShape | read->physicsShapes.triangleShape, 0u);
}

TEST_F(MeshTransferTest, TheFieldTreeHasVersion8AndStoresBindPosesRowByRow)
{
    Mesh* mesh = MakeMesh();
    std::vector<std::string> topLevel;
    std::vector<std::string> picked;
    for (const std::string& line : TransferTestSupport::TreeLinesOf(*mesh)) {
        const std::string path = line.substr(0, line.find(' '));
        // Keeps direct children of the root: with the search starting after "root.", a path such
        // as root.subMeshes has no further dot, while root.subMeshes.array has one and is dropped.
        if (path.rfind("root.", 0) == 0 && path.find('.', 5) == std::string::npos)
            topLevel.push_back(path.substr(5));
        for (const char* wanted : {"root ", "root.subMeshes.array.data ", "root.vertexData ",
                                   "root.bindPoses.array.data.e01 "}) {
            // The space at the end of each wanted path makes it match that field alone and not the
            // fields below it.
            if (line.rfind(wanted, 0) == 0)
                picked.push_back(line);
        }
    }
    // The order matters as much as the names: the plain stream holds values without names, so
    // moving a field would make existing data read into the wrong members.
    const std::vector<std::string> fields = {
        "name", "subMeshes", "blendShapes", "bindPoses", "bonePathHashes", "rootBonePathHash", "compressionLevel",
        "cpuReadable", "retainVertexData", "retainIndexData", "indexBytes", "skin", "vertexData", "packedMesh",
        "meshBounds", "collisionPrecookFlags", "cookedConvexData", "cookedTriangleData"};
    EXPECT_EQ(topLevel, fields);
    // The 44 bytes of a submesh are five 4-byte words and a box of two three-float vectors: 20 +
    // 24.
    const std::vector<std::string> expected = {
        "root Mesh -1 meta 0x8000 version 8",
        "root.subMeshes.array.data SubMesh 44 meta 0x1 version 2",
        "root.bindPoses.array.data.e01 float 4 meta 0x1",
        "root.vertexData VertexData -1 meta 0xc001",
    };
    EXPECT_EQ(picked, expected);

    // e01 is row 0, column 1: element 4 of the column-major matrix, stored second.
    Matrix4x4f pose;
    // Each element holds its own index in memory, so a value in the dump tells which element was
    // stored there: 4 for e01 and 1 for e10.
    for (int index = 0; index < 16; ++index)
        pose.data[index] = float(index);
    ASSERT_TRUE(mesh->sharedData->bindPoses.PushBack(pose));
    const std::string dump = Dump(*mesh, Write(*mesh));
    EXPECT_EQ(Value(dump, "bindPoses[0].e01"), "float = 4 (0x40800000)");
    EXPECT_EQ(Value(dump, "bindPoses[0].e10"), "float = 1 (0x3f800000)");
}

TEST_F(MeshTransferTest, PackedStorageStoresOnlyThePackedMeshUnlessCopyingBetweenObjects)
{
    Mesh* mesh = MakeFilled();
    // A level other than 0 selects the packed form. The raw arrays are then written empty, so the
    // geometry is not stored twice.
    mesh->compressionLevel = 2;
    const std::vector<uint8_t> packed = Write(*mesh);
    const std::string packedDump = Dump(*mesh, packed);
    EXPECT_EQ(Value(packedDump, "indexBytes.count"), "int32 = 0");
    EXPECT_EQ(Value(packedDump, "skin.count"), "int32 = 0");
    EXPECT_EQ(Value(packedDump, "vertexData.vertexCount"), "uint32 = 0");
    // Items are single numbers: 4 vertices of 3 floats give 12 positions, and 6 + 4 give 10
    // indices.
    EXPECT_EQ(Value(packedDump, "packedMesh.positions.itemCount"), "uint32 = 12");
    EXPECT_EQ(Value(packedDump, "packedMesh.indices.itemCount"), "uint32 = 10");

    // The copying flag wins over the compression level: the same mesh, still at level 2, now
    // writes its raw arrays, 10 indices of 2 bytes making 20, and leaves the packed part empty.
    const uint32_t copying = FlagBits(TransferFlags::CopyingBetweenObjects);
    const std::vector<uint8_t> raw = Write(*mesh, copying);
    const std::string rawDump = Dump(*mesh, raw);
    EXPECT_EQ(Value(rawDump, "indexBytes.count"), "int32 = 20");
    EXPECT_EQ(Value(rawDump, "vertexData.vertexCount"), "uint32 = 4");
    EXPECT_EQ(Value(rawDump, "packedMesh.positions.itemCount"), "uint32 = 0");

    Mesh* fromPacked = MakeMesh();
    Read(*fromPacked, packed, false);
    EXPECT_EQ(fromPacked->compressionLevel, 2);
    // Packing rounds the floats to a limited number of bits, so equality within a margin is all
    // that can be asked.
    ExpectSameGeometry(*mesh, *fromPacked, 1e-2f);
    Mesh* fromRaw = MakeMesh();
    // The reader is given the flag the writer had, and since nothing was packed the result must be
    // exact.
    Read(*fromRaw, raw, false, copying);
    ExpectSameGeometry(*mesh, *fromRaw, 0.0f);
}

TEST_F(MeshTransferTest, ColoursHeldSwappedAreStoredInRedGreenBlueAlphaOrder)
{
    // Level 0 goes through the raw vertex data and level 2 through the packed colours, and both
    // have to undo the swap.
    for (const uint8_t level : {0, 2}) {
        SCOPED_TRACE(testing::Message() << "compression level " << int(level));
        Mesh* mesh = MakeFilled();
        mesh->compressionLevel = level;
        // Taken before the swap below, so this is the red, green, blue, alpha order the file is
        // expected to hold.
        const std::vector<uint8_t> stored = ChannelBytes(*mesh, VertexChannel::Color);
        VertexData& vertexData = mesh->sharedData->vertexData;
        uint8_t* color = vertexData.GetChannelData(VertexChannel::Color);
        // Exchanges bytes 0 and 2 of each vertex's colour, red and blue, and leaves green and
        // alpha in place.
        for (uint32_t vertex = 0; vertex < 4; ++vertex)
            std::swap(color[vertex * vertexData.GetChannelStride(VertexChannel::Color)],
                      color[vertex * vertexData.GetChannelStride(VertexChannel::Color) + 2]);
        // The flag has to change together with the bytes; set alone, it would make the writer
        // exchange colours that are already in order.
        mesh->flags |= MeshFlag::ColorsSwizzled;
        const std::vector<uint8_t> held = ChannelBytes(*mesh, VertexChannel::Color);

        const std::vector<uint8_t> bytes = Write(*mesh);
        // The write needs the other order only in its output. Swapping the mesh's own bytes in
        // place would change what is drawn from it.
        EXPECT_EQ(ChannelBytes(*mesh, VertexChannel::Color), held) << "the live mesh keeps its order";
        EXPECT_NE(mesh->GetFlags() & MeshFlag::ColorsSwizzled, 0u);
        Mesh* read = MakeMesh();
        Read(*read, bytes, false);
        const std::vector<uint8_t> readColors = ChannelBytes(*read, VertexChannel::Color);
        ASSERT_EQ(readColors.size(), stored.size());
        for (size_t index = 0; index < stored.size(); ++index)
            EXPECT_NEAR(readColors[index], stored[index], level == 0 ? 0 : 1) << index;
    }
}

TEST_F(MeshTransferTest, TheOtherByteOrdersFileReadsAsTheNativeOne)
{
    for (const uint8_t level : {0, 2}) {
        SCOPED_TRACE(testing::Message() << "compression level " << int(level));
        Mesh* mesh = MakeFilled();
        mesh->compressionLevel = level;
        const std::vector<uint8_t> native = Write(*mesh);
        std::vector<uint8_t> other;
        if (level == 0) {
            other = WriteOtherByteOrder(*mesh);
        } else {
            // The packed bits are bytes: only the words of the tree differ.
            FieldTree tree(LabelTempThread);
            FieldTree::BuildForObject(*mesh, tree, 0);
            other = StoredFormWalk::Swapped(tree, native);
        }
        // If both forms were equal, for example because the swap did nothing, the comparisons
        // below would prove nothing.
        ASSERT_NE(other, native);
        Mesh* a = MakeMesh();
        Read(*a, native, false);
        Mesh* b = MakeMesh();
        Read(*b, other, true);
        // Exact at level 2 as well: both meshes are unpacked from the same bits, so rounding
        // affects them alike.
        ExpectSameGeometry(*a, *b, 0.0f);
        // Compared with written-out values too, because two reads that go wrong in the same way
        // would still agree with each other.
        EXPECT_EQ(Indices(*b), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 3, 2, 1, 0}));

        // By name, the other byte order's data under the swap option.
        FieldTree tree(LabelTempThread);
        // The tree describes the stored fields by name and type and serves both byte orders; for
        // the swapped bytes, the option tells the context to turn the values.
        FieldTree::BuildForObject(*mesh, tree, 0);
        for (const bool swapped : {false, true}) {
            SCOPED_TRACE(swapped ? "by name, swapped" : "by name");
            Mesh* named = MakeMesh();
            const std::vector<uint8_t>& bytes = swapped ? other : native;
            TransferTestSupport::StoredByName context(tree, bytes, uint32_t(bytes.size()),
                                                      swapped ? FlagBits(TransferFlags::SwapStoredData) : 0, Label51);
            context.Read(*named);
            EXPECT_FALSE(context.Failed());
            ExpectSameGeometry(*a, *named, 0.0f);
        }
    }
}

TEST_F(MeshTransferTest, AVersion5MeshReadsItsSeparateArraysByName)
{
    // Writes a form of version 5 by hand, with separate position and normal arrays in place of the
    // vertexData record that the current version stores.
    StoredFormWriter form("Mesh", 5, LabelTempThread);
    form.Text("name", "old");
    // Vector number i is (base + i, 0.5, 0.25), so a value read back shows which array and which
    // element it came from.
    auto vectors = [&](const char* name, uint32_t count, float base) {
        form.Sequence(name, CommonString::Vector, count, [base](StoredFormWriter& writer, uint32_t index) {
            writer.Begin(CommonString::Data, "Vector3f");
            writer.Float("x", base + float(index));
            writer.Float("y", 0.5f);
            writer.Float("z", 0.25f);
            writer.End();
        });
    };
    vectors("positions", 4, 10.0f);
    // One normal fewer than there are positions. The vertex count follows the 4 positions, and the
    // short array must neither be read past its end nor cause a report.
    vectors("normals", 3, 0.0f);
    form.Finish();
    Mesh* mesh = MakeMesh();
    ReportCapture reports;
    EXPECT_TRUE(TransferTestSupport::ReadWrittenForm(*mesh, form));
    EXPECT_EQ(reports.Count(), 0u);
    EXPECT_EQ(mesh->GetVertexCount(), 4u);
    // Only the two arrays that were stored become channels; the absent ones must not appear in the
    // layout.
    EXPECT_EQ(mesh->GetChannelMask(), (1u << VertexChannel::Position) | (1u << VertexChannel::Normal));
    const std::vector<float> positions = Floats(*mesh, VertexChannel::Position);
    EXPECT_EQ(positions, (std::vector<float>{10, 0.5f, 0.25f, 11, 0.5f, 0.25f, 12, 0.5f, 0.25f, 13, 0.5f, 0.25f}));
    const std::vector<float> normals = Floats(*mesh, VertexChannel::Normal);
    EXPECT_EQ(normals, (std::vector<float>{0, 0.5f, 0.25f, 1, 0.5f, 0.25f, 2, 0.5f, 0.25f, 0, 0, 0}))
        << "the fourth normal as the resize made it";
}

TEST_F(MeshTransferTest, AVersion1SubMeshTakesItsTopologyFromTheStripFlag)
{
    StoredFormWriter form("Mesh", 8, LabelTempThread);
    form.Text("name", "strips");
    form.Sequence("subMeshes", CommonString::Vector, 2, [](StoredFormWriter& writer, uint32_t index) {
        // Versions belong to each type: the mesh is at its current version 8 while its submeshes
        // are at version 1, where a strip flag stands in place of the topology.
        writer.Begin(CommonString::Data, "SubMesh", 1);
        writer.UInt("firstByte", 0);
        writer.UInt("indexCount", 0);
        // Submesh 0 gets flag 1 and has to become a strip, submesh 1 gets 0 and has to become a
        // triangle list.
        writer.UInt("stripFlag", index == 0 ? 1 : 0);
        writer.UInt("firstVertex", 0);
        writer.UInt("vertexCount", 0);
        writer.Begin("localAABB", "AABB");
        for (const char* part : {"center", "extent"}) {
            writer.Begin(part, "Vector3f");
            for (const char* axis : {"x", "y", "z"})
                writer.Float(axis, 0.0f);
            writer.End();
        }
        writer.End();
        writer.End();
    });
    form.Finish();
    Mesh* mesh = MakeMesh();
    // Points is neither of the expected results, so a topology left over from before the read
    // cannot pass for a converted one.
    mesh->sharedData->subMeshes[0].topology = int32_t(MeshTopology::Points);
    EXPECT_TRUE(TransferTestSupport::ReadWrittenForm(*mesh, form));
    ASSERT_EQ(mesh->GetSubMeshCount(), 2u);
    EXPECT_EQ(mesh->GetSubMesh(0).topology, int32_t(MeshTopology::TriangleStrip));
    EXPECT_EQ(mesh->GetSubMesh(1).topology, int32_t(MeshTopology::Triangles));
}

TEST_F(MeshTransferTest, CookedCollisionDataGoesToThePhysicsServiceAndIsNeverWritten)
{
    Mesh* source = MakeFilled();
    std::vector<uint8_t> bytes = Write(*source);
    // The stream ends in the two empty cooked arrays: give them bytes.
    const uint8_t cooked[] = {3, 0, 0, 0, 0xA1, 0xA2, 0xA3, 0, 2, 0, 0, 0, 0xB1, 0xB2, 0, 0};
    ASSERT_GE(bytes.size(), 8u);
    // The last 8 bytes are the two 4-byte counts, both 0, of the empty convex and triangle arrays.
    const size_t cookedAt = bytes.size() - 8;
    // The new tail is 16 bytes, two arrays each filled up to a multiple of 4: count 3, three bytes
    // and one of padding, then count 2, two bytes and two of padding.
    bytes.resize(cookedAt + sizeof(cooked));
    std::memcpy(bytes.data() + cookedAt, cooked, sizeof(cooked));

    Mesh* without = MakeMesh();
    Read(*without, bytes, false);
    EXPECT_EQ(without->physicsShapes.convexShape | without->physicsShapes.triangleShape, 0u)
        << "no service: the cooked data is read and dropped";

    RecordingPhysics physics;
    // Installed only now, so that the read above ran without a service. The pointer refers to a
    // local object and has to be cleared again before the test returns.
    SetPhysics3DInterface(&physics);
    Mesh* mesh = MakeMesh();
    Read(*mesh, bytes, false);
    ASSERT_EQ(physics.cooked.size(), 2u);
    EXPECT_TRUE(physics.cooked[0].convex);
    EXPECT_EQ(physics.cooked[0].bytes, (std::vector<uint8_t>{0xA1, 0xA2, 0xA3}));
    EXPECT_FALSE(physics.cooked[1].convex);
    EXPECT_EQ(physics.cooked[1].bytes, (std::vector<uint8_t>{0xB1, 0xB2}));
    // The convex data is stored first and so gets the first handle, 100; the triangle data gets
    // 101.
    EXPECT_EQ(mesh->physicsShapes.convexShape, 100u);
    EXPECT_EQ(mesh->physicsShapes.triangleShape, 101u);

    const std::vector<uint8_t> rewritten = Write(*mesh);
    // The mesh has live shapes at this point, yet both counts are written as 0.
    EXPECT_EQ(std::vector<uint8_t>(rewritten.end() - 8, rewritten.end()), std::vector<uint8_t>(8, 0));
    // The mesh still holds handles from the local service, so it is destroyed here, while that
    // service is installed and alive, and not left to TearDown.
    DestroyMesh(mesh);
    SetPhysics3DInterface(nullptr);
}

TEST_F(MeshTransferTest, StoredDataThatDoesNotFitTheMeshIsReportedAndEmptied)
{
    // Each case damages one thing in a filled mesh before it is written, and the three flags say
    // which part the reader must then empty; the other parts have to come through whole.
    struct Case {
        const char* what;
        const char* report;
        std::function<void(Mesh&)> damage;
        bool indicesRefused;
        bool skinRefused;
        bool blendShapesRefused;
    };
    // Builds the smallest consistent set: one delta vertex, one frame of one vertex, one weight
    // and one channel of one frame. With vertexIndex 1 it is valid for four vertices, so a case
    // can break exactly one link of it.
    auto blendShapes = [](Mesh& mesh, uint32_t vertexIndex) {
        BlendShapeVertex vertex;
        vertex.vertexIndex = vertexIndex;
        mesh.blendShapes.deltaVertices.PushBack(vertex);
        BlendShapeFrame frame;
        frame.vertexCount = 1;
        mesh.blendShapes.frames.PushBack(frame);
        mesh.blendShapes.frameWeights.PushBack(100.0f);
        BlendShapeChannel channel;
        channel.frameCount = 1;
        mesh.blendShapes.channels.push_back(channel);
    };
    // The limits are just passed: 6 indices from byte 12 end at 24 of 20 bytes, 5 vertices are
    // claimed of 4, and byte 14, the second index of submesh 1, becomes 4 where 3 is the highest
    // allowed.
    const Case cases[] = {
        {"a submesh beyond the index bytes", "submesh 1",
         [](Mesh& m) { m.sharedData->subMeshes[1].indexCount = 6; }, true, false, false},
        {"an odd first byte", "submesh 1", [](Mesh& m) { m.sharedData->subMeshes[1].firstByte = 13; }, true, false,
         false},
        {"a vertex range beyond the vertices", "submesh 0",
         [](Mesh& m) { m.sharedData->subMeshes[0].vertexCount = 5; }, true, false, false},
        {"an index equal to the vertex count", "index not below",
         [](Mesh& m) { m.sharedData->indexBytes[14] = 4; }, true, false, false},
        {"a skin of another count", "skin", [](Mesh& m) { m.sharedData->skin.ResizeZeroFilled(3, Label51); }, false,
         true, false},
        {"a blend-shape vertex index equal to the vertex count", "blend-shape vertex",
         [&](Mesh& m) { blendShapes(m, 4); }, false, false, true},
        {"a frame beyond the blend-shape vertices", "frame",
         [&](Mesh& m) {
             blendShapes(m, 1);
             // The frame now claims 2 delta vertices where the array holds 1.
             m.blendShapes.frames[0].vertexCount = 2;
         },
         false, false, true},
        {"a channel beyond the frames", "channel",
         [&](Mesh& m) {
             blendShapes(m, 1);
             // The channel now spans 2 frames where only 1 exists.
             m.blendShapes.channels[0].frameCount = 2;
         },
         false, false, true},
        {"frame weights of another count", "frame weights",
         [&](Mesh& m) {
             blendShapes(m, 1);
             // Two weights now stand against one frame, and the two counts must be equal.
             m.blendShapes.frameWeights.PushBack(1.0f);
         },
         false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Mesh* source = MakeFilled();
        // Four skin entries match the four vertices, so the skin is valid in every case but the
        // one that resizes it.
        source->sharedData->skin.ResizeZeroFilled(4, Label51);
        c.damage(*source);
        const std::vector<uint8_t> bytes = Write(*source);
        for (const bool swapped : {false, true}) {
            SCOPED_TRACE(swapped ? "swapped" : "native");
            Mesh* mesh = MakeMesh();
            ReportCapture reports;
            Read(*mesh, swapped ? WriteOtherByteOrder(*source) : bytes, swapped);
            EXPECT_EQ(reports.CountContaining({"filled", c.report}), 1u);
            // Together with the check above, this means one report in total: a single damaged part
            // must not set off complaints about the others.
            EXPECT_EQ(reports.Count(), 1u);
            EXPECT_EQ(mesh->GetVertexCount(), 4u) << "the rest of the mesh still reads";
            ASSERT_EQ(mesh->GetSubMeshCount(), 2u);
            if (c.indicesRefused) {
                EXPECT_EQ(mesh->GetSharedData().indexBytes.Size(), 0u);
                // The submeshes stay, so their number and topology survive, but their ranges must
                // be 0 because the index data they pointed into is gone.
                for (uint32_t index = 0; index < 2; ++index) {
                    const SubMesh& subMesh = mesh->GetSubMesh(index);
                    EXPECT_EQ(subMesh.firstByte | subMesh.indexCount | subMesh.firstVertex | subMesh.vertexCount, 0u);
                    EXPECT_EQ(subMesh.topology, source->GetSubMesh(index).topology) << "materials still map";
                }
            } else {
                EXPECT_EQ(Indices(*mesh), Indices(*source));
            }
            EXPECT_EQ(mesh->GetSharedData().skin.Size(), c.skinRefused ? 0u : 4u);
            // The left side is true when all four blend-shape arrays are empty. That is expected
            // when the reader refused them and also when the source had none.
            EXPECT_EQ(mesh->blendShapes.deltaVertices.Size() + mesh->blendShapes.frames.Size() +
                          mesh->blendShapes.channels.size() + mesh->blendShapes.frameWeights.Size() == 0,
                      c.blendShapesRefused || source->blendShapes.frames.Size() == 0);
        }
    }
}

TEST_F(MeshTransferTest, ACountTheDataCannotHoldEndsTheReadAndTheChecksStillRun)
{
    Mesh* source = MakeFilled();
    std::vector<uint8_t> bytes = Write(*source);
    // The submesh count is the first word after the name ("filled": 4 + 6 + 2 bytes).
    const uint32_t huge = 0x10000000;
    // At 44 bytes each, this many submeshes would need about 11.8 billion bytes, so the reader has
    // to compare the count with the data left before it allocates.
    std::memcpy(bytes.data() + 12, &huge, 4);
    Mesh* mesh = MakeMesh();
    ReportCapture reports;
    BoundReader reader(bytes);
    mesh->TransferRead(reader.transfer);
    EXPECT_GE(reports.CountContaining({"submeshes"}), 1u);
    // A new mesh starts with one submesh, and the refused count must not resize that array.
    EXPECT_EQ(mesh->GetSubMeshCount(), 1u) << "the array stays as it was";
    // Everything after the submeshes in the stream is left unread, so the index bytes and vertices
    // stay empty.
    EXPECT_EQ(mesh->GetSharedData().indexBytes.Size(), 0u);
    EXPECT_EQ(mesh->GetVertexCount(), 0u);
}

// Adds a data folder of its own, the file services and an object store to the mesh fixture, so a
// mesh can be loaded from a real file by its instance id.
class MeshStoreTest : public MeshTransferTest {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in the buffer with the name it made, so this runs
        // before the folder is used, and the buffer has to be a writable array.
        ASSERT_NE(mkdtemp(folderBuffer), nullptr);
        FileSystem::Create();
        FileSystem::SetDataFolder(folderBuffer);
        FileReadThread::Create();
        store = ObjectStore::Create();
        MeshTransferTest::SetUp();
    }
    void TearDown() override
    {
        // The loop below destroys every registered object, the meshes in this list included; left
        // in it, they would be destroyed a second time by the base TearDown.
        made.clear();
        // The pointers are gathered first, so that no object is destroyed while the map is being
        // walked.
        std::vector<NativeObject*> objects;
        for (const auto& [instanceId, object] : InstanceIdMap::Get()->Entries())
            objects.push_back(object);
        for (NativeObject* object : objects)
            NativeObject::DestroyWithoutStore(object);
        // The store goes after the objects and before the base fixture is taken down; the file
        // system follows, and the folder is deleted last.
        ObjectStore::Destroy();
        MeshTransferTest::TearDown();
        FileSystem::Destroy();
        FileSystem::DeleteRecursive(folderBuffer);
    }
    char folderBuffer[64] = "/tmp/mesh_store_test_XXXXXX";
    ObjectStore* store = nullptr;
};

TEST_F(MeshStoreTest, AMeshLoadsFromAnObjectFileInBothByteOrders)
{
    Mesh* source = MakeFilled();
    for (const bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "big-endian file" : "little-endian file");
        ObjectFileLayout layout(17, bigEndian);
        // The file carries no description of its fields, so the mesh has to be read in the current
        // layout, field after field.
        layout.fieldTrees = false;
        ObjectFileType type;
        type.classId = Mesh::PersistentId;
        layout.types = {type};
        // The object's bytes must be in the order the layout was told, since that single setting
        // decides how the whole file is read.
        layout.AddObject(1, 0, bigEndian ? WriteOtherByteOrder(*source) : Write(*source));
        const std::vector<uint8_t> file = layout.Build();
        // Each byte order gets its own path and with it its own instance id, so the second load
        // cannot be answered with the first object.
        const std::string path = std::string(folderBuffer) + (bigEndian ? "/big.bin" : "/little.bin");
        ASSERT_TRUE(FileSystem::WriteAllBytes(file.data(), file.size(), path.c_str()));
        // The 1 is the id the object was given in AddObject above.
        NativeObject* object = store->LoadByInstanceId(store->InstanceIdOf(path, 1));
        ASSERT_NE(object, nullptr);
        // Checked before the cast below, because static_cast would accept an object of another
        // class without complaint.
        ASSERT_TRUE(object->IsDerivedFrom(Mesh::typeRecord));
        const Mesh& loaded = static_cast<const Mesh&>(*object);
        EXPECT_STREQ(loaded.GetName(), "filled");
        // The source is at the default level 0 and therefore stored raw, so the loaded mesh must
        // match it exactly.
        ExpectSameGeometry(*source, loaded, 0.0f);
    }
}
