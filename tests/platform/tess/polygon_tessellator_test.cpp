/*
 * Feeds outlines to PolygonTessellator and judges the result mainly by covered area, counts and
 * convexity, because one region can be cut up in several valid ways. Contours are added first; a
 * tessellate call then fills a vertex array of x, y pairs and an element array of indices into it.
 * The non-zero tests read those elements as triangles, while the odd-rule tests read them as
 * fixed-size slots that may be partly filled. A tessellator keeps its contours from one call to
 * the next, which the last test relies on.
 */
#include "platform/tess/polygon_tessellator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

struct Point {
    float x;
    float y;
};

// A record wider than the two coordinates, as callers hand their outline points in.
struct WidePoint {
    // The coordinates must lead the record: AddContour gets the address of the first record and a
    // stride of 16 bytes, and the two trailing fields are there to be stepped over.
    float x;
    float y;
    float normalX = 0.0f;
    int32_t kind = 7;
};

// Ties one tessellator to the scope of a test. The result arrays belong to the tessellator, so
// pointers read from it must not be kept beyond this object.
class Tessellation {
public:
    Tessellation() : tessellator(PolygonTessellator::Create()) {}
    ~Tessellation() { PolygonTessellator::Destroy(tessellator); }

    void Add(const std::vector<Point>& contour)
    {
        // Ends with this call, so AddContour must have taken the points by the time it returns.
        std::vector<WidePoint> wide;
        for (const Point& p : contour)
            wide.push_back({p.x, p.y});
        tessellator->AddContour(wide.data(), sizeof(WidePoint), int32_t(wide.size()));
    }

    // Sum of the triangles' signed areas; every triangle must have the same orientation.
    double Area() const
    {
        double total = 0.0;
        const float* v = tessellator->Vertices();
        const int32_t* e = tessellator->Elements();
        for (int32_t t = 0; t < tessellator->ElementCount(); ++t) {
            // Elements hold vertex numbers and each vertex is two floats, so a number is doubled
            // to find its x.
            const float* a = v + 2 * e[3 * t];
            const float* b = v + 2 * e[3 * t + 1];
            const float* c = v + 2 * e[3 * t + 2];
            // Half the cross product of the edges from a to b and from a to c. For (0,0), (2,0),
            // (2,2) it is 0.5 * (2 * 2 - 0 * 2) = 2.
            const double signedArea = 0.5 * ((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]));
            total += std::fabs(signedArea);
        }
        return total;
    }

    // True when some triangle's centroid lies inside the axis box.
    bool CoversAnyCentroidIn(float minX, float minY, float maxX, float maxY) const
    {
        const float* v = tessellator->Vertices();
        const int32_t* e = tessellator->Elements();
        for (int32_t t = 0; t < tessellator->ElementCount(); ++t) {
            float cx = 0.0f;
            float cy = 0.0f;
            for (int k = 0; k < 3; ++k) {
                cx += v[2 * e[3 * t + k]] / 3.0f;
                cy += v[2 * e[3 * t + k] + 1] / 3.0f;
            }
            // The comparisons are strict, so a centroid on the border of the box does not count as
            // inside.
            if (cx > minX && cx < maxX && cy > minY && cy < maxY)
                return true;
        }
        return false;
    }

    PolygonTessellator* tessellator;
};

std::vector<Point> Square(float x0, float y0, float size, bool clockwise = false)
{
    // Counter-clockwise with y pointing up. The clockwise form keeps the first corner and reverses
    // the other three, which turns the winding from +1 to -1.
    std::vector<Point> square = {{x0, y0}, {x0 + size, y0}, {x0 + size, y0 + size}, {x0, y0 + size}};
    if (clockwise)
        return {square[0], square[3], square[2], square[1]};
    return square;
}

TEST(PolygonTessellatorTest, OverlappingSquaresGiveTheirUnion)
{
    Tessellation t;
    ASSERT_NE(t.tessellator, nullptr);
    t.Add(Square(0, 0, 2));
    t.Add(Square(1, 1, 2));
    ASSERT_TRUE(t.tessellator->TessellateNonZeroTriangles());
    EXPECT_GT(t.tessellator->ElementCount(), 0);
    // The squares share the unit square from (1,1) to (2,2), which must be counted once.
    EXPECT_NEAR(t.Area(), 4.0 + 4.0 - 1.0, 1e-5);
    // The two crossings of the outlines are new vertices.
    EXPECT_EQ(t.tessellator->VertexCount(), 8 + 2);
}

TEST(PolygonTessellatorTest, OppositelyOrientedHoleIsLeftOut)
{
    Tessellation t;
    t.Add(Square(0, 0, 4));
    // Inside the reversed square the windings add up to 1 - 1 = 0, so the non-zero rule leaves it
    // out. Wound the same way it would reach 2 and be filled.
    t.Add(Square(1, 1, 2, true));
    ASSERT_TRUE(t.tessellator->TessellateNonZeroTriangles());
    EXPECT_NEAR(t.Area(), 16.0 - 4.0, 1e-5);
    EXPECT_FALSE(t.CoversAnyCentroidIn(1, 1, 3, 3));
}

TEST(PolygonTessellatorTest, SelfCrossingContourGetsCombineVertices)
{
    Tessellation t;
    // A bow tie: two triangles meeting at (1, 1).
    t.Add({{0, 0}, {2, 2}, {2, 0}, {0, 2}});
    ASSERT_TRUE(t.tessellator->TessellateNonZeroTriangles());
    EXPECT_EQ(t.tessellator->ElementCount(), 2);
    ASSERT_EQ(t.tessellator->VertexCount(), 5);
    // The four corners take floats 0 to 7, so the crossing, added as the fifth vertex, starts at
    // float 8.
    EXPECT_FLOAT_EQ(t.tessellator->Vertices()[8], 1.0f);
    EXPECT_FLOAT_EQ(t.tessellator->Vertices()[9], 1.0f);
    EXPECT_NEAR(t.Area(), 2.0, 1e-5);
}

TEST(PolygonTessellatorTest, NothingToTessellateIsAnEmptyResult)
{
    Tessellation t;
    EXPECT_TRUE(t.tessellator->TessellateNonZeroTriangles());
    EXPECT_EQ(t.tessellator->ElementCount(), 0);

    t.tessellator->AddContour(nullptr, 8, 3);
    // Two points enclose no area. Such input gives success with no elements, not a failure.
    const Point line[] = {{0, 0}, {1, 1}};
    t.tessellator->AddContour(line, sizeof(Point), 2);
    t.tessellator->AddContour(line, 4, 2);  // stride too small: ignored
    EXPECT_TRUE(t.tessellator->TessellateNonZeroTriangles());
    EXPECT_EQ(t.tessellator->ElementCount(), 0);
}

// The convex pieces of an odd-rule tessellation: each counter-clockwise and convex, of at
// most the polygon size, their areas summing to the covered area.
struct Pieces {
    int32_t count = 0;
    int32_t largest = 0;
    double area = 0.0;
    bool allConvex = true;
};

// Elements are slots of PolygonSize() indices each. A piece with fewer corners fills the front of
// its slot and pads the rest with UndefinedIndex: at size 8 a square uses four indices and leaves
// four undefined.
Pieces ReadPieces(const PolygonTessellator& tessellator)
{
    Pieces pieces;
    const float* v = tessellator.Vertices();
    const int32_t size = tessellator.PolygonSize();
    for (int32_t e = 0; e < tessellator.ElementCount(); ++e) {
        const int32_t* element = tessellator.Elements() + e * size;
        int32_t n = 0;
        while (n < size && element[n] != PolygonTessellator::UndefinedIndex)
            ++n;
        // No index may follow the first undefined one; otherwise the corner count n would cut the
        // piece short.
        for (int32_t k = n; k < size; ++k)
            EXPECT_EQ(element[k], PolygonTessellator::UndefinedIndex);
        ++pieces.count;
        pieces.largest = std::max(pieces.largest, n);
        for (int32_t k = 0; k < n; ++k) {
            const float* a = v + 2 * element[k];
            const float* b = v + 2 * element[(k + 1) % n];
            const float* c = v + 2 * element[(k + 2) % n];
            // Shoelace sum over the edges, positive for counter-clockwise pieces. The square from
            // (0,0) to (2,2) gives 0 + 2 + 2 + 0 = 4; a clockwise piece would subtract and miss
            // the expected total.
            pieces.area += 0.5 * (double(a[0]) * b[1] - double(b[0]) * a[1]);
            // Cross product of two edges that follow each other: positive for a left turn, zero
            // for corners in a line. The small negative tolerance lets rounding through.
            const double turn = (double(b[0]) - a[0]) * (double(c[1]) - b[1]) - (double(b[1]) - a[1]) * (double(c[0]) - b[0]);
            pieces.allConvex = pieces.allConvex && turn >= -1e-9;
        }
    }
    return pieces;
}

TEST(PolygonTessellatorTest, OddRuleMergesIntoConvexPiecesOfBoundedSize)
{
    struct Case {
        const char* name;
        std::vector<std::vector<Point>> contours;
        double area;
        // A floor and not an exact count, because merging may leave more pieces than the best
        // possible split.
        int32_t minimumPieces;
    };
    std::vector<Point> circle;
    for (int32_t i = 0; i < 40; ++i)
        circle.push_back({float(std::cos(i * 6.283185307 / 40)), float(std::sin(i * 6.283185307 / 40))});
    // Forty triangles from the centre, each with two sides of length 1 and an angle of a fortieth
    // of a turn: about 3.129, a little below the area of the true circle.
    const double circleArea = 0.5 * 40 * std::sin(6.283185307 / 40);
    const std::vector<Case> cases = {
        {"a square stays one piece", {Square(0, 0, 2)}, 4.0, 1},
        {"an L splits at its inner corner", {{{0, 0}, {3, 0}, {3, 1}, {1, 1}, {1, 3}, {0, 3}}}, 5.0, 2},
        // Under the odd rule the inner square is a hole even though it winds the same way.
        {"a square inside a square is a ring", {Square(0, 0, 4), Square(1, 1, 2)}, 12.0, 4},
        {"a figure eight falls into its two lobes", {{{0, 0}, {2, 2}, {2, 0}, {0, 2}}}, 2.0, 2},
        // Overlapping squares: the overlap is covered twice, so it is left out.
        {"overlapping squares lose their overlap", {Square(0, 0, 2), Square(1, 1, 2)}, 6.0, 2},
        {"a 40-gon needs pieces of at most 8 corners", {circle}, circleArea, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tessellation t;
        for (const std::vector<Point>& contour : c.contours)
            t.Add(contour);
        ASSERT_TRUE(t.tessellator->Tessellate(PolygonTessellator::WindingRule::Odd, 8));
        EXPECT_EQ(t.tessellator->PolygonSize(), 8);
        const Pieces pieces = ReadPieces(*t.tessellator);
        EXPECT_GE(pieces.count, c.minimumPieces);
        EXPECT_LE(pieces.largest, 8);
        EXPECT_TRUE(pieces.allConvex);
        EXPECT_NEAR(pieces.area, c.area, 1e-4);
    }
}

TEST(PolygonTessellatorTest, TrianglesAreKeptAtPolygonSizeThreeAndSizesOutOfRangeFail)
{
    Tessellation t;
    t.Add(Square(0, 0, 2));
    ASSERT_TRUE(t.tessellator->Tessellate(PolygonTessellator::WindingRule::Odd, 3));
    EXPECT_EQ(t.tessellator->ElementCount(), 2);
    EXPECT_FALSE(t.tessellator->Tessellate(PolygonTessellator::WindingRule::Odd, 2));
    // A refused size also clears the two triangles of the earlier call, so no stale result can be
    // read after a failure.
    EXPECT_EQ(t.tessellator->ElementCount(), 0);
    EXPECT_FALSE(t.tessellator->Tessellate(PolygonTessellator::WindingRule::Odd, PolygonTessellator::MaxPolygonSize + 1));
    // The same contours tessellate again after a failed call.
    ASSERT_TRUE(t.tessellator->Tessellate(PolygonTessellator::WindingRule::NonZero, 4));
    // Size 4 leaves room to merge the square's two triangles into a single piece.
    EXPECT_EQ(t.tessellator->ElementCount(), 1);
}

}  // namespace
