// The cube edge fixup: the table of fixup types and sizes, and a property test on random faces
// that finds each border texel's partner geometrically (its point on the cube edge) rather
// than through the fixup's own tables.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <random>
#include <tuple>
#include <vector>

#include "graphics/texture/cube_edge_fixup.h"

namespace {

// Runs the fixup on cubes of random floats and checks the lookup tables, the effect of each type
// and size, and the agreement of texels that meet on an edge. Cube owns the texels, while its
// faces hold pointers into those vectors, through which FixupCubeEdges changes them in place. The
// vectors must therefore not be resized after construction, and a copied Cube would still point at
// the texels of the first. EdgePoint turns a border texel into a position key, and the last test
// groups texels by it.
struct Cube {
    int32_t size;
    int32_t channels;
    std::array<std::vector<float>, 6> texels;
    std::array<CubeFaceFloats, 6> faces;

    // Random values make it unlikely that two texels agree before the fixup, so equality
    // afterwards is its work. The seed makes a failing cube repeatable.
    Cube(int32_t side, int32_t channelCount, uint32_t seed) : size(side), channels(channelCount)
    {
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> value(0.0f, 1.0f);
        for (int32_t face = 0; face < 6; ++face) {
            texels[size_t(face)].resize(size_t(side * side * channelCount));
            for (float& texel : texels[size_t(face)])
                texel = value(random);
            faces[size_t(face)] = {side, side, channelCount, texels[size_t(face)].data()};
        }
    }
    float* At(int32_t face, int32_t x, int32_t y) { return &texels[size_t(face)][size_t((y * size + x) * channels)]; }
};

// The cube-surface point of a texel's centre pushed onto the face border it lies on (x and y
// snapped to the border they touch), rounded so that both sides of an edge agree.
std::tuple<int32_t, int32_t, int32_t> EdgePoint(int32_t face, int32_t x, int32_t y, int32_t size)
{
    // This maps texel centres to -1 to 1: at size 4, x 0 gives -0.75 and x 1 gives -0.25.
    float u = (2.0f * float(x) + 1.0f) / float(size) - 1.0f;
    float v = (2.0f * float(y) + 1.0f) / float(size) - 1.0f;
    // Snapping moves the centre onto the border, from -0.75 to -1 at size 4. A corner texel is
    // snapped in both u and v and lands on the cube corner that three faces share. Other border
    // texels keep their coordinate along the edge, where just one neighbour matches.
    if (x == 0)
        u = -1.0f;
    if (x == size - 1)
        u = 1.0f;
    if (y == 0)
        v = -1.0f;
    if (y == size - 1)
        v = 1.0f;
    float direction[3];
    CubeFaceDirection(face, u, v, direction);
    // Rounding absorbs small float differences between two faces. Neighbouring centres lie 2 /
    // size apart in u or v, which at size 32 is 0.0625 or 256 key steps, far more than the
    // rounding.
    auto key = [](float value) { return int32_t(std::lround(value * 4096.0f)); };
    return {key(direction[0]), key(direction[1]), key(direction[2])};
}

}  // namespace

TEST(CubeEdgeFixupTest, TheTablesPairEveryEdgeOnceAndPutThreeTexelsOnEachCorner)
{
    std::array<int32_t, 8> cornerCounts{};
    // Each entry is used as an index into eight counters, so it must lie in 0 to 7. The 24 entries
    // are the four corners of six faces.
    for (int32_t index = 0; index < 24; ++index)
        ++cornerCounts[CubeCornerTable()[index]];
    for (int32_t count : cornerCounts)
        EXPECT_EQ(count, 3);
    std::map<std::pair<int32_t, int32_t>, int32_t> sidesUsed;
    for (int32_t index = 0; index < 12; ++index) {
        const CubeEdge& edge = CubeEdges()[index];
        ++sidesUsed[{edge.faceA, edge.sideA}];
        ++sidesUsed[{edge.faceB, edge.sideB}];
    }
    // Twelve edges with two sides each make 24 insertions, so 24 distinct keys mean that no side
    // of a face is used twice.
    EXPECT_EQ(sidesUsed.size(), 24u);
}

TEST(CubeEdgeFixupTest, TypesAndSizes)
{
    enum class Expect { AllMean, Unchanged, CornersOnly, CornersAndEdgesOnly };
    struct Case {
        int32_t size;
        int32_t type;
        int32_t width;
        Expect expect;
    };
    // Size 1 is averaged whatever the type: type 6 gives the mean there but leaves a cube of size
    // 4 alone. Width 0 turns the fixup off even for a type that otherwise works.
    const Case cases[] = {
        {1, CubeFixup::CubicPull, 1, Expect::AllMean},  {1, 6, 1, Expect::AllMean},
        {4, 6, 2, Expect::Unchanged},                   {4, CubeFixup::None, 2, Expect::Unchanged},
        {4, CubeFixup::CubicPull, 0, Expect::Unchanged}, {2, CubeFixup::CubicPull, 4, Expect::CornersOnly},
        {8, 9, 4, Expect::CornersAndEdgesOnly},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(testing::Message() << "S " << item.size << ", type " << item.type << ", width " << item.width);
        Cube cube(item.size, 4, 7);
        const std::array<std::vector<float>, 6> before = cube.texels;
        FixupCubeEdges(cube.faces.data(), item.type, item.width);
        switch (item.expect) {
        case Expect::AllMean:
            // At size 1 a face is a single texel, so the channel number is also the index into its
            // vector.
            for (int32_t channel = 0; channel < 4; ++channel) {
                float sum = 0.0f;
                for (int32_t face = 0; face < 6; ++face)
                    sum += before[size_t(face)][size_t(channel)];
                for (int32_t face = 0; face < 6; ++face)
                    EXPECT_FLOAT_EQ(cube.texels[size_t(face)][size_t(channel)], sum / 6.0f);
            }
            break;
        case Expect::Unchanged:
            EXPECT_EQ(cube.texels, before);
            break;
        case Expect::CornersOnly:
        case Expect::CornersAndEdgesOnly: {
            int32_t changedBorder = 0;
            for (int32_t face = 0; face < 6; ++face) {
                for (int32_t y = 0; y < item.size; ++y) {
                    for (int32_t x = 0; x < item.size; ++x) {
                        // At size 2 every texel lies on the border, so the interior check has work
                        // to do just at size 8.
                        const bool border = x == 0 || y == 0 || x == item.size - 1 || y == item.size - 1;
                        const size_t at = size_t((y * item.size + x) * 4);
                        const bool changed = cube.texels[size_t(face)][at] != before[size_t(face)][at];
                        if (!border) {
                            EXPECT_FALSE(changed) << "interior texel " << x << ", " << y << " of face " << face;
                        }
                        changedBorder += changed ? 1 : 0;
                    }
                }
            }
            EXPECT_GT(changedBorder, 0);
            break;
        }
        }
    }
}

TEST(CubeEdgeFixupTest, AfterTheFixupEveryEdgePairAndCornerTripleIsEqual)
{
    // The fixed seed gives the same trials on each run: sizes 2 to 32, types 1 to 10 and widths 0
    // to 11.
    std::mt19937 random(20261228);
    for (int32_t trial = 0; trial < 60; ++trial) {
        const int32_t size = 2 + int32_t(random() % 31);
        const int32_t type = 1 + int32_t(random() % 10);
        const int32_t width = int32_t(random() % 12);
        // Equality cannot be expected where the fixup leaves the cube alone, as TypesAndSizes
        // shows for width 0 and type 6. All three numbers are drawn before the skip, so it does
        // not shift the later trials.
        if (width == 0 || (type >= 5 && type <= 7))
            continue;
        SCOPED_TRACE(testing::Message() << "S " << size << ", type " << type << ", width " << width);
        Cube cube(size, 3, uint32_t(trial));
        FixupCubeEdges(cube.faces.data(), type, width);
        // Border texels that meet at the same point of the cube's edges must agree.
        std::map<std::tuple<int32_t, int32_t, int32_t>, std::vector<float*>> groups;
        for (int32_t face = 0; face < 6; ++face) {
            for (int32_t y = 0; y < size; ++y) {
                for (int32_t x = 0; x < size; ++x) {
                    if (x == 0 || y == 0 || x == size - 1 || y == size - 1)
                        groups[EdgePoint(face, x, y, size)].push_back(cube.At(face, x, y));
                }
            }
        }
        for (const auto& [point, texels] : groups) {
            // Two texels meet along an edge and three at a corner. A group of one would mean that
            // the keys of two faces failed to match.
            ASSERT_GE(texels.size(), 2u);
            ASSERT_LE(texels.size(), 3u);
            for (const float* texel : texels) {
                for (int32_t channel = 0; channel < 3; ++channel) {
                    // The comparison is exact, without a tolerance: partners must receive the same
                    // value, not two results that were computed separately and differ in the last
                    // bit.
                    ASSERT_EQ(texel[channel], texels[0][channel]);
                }
            }
        }
    }
}
