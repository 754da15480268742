/*
 * Checks which points count as inside a rect and how points and rects snap to the pixel grid. Null
 * objects must give plain answers: 0, the point unchanged, or a rect of no size. The snapping test
 * takes one element through a chain of canvas settings, each added to those before, so the order
 * of its steps matters.
 */
#include "modules/ui/canvas/ui_screen_points.h"

#include <gtest/gtest.h>

#include "tests/modules/ui/canvas/canvas_test_support.h"

namespace {

class UIScreenPointsTest : public CanvasTest {};

TEST_F(UIScreenPointsTest, NullObjectsAnswerWithoutRaising)
{
    EXPECT_EQ(UIScreenPoints::PointInRect(Vector2f(1, 1), nullptr, nullptr), 0);
    const Vector2f point(3.25f, 4.75f);
    const Vector2f same = UIScreenPoints::SnapPointToPixels(point, nullptr, nullptr);
    EXPECT_EQ(same.x, 3.25f);
    EXPECT_EQ(same.y, 4.75f);
    const Rectf none = UIScreenPoints::SnapRectToPixels(nullptr, nullptr);
    EXPECT_EQ(none.width, 0.0f);
    EXPECT_EQ(none.height, 0.0f);
}

TEST_F(UIScreenPointsTest, PointInRectFlatInScreenSpace)
{
    UICanvas* canvas = MakeCanvas("overlay");
    AnchoredTransform* rect = RectOf(canvas);  // 1920 x 1080 around (960, 540)
    // The rect spans 0 to 1920 and 0 to 1080, so 2000 is past its right edge and -1 before its
    // left.
    EXPECT_EQ(UIScreenPoints::PointInRect(Vector2f(100.0f, 100.0f), rect, nullptr), 1);
    EXPECT_EQ(UIScreenPoints::PointInRect(Vector2f(2000.0f, 100.0f), rect, nullptr), 0);
    EXPECT_EQ(UIScreenPoints::PointInRect(Vector2f(-1.0f, 500.0f), rect, nullptr), 0);
}

TEST_F(UIScreenPointsTest, SnappingFollowsThePixelPerfectRule)
{
    UICanvas* canvas = MakeCanvas("overlay");
    UICanvasRenderer* element = MakeRenderer("element", TransformOf(canvas));
    Transform* transform = TransformOf(element);
    const Vector2f point(10.3f, -4.6f);

    Vector2f snapped = UIScreenPoints::SnapPointToPixels(point, transform, canvas);
    EXPECT_EQ(snapped.x, 10.3f) << "pixel perfect off: unchanged";

    canvas->SetPixelPerfect(true);
    snapped = UIScreenPoints::SnapPointToPixels(point, transform, canvas);
    EXPECT_NEAR(snapped.x, 10.0f, 1e-3f);
    EXPECT_NEAR(snapped.y, -5.0f, 1e-3f);
    // At scale 2, 10.3 units are 20.6 pixels; these round to 21, which is 10.5 units.
    canvas->SetScaleFactor(2.0f);
    snapped = UIScreenPoints::SnapPointToPixels(point, transform, canvas);
    EXPECT_NEAR(snapped.x, 10.5f, 1e-3f) << "half units on a canvas of scale 2";

    // Pixel perfect is still on here, so it is the render mode alone that turns snapping off.
    canvas->SetRenderMode(UICanvasRenderMode::WorldSpace);
    snapped = UIScreenPoints::SnapPointToPixels(point, transform, canvas);
    EXPECT_EQ(snapped.x, 10.3f) << "world space: unchanged";
    const Rectf rect = UIScreenPoints::SnapRectToPixels(transform, canvas);
    const AnchoredRect own = static_cast<AnchoredTransform*>(transform)->GetRect();
    EXPECT_EQ(rect.x, own.x);
    EXPECT_EQ(rect.width, own.width);
}

}  // namespace
