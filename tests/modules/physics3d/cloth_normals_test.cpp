#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "modules/physics3d/cloth_normals.h"

namespace {

// The plain walk over the faces: the sum of the unnormalised face normals around each
// particle, normalised where its length is positive.
std::vector<Vector3f> ReferenceNormals(const std::vector<Vector3f>& p, const std::vector<uint16_t>& corners)
{
    std::vector<Vector3f> sums(p.size(), Vector3f{0.0f, 0.0f, 0.0f});
    for (size_t t = 0; t + 3 <= corners.size(); t += 3) {
        const uint16_t a = corners[t], b = corners[t + 1], c = corners[t + 2];
        if (a >= p.size() || b >= p.size() || c >= p.size())
            continue;
        const Vector3f n = Cross(p[b] - p[a], p[c] - p[a]);
        for (uint16_t k : {a, b, c})
            sums[k] += n;
    }
    for (Vector3f& n : sums) {
        const float length = Magnitude(n);
        if (length > 0.0f)
            n *= 1.0f / length;
    }
    return sums;
}

ClothNormalTriangles Paired(const std::vector<uint16_t>& corners, uint32_t count)
{
    ClothNormalTriangles paired(Label14);
    PairClothTriangles(corners.data(), uint32_t(corners.size()), count, paired);
    return paired;
}

std::vector<Vector3f> Computed(std::vector<Vector3f> positions, const std::vector<uint16_t>& corners)
{
    const uint32_t count = uint32_t(positions.size());
    std::vector<ClothNormalSum> sums(count, ClothNormalSum{{-1.0f, -1.0f, -1.0f, -1.0f}});
    std::vector<Vector3f> normals(count, Vector3f{7.0f, 7.0f, 7.0f});
    positions.resize(count + ClothNormalsPositionsSlack);
    ComputeClothNormals(positions.data(), count, Paired(corners, count), sums.data(), normals.data());
    return normals;
}

}  // namespace

TEST(ClothNormalsTest, EachParticleTakesTheNormalisedSumOfItsFacesAsThePlainWalkDoes)
{
    // Thirteen particles: three whole groups of four and a tail of one. Particles 0 to 3 fold
    // over a crease; particle 4 is on no triangle (its group takes the plain form and must
    // keep a zero normal); the face of particles 8 to 10 is so small that its squared length
    // is below the normal float range, yet positive; one triangle names a particle past the
    // count.
    const std::vector<Vector3f> positions = {
        {0.0f, 0.0f, 0.0f},   {1.0f, 0.0f, 0.0f},   {0.0f, 0.0f, 1.0f},  {1.0f, 0.7f, 1.0f},
        {5.0f, 5.0f, 5.0f},   {2.0f, 0.0f, 0.0f},   {2.0f, 1.0f, 0.5f},  {3.0f, -0.5f, 0.25f},
        {0.0f, 0.0f, 0.0f},   {1e-10f, 0.0f, 0.0f}, {0.0f, 0.0f, 1e-10f},  {4.0f, 0.0f, 1.0f},
        {3.0f, 1.0f, 2.0f},
    };
    const std::vector<uint16_t> corners = {0, 2, 1, 1, 2, 3, 1, 3, 5, 5, 6, 7, 3, 6, 5,
                                           8, 10, 9, 7, 6, 11, 11, 6, 12, 0, 1, 13};
    const std::vector<Vector3f> expected = ReferenceNormals(positions, corners);
    const std::vector<Vector3f> normals = Computed(positions, corners);
    for (size_t k = 0; k < positions.size(); ++k) {
        EXPECT_NEAR(normals[k].x, expected[k].x, 1e-6f) << "particle " << k;
        EXPECT_NEAR(normals[k].y, expected[k].y, 1e-6f) << "particle " << k;
        EXPECT_NEAR(normals[k].z, expected[k].z, 1e-6f) << "particle " << k;
    }
    EXPECT_EQ(normals[4], (Vector3f{0.0f, 0.0f, 0.0f}));
    EXPECT_GT(normals[8].y, 0.99f) << "a tiny face still gives a unit normal";
}

TEST(ClothNormalsTest, AGridOfManyGroupsIsUnitLengthWithinTheReferencesTolerance)
{
    // A rippled 13 x 13 grid: the fast path over 42 groups and a tail of one, with a stride
    // through the triangle list that must still reach every triangle once.
    constexpr int side = 13;
    std::vector<Vector3f> positions;
    std::vector<uint16_t> corners;
    for (int z = 0; z < side; ++z)
        for (int x = 0; x < side; ++x)
            positions.push_back({0.1f * float(x), 0.05f * std::sin(float(x * 3 + z * 5)), 0.1f * float(z)});
    for (int z = 0; z + 1 < side; ++z)
        for (int x = 0; x + 1 < side; ++x) {
            const uint16_t a = uint16_t(z * side + x), b = uint16_t(a + 1), c = uint16_t(a + side), d = uint16_t(c + 1);
            corners.insert(corners.end(), {a, c, b, b, c, d});
        }
    const std::vector<Vector3f> expected = ReferenceNormals(positions, corners);
    const std::vector<Vector3f> normals = Computed(positions, corners);
    for (size_t k = 0; k < positions.size(); ++k) {
        EXPECT_NEAR(Magnitude(normals[k] - expected[k]), 0.0f, 2e-6f) << "particle " << k;
        EXPECT_NEAR(Magnitude(normals[k]), 1.0f, 1e-6f) << "particle " << k;
    }
}

TEST(ClothNormalsTest, NeighbouringTrianglesPairOnlyAlongAnEdgeTheyRunInOppositeDirections)
{
    struct Case {
        const char* name;
        std::vector<uint16_t> corners;
        uint32_t quads;
        uint32_t singles;
    };
    const Case cases[] = {
        {"a quad's halves", {0, 2, 1, 1, 2, 3}, 1, 0},
        {"the same halves turned", {2, 1, 0, 3, 1, 2}, 1, 0},
        {"a flipped second half", {0, 2, 1, 2, 1, 3}, 0, 2},
        {"one corner in common", {0, 1, 2, 2, 3, 4}, 0, 2},
        {"three halves: one pair, one left", {0, 2, 1, 1, 2, 3, 1, 3, 4}, 1, 1},
        {"a corner past the count is dropped", {0, 2, 1, 1, 2, 9, 1, 3, 4}, 0, 2},
        {"a partial triangle is ignored", {0, 2, 1, 1, 2}, 0, 1},
    };
    for (const Case& c : cases) {
        const ClothNormalTriangles paired = Paired(c.corners, 5);
        EXPECT_EQ(paired.quads.Size(), 4 * c.quads) << c.name;
        EXPECT_EQ(paired.singles.Size(), 3 * c.singles) << c.name;
    }
}
