// The GUI clip calls on the fake runtime, through their registered addresses, on display 0's clip
// stack after a reset: the table's size, a pushed region's rect and conversions both ways, the
// pointer localised into it, the matrix read back, and a pop of the root reported by the stack and
// leaving it usable.

#include "modules/ui/bindings/gui_clip_bindings.h"

#include <gtest/gtest.h>

#include <string>

#include "math/matrix4x4.h"
#include "modules/ui/gui/gui_state.h"
#include "tests/scripting/bindings/binding_fixture.h"

namespace {

// Each test works on the one clip stack that the fixture resets for display 0, and checks the
// outcome through the script calls and on the native state behind them. The fixture stores a
// pointer press at (35, 47) before the reset, because the reset is given the state's current
// event. Rects, vectors and matrices cross the call boundary as pointers, for input and output
// alike.
std::string Name(const char* call) { return std::string(GUIClipBindings::ClassPrefix) + call; }

class GUIClipBindingsTest : public BindingTest {
protected:
    void SetUp() override
    {
        BindingTest::SetUp();
        if (HasFatalFailure())
            return;
        registered = GUIClipBindings::RegisterAll();
        ASSERT_TRUE(GUIState::Create(0));
        GUIState& state = *GUIState::At(0);
        InputEvent event;
        event.Init(0);
        event.type = InputEventType::PointerPress;
        event.pointerPosition = Vector2f(35, 47);
        state.SetEvent(event);
        state.clipStack.Reset(state.Event());
        // Cleared last, so that a report made during set-up cannot count towards the single one
        // expected from the pop of the root.
        reports.Clear();
    }
    void TearDown() override
    {
        GUIState::Destroy(0);
        BindingTest::TearDown();
    }
    uint32_t registered = 0;
};

TEST_F(GUIClipBindingsTest, APushedRegionConvertsBothWaysAndLocalisesThePointer)
{
    EXPECT_EQ(GUIClipBindings::Entries().size(), 15u);
    EXPECT_EQ(registered, 14u);
    const Rectf region(30, 40, 100, 50);
    const Vector2f scroll(0, -5);
    const Vector2f noOffset;
    // A local point is the absolute one less the region's origin and less the scroll: (35 - 30 -
    // 0, 47 - 40 + 5) gives (5, 12), and the checks below follow that sum in both directions.
    Call<void>(Name("PushNative").c_str(), &region, &scroll, &noOffset, int32_t(0));
    Rectf top;
    Call<void>(Name("GetTopRect").c_str(), &top);
    EXPECT_EQ(top, region);
    EXPECT_TRUE(Call<bool>(Name("get_enabled").c_str())) << "the pointer lies inside the region";
    EXPECT_EQ(GUIState::At(0)->Event().pointerPosition, Vector2f(5, 12)) << "localised, scroll included";
    Vector2f absolute;
    const Vector2f local(5, 12);
    Call<void>(Name("UnclipPoint").c_str(), &local, &absolute);
    EXPECT_EQ(absolute, Vector2f(35, 47));
    Vector2f back;
    Call<void>(Name("ClipPoint").c_str(), &absolute, &back);
    EXPECT_EQ(back, local);
    Vector2f pointer;
    Call<void>(Name("GetAbsolutePointer").c_str(), &pointer);
    EXPECT_EQ(pointer, Vector2f(35, 47));
    Call<void>(Name("Pop").c_str());
    EXPECT_EQ(Raised(), "");
}

TEST_F(GUIClipBindingsTest, TheMatrixReadsBackAndAPopOfTheRootIsReportedAndHarmless)
{
    Matrix4x4f scale;
    scale.SetIdentity();
    scale.Get(0, 0) = 2.0f;
    scale.Get(1, 1) = 2.0f;
    Call<void>(Name("SetMatrix").c_str(), &scale);
    Matrix4x4f read;
    Call<void>(Name("GetMatrix").c_str(), &read);
    EXPECT_EQ(read.Get(0, 0), 2.0f);
    EXPECT_EQ(read.Get(1, 1), 2.0f);

    // Nothing has been pushed here, so the entry at stake is the root itself: the count stays 1
    // and the visible rect keeps a width.
    Call<void>(Name("Pop").c_str());
    EXPECT_EQ(reports.Count(), 1u) << "the stack reports the pop of its root";
    EXPECT_EQ(GUIState::At(0)->clipStack.EntryCount(), 1u);
    Rectf visible;
    Call<void>(Name("GetVisibleRect").c_str(), &visible);
    EXPECT_GT(visible.width, 0.0f);
}

}  // namespace
