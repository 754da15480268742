/*
 * Checks the welding of equal vertices: duplicates are found by position, and by attributes where
 * given, the arrays shrink to the unique vertices, a remap from old to new index is filled, and
 * the index list is rewritten through it. A true answer means that something was welded; false
 * covers both a mesh with no duplicates and a refused one, which only the reports tell apart. The
 * helpers convert between the engine's arrays and standard vectors so that whole results can be
 * compared at once.
 */
#include "runtime/vertex_welding.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/report_capture.h"

namespace {

template <class T>
DynamicArray<T> Array(const std::vector<T>& values)
{
    DynamicArray<T> array(LabelTempThread);
    for (const T& value : values)
        array.PushBack(value);
    return array;
}

template <class T>
std::vector<T> Values(const DynamicArray<T>& array)
{
    // The copy gives the EXPECT macros a type they can compare and print; the engine array itself
    // is left as it was.
    return std::vector<T>(array.begin(), array.end());
}

// The two parameters are the parts the cases vary: the first of the values compared with a
// tolerance, and the last of those that must match exactly.
WeldAttributes Attributes(float near0, uint32_t exact3 = 7)
{
    return WeldAttributes{{near0, 0.5f, 0.25f, 1}, {1, 2, 3, exact3}};
}

TEST(VertexWelding, TheBucketOfAPositionFollowsItsBitPatterns)
{
    // Pins the hash for one position, so a change of the mixing shows here even while welding
    // still works. With a single bucket the answer can only be 0.
    EXPECT_EQ(WeldBucket(Vector3f(1, 2, 3), 1024), 237u);
    EXPECT_EQ(WeldBucket(Vector3f(1, 2, 3), 1), 0u);
}

TEST(VertexWelding, AttributesWeldWithinTheToleranceAndOnlyWhenTheLastFourAreEqual)
{
    struct Case {
        WeldAttributes second;
        bool welded;
    };
    const Case cases[] = {
        {Attributes(0.0f), true},
        {Attributes(WeldTolerance * 0.5f), true},
        {Attributes(WeldTolerance * 2), false},
        {Attributes(0.0f, 8), false},
    };
    for (const Case& c : cases) {
        // Vertices 0 and 2 share a position, so only the attributes of vertex 2 decide. Vertex 1
        // has the attributes of vertex 0 but another position, and stays apart.
        DynamicArray<Vector3f> positions = Array<Vector3f>({{1, 2, 3}, {4, 5, 6}, {1, 2, 3}});
        DynamicArray<WeldAttributes> attributes = Array<WeldAttributes>({Attributes(0), Attributes(0), c.second});
        DynamicArray<uint16_t> indices = Array<uint16_t>({0, 1, 2, 2, 1, 0});
        DynamicArray<uint16_t> remap(LabelTempThread);
        EXPECT_EQ(WeldVertices(positions, &attributes, indices, remap), c.welded);
        if (c.welded) {
            EXPECT_EQ(positions.Size(), 2u);
            EXPECT_EQ(attributes.Size(), 2u);
            EXPECT_EQ(Values(remap), (std::vector<uint16_t>{0, 1, 0}));
            // Index 2 becomes 0 through the remap, while 0 and 1 keep their values.
            EXPECT_EQ(Values(indices), (std::vector<uint16_t>{0, 1, 0, 0, 1, 0}));
        } else {
            EXPECT_EQ(positions.Size(), 3u);
            EXPECT_EQ(Values(indices), (std::vector<uint16_t>{0, 1, 2, 2, 1, 0}));
        }
    }
}

TEST(VertexWelding, UniqueVerticesKeepTheirFirstSeenOrder)
{
    DynamicArray<Vector3f> positions = Array<Vector3f>({{0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {2, 0, 0}, {1, 0, 0}});
    DynamicArray<uint16_t> indices = Array<uint16_t>({4, 3, 2, 1, 0});
    DynamicArray<uint16_t> remap(LabelTempThread);
    ASSERT_TRUE(WeldPositions(positions, indices, remap));
    EXPECT_EQ(Values(positions), (std::vector<Vector3f>{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}));
    // Vertex 2 repeats 0 and vertex 4 repeats 1, so vertex 3 moves down to the third place. The
    // indices 4, 3, 2, 1, 0 then read 1, 2, 0, 1, 0.
    EXPECT_EQ(Values(remap), (std::vector<uint16_t>{0, 1, 0, 2, 1}));
    EXPECT_EQ(Values(indices), (std::vector<uint16_t>{1, 2, 0, 1, 0}));
}

TEST(VertexWelding, RefusedMeshesChangeNothing)
{
    ReportCapture reports;
    DynamicArray<uint16_t> remap(LabelTempThread);

    // Too many vertices for 16-bit indices.
    DynamicArray<Vector3f> large(LabelTempThread);
    // The positions are all zero and would weld to one vertex, so the refusal rests on the count
    // alone: 65536 vertices are the most that 16-bit indices can reach.
    ASSERT_TRUE(large.ResizeZeroFilled(MaxWeldVertices + 1, LabelTempThread));
    DynamicArray<uint16_t> indices = Array<uint16_t>({0, 1, 2});
    EXPECT_FALSE(WeldPositions(large, indices, remap));
    EXPECT_EQ(large.Size(), MaxWeldVertices + 1);
    EXPECT_EQ(reports.CountContaining({"65537"}), 1u);

    // An index past the vertices, and attributes that do not match the vertices.
    DynamicArray<Vector3f> positions = Array<Vector3f>({{1, 1, 1}, {1, 1, 1}});
    // With two vertices the valid indices are 0 and 1, so 2 is the first one out of range.
    DynamicArray<uint16_t> bad = Array<uint16_t>({0, 2});
    EXPECT_FALSE(WeldPositions(positions, bad, remap));
    DynamicArray<WeldAttributes> one = Array<WeldAttributes>({Attributes(0)});
    EXPECT_FALSE(WeldVertices(positions, &one, indices, remap));
    EXPECT_EQ(positions.Size(), 2u);
    EXPECT_EQ(Values(bad), (std::vector<uint16_t>{0, 2}));
    // The capture spans the whole case, so this is the sum: one report for each of the three
    // refusals.
    EXPECT_EQ(reports.Count(), 3u);

    // The largest mesh that fits still welds.
    DynamicArray<Vector3f> full(LabelTempThread);
    ASSERT_TRUE(full.ResizeZeroFilled(MaxWeldVertices, LabelTempThread));
    // 65535 is the largest 16-bit index and names the last vertex of a full mesh; after welding it
    // has to point at vertex 0.
    DynamicArray<uint16_t> last = Array<uint16_t>({65535});
    EXPECT_TRUE(WeldPositions(full, last, remap));
    EXPECT_EQ(full.Size(), 1u);
    EXPECT_EQ(Values(last), std::vector<uint16_t>{0});
}

TEST(VertexWelding, AMeshWithoutDuplicatesAnswersFalseAndKeepsItsIndices)
{
    DynamicArray<Vector3f> positions = Array<Vector3f>({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    DynamicArray<uint16_t> indices = Array<uint16_t>({2, 1, 0});
    DynamicArray<uint16_t> remap(LabelTempThread);
    EXPECT_FALSE(WeldPositions(positions, indices, remap));
    EXPECT_EQ(positions.Size(), 3u);
    EXPECT_EQ(Values(indices), (std::vector<uint16_t>{2, 1, 0}));

    DynamicArray<Vector3f> empty(LabelTempThread);
    DynamicArray<uint16_t> none(LabelTempThread);
    // An empty mesh is no special case for callers: it answers false like a mesh without
    // duplicates.
    EXPECT_FALSE(WeldPositions(empty, none, remap));
}

}  // namespace
