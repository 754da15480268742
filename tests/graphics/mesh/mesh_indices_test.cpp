/*
 * Checks how strips, quads and triangle lists are converted, first through free functions and then
 * through a Mesh whose submeshes share one array of index bytes. The free-function tests compare
 * the converters with hand-written lists or with a plain loop over the strip. The Mesh tests share
 * a fixture that builds a mesh with positions only, sets 16-bit indices on a submesh, and reads
 * back the bytes, ranges, flags and normals. Several tests build on the state their own earlier
 * calls left behind, so their steps cannot be reordered.
 */
#include "graphics/mesh/mesh_indices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "graphics/dynamic_geometry_buffer.h"
#include "tests/graphics/mesh/mesh_transfer_test_support.h"
#include "tests/support/report_capture.h"

namespace {

std::vector<uint32_t> Values(const DynamicArray<uint32_t>& array) { return {array.begin(), array.end()}; }

// A strip of n indices has n - 2 windows of three, and a window with a repeated index gives no
// triangle. Odd windows swap their first two indices to keep the facing: {0, 0, 1, 2} drops window
// 0, and window 1, which reads (0, 1, 2), comes out as (1, 0, 2). Each full group of four quad
// indices a, b, c, d gives (a, b, c) and (a, c, d).
TEST(MeshIndicesTest, StripsAndQuadsBecomeTriangleLists)
{
    struct Case {
        const char* what;
        bool strip;
        std::vector<uint16_t> indices;
        std::vector<uint32_t> triangles;
    };
    const Case cases[] = {
        {"strip of two triangles keeps the winding", true, {0, 1, 2, 3}, {0, 1, 2, 2, 1, 3}},
        {"degenerate first triangle dropped, odd k swaps", true, {0, 0, 1, 2}, {1, 0, 2}},
        {"strip too short", true, {4, 5}, {}},
        {"quads ignore the trailing index", false, {0, 1, 2, 3, 4}, {0, 1, 2, 0, 2, 3}},
        {"fewer than one quad", false, {0, 1, 2}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DynamicArray<uint32_t> out(Label14);
        ASSERT_TRUE(out.PushBack(99));  // appends after what the array holds
        const uint32_t count = static_cast<uint32_t>(c.indices.size());
        // Input too short for one triangle still counts as success and leaves just the 99 in the
        // array.
        ASSERT_TRUE(c.strip ? StripToTriangles(c.indices.data(), count, out)
                            : QuadsToTriangles(c.indices.data(), count, out));
        std::vector<uint32_t> expected{99};
        expected.insert(expected.end(), c.triangles.begin(), c.triangles.end());
        EXPECT_EQ(Values(out), expected);
    }
}

// Long strips take the writers' block and pair paths: strips of every length up to 70 and a
// long one, with repeated indices scattered, in runs and at the very end, against a window by
// window reading of the strip. The output storage holds exactly the triangles, so a write past
// the last one is a heap overflow.
TEST(MeshIndicesTest, LongStripsConvertWindowByWindowWithinTheirStorage)
{
    // The plain reading that the converters must match. The swap depends on the window number k
    // and not on how many triangles were kept, so a dropped window still flips the winding of the
    // next one. Writing the test as k + 2 < size avoids size - 2, which would wrap around for
    // strips of length 0 or 1.
    const auto reference = [](const std::vector<uint16_t>& strip) {
        std::vector<uint32_t> triangles;
        for (size_t k = 0; k + 2 < strip.size(); ++k) {
            const uint32_t a = strip[k], b = strip[k + 1], c = strip[k + 2];
            if (a == b || b == c || a == c)
                continue;
            triangles.insert(triangles.end(), {k % 2 == 0 ? a : b, k % 2 == 0 ? b : a, c});
        }
        return triangles;
    };
    // The fixed seed gives the same strips on each run, so a failing length can be reproduced. The
    // shift returns the upper bits because the low bits of such a generator repeat after short
    // periods.
    uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 16;
    };
    std::vector<std::vector<uint16_t>> strips;
    for (uint32_t length = 0; length <= 70; ++length)
        for (uint32_t repeatEvery : {0u, 5u, 13u, 40u}) {
            std::vector<uint16_t> strip(length);
            // Testing repeatEvery against 0 first avoids a modulo by zero, and i > 0 keeps strip[i
            // - 1] inside the array. Values start at 60000 and end at 60069 at most, so they fit
            // in 16 bits but would turn negative if a converter read them as signed.
            for (uint32_t i = 0; i < length; ++i)
                strip[i] = uint16_t(repeatEvery != 0 && i > 0 && next() % repeatEvery == 0 ? strip[i - 1] : i + 60000);
            strips.push_back(strip);
            if (length >= 4) {
                strip[length - 1] = strip[length - 2];  // degenerate windows at the end
                strips.push_back(strip);
            }
        }
    std::vector<uint16_t> longStrip(5000);
    // About one index in seven repeats its predecessor. Index 0 has none, so it reads its own zero
    // instead.
    for (uint32_t i = 0; i < longStrip.size(); ++i)
        longStrip[i] = uint16_t(next() % 7 == 0 ? longStrip[i > 0 ? i - 1 : 0] : i);
    // The five equal indices make the last four windows degenerate, so the output has to end well
    // before the input does.
    longStrip.insert(longStrip.end(), {9, 9, 9, 9, 9});
    strips.push_back(longStrip);

    for (const std::vector<uint16_t>& strip : strips) {
        SCOPED_TRACE(::testing::Message() << "length " << strip.size());
        const std::vector<uint32_t> expected = reference(strip);
        const uint32_t count = uint32_t(strip.size());
        // This has to hold before the writers run, since the buffers below are sized from
        // expected. An ASSERT leaves the test here if the count is wrong.
        ASSERT_EQ(CountStripTriangles(strip.data(), count) * 3, int32_t(expected.size()));
        std::unique_ptr<uint16_t[]> out16(new uint16_t[expected.size()]);
        std::unique_ptr<uint32_t[]> out32(new uint32_t[expected.size()]);
        // The writer returns the position after the last index it wrote. With no triangles the
        // buffer has length zero and the result must equal its start.
        ASSERT_EQ(StripToTriangles16(strip.data(), count, out16.get()), out16.get() + expected.size());
        ASSERT_EQ(StripToTriangles32(strip.data(), count, out32.get()), out32.get() + expected.size());
        // The 16-bit output is widened to 32 bits so that both widths are compared with the same
        // list.
        EXPECT_EQ(std::vector<uint32_t>(out16.get(), out16.get() + expected.size()), expected);
        EXPECT_EQ(std::vector<uint32_t>(out32.get(), out32.get() + expected.size()), expected);
        DynamicArray<uint32_t> mesh(Label14);
        ASSERT_TRUE(StripToTriangles(strip.data(), count, mesh));
        EXPECT_EQ(Values(mesh), expected);
    }
}

TEST(MeshIndicesTest, StripWritersMatchTheMeshConversion)
{
    const std::vector<std::vector<uint16_t>> strips = {
        {0, 1, 2, 3},           // (0, 1, 2), (2, 1, 3)
        {0, 1, 1, 2, 3},        // windows 0 and 1 degenerate; window 2 gives (1, 2, 3)
        {4, 5},                 // no window
        {0, 1, 2, 3, 4, 5, 6},  // windings alternate over five windows
        {0, 1, 2, 2, 3, 4, 4, 5, 60000},  // 16-bit values above 32767 stay unsigned
    };
    // In the last row windows 1, 2, 4 and 5 hold a repeated index. Window 3 reads (2, 3, 4) and is
    // odd, so it gives (3, 2, 4), while window 6 is even and keeps (4, 5, 60000).
    const std::vector<std::vector<uint32_t>> expected = {
        {0, 1, 2, 2, 1, 3},
        {1, 2, 3},
        {},
        {0, 1, 2, 2, 1, 3, 2, 3, 4, 4, 3, 5, 4, 5, 6},
        {0, 1, 2, 3, 2, 4, 4, 5, 60000},
    };
    for (size_t i = 0; i < strips.size(); ++i) {
        SCOPED_TRACE(i);
        const std::vector<uint16_t>& strip = strips[i];
        const uint32_t count = static_cast<uint32_t>(strip.size());
        DynamicArray<uint32_t> reference(Label14);
        ASSERT_TRUE(StripToTriangles(strip.data(), count, reference));
        EXPECT_EQ(Values(reference), expected[i]);
        EXPECT_EQ(CountStripTriangles(strip.data(), count) * 3, static_cast<int32_t>(reference.Size()));

        // The extra element is a sentinel: 0xBEEF is 48879, which occurs in none of the strips, so
        // a write one past the end would change it. It also keeps the vectors from being empty for
        // the strip without triangles.
        std::vector<uint16_t> out16(reference.Size() + 1, 0xBEEF);
        std::vector<uint32_t> out32(reference.Size() + 1, 0xBEEF);
        EXPECT_EQ(StripToTriangles16(strip.data(), count, out16.data()), out16.data() + reference.Size());
        EXPECT_EQ(StripToTriangles32(strip.data(), count, out32.data()), out32.data() + reference.Size());
        EXPECT_EQ(out16.back(), 0xBEEF);  // nothing past the end
        out16.pop_back();
        out32.pop_back();
        EXPECT_EQ(std::vector<uint32_t>(out16.begin(), out16.end()), Values(reference));
        EXPECT_EQ(out32, Values(reference));

        // The leading 7 shows that the append functions keep what the vector already holds and put
        // the triangles after it.
        std::vector<uint16_t> appended16{7};
        std::vector<uint32_t> appended32{7};
        AppendStripAsTriangles16(strip.data(), count, appended16);
        AppendStripAsTriangles32(strip.data(), count, appended32);
        ASSERT_EQ(appended32.size(), reference.Size() + 1);  // two indices: the size stays 1
        EXPECT_EQ(appended32[0], 7u);
        EXPECT_EQ(std::vector<uint32_t>(appended32.begin() + 1, appended32.end()), Values(reference));
        EXPECT_EQ(std::vector<uint32_t>(appended16.begin(), appended16.end()), appended32);
    }
}

TEST(MeshIndicesTest, SingleStripOnlyWhenTheTrianglesChain)
{
    // The 99 must be gone afterwards: BuildSingleStrip replaces the contents, unlike the
    // converters that append. Two triangles sharing an edge need four strip indices, hence the
    // size of 4.
    std::vector<uint32_t> out{99};
    const uint32_t quad[] = {0, 1, 2, 2, 1, 3};
    ASSERT_TRUE(BuildSingleStrip(quad, 6, out));
    ASSERT_EQ(out.size(), 4u);
    // The strip converts back into the same two triangles, in some order and rotation.
    std::vector<uint16_t> strip(out.begin(), out.end());
    EXPECT_EQ(CountStripTriangles(strip.data(), 4), 2);

    // These triangles share no vertex, so no edge can join them in one strip. On failure the
    // output is emptied, although it still held the four indices from the call before.
    const uint32_t apart[] = {0, 1, 2, 3, 4, 5};
    EXPECT_FALSE(BuildSingleStrip(apart, 6, out));
    EXPECT_TRUE(out.empty());
    // A value is put back so that the emptiness check after the call with zero indices proves
    // something.
    out.push_back(1);
    EXPECT_FALSE(BuildSingleStrip(quad, 0, out));
    EXPECT_TRUE(out.empty());
}

TEST(MeshIndicesTest, SmoothNormalsOfAFlatQuad)
{
    // Four corners of a square in the plane x + y + z = 1 (tilted so the normal is not an
    // axis), a fifth vertex no triangle uses, and a triangle naming a vertex past the end.
    struct Vertex {
        float position[3];
        float normal[3];
        float padding;
    };
    Vertex vertices[5] = {};
    const float corners[5][3] = {{1, 0, 0}, {0, 1, 0}, {-1, 1, 1}, {0, 0, 1}, {5, 5, 5}};
    for (int i = 0; i < 5; ++i) {
        for (int k = 0; k < 3; ++k) {
            vertices[i].position[k] = corners[i][k];
            // Normals start at 7 so that the zero expected for the unused vertex 4 has to be
            // written by the function.
            vertices[i].normal[k] = 7.0f;
        }
    }
    // Index 5 is the first one past the five vertices, so the third triangle must be skipped whole
    // and add nothing to vertices 0 and 1.
    const uint32_t triangles[] = {0, 1, 2, 0, 2, 3, 0, 1, 5};
    const auto base = reinterpret_cast<uint8_t*>(vertices);
    // The normal follows three 4-byte floats, hence base + 12. The padding makes the stride 28
    // bytes, so code that assumed six packed floats would read the wrong vertices.
    ComputeSmoothNormals(StridedView{base, sizeof(Vertex)}, triangles, 5, 3, StridedView{base + 12, sizeof(Vertex)});
    // The plane's normal is (1, 1, 1), and dividing by its length, the root of 3, gives three
    // equal components.
    const float unit = 1.0f / std::sqrt(3.0f);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(vertices[i].normal[k], unit, 1e-6f);
    }
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(vertices[4].normal[k], 0.0f);
}

// Mesh members over a mesh with positions only.
class MeshSubMeshIndicesTest : public MeshStoredTest {
protected:
    // The name "indexed" is what the tests look for in captured reports, so changing it here
    // breaks those checks.
    Mesh* PositionsMesh(uint32_t vertexCount)
    {
        Mesh* mesh = MakeMesh();
        mesh->SetName("indexed");
        SetLayout(*mesh, {{VertexChannel::Position, VertexChannelFormat::Float32, 3}}, vertexCount);
        FillFloats(*mesh, VertexChannel::Position, 0.0f);
        return mesh;
    }
    // The Indices16 option is added here because the vector holds 16-bit values. Calls that pass a
    // uint32_t array go to SetIndices directly and leave the option out.
    static bool Set(Mesh& mesh, std::vector<uint16_t> indices, uint32_t subMesh,
                    MeshTopology topology = MeshTopology::Triangles, uint32_t options = 0)
    {
        return mesh.SetIndices(indices.data(), uint32_t(indices.size()), subMesh, topology,
                               options | Mesh::SetIndicesOptions::Indices16);
    }
    static std::vector<uint32_t> Triangles(const Mesh& mesh)
    {
        DynamicArray<uint32_t> out(LabelTempThread);
        mesh.GetTriangles(out);
        return Values(out);
    }
};

}  // namespace

TEST_F(MeshSubMeshIndicesTest, SetIndicesChecksBeforeItChangesAnything)
{
    // With 65535 vertices the first invalid index, 65535, still fits in 16 bits, so the bounds
    // check can be tested at its exact edge.
    Mesh* mesh = PositionsMesh(65535);
    ASSERT_TRUE(Set(*mesh, {0, 1, 2}, 0));
    struct Case {
        const char* what;
        std::function<bool()> call;
        const char* report;
    };
    // Cut to 16 bits, 70000 would become 4464, a valid vertex. The call is refused only if the
    // check sees the full value.
    const uint32_t wide[] = {0, 70000, 2};
    const Case cases[] = {
        {"4 Triangles indices", [&] { return Set(*mesh, {0, 1, 2, 3}, 0); }, "multiple of three"},
        {"index 65535 of 65535 vertices", [&] { return Set(*mesh, {0, 1, 65535}, 0); }, "out of bounds"},
        {"32-bit 70000 is not cut to 16 bits first",
         [&] { return mesh->SetIndices(wide, 3, 0, MeshTopology::Triangles, 0); }, "out of bounds"},
        {"a submesh out of range", [&] { return Set(*mesh, {0, 1, 2}, 1); }, "out of range"},
        {"a null array", [&] { return mesh->SetIndices(nullptr, 3, 0, MeshTopology::Triangles, 0); }, "null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new capture for each case keeps its count of 1 from including reports of earlier
        // cases.
        ReportCapture reports;
        EXPECT_FALSE(c.call());
        EXPECT_EQ(reports.CountContaining({"indexed", c.report}), 1u);
        // The indices from the first successful call must survive each refused one.
        EXPECT_EQ(Indices(*mesh), (std::vector<uint16_t>{0, 1, 2}));
        EXPECT_EQ(mesh->GetSubMesh(0).topology, int32_t(MeshTopology::Triangles));
    }
    ReportCapture reports;
    // The same four indices that were refused as triangles are valid as one quad.
    EXPECT_TRUE(Set(*mesh, {0, 1, 2, 3}, 0, MeshTopology::Quads));
    EXPECT_EQ(reports.Count(), 0u);
    EXPECT_NE(mesh->GetFlags() & MeshFlag::IndicesDirty, 0u);
    EXPECT_EQ(mesh->GetSubMesh(0).firstVertex, 0u);
    EXPECT_EQ(mesh->GetSubMesh(0).vertexCount, 4u);
}

// The submeshes' indices lie one after another in the same bytes, two bytes per index. Submesh 1
// therefore starts at 6 * 2 = 12, moves to 9 * 2 = 18 when submesh 0 grows, and to 3 * 2 = 6 when
// it shrinks.
TEST_F(MeshSubMeshIndicesTest, ReplacingASubMeshsIndicesMovesTheLaterSubMeshes)
{
    Mesh* mesh = PositionsMesh(10);
    mesh->SetSubMeshCount(2, false);
    ASSERT_TRUE(Set(*mesh, {0, 1, 2, 3, 4, 5}, 0));
    ASSERT_TRUE(Set(*mesh, {7, 8, 9}, 1));
    EXPECT_EQ(mesh->GetSubMesh(1).firstByte, 12u);

    ASSERT_TRUE(Set(*mesh, {1, 1, 1, 2, 2, 2, 3, 3, 3}, 0));
    EXPECT_EQ(mesh->GetSubMesh(1).firstByte, 18u);
    EXPECT_EQ(Indices(*mesh), (std::vector<uint16_t>{1, 1, 1, 2, 2, 2, 3, 3, 3, 7, 8, 9}));
    // Only the byte offset moves. The vertex range still comes from the indices 7, 8 and 9.
    EXPECT_EQ(mesh->GetSubMesh(1).firstVertex, 7u);
    EXPECT_EQ(mesh->GetSubMesh(1).vertexCount, 3u);

    ASSERT_TRUE(Set(*mesh, {4, 5, 6}, 0));
    EXPECT_EQ(mesh->GetSubMesh(1).firstByte, 6u);
    EXPECT_EQ(Indices(*mesh), (std::vector<uint16_t>{4, 5, 6, 7, 8, 9}));

    // Reserving sizes the range and checks nothing: 12 zero indices where 3 stood.
    ASSERT_TRUE(mesh->SetIndices(nullptr, 12, 0, MeshTopology::Triangles, Mesh::SetIndicesOptions::ReserveOnly));
    EXPECT_EQ(mesh->GetSubMesh(0).indexCount, 12u);
    EXPECT_EQ(mesh->GetSubMesh(1).firstByte, 24u);
    // The three old indices stay in front, nine zeros fill the rest of the range, and submesh 1
    // follows at 12 * 2 = 24 bytes.
    EXPECT_EQ(Indices(*mesh), (std::vector<uint16_t>{4, 5, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 8, 9}));
}

TEST_F(MeshSubMeshIndicesTest, SetSubMeshCountAppendsCutsAndEmpties)
{
    Mesh* mesh = PositionsMesh(4);
    std::vector<uint16_t> indices(18);
    for (size_t index = 0; index < indices.size(); ++index)
        indices[index] = uint16_t(index % 4);
    ASSERT_TRUE(Set(*mesh, indices, 0));
    ASSERT_EQ(mesh->GetSharedData().indexBytes.Size(), 36u);
    // Read after SetIndices, so a difference later can only come from SetSubMeshCount.
    const uint32_t flags = mesh->GetFlags();

    mesh->SetSubMeshCount(3, true);
    ASSERT_EQ(mesh->GetSubMeshCount(), 3u);
    // Added submeshes are empty and start at the end of the existing 36 bytes.
    for (uint32_t index = 1; index < 3; ++index) {
        const SubMesh& added = mesh->GetSubMesh(index);
        EXPECT_EQ(added.firstByte, 36u);
        EXPECT_EQ(added.indexCount, 0u);
        EXPECT_EQ(added.topology, int32_t(MeshTopology::Triangles));
    }
    EXPECT_EQ(mesh->GetFlags(), flags) << "no dirty bit";

    // Three more indices bring the array to 42 bytes, so the cut below has something to remove.
    ASSERT_TRUE(Set(*mesh, {3, 2, 1}, 1));
    mesh->SetSubMeshCount(1, false);
    EXPECT_EQ(mesh->GetSubMeshCount(), 1u);
    EXPECT_EQ(mesh->GetSharedData().indexBytes.Size(), 36u) << "cut at submesh 1's first byte";

    mesh->SetSubMeshCount(0, false);
    EXPECT_EQ(mesh->GetSubMeshCount(), 0u);
    EXPECT_EQ(mesh->GetSharedData().indexBytes.Size(), 0u);
}

TEST_F(MeshSubMeshIndicesTest, TrianglesOfEverySubMeshAndOneByNumber)
{
    Mesh* mesh = PositionsMesh(6);
    mesh->SetSubMeshCount(3, false);
    ASSERT_TRUE(Set(*mesh, {0, 1, 2}, 0));
    ASSERT_TRUE(Set(*mesh, {0, 1, 2, 3}, 1, MeshTopology::Lines));
    ASSERT_TRUE(Set(*mesh, {2, 3, 4, 5}, 2, MeshTopology::TriangleStrip));
    {
        ReportCapture reports;
        // The line submesh adds nothing but one report. The strip {2, 3, 4, 5} gives (2, 3, 4) and
        // (4, 3, 5).
        EXPECT_EQ(Triangles(*mesh), (std::vector<uint32_t>{0, 1, 2, 2, 3, 4, 4, 3, 5}));
        EXPECT_EQ(reports.CountContaining({"indexed", "submesh 1", "no triangles"}), 1u);
        EXPECT_EQ(reports.Count(), 1u);
    }
    ReportCapture reports;
    uint32_t triangle[3] = {};
    // Triangles are numbered across submeshes and the lines take no number: 0 is in submesh 0, 1
    // and 2 are in the strip. Number 2 is thus (4, 3, 5).
    EXPECT_TRUE(mesh->GetTriangle(2, triangle));
    EXPECT_EQ(triangle[0], 4u);
    EXPECT_EQ(triangle[2], 5u);
    EXPECT_FALSE(mesh->GetTriangle(3, triangle)) << "t equal to the triangle count";

    DynamicArray<uint32_t> raw(LabelTempThread);
    mesh->GetIndices(raw, 1);
    EXPECT_EQ(Values(raw), (std::vector<uint32_t>{0, 1, 2, 3})) << "indices whatever the topology";
}

TEST_F(MeshSubMeshIndicesTest, ARangeOutsideTheIndexBytesReadsAsNoIndices)
{
    Mesh* mesh = PositionsMesh(4);
    ASSERT_TRUE(Set(*mesh, {0, 1, 2, 0, 2, 3}, 0));
    // Written straight into the shared data to get a range that does not match the bytes: 7
    // indices need 14 bytes and 12 are there.
    mesh->sharedData->subMeshes[0].indexCount = 7;  // one past the bytes
    ReportCapture reports;
    EXPECT_TRUE(Triangles(*mesh).empty());
    DynamicArray<uint32_t> raw(LabelTempThread);
    mesh->GetIndices(raw, 0);
    EXPECT_EQ(raw.Size(), 0u);
    mesh->RecalculateSubMeshVertexRange(0);
    EXPECT_EQ(mesh->GetSubMesh(0).vertexCount, 0u);
    // With no readable triangle the normals are still written, as zeros: 4 vertices times 3
    // floats.
    mesh->RecalculateNormals();
    EXPECT_EQ(Floats(*mesh, VertexChannel::Normal), std::vector<float>(12, 0.0f));
}

TEST_F(MeshSubMeshIndicesTest, RecalculateNormalsOfAFlatQuad)
{
    Mesh* mesh = PositionsMesh(5);
    // (v, v + 1/4, v + 1/2) for v = 0..4 lie on one line; give the quad its own corners.
    const float corners[5][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {9, 9, 9}};
    VertexData& vertexData = mesh->sharedData->vertexData;
    // Position is the only channel, so vertices lie 12 bytes apart. This has to happen before
    // RecalculateNormals adds a second channel.
    for (uint32_t vertex = 0; vertex < 5; ++vertex)
        std::memcpy(vertexData.GetChannelData(VertexChannel::Position) + vertex * 12, corners[vertex], 12);
    ASSERT_TRUE(Set(*mesh, {0, 1, 2, 0, 2, 3}, 0));
    mesh->RecalculateNormals();
    ASSERT_TRUE(mesh->GetVertexData().HasChannel(VertexChannel::Normal));
    EXPECT_EQ(mesh->GetVertexData().channels[VertexChannel::Normal].format, VertexChannelFormat::Float32);
    const std::vector<float> normals = Floats(*mesh, VertexChannel::Normal);
    // The edges (1, 0, 0) and (1, 1, 0) have the cross product (0, 0, 1). Vertex 4 is in no
    // triangle and gets zero.
    EXPECT_EQ(normals, (std::vector<float>{0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 0}));
    EXPECT_NE(mesh->GetFlags() & MeshFlag::VerticesDirty, 0u);
    // Float 3 is the x of vertex 1, which must survive the added normal channel.
    EXPECT_EQ(Floats(*mesh, VertexChannel::Position)[3], 1.0f) << "positions kept";
}

TEST_F(MeshSubMeshIndicesTest, WholeMeshRangeTakesTheMeshsRangeAndBounds)
{
    Mesh* mesh = PositionsMesh(8);
    mesh->SetSubMeshCount(3, false);
    ASSERT_TRUE(Set(*mesh, {2, 3, 4}, 0));
    // A copy, not a reference, so that it keeps the old values while the mesh changes.
    const SubMesh before = mesh->GetSubMesh(0);
    mesh->meshBounds = AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6));
    // Computed from the indices 5, 6 and 7, the range would be first vertex 5 and count 3. With
    // WholeMeshRange it is 0 and 8, and the bounds are those set on the mesh.
    ASSERT_TRUE(Set(*mesh, {5, 6, 7}, 2, MeshTopology::Triangles, Mesh::SetIndicesOptions::WholeMeshRange));
    const SubMesh& whole = mesh->GetSubMesh(2);
    EXPECT_EQ(whole.firstVertex, 0u);
    EXPECT_EQ(whole.vertexCount, 8u);
    EXPECT_EQ(whole.localAABB.center.y, 2.0f);
    EXPECT_EQ(whole.localAABB.extents.z, 6.0f);
    EXPECT_EQ(mesh->GetSubMesh(0).firstVertex, before.firstVertex);
    EXPECT_EQ(mesh->GetSubMesh(0).vertexCount, before.vertexCount);
    EXPECT_EQ(mesh->GetSubMesh(0).indexCount, 3u);
}
