/*
 * Builds polygon colliders from paths of points and checks the convex pieces they are cut into.
 * The helpers of the test class make a collider, replace its paths and measure the resulting
 * pieces, so that the tests can compare areas and probe points instead of a particular cut.
 * Editing the paths and rebuilding the pieces are separate steps, and several tests depend on the
 * difference. Further tests replace paths from outlines, primitives and sprites, and send them
 * through the stream form, also with damaged counts.
 */
#include "modules/physics2d/polygon_collider2d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "modules/physics2d/convex_polygon2d.h"
#include "modules/physics2d/engine/polygon_shape2d.h"
#include "modules/physics2d/physics2d_messages.h"
#include "objects/object_destruction.h"
#include "objects/sprite_query_slots.h"
#include "tests/modules/physics2d/physics2d_components_test_support.h"
#include "tests/serialize/stream_transfer_test_support.h"

namespace {

using Path = std::vector<Vector2f>;

class PolygonCollider2DTest : public Physics2DComponentsTest {
protected:
    PolygonCollider2D* MakePolygon(const std::vector<Path>& paths, const Vector3f& position = {0, 0, 0})
    {
        Entity* entity = Make("polygon", position, {"PolygonCollider2D"});
        PolygonCollider2D* collider = Get<PolygonCollider2D>(entity);
        SetPaths(*collider, paths);
        return collider;
    }
    // Editing the paths does not touch the pieces by itself. OnPathsChanged has to follow the
    // edit, or the collider would still have the shape of the old paths.
    static void SetPaths(PolygonCollider2D& collider, const std::vector<Path>& paths)
    {
        Polygon2D& edit = collider.EditPaths();
        edit.SetPathCount(uint32_t(paths.size()));
        for (uint32_t index = 0; index < paths.size(); ++index)
            edit.SetPath(index, paths[index].data(), uint32_t(paths[index].size()));
        collider.OnPathsChanged();
    }
    static Path PathOf(const DynamicArray<Vector2f>& points) { return Path(points.begin(), points.end()); }
    // The total area of the collider's pieces, and the largest piece's vertex count.
    static double Area(const PolygonCollider2D& collider, int32_t* largest = nullptr)
    {
        double area = 0.0;
        for (const BodyPart2D* part : collider.GetParts()) {
            // The cast holds because a polygon collider's parts carry polygon shapes. It is not
            // checked at run time.
            const auto& polygon = static_cast<const PolygonShape2D&>(*part->shape);
            for (int32_t i = 0; i < polygon.count; ++i) {
                const Vector2f& a = polygon.vertices[i];
                const Vector2f& b = polygon.vertices[(i + 1) % polygon.count];
                // Shoelace sum: each edge adds half the cross product of its ends. The unit square
                // from (0, 0) gives 0 + 0.5 + 0.5 + 0 = 1. Clockwise corners would count negative,
                // so a wrongly wound piece also shows up as a wrong area.
                area += 0.5 * (double(a.x) * b.y - double(b.x) * a.y);
            }
            // The value is only ever raised, so the caller has to start it at 0.
            if (largest != nullptr)
                *largest = std::max(*largest, polygon.count);
        }
        return area;
    }
    // The corners run counterclockwise, starting at the centre plus (radius, 0).
    static Path Regular(int32_t sides, float radius, const Vector2f& centre)
    {
        Path path;
        for (int32_t i = 0; i < sides; ++i) {
            const double angle = 6.283185307179586 * i / sides;
            path.push_back(centre + Vector2f(float(radius * std::cos(angle)), float(radius * std::sin(angle))));
        }
        return path;
    }
};

// A point is inside when an odd number of path windings enclose it. An inner path thus cuts a hole
// whichever way it runs, and a path crossing itself falls into separate lobes.
TEST_F(PolygonCollider2DTest, PathsDecomposeUnderTheOddRuleIntoConvexPieces)
{
    struct Case {
        const char* name;
        std::vector<Path> paths;
        double area;
        std::vector<Vector2f> inside;
        std::vector<Vector2f> outside;
        int32_t minimumParts;
    };
    // The areas follow from the shapes: the L is 3 * 1 + 1 * 2 = 5, the square with a hole is 16 -
    // 4 = 12, and each lobe of the figure eight is a triangle of area 1. A regular polygon has
    // sides / 2 * radius squared * sin(2 pi / sides).
    const std::vector<Case> cases = {
        {"an L", {{{0, 0}, {3, 0}, {3, 1}, {1, 1}, {1, 3}, {0, 3}}}, 5.0, {{0.5f, 0.5f}, {2.5f, 0.5f}, {0.5f, 2.5f}},
         {{2, 2}, {1.5f, 1.5f}}, 2},
        {"a path inside another is a hole",
         {{{0, 0}, {4, 0}, {4, 4}, {0, 4}}, {{1, 1}, {3, 1}, {3, 3}, {1, 3}}},
         12.0, {{0.5f, 0.5f}, {3.5f, 2}, {2, 3.5f}}, {{2, 2}, {1.5f, 2.5f}}, 4},
        {"a figure eight falls into its lobes", {{{0, 0}, {2, 2}, {2, 0}, {0, 2}}}, 2.0, {{0.3f, 1}, {1.7f, 1}},
         {{1, 0.3f}, {1, 1.7f}}, 2},
        {"an octagon is one piece", {Regular(8, 1, {0, 0})}, 2.0 * std::sqrt(2.0), {{0, 0}, {0.9f, 0}}, {{0.9f, 0.9f}}, 1},
        {"a 40-gon takes pieces of at most 8 corners", {Regular(40, 2, {0, 0})}, 20.0 * 4 * std::sin(6.283185307 / 40),
         {{0, 0}, {1.9f, 0}}, {{1.5f, 1.5f}}, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PolygonCollider2D* collider = MakePolygon(c.paths);
        EXPECT_EQ(collider->GetShapeStatus(), ShapeStatus2D::Built);
        // Only a lower bound is set, since the same shape can be cut in more than one way.
        EXPECT_GE(int32_t(collider->GetParts().Size()), c.minimumParts);
        int32_t largest = 0;
        // Overlapping pieces would make the sum too large and gaps too small. The probe points
        // then show that the area lies in the right places.
        EXPECT_NEAR(Area(*collider, &largest), c.area, 1e-3);
        EXPECT_LE(largest, PolygonMaxVertices);
        for (const Vector2f& point : c.inside)
            EXPECT_TRUE(collider->OverlapPoint(point)) << point.x << ", " << point.y;
        for (const Vector2f& point : c.outside)
            EXPECT_FALSE(collider->OverlapPoint(point)) << point.x << ", " << point.y;
        DestroyObjectChecked(collider->GetEntity(), false);
    }
}

TEST_F(PolygonCollider2DTest, UnusablePathsBuildNothingOrAreLeftOut)
{
    const Path triangle = {{0, 0}, {1, 0}, {0, 1}};
    // A point so far out that its squared distance overflows.
    const Path far = {{5, 5}, {1e30f, 5}, {5, 6}};
    // Its third corner lies within the weld distance of its first.
    const Path sliver = {{10, 10}, {11, 10}, {10.001f, 10.001f}};
    struct Case {
        const char* name;
        std::vector<Path> paths;
        ShapeStatus2D status;
        uint32_t parts;
    };
    // The first path decides whether anything is built: with only two points it yields no shape,
    // even though a good triangle follows. A far path is left out and the status stays Built,
    // while a lost sliver is reported as PiecesDropped. If no piece remains, the status is NoShape
    // in either case.
    const std::vector<Case> cases = {
        {"no paths", {}, ShapeStatus2D::NoShape, 0},
        {"three collinear points", {{{0, 0}, {1, 1}, {2, 2}}}, ShapeStatus2D::NoShape, 0},
        {"a first path of two points before a triangle", {{{0, 0}, {1, 0}}, triangle}, ShapeStatus2D::NoShape, 0},
        {"a far path beside a triangle", {far, triangle}, ShapeStatus2D::Built, 1},
        {"a far path alone", {far}, ShapeStatus2D::NoShape, 0},
        {"a sliver beside a triangle", {triangle, sliver}, ShapeStatus2D::PiecesDropped, 1},
        {"a sliver alone", {sliver}, ShapeStatus2D::NoShape, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PolygonCollider2D* collider = MakePolygon(c.paths);
        EXPECT_EQ(collider->GetShapeStatus(), c.status);
        EXPECT_EQ(collider->GetParts().Size(), c.parts);
        DestroyObjectChecked(collider->GetEntity(), false);
    }
}

TEST_F(PolygonCollider2DTest, PiecesSitInTheBodysSpaceWithTheOffsetAndNonFinitePointsAreSanitised)
{
    Entity* body = Make("body", {10, 0, 0}, {"RigidBody2D"});
    Entity* child = Make("child", {12, 1, 0}, {"PolygonCollider2D"});
    // The child keeps its world position (12, 1), which makes its position relative to the body
    // (2, 1).
    Transform::SetParent(child->GetTransform(), body->GetTransform(), Transform::KeepWorldPose);
    PolygonCollider2D* collider = Get<PolygonCollider2D>(child);
    collider->SetOffset(Vector2f(1, 0));
    SetPaths(*collider, {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}});
    ASSERT_EQ(collider->GetParts().Size(), 1u);
    EXPECT_EQ(collider->GetAttachedRigidbody(false), Get<RigidBody2D>(body));
    // With the offset the unit square covers x from 13 to 14 and y from 1 to 2. The second point,
    // at x = 12.5, would be inside if the offset were ignored.
    EXPECT_TRUE(collider->OverlapPoint(Vector2f(13.5f, 1.5f)));
    EXPECT_FALSE(collider->OverlapPoint(Vector2f(12.5f, 1.5f)));

    // The corner with a NaN coordinate must read back as (0, 0) from the stored paths, so the bad
    // number never reaches the cutting.
    SetPaths(*collider, {{{0, 0}, {NAN, 0}, {1, 1}, {0, 1}}});
    EXPECT_EQ(collider->GetPaths().GetPath(0)[1], Vector2f(0, 0));
}

// Of the three outlines passed in, only the first is used. It replaces path 0, while path 1 stays
// and the path count remains 2.
TEST_F(PolygonCollider2DTest, FittingToAnOutlineReplacesOnlyTheFirstPath)
{
    const Path kept = {{5, 5}, {6, 5}, {6, 6}};
    PolygonCollider2D* collider = MakePolygon({{{0, 0}, {1, 0}, {0, 1}}, kept});
    DynamicArray<Vector2f> outline[3] = {DynamicArray<Vector2f>(Label68), DynamicArray<Vector2f>(Label68),
                                         DynamicArray<Vector2f>(Label68)};
    const Path first = {{-2, -2}, {2, -2}, {2, 2}, {-2, 2}};
    for (const Vector2f& point : first)
        outline[0].PushBack(point);
    outline[1].PushBack(Vector2f(9, 9));
    outline[2].PushBack(Vector2f(8, 8));

    // Through the message its senders use.
    OutlinePaths2D data{outline, 3};
    // The message carries only a pointer to the local data, labelled with the parameter type its
    // receivers expect. The data and the outline array have to stay alive until SendMessage
    // returns.
    MessageData message = MessageData::Pointer(OutlineChangedMessage.parameterType, &data);
    collider->GetEntity()->SendMessage(OutlineChangedMessage, &message);
    ASSERT_EQ(collider->GetPaths().GetPathCount(), 2u);
    EXPECT_EQ(PathOf(collider->GetPaths().GetPath(0)), first);
    EXPECT_EQ(PathOf(collider->GetPaths().GetPath(1)), kept);
    // The point lies in the new square but in neither the old triangle nor the kept path, so the
    // pieces were rebuilt as well.
    EXPECT_TRUE(collider->OverlapPoint(Vector2f(-1.5f, 1.5f)));

    // A count of 0 means there is no outline to take, and the paths stay as they are.
    collider->FitToOutline(outline, 0);
    EXPECT_EQ(PathOf(collider->GetPaths().GetPath(0)), first);
}

TEST_F(PolygonCollider2DTest, PrimitivesAndTheFitToTheRenderer)
{
    PolygonCollider2D* collider = MakePolygon({});
    collider->CreatePrimitive(4, Vector2f(2, 1), Vector2f(1, 0), true);
    // The corners start at the top and run clockwise around the centre (1, 0), with the scale (2,
    // 1) as half-axes: the top is (1, 0 + 1) and the right one (1 + 2, 0).
    const Path diamond = {{1, 1}, {3, 0}, {1, -1}, {-1, 0}};
    const Path made = PathOf(collider->GetPaths().GetPath(0));
    ASSERT_EQ(made.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(made[i].x, diamond[i].x, 1e-5f);
        EXPECT_NEAR(made[i].y, diamond[i].y, 1e-5f);
    }
    EXPECT_EQ(collider->GetParts().Size(), 1u);

    // Without a sprite: a unit pentagon at the origin, and no rebuild.
    collider->FitToRenderer();
    ASSERT_EQ(collider->GetPaths().GetPathCount(), 1u);
    EXPECT_EQ(collider->GetPaths().GetPath(0).Size(), 5u);
    EXPECT_NEAR(collider->GetPaths().GetPath(0)[0].y, 1.0f, 1e-6f);
    // The point is inside the diamond but far outside a unit pentagon. It still hits because the
    // paths were replaced while the pieces are those of the diamond.
    EXPECT_TRUE(collider->OverlapPoint(Vector2f(2.5f, 0)));
}

// The stream form is the path count, then for each path a point count and 8 bytes per point. Here
// that is 32 + 4 + 28 + 36 = 100 bytes.
TEST_F(PolygonCollider2DTest, PathsRoundTripAndStoredCountsAreBoundedByTheData)
{
    const std::vector<Path> paths = {{{0, 0}, {1, 0}, {1, 1}}, {{2, 2}, {3, 2}, {3, 3}, {2, 3}}};
    PolygonCollider2D* source = MakePolygon(paths);
    BoundWriter writer(FieldList::CopyingBetweenObjects);
    source->TransferWrite(writer.transfer);
    std::vector<uint8_t> bytes = writer.Complete();
    // The collider fields end at byte 32; then 2 paths of 3 and 4 points.
    ASSERT_EQ(bytes.size(), 32u + 4 + (4 + 3 * 8) + (4 + 4 * 8));
    uint32_t word = 0;
    std::memcpy(&word, &bytes[32], 4);
    EXPECT_EQ(word, 2u);
    std::memcpy(&word, &bytes[36], 4);
    EXPECT_EQ(word, 3u);

    PolygonCollider2D* read = MakePolygon({});
    {
        BoundReader reader(bytes, FieldList::CopyingBetweenObjects);
        read->TransferRead(reader.transfer);
        // The reader must stop exactly at the end, which shows that reading and writing agree on
        // the layout.
        EXPECT_EQ(reader.End(), bytes.size());
    }
    ASSERT_EQ(read->GetPaths().GetPathCount(), 2u);
    EXPECT_EQ(PathOf(read->GetPaths().GetPath(0)), paths[0]);
    EXPECT_EQ(PathOf(read->GetPaths().GetPath(1)), paths[1]);

    // Counts the remaining bytes cannot hold size nothing.
    for (const size_t at : {size_t(32), size_t(36)}) {
        // Each round damages a fresh copy, so just one count is wrong at a time: the path count at
        // byte 32 or the first path's point count at byte 36.
        std::vector<uint8_t> broken = bytes;
        // As a point count this would ask for 2 GiB at 8 bytes a point, far more than the buffer
        // holds, so it must not be used to size an array.
        const uint32_t huge = 0x10000000u;
        std::memcpy(&broken[at], &huge, 4);
        PolygonCollider2D* target = MakePolygon({});
        BoundReader reader(broken, FieldList::CopyingBetweenObjects);
        target->TransferRead(reader.transfer);
        EXPECT_LE(target->GetPaths().GetTotalPointCount(), 16u);
        EXPECT_LE(target->GetPaths().GetPathCount(), 2u);
    }
}

TEST_F(PolygonCollider2DTest, FittingToASpriteTakesItsOutlineOrItsBounds)
{
    // The slots are shared by the whole process, so the old set is saved here and put back at the
    // end.
    SpriteQuerySlots saved = GetSpriteQuerySlots();
    // Being static, the flag can be used by the lambda without a capture and still be switched
    // between the two fits. It is assigned separately because a static keeps its value if the test
    // runs again.
    static bool haveOutline;
    haveOutline = true;
    GetSpriteQuerySlots().GetPhysicsOutline = [](Component*, float detail, uint8_t tolerance, bool holes,
                                                  Polygon2D& out) {
        EXPECT_EQ(detail, PolygonCollider2D::OutlineDetail);
        EXPECT_EQ(tolerance, 200);
        EXPECT_TRUE(holes);
        const Vector2f triangle[3] = {{0, 0}, {4, 0}, {0, 4}};
        out.SetSinglePath(triangle, 3);
        // The function still returns true for an empty outline. The fallback therefore has to look
        // at the outline itself and not only at the return value.
        if (!haveOutline)
            out.Clear();
        return true;
    };
    GetSpriteQuerySlots().GetRendererSprite = [](Component*, SpriteMetrics& out) {
        out.boundsCentre = Vector3f(1, 2, 0);
        out.boundsExtents = Vector3f(3, 0.5f, 0);
        return true;
    };
    PolygonCollider2D* collider = MakePolygon({});
    // The fit asks the slots about a renderer component, so the entity needs one before the call.
    Entity::AddComponentsByName(collider->GetEntity(), {"SpriteRendererStandIn2D"});
    collider->FitToRenderer();
    EXPECT_EQ(PathOf(collider->GetPaths().GetPath(0)), (Path{{0, 0}, {4, 0}, {0, 4}}));

    // An empty outline falls back to a pentagon of the sprite's bounds.
    haveOutline = false;
    collider->FitToRenderer();
    ASSERT_EQ(collider->GetPaths().GetPath(0).Size(), 5u);
    EXPECT_NEAR(collider->GetPaths().GetPath(0)[0].x, 1.0f, 1e-6f);
    // The top corner lies at the bounds' centre plus a radius: 2 + 3 = 5. The radius is the extent
    // of 3 and not the vertical one of 0.5, which would give 2.5.
    EXPECT_NEAR(collider->GetPaths().GetPath(0)[0].y, 5.0f, 1e-6f);
    GetSpriteQuerySlots() = saved;
}

}  // namespace
