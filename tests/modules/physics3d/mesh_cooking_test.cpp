// Meshes into physics: the flat geometry (weld, strips, refusals), the cooked-data stream,
// cooking into the layer's cooked form and the meshes made again from it, with their rays.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "core/services/module_interface_slots.h"
#include "core/services/physics3d_module_interface.h"
#include "graphics/mesh/mesh.h"
#include "modules/physics3d/cooked_data_stream.h"
#include "modules/physics3d/mesh_cooking.h"
#include "modules/physics3d/physics_mesh_geometry.h"
#include "objects/object_destruction.h"
#include "tests/modules/physics3d/physics3d_render_fixture.h"
#include "tests/support/report_capture.h"

namespace {

// Takes a mesh through the stages that lead into the physics SDK and checks the result of several
// of them. Geometry is extracted first, then cooked into a byte stream that starts with a 32-byte
// header, and SDK meshes are made from such bytes and hit with rays. The fixture's helpers build
// the source meshes and read single words back out of the cooked bytes. SDK meshes made directly
// belong to the test, which must release them, because two tests end by expecting a live mesh
// count of zero.
class MeshCookingTest : public Physics3DRenderFixture {
protected:
    // The name "Floor" set here is what the error checks look for in report text, so changing it
    // breaks them. Each list becomes one submesh of the same topology. With no lists the submesh
    // count is set to zero, which leaves a mesh of loose vertices.
    Mesh* MakeMesh(const std::vector<Vector3f>& positions, std::initializer_list<std::vector<uint16_t>> triangleLists,
                   int32_t topology = int32_t(MeshTopology::Triangles))
    {
        auto* mesh = static_cast<Mesh*>(ProduceObject(&Mesh::typeRecord, 0, Label68, CreateMode::Normal));
        mesh->SetName("Floor");
        EXPECT_TRUE(mesh->SetVertices(positions.data(), uint32_t(positions.size())));
        if (triangleLists.size() == 0)
            mesh->SetSubMeshCount(0, false);
        for (const std::vector<uint16_t>& list : triangleLists)
            EXPECT_TRUE(mesh->AddSubMesh(topology, list.data(), uint32_t(list.size())));
        return mesh;
    }

    // A unit cube's corners.
    static std::vector<Vector3f> Cube(float half)
    {
        std::vector<Vector3f> corners;
        // The bits of the index choose the signs: bit 0 for x, bit 1 for y, bit 2 for z. Corner 5
        // (binary 101) is therefore (half, -half, half), and the index lists in the tests rely on
        // this numbering.
        for (int i = 0; i < 8; ++i)
            corners.push_back({i & 1 ? half : -half, i & 2 ? half : -half, i & 4 ? half : -half});
        return corners;
    }

    // The offset counts bytes, and nothing here checks it against the size, so the four bytes from
    // it on must exist. The copy avoids reading a 32-bit value through a pointer that may not be
    // aligned.
    static uint32_t Word(const DynamicArray<uint8_t>& bytes, uint32_t offset)
    {
        uint32_t value = 0;
        std::memcpy(&value, bytes.Data() + offset, 4);
        return value;
    }
};

// The header's words: magic, version, kind, flags, vertices, indices, remap, hull.
constexpr uint32_t FlagsWord = 12;
// These are byte offsets, not word numbers: the vertex count is the fifth 32-bit word, so it
// starts at 4 * 4 = 16.
constexpr uint32_t VertexCountWord = 16;
// The eighth and last header word, at 7 * 4 = 28, which ends the header at byte 32.
constexpr uint32_t HullCountWord = 28;

// Feeds a byte vector to the SDK's reader. It keeps a reference, so the vector must outlive the
// stream and must not be a temporary.
class BytesIn final : public PhysicsSdk::InputStream {
public:
    explicit BytesIn(const std::vector<uint8_t>& source) : bytes(source) {}
    uint32_t Read(void* destination, uint32_t n) override
    {
        // The position never passes the size, so the subtraction cannot wrap. A request beyond the
        // end is cut short and the smaller count returned: with 31 bytes left, asking for 32 gives
        // 31, and the next read gives 0.
        const size_t count = std::min<size_t>(n, bytes.size() - position);
        if (count > 0)
            std::memcpy(destination, bytes.data() + position, count);
        position += count;
        return uint32_t(count);
    }

private:
    const std::vector<uint8_t>& bytes;
    size_t position = 0;
};

}  // namespace

TEST_F(MeshCookingTest, ExtractionWeldsDuplicatesAndTurnsStripsIntoTriangles)
{
    // Eight positions hold four distinct points. New points are numbered in order of first
    // appearance, so source vertex 3 becomes 2 and source vertex 5 becomes 3, while vertex 2
    // repeats the first point and maps back to 0.
    Mesh* loose = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, 0, 1}}, {});
    DynamicArray<Vector3f> vertices(LabelTempThread);
    DynamicArray<uint16_t> indices(LabelTempThread);
    DynamicArray<uint16_t> remap(LabelTempThread);
    ASSERT_TRUE(ExtractPhysicsMeshGeometry(*loose, vertices, indices, remap));
    EXPECT_EQ(vertices.Size(), 4u);
    EXPECT_EQ(indices.Size(), 0u);
    EXPECT_EQ(std::vector<uint16_t>(remap.begin(), remap.end()), (std::vector<uint16_t>{0, 1, 0, 2, 1, 3, 2, 3}));

    Mesh* strip = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}},
                           {{0, 1, 2, 3, 3, 4}}, int32_t(MeshTopology::TriangleStrip));
    ASSERT_TRUE(ExtractPhysicsMeshGeometry(*strip, vertices, indices, remap));
    // The strip yields (0, 1, 2), then (1, 2, 3) with its first two corners swapped to keep the
    // winding, giving (2, 1, 3). The remaining windows (2, 3, 3) and (3, 3, 4) repeat a corner and
    // are dropped.
    EXPECT_EQ(std::vector<uint16_t>(indices.begin(), indices.end()), (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
}

TEST_F(MeshCookingTest, ExtractionRefusesWithOneErrorNamingTheFault)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<Vector3f> quad{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}};
    struct Case {
        const char* name;
        Mesh* mesh;
        const char* fragment;
    };
    // All the meshes are built before the loop opens a capture, so a report made while building
    // one cannot be counted as a report of the extraction.
    const Case cases[] = {
        {"non-finite vertex", MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, nan, 0}}, {{0, 1, 2}}), "non-finite vertex 2"},
        {"lines beside triangles", [&] {
             Mesh* mesh = MakeMesh(quad, {{0, 1, 2}});
             const uint16_t lines[] = {0, 3};
             EXPECT_TRUE(mesh->AddSubMesh(int32_t(MeshTopology::Lines), lines, 2));
             return mesh;
         }(),
         "Submesh 1 uses the lines topology"},
        {"quads", MakeMesh(quad, {{0, 1, 3, 2}}, int32_t(MeshTopology::Quads)), "Quads can be turned"},
    };
    for (const Case& c : cases) {
        ReportCapture reports;
        DynamicArray<Vector3f> vertices(LabelTempThread);
        DynamicArray<uint16_t> indices(LabelTempThread);
        DynamicArray<uint16_t> remap(LabelTempThread);
        EXPECT_FALSE(ExtractPhysicsMeshGeometry(*c.mesh, vertices, indices, remap)) << c.name;
        // This has to stop the test on a mismatch, because the lines below index the first report.
        ASSERT_EQ(reports.Count(), 1u) << c.name;
        EXPECT_EQ(reports.CountContaining({c.fragment, "'Floor'"}), 1u) << c.name << ": " << reports.Reports()[0].text;
        EXPECT_EQ(reports.Reports()[0].context, c.mesh->GetInstanceId()) << c.name;
    }
    // No vertices: refused without a word.
    ReportCapture reports;
    // Built after the capture starts, so creating a mesh without vertices has to be as silent as
    // refusing it.
    Mesh* empty = MakeMesh({}, {});
    DynamicArray<Vector3f> vertices(LabelTempThread);
    DynamicArray<uint16_t> indices(LabelTempThread);
    DynamicArray<uint16_t> remap(LabelTempThread);
    EXPECT_FALSE(ExtractPhysicsMeshGeometry(*empty, vertices, indices, remap));
    EXPECT_EQ(reports.Count(), 0u);
}

TEST_F(MeshCookingTest, StreamGrowsByTheWriteSizeAndNeverReadsPastWhatWasWritten)
{
    CookedDataStream stream(0u);
    const std::vector<uint8_t> small(10, 7), large(5000, 9);
    EXPECT_EQ(stream.Write(small.data(), 10), 10u);
    EXPECT_EQ(stream.Capacity(), 4096u);
    EXPECT_EQ(stream.Write(large.data(), 5000), 5000u);
    // The earlier 4096 plus twice the 5000 bytes written gives 14096, whereas the first write of
    // 10 bytes got the 4096 block.
    EXPECT_EQ(stream.Capacity(), 14096u);
    EXPECT_EQ(stream.Size(), 5010u);
    // Asked for the whole capacity, a read gives only the bytes written.
    std::vector<uint8_t> out(14096, 0);
    // Reading starts at the first byte although two writes came before, so the read position is
    // separate from the write position. Bytes 9 and 5009 are the last of each write, which shows
    // that growing kept the earlier contents.
    EXPECT_EQ(stream.Read(out.data(), 14096), 5010u);
    EXPECT_EQ(out[9], 7);
    EXPECT_EQ(out[5009], 9);
    EXPECT_EQ(stream.Read(out.data(), 1), 0u);

    // Over a caller's buffer: its bytes are the contents, and a write copies them first.
    const uint8_t caller[4] = {1, 2, 3, 4};
    CookedDataStream over(caller, 4);
    EXPECT_FALSE(over.Owned());
    uint8_t first[2] = {};
    EXPECT_EQ(over.Read(first, 2), 2u);
    EXPECT_EQ(first[1], 2);
    const uint8_t more = 5;
    // Two bytes have already been read, yet the new byte lands at index 4, after the caller's
    // four, and not at the read position.
    EXPECT_EQ(over.Write(&more, 1), 1u);
    EXPECT_TRUE(over.Owned());
    EXPECT_NE(over.Data(), caller);
    EXPECT_EQ(over.Data()[4], 5);
    EXPECT_EQ(caller[3], 4);
}

TEST_F(MeshCookingTest, CookedBytesCarryTheDescriptionFlagsAndTheTransformOnlyWhenAsked)
{
    // The two triangle pairs cover only the faces at z = -0.5 and z = 0.5. That is enough for a
    // triangle mesh, and a convex cook can still build the full cube from the eight corners.
    Mesh* cube = MakeMesh(Cube(0.5f), {{0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5}});
    Matrix4x4f shift;
    shift.SetTranslate({10, 0, 0});
    // The shift is put into every request, so only the transform flags decide whether it takes
    // effect. The bytes are copied out because the stream dies when the lambda returns.
    auto cook = [&](bool convex, bool option, int32_t transformFlags) {
        CookedDataStream stream(0u);
        MeshCooking::Request request;
        request.mesh = cube;
        request.convex = convex;
        request.convexOption = option;
        request.transform = shift;
        request.transformFlags = transformFlags;
        request.stream = &stream;
        // An ASSERT macro does a plain return and so cannot be used in a lambda that returns a
        // value. A failure here is recorded and the test goes on, so the callers check the size
        // before reading the header.
        EXPECT_TRUE(MeshCooking::Cook(request));
        DynamicArray<uint8_t> bytes(LabelTempThread);
        EXPECT_TRUE(bytes.Resize(stream.Size()));
        std::memcpy(bytes.Data(), stream.Data(), stream.Size());
        return bytes;
    };
    struct Case {
        bool convex;
        bool option;
        int32_t transformFlags;
        uint32_t flags;
    };
    // The convex request gives 4 where the triangle request gives 2, and the convex option adds 8
    // to make 12. Transform flags of 4 add 1 to the triangle value, giving 3.
    for (const Case c : {Case{false, false, 0, 2}, Case{false, false, 4, 3}, Case{true, false, 0, 4},
                         Case{true, true, 0, 12}}) {
        const DynamicArray<uint8_t> bytes = cook(c.convex, c.option, c.transformFlags);
        ASSERT_GE(bytes.Size(), PhysicsSdk::CookedMeshHeaderBytes);
        EXPECT_EQ(Word(bytes, FlagsWord), c.flags) << c.convex << c.option << c.transformFlags;
    }
    // The first cooked vertex: moved by the transform only with transform flags.
    const DynamicArray<uint8_t> kept = cook(false, false, 0);
    const DynamicArray<uint8_t> moved = cook(false, false, 1);
    float keptX, movedX;
    // Vertices follow the header directly, with x first. The first one is corner 0 at x = -0.5,
    // which the shift of 10 takes to 9.5.
    std::memcpy(&keptX, kept.Data() + PhysicsSdk::CookedMeshHeaderBytes, 4);
    std::memcpy(&movedX, moved.Data() + PhysicsSdk::CookedMeshHeaderBytes, 4);
    EXPECT_FLOAT_EQ(keptX, -0.5f);
    EXPECT_FLOAT_EQ(movedX, 9.5f);
}

TEST_F(MeshCookingTest, ConvexHullsKeepAtMostTheVertexLimitAndInflateWithTheOption)
{
    // 2000 points on a sphere: every one a hull vertex.
    std::vector<Vector3f> points;
    for (int i = 0; i < 2000; ++i) {
        // Heights are evenly spaced, and the half step keeps them off the poles: i = 0 gives
        // 0.9995 and i = 1999 gives -0.9995. The ring radius is then never zero, so no two points
        // meet at a pole.
        const float y = 1.0f - 2.0f * (float(i) + 0.5f) / 2000.0f;
        const float ring = std::sqrt(1.0f - y * y);
        points.push_back({ring * std::cos(2.4f * float(i)), y, ring * std::sin(2.4f * float(i))});
    }
    Mesh* ball = MakeMesh(points, {});
    DynamicArray<uint8_t> bytes(LabelTempThread);
    MeshCooking::CookToBytes(*ball, true, false, false, bytes);
    ASSERT_GE(bytes.Size(), PhysicsSdk::CookedMeshHeaderBytes);
    EXPECT_LE(Word(bytes, HullCountWord), 256u);
    // The lower bound matters as much as the limit: a hull cut down to a handful of points would
    // also pass the check for at most 256.
    EXPECT_GE(Word(bytes, HullCountWord), 128u);

    // The request's parameter value is how far each face moves out.
    Mesh* cube = MakeMesh(Cube(0.5f), {});
    for (const bool inflate : {false, true}) {
        // Both passes hand over the same 0.05, so the plain pass also shows that the value is
        // ignored without the option. Inflated, two opposite faces each move 0.05, which makes the
        // side 1.1 and the volume 1.331.
        MeshCooking::CookedMesh made = MeshCooking::CookAndCreate(*cube, true, inflate, Matrix4x4f{}, 0, 0.05f);
        ASSERT_NE(made.convex, nullptr);
        const float side = 1.0f + (inflate ? 0.1f : 0.0f);
        EXPECT_NEAR(PhysicsSdk::GetConvexVolume(made.convex), side * side * side, 1e-4f) << inflate;
        PhysicsSdk::ReleaseConvexMesh(made.convex);
    }
}

TEST_F(MeshCookingTest, CookToBytesGivesExactlyTheWrittenBytesOrNoneAndRestoresTheParameters)
{
    PhysicsSdk::Cooking* cooking = Physics3D::GetCooking();
    // The cooking object is shared, so a cook that changes its parameters must put them back. This
    // copy is compared byte for byte after a successful cook and again after two failed ones.
    const PhysicsSdk::CookingParameters before = PhysicsSdk::GetCookingParameters(cooking);
    Mesh* quad = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}}, {{0, 2, 1, 1, 2, 3}});
    DynamicArray<uint8_t> bytes(LabelTempThread);
    MeshCooking::CookToBytes(*quad, false, false, true, bytes);
    // Header, four vertices, six indices, two remap entries.
    EXPECT_EQ(bytes.Size(), PhysicsSdk::CookedMeshHeaderBytes + 4 * 12 + 6 * 2 + 2 * 4);
    EXPECT_EQ(Word(bytes, VertexCountWord), 4u);
    const PhysicsSdk::CookingParameters during = PhysicsSdk::GetCookingParameters(cooking);
    EXPECT_EQ(std::memcmp(&before, &during, sizeof before), 0);

    ReportCapture reports;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Mesh* broken = MakeMesh({{0, 0, 0}, {nan, 0, 0}, {0, 0, 1}}, {{0, 1, 2}});
    MeshCooking::CookToBytes(*broken, false, false, false, bytes);
    // The array still holds the quad's bytes from the cook above, so an empty result shows that a
    // failed cook also clears what was there.
    EXPECT_EQ(bytes.Size(), 0u);
    EXPECT_EQ(bytes.Data(), nullptr);
    // A flat convex request fails with one error naming the mesh.
    EXPECT_FALSE(MeshCooking::CookAndCreate(*quad, true, false, Matrix4x4f{}, 0, 3.0f));
    // The capture also covers the failed cook of the broken mesh, so the count of one also
    // requires that mesh's report not to match both fragments.
    EXPECT_EQ(reports.CountContaining({"convex", "'Floor'"}), 1u);
    const PhysicsSdk::CookingParameters after = PhysicsSdk::GetCookingParameters(cooking);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
}

TEST_F(MeshCookingTest, RaysReportTheSourceTriangleAndMeetScaledHullsExactly)
{
    // Source triangle 0 is degenerate and never reaches Bullet, so cooked triangle 2 is source
    // triangle 3.
    Mesh* floor = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}, {2, 0, 0}, {2, 0, 1}},
                           {{0, 0, 1, 0, 2, 1, 1, 3, 4, 4, 3, 5}});
    // The arguments after the mesh ask for a triangle mesh without the convex option, under an
    // identity transform with no transform flags.
    MeshCooking::CookedMesh made = MeshCooking::CookAndCreate(*floor, false, false, Matrix4x4f{}, 0, 0.0f);
    ASSERT_NE(made.triangles, nullptr);
    EXPECT_EQ(PhysicsSdk::GetTriangleCount(made.triangles), 3);
    PhysicsSdk::Geometry geometry;
    geometry.kind = PhysicsSdk::GeometryKind::TriangleMesh;
    geometry.triangleMesh = made.triangles;
    PhysicsSdk::RaycastHit hit;
    ASSERT_TRUE(PhysicsSdk::RaycastGeometry(geometry, PhysicsSdk::Pose{}, {1.75f, 5, 0.5f}, {0, -1, 0}, 10, hit));
    // At x = 1.75, z = 0.5 the point lies beyond the diagonal from (2, 0, 0) to (1, 0, 1), in
    // source triangle (4, 3, 5). That is the third triangle kept but number 3 in the source, so
    // the index has gone through the remap.
    EXPECT_EQ(hit.faceIndex, 3);
    EXPECT_NEAR(hit.distance, 5.0f, 1e-5f);
    EXPECT_NEAR(hit.normal.y, 1.0f, 1e-5f);
    ASSERT_TRUE(PhysicsSdk::RaycastGeometry(geometry, PhysicsSdk::Pose{}, {0.25f, 5, 0.25f}, {0, -1, 0}, 10, hit));
    // The first triangle kept is number 1 in the source, since the degenerate one still takes up
    // number 0.
    EXPECT_EQ(hit.faceIndex, 1);
    PhysicsSdk::ReleaseTriangleMesh(made.triangles);

    Mesh* cube = MakeMesh(Cube(0.5f), {});
    made = MeshCooking::CookAndCreate(*cube, true, false, Matrix4x4f{}, 0, 0.0f);
    ASSERT_NE(made.convex, nullptr);
    // Starting from a fresh value drops the pointer to the triangle mesh released above.
    geometry = PhysicsSdk::Geometry{};
    geometry.kind = PhysicsSdk::GeometryKind::ConvexMesh;
    geometry.convexMesh = made.convex;
    geometry.meshScale = {1, 2, 3};
    ASSERT_TRUE(PhysicsSdk::RaycastGeometry(geometry, PhysicsSdk::Pose{}, {0, 0, 10}, {0, 0, -1}, 20, hit));
    // The z scale of 3 takes the half extent from 0.5 to 1.5, so a ray from z = 10 travels 8.5.
    EXPECT_NEAR(hit.distance, 8.5f, 1e-5f);
    EXPECT_NEAR(hit.normal.z, 1.0f, 1e-5f);
    // A hull has no source triangle to name, hence -1.
    EXPECT_EQ(hit.faceIndex, -1);
    // The x scale is 1, so the hull ends at x = 0.5 and a ray at 0.6 must miss. A hull padded by a
    // margin of more than 0.1 would be hit.
    EXPECT_FALSE(PhysicsSdk::RaycastGeometry(geometry, PhysicsSdk::Pose{}, {0.6f, 0, 10}, {0, 0, -1}, 20, hit));
    PhysicsSdk::ReleaseConvexMesh(made.convex);
    EXPECT_EQ(PhysicsSdk::GetLiveMeshCount(), 0);
}

TEST_F(MeshCookingTest, TheReaderRefusesBadStreamsWithOneError)
{
    Mesh* quad = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}}, {{0, 2, 1, 1, 2, 3}});
    DynamicArray<uint8_t> cooked(LabelTempThread);
    MeshCooking::CookToBytes(*quad, false, false, false, cooked);
    const std::vector<uint8_t> good(cooked.begin(), cooked.end());
    // 32 header bytes, 48 for vertices, 12 for indices and 8 for the remap. The offsets patched
    // below depend on this layout.
    ASSERT_EQ(good.size(), 100u);
    // Works on a copy, so each case differs from the good bytes in one word only.
    auto with = [&](uint32_t offset, uint32_t word) {
        std::vector<uint8_t> bytes = good;
        std::memcpy(bytes.data() + offset, &word, 4);
        return bytes;
    };
    std::vector<uint8_t> badIndex = good;
    // Byte 80 is where the indices begin, after the header and four 12-byte vertices; valid
    // indices run from 0 to 3.
    badIndex[32 + 48] = 4;  // the first index names a fifth vertex
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // The count 0x40000000 times 12 bytes wraps to 0 in 32-bit arithmetic, so a size check done
    // that way would let it through. A count of 5 passes any limit on 16-bit indices but needs 12
    // bytes more than the stream has.
    const Case cases[] = {
        {"short header", std::vector<uint8_t>(good.begin(), good.begin() + 31)},
        {"magic", with(0, 0x12345678u)},
        {"version", with(4, 2)},
        {"kind", with(8, 1)},
        {"remap count", with(24, 3)},
        {"vertex count beyond 16-bit indices", with(16, 0x40000000u)},
        {"vertex count past the bytes", with(16, 5)},
        {"truncated payload", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"index past the vertices", badIndex},
    };
    for (const Case& c : cases) {
        ReportCapture reports;
        BytesIn stream(c.bytes);
        EXPECT_EQ(PhysicsSdk::CreateTriangleMesh(Physics3D::GetSdk(), stream), nullptr) << c.name;
        EXPECT_EQ(reports.Count(), 1u) << c.name;
    }
    // The unchanged bytes must load, which ties the refusals above to the altered bytes and not to
    // the reader or the stream.
    BytesIn stream(good);
    PhysicsSdk::TriangleMesh* mesh = PhysicsSdk::CreateTriangleMesh(Physics3D::GetSdk(), stream);
    EXPECT_NE(mesh, nullptr);
    PhysicsSdk::ReleaseTriangleMesh(mesh);
}

TEST_F(MeshCookingTest, MeshesCookTheirShapesThroughThePublishedInterface)
{
    Physics3DModuleInterface* services = GetPhysics3DInterface();
    ASSERT_NE(services, nullptr);
    Mesh* quad = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}}, {{0, 2, 1, 1, 2, 3}});
    const PhysicsShapeHandle triangles = quad->GetPhysicsTriangleShape();
    ASSERT_NE(triangles, 0u);
    // A second request returns the same handle, so the mesh keeps its cooked shape instead of
    // making another.
    EXPECT_EQ(quad->GetPhysicsTriangleShape(), triangles);
    EXPECT_EQ(PhysicsSdk::GetTriangleCount(reinterpret_cast<PhysicsSdk::TriangleMesh*>(triangles)), 2);

    DynamicArray<uint8_t> bytes(LabelTempThread);
    MeshCooking::CookToBytes(*quad, false, false, false, bytes);
    // A mesh made from bytes belongs to the caller and is released here, unlike the handle
    // obtained from the quad.
    const PhysicsShapeHandle fromBytes = services->CreateMeshFromCookedData(false, bytes.Data(), bytes.Size());
    EXPECT_NE(fromBytes, 0u);
    services->ReleaseTriangleMesh(fromBytes);
    {
        ReportCapture reports;
        // Asking for a convex mesh from triangle-mesh bytes gives a zero handle and one error. The
        // inner scope limits the capture to this call.
        EXPECT_EQ(services->CreateMeshFromCookedData(true, bytes.Data(), bytes.Size()), 0u);
        EXPECT_EQ(reports.Count(), 1u);
    }
    // The test never releases the triangle handle itself, so the count reaches zero only if
    // destroying the mesh releases its shape.
    DestroyObjectChecked(quad, true);
    EXPECT_EQ(PhysicsSdk::GetLiveMeshCount(), 0);
}
