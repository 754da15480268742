/*
 * Drives the GUI clip stack with a single event and checks both the entries on the stack and the
 * pointer written back into that event. Reset leaves one root entry, Push adds an entry cut at its
 * parent and makes the pointer local to it, and Pop goes back to the parent. EndEvent expects the
 * root alone to be left and then empties the stack. The calls take the event because they change
 * its pointerPosition and delta in place.
 */
#include "modules/ui/gui/gui_clip_stack.h"

#include <gtest/gtest.h>

#include "modules/ui/gui/gui_state.h"
#include "runtime/input_event.h"
#include "tests/support/report_capture.h"

namespace {

class GUIClipStackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(GUIState::Create(0));
        event.type = InputEventType::PointerPress;
        event.pointerPosition = Vector2f(40, 30);
        event.delta = Vector2f(4, 2);
        clips.Reset(event);
    }
    void TearDown() override { GUIState::Destroy(0); }

    InputEvent event;
    GUIClipStack clips;
};

TEST_F(GUIClipStackTest, TheIdentityMatrixWithoutPushesLeavesThePointerAlone)
{
    EXPECT_EQ(event.pointerPosition, Vector2f(40, 30));
    EXPECT_EQ(event.delta, Vector2f(4, 2));
    EXPECT_TRUE(clips.PointerInside());
    clips.EndEvent(event);
    EXPECT_EQ(clips.EntryCount(), 0u);
    EXPECT_EQ(event.pointerPosition, Vector2f(40, 30));
}

TEST_F(GUIClipStackTest, ChildRectsAreCutAtTheirParentAndTheCutMovesIntoTheScroll)
{
    struct Case {
        const char* name;
        Rectf parent, child;
        Rectf clip;
        Vector2f scroll;
    };
    // For "partly left" the child starts at 10 - 5 = 5, and its parent at 10. The 5 units cut off
    // leave a width of 15 and become a scroll of -5, so the contents keep their place. A cut at
    // the right or bottom only shortens the rect. A child wholly outside gets a size of 0, not a
    // negative one.
    const Case cases[] = {
        {"inside", Rectf(10, 10, 100, 100), Rectf(5, 5, 20, 20), Rectf(15, 15, 20, 20), Vector2f(0, 0)},
        {"partly left", Rectf(10, 10, 100, 100), Rectf(-5, 0, 20, 20), Rectf(10, 10, 15, 20), Vector2f(-5, 0)},
        {"partly above and right", Rectf(10, 10, 100, 100), Rectf(90, -8, 40, 20), Rectf(100, 10, 10, 12),
         Vector2f(0, -8)},
        {"wholly right", Rectf(10, 10, 100, 100), Rectf(200, 0, 20, 20), Rectf(210, 10, 0, 20), Vector2f(0, 0)},
        {"wholly below", Rectf(10, 10, 100, 100), Rectf(0, 300, 20, 20), Rectf(10, 310, 20, 0), Vector2f(0, 0)},
    };
    for (const Case& c : cases) {
        // Goes back to the root alone; otherwise the entries of the case before would act as
        // parents.
        clips.Reset(event);
        clips.Push(event, c.parent, 0, 0, Vector2f(), false);
        clips.Push(event, c.child, 0, 0, Vector2f(), false);
        EXPECT_EQ(clips.Top()->clipRect, c.clip) << c.name;
        EXPECT_EQ(clips.Top()->scrollOffset, c.scroll) << c.name;
        // The top rect is the one that was pushed, before the cut and relative to its parent.
        EXPECT_EQ(clips.GetTopRect(), c.child) << c.name;
        // A point drawn at the child's (0, 0) lands where the uncut child starts.
        EXPECT_EQ(clips.UnclipPoint(Vector2f()), Vector2f(c.parent.x + c.child.x, c.parent.y + c.child.y)) << c.name;
    }
}

TEST_F(GUIClipStackTest, PushesLocaliseThePointerAndScrolls)
{
    clips.Push(event, Rectf(10, 20, 100, 100), 0, -5, Vector2f(), false);
    // (40, 30) less the rect's corner (10, 20) is (30, 10); taking away the scroll of -5 makes y
    // 15.
    EXPECT_EQ(event.pointerPosition, Vector2f(30, 15));
    // The scroll moved the first 5 units of the contents above the top edge, so the visible part
    // starts at y = 5.
    EXPECT_EQ(clips.VisibleRect(), Rectf(0, 5, 100, 100));
    EXPECT_TRUE(clips.PointerInside());
    // Lies at 50 to 60 in its parent, where the pointer is at (30, 15), hence outside.
    clips.Push(event, Rectf(50, 50, 10, 10), 0, 0, Vector2f(), false);
    EXPECT_FALSE(clips.PointerInside());
    clips.Pop(event);
    EXPECT_EQ(event.pointerPosition, Vector2f(30, 15));
    // The rect takes the same way as the pointer did, from (40, 30) to (30, 15).
    EXPECT_EQ(clips.ClipRect(Rectf(40, 30, 1, 1)), Rectf(30, 15, 1, 1));
}

TEST_F(GUIClipStackTest, AScaleTwoMatrixHalvesThePointerAndScrollKeepsItsDelta)
{
    Matrix4x4f scale;
    scale.SetScale(Vector3f(2, 2, 1));
    clips.SetMatrix(event, scale);
    // The pointer goes through the inverse of the matrix and is halved, while UnclipPoint applies
    // the matrix itself and leads back to (40, 30).
    EXPECT_EQ(event.pointerPosition, Vector2f(20, 15));
    EXPECT_EQ(event.delta, Vector2f(2, 1));
    EXPECT_EQ(clips.UnclipPoint(Vector2f(20, 15)), Vector2f(40, 30));

    event.type = InputEventType::Scroll;
    event.delta = Vector2f(0, 3);
    clips.Reset(event);
    clips.SetMatrix(event, scale);
    // The delta of the press was halved by this matrix; that of a scroll event stays as it is.
    EXPECT_EQ(event.delta, Vector2f(0, 3));
}

TEST_F(GUIClipStackTest, ErrorsAreReportedAndLeaveTheStackUsable)
{
    ReportCapture reports;
    Matrix4x4f scale;
    scale.SetScale(Vector3f(2, 2, 1));
    clips.SetMatrix(event, scale);
    Matrix4x4f singular;
    // A scale of 0 has no inverse, so this matrix is refused with a report and the one of scale 2
    // stays.
    singular.SetScale(Vector3f(0, 0, 0));
    clips.SetMatrix(event, singular);
    EXPECT_EQ(reports.Count(), 1u);
    clips.Reapply(event);  // the pointer still goes through the old inverse
    EXPECT_EQ(event.pointerPosition, Vector2f(20, 15));

    clips.Pop(event);  // only the root
    EXPECT_EQ(clips.EntryCount(), 1u);
    EXPECT_EQ(reports.Count(), 2u);

    clips.Push(event, Rectf(0, 0, 10, 10), 0, 0, Vector2f(), false);
    clips.EndEvent(event);  // two entries: one report, one left
    EXPECT_EQ(reports.Count(), 3u);
    EXPECT_EQ(clips.EntryCount(), 1u);

    // Unlike Reset this removes the root as well, so the push below has no parent; it is reported
    // and adds nothing.
    clips.Clear();
    clips.Push(event, Rectf(0, 0, 10, 10), 0, 0, Vector2f(), false);  // no entry at all
    EXPECT_EQ(clips.EntryCount(), 0u);
    EXPECT_EQ(reports.Count(), 4u);
    event.type = InputEventType::Used;
    clips.EndEvent(event);  // a used event is not checked
    EXPECT_EQ(reports.Count(), 4u);
}

TEST_F(GUIClipStackTest, AResetOffsetPushCompensatesTheMatrixScale)
{
    Matrix4x4f scale;
    scale.SetScale(Vector3f(2, 2, 1));
    scale.Get(0, 3) = 8;
    clips.SetMatrix(event, scale);
    // The last argument asks for the reset. The size is divided by the scale, 100 x 50 to 50 x 25,
    // x becomes (100 - 50) / 2 = 25, and the translation of 8 turns into a scroll of 8 / 2 = 4.
    clips.Push(event, Rectf(0, 0, 100, 50), 7, 7, Vector2f(), true);
    const GUIClipEntry& top = *clips.Top();
    EXPECT_NEAR(top.clipRect.width, 50, 1e-3);
    EXPECT_NEAR(top.clipRect.height, 25, 1e-3);
    EXPECT_NEAR(top.clipRect.x, 25, 1e-3);
    EXPECT_NEAR(top.scrollOffset.x, 4, 1e-3);  // the translation, not the scroll passed
    EXPECT_NEAR(top.scrollOffset.y, 0, 1e-3);
}

TEST(GUIClipUniformsTest, TheClipMatrixMapsTheRectOntoTheUnitSquare)
{
    const Matrix4x4f m = GUIClip::ClipTextureMatrix(Rectf(10, 20, 100, 50));
    EXPECT_EQ(ProjectGUIPoint(m, Vector2f(10, 20)), Vector2f(0, 0));
    // (110 - 10) / 100 and (70 - 20) / 50 are both 1.
    EXPECT_EQ(ProjectGUIPoint(m, Vector2f(110, 70)), Vector2f(1, 1));
    // With 0 for z and 1 as the constant, the z put in has no effect on the z that comes out.
    EXPECT_EQ(m.Get(2, 2), 0.0f);
    EXPECT_EQ(m.Get(2, 3), 1.0f);
}

}  // namespace

namespace {

TEST(GUIClipTextureTest, TheMaskIsOpaqueInsideAOneTexelBorder)
{
    struct Case {
        int32_t x, y;
        uint8_t value;
    };
    // Texels 0 and 15 lie on the border and give 0; 1 and 14 are the first and last opaque ones.
    const Case cases[] = {{0, 0, 0}, {0, 7, 0}, {15, 7, 0}, {7, 15, 0}, {1, 1, 255}, {14, 14, 255}, {7, 3, 255}};
    for (const Case& c : cases)
        EXPECT_EQ(GUIClipTexture::TexelAt(c.x, c.y), c.value) << c.x << "," << c.y;
}

}  // namespace
