#include "graphics/mesh/mesh_indices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "graphics/dynamic_geometry_buffer.h"

namespace {

std::vector<uint32_t> Values(const DynamicArray<uint32_t>& array) { return {array.begin(), array.end()}; }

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
        ASSERT_TRUE(c.strip ? StripToTriangles(c.indices.data(), count, out)
                            : QuadsToTriangles(c.indices.data(), count, out));
        std::vector<uint32_t> expected{99};
        expected.insert(expected.end(), c.triangles.begin(), c.triangles.end());
        EXPECT_EQ(Values(out), expected);
    }
}

TEST(MeshIndicesTest, IndexRangeAndPrimitiveCounts)
{
    const uint16_t indices[] = {7, 3, 9};
    const IndexRange range = ComputeIndexRange(indices, 3);
    EXPECT_EQ(range.smallest, 3u);
    EXPECT_EQ(range.largest, 9u);
    const IndexRange none = ComputeIndexRange(nullptr, 0);
    EXPECT_EQ(none.smallest, 0xFFFFu);
    EXPECT_EQ(none.largest, 0u);

    struct Case {
        int32_t topology;
        uint32_t count;
        uint32_t primitives;
    };
    const Case cases[] = {
        {GeometryTopology::Triangles, 7, 2},  {GeometryTopology::TriangleStrip, 5, 3},
        {GeometryTopology::TriangleStrip, 1, 0}, {GeometryTopology::Quads, 7, 2},
        {GeometryTopology::Lines, 5, 2},      {GeometryTopology::LineStrip, 5, 4},
        {GeometryTopology::LineStrip, 0, 0},  {GeometryTopology::Points, 5, 5},
        {9, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.topology << " of " << c.count);
        EXPECT_EQ(CountTopologyPrimitives(c.topology, c.count), c.primitives);
    }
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
            vertices[i].normal[k] = 7.0f;
        }
    }
    const uint32_t triangles[] = {0, 1, 2, 0, 2, 3, 0, 1, 5};
    const auto base = reinterpret_cast<uint8_t*>(vertices);
    ComputeSmoothNormals(StridedFloats{base, sizeof(Vertex)}, triangles, 5, 3,
                         StridedFloats{base + 12, sizeof(Vertex)});
    const float unit = 1.0f / std::sqrt(3.0f);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(vertices[i].normal[k], unit, 1e-6f);
    }
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(vertices[4].normal[k], 0.0f);
}

}  // namespace
