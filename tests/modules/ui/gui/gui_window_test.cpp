/*
 * Sends whole input events through the GUI dispatcher and checks what the window manager keeps
 * between them: window order, focus, the modal window and moved rects. The fixture registers a
 * fake behaviour whose body declares the windows listed in `declared`, so a test edits that list,
 * sends an event and then reads the manager saved in slice 0. One sent Repaint runs the body
 * twice, first for layout and then for the repaint itself, which is why a single event can add,
 * drop or move a window. Window functions and behaviours also leave their names in a call log,
 * which the modal test reads.
 */
#include "modules/ui/gui/gui_window.h"

#include <gtest/gtest.h>

#include <map>

#include "tests/modules/ui/gui/gui_test_support.h"
#include "tests/support/report_capture.h"

namespace {

class GUIWindowTest : public GUIDispatchFixture {
protected:
    // One behaviour that declares the windows of `declared` in every event.
    void SetUp() override
    {
        GUIDispatchFixture::SetUp();
        FakeGUIBehaviour& owner = AddFake("owner", 1);
        // Captures `this`, so the body sees the list as it stands when an event runs. `rects`
        // keeps the latest answer for an id, while `returned` keeps the answers of all passes in
        // order.
        owner.body = [this](GUIState& state, int32_t) {
            for (GUIWindowDeclaration& declaration : declared) {
                rects[declaration.id] = GUIWindowManager::DoWindow(state, declaration);
                returned[declaration.id].push_back(rects[declaration.id]);
                if (feedBack)
                    declaration.rect = rects[declaration.id];
            }
            return false;
        };
    }

    void Send(const InputEvent& source)
    {
        // Dispatch gets a copy, so the caller's event stays as built; `lastType` is then taken
        // from the copy and shows the type that dispatch left in it.
        InputEvent event = source;
        GUIManager::Get()->DispatchEvent(event, event.type != InputEventType::Repaint);
        lastType = event.type;
    }
    GUIWindowManager* Manager() { return GUIManager::Get()->SavedSlice(0).windowManager; }
    GUIState& State() { return *GUIState::At(0); }
    // Gives -1 both when no manager has been saved and when no window has focus.
    int32_t FocusedId() { return Manager() != nullptr ? Manager()->FocusedId() : -1; }

    std::vector<GUIWindowDeclaration> declared;
    std::map<int32_t, Rectf> rects;
    std::map<int32_t, std::vector<Rectf>> returned;
    bool feedBack = false;  // declare the rect the last declaration answered, as scripts do
    int32_t lastType = 0;
};

TEST_F(GUIWindowTest, AClickBringsTheWindowUnderItToTheFrontAndFocusesIt)
{
    // The windows share the square from 50 to 100 on both axes. (75, 75) is therefore in both,
    // (140, 140) only in window 2, which reaches to 150, and (300, 300) in neither.
    declared = {Window(1, Rectf(0, 0, 100, 100)), Window(2, Rectf(50, 50, 100, 100))};
    Send(EventAt(InputEventType::Repaint, 0, 0));
    ASSERT_EQ(Manager()->WindowCount(), 2u);
    // Read from the manager, so the test does not depend on which window starts in front.
    const int32_t frontBefore = Manager()->WindowAt(0)->id;

    Send(EventAt(InputEventType::PointerPress, 75, 75));
    EXPECT_EQ(FocusedId(), frontBefore);  // the front-most of the two under the pointer
    // Bring window 2 to the front by clicking where only it lies, then in the overlap.
    Send(EventAt(InputEventType::PointerPress, 140, 140));
    EXPECT_EQ(Manager()->WindowAt(0)->id, 2);
    Send(EventAt(InputEventType::PointerPress, 75, 75));
    EXPECT_EQ(Manager()->WindowAt(0)->id, 2);
    EXPECT_EQ(FocusedId(), 2);
    // Index 0 is the front, and depths are renumbered to match the index after a reorder.
    EXPECT_EQ(Manager()->WindowAt(0)->depth, 0);
    EXPECT_EQ(Manager()->WindowAt(1)->depth, 1);

    // A press that hits no window takes the focus away.
    Send(EventAt(InputEventType::PointerPress, 300, 300));
    EXPECT_EQ(FocusedId(), -1);
}

TEST_F(GUIWindowTest, AWindowNotDeclaredInALayoutEventGoesWithItsFocus)
{
    declared = {Window(1, Rectf(0, 0, 100, 100)), Window(2, Rectf(200, 0, 100, 100))};
    // No earlier Repaint is needed: the layout pass of this same dispatch declares the windows
    // before the press is handled.
    Send(EventAt(InputEventType::PointerPress, 250, 50));
    EXPECT_EQ(FocusedId(), 2);
    declared.pop_back();
    Send(EventAt(InputEventType::Repaint, 0, 0));
    EXPECT_EQ(Manager()->WindowCount(), 1u);
    EXPECT_EQ(Manager()->WindowAt(0)->id, 1);
    EXPECT_EQ(FocusedId(), -1);
}

TEST_F(GUIWindowTest, AModalWindowTakesKeysAndTurnsClicksOutsideIntoIgnore)
{
    // A second behaviour that declares no windows, so the log shows how the press reaches clients
    // other than the owner.
    FakeGUIBehaviour& other = AddFake("other", 1);
    other.body = [](GUIState&, int32_t) { return false; };
    declared = {Window(1, Rectf(0, 0, 100, 100)), Window(2, Rectf(200, 200, 50, 50), true)};
    Send(EventAt(InputEventType::Repaint, 0, 0));
    GUICallLog::Calls().clear();
    // (10, 10) is inside window 1 but outside the modal window, which covers 200 to 250 on both
    // axes.
    Send(EventAt(InputEventType::PointerPress, 10, 10));
    // The clients then see the press as Ignore: nothing behind the modal window reacts.
    EXPECT_TRUE(GUICallLog::NamesFor(InputEventType::PointerPress) == std::vector<std::string>{"window2"});
    EXPECT_EQ(GUICallLog::NamesFor(InputEventType::Ignore), (std::vector<std::string>{"owner", "other"}));

    GUICallLog::Calls().clear();
    Send(EventAt(InputEventType::KeyPress, 10, 10));
    // The key goes to the modal window first although the pointer is over window 1.
    EXPECT_EQ(GUICallLog::NamesFor(InputEventType::KeyPress).front(), "window2");
}

TEST_F(GUIWindowTest, DraggingUnderAScalingMatrixKeepsTheGrabPointUnderThePointer)
{
    Matrix4x4f scale;
    scale.SetScale(Vector3f(2, 2, 1));
    declared = {Window(1, Rectf(10, 10, 50, 50))};
    feedBack = true;
    FakeGUIBehaviour& owner = *fakes.front();
    owner.body = [this, scale](GUIState& state, int32_t) {
        // Set in each pass before the window is declared, so the rect counts in units of two
        // screen pixels.
        state.clipStack.SetMatrix(state.Event(), scale);
        declared[0].rect = GUIWindowManager::DoWindow(state, declared[0]);
        return false;
    };
    // The drag strip of 50 by 10 units covers 20 to 120 by 20 to 40 on screen, so the press at
    // (26, 24) lands in it.
    SetWindowBody(1, [](GUIWindow&, GUIState& state) { GUIWindowManager::DragWindow(state, Rectf(0, 0, 50, 10)); });

    // The window's corner is at (20, 20) on screen; grab it 6 pixels right and 4 down.
    Send(EventAt(InputEventType::PointerPress, 26, 24));
    ASSERT_NE(GUIState::Shared().hotControl, 0);
    // The pointer moves 40 right and 60 down, which the matrix halves to 20 and 30 units: the
    // corner goes from (10, 10) to (30, 40).
    Send(EventAt(InputEventType::PointerDrag, 66, 84));
    Send(EventAt(InputEventType::PointerRelease, 66, 84));
    EXPECT_EQ(GUIState::Shared().hotControl, 0);
    const Rectf moved = GUIWindowManager::GetWindowRect(State(), 1);
    EXPECT_FLOAT_EQ(moved.x, 30.0f);  // (66 - 6) / 2
    EXPECT_FLOAT_EQ(moved.y, 40.0f);  // (84 - 4) / 2
    EXPECT_FLOAT_EQ(moved.width, 50.0f);
}

TEST_F(GUIWindowTest, AMovedRectOutlivesOneDeclarationAndBringToBackRenumbers)
{
    declared = {Window(1, Rectf(0, 0, 10, 10)), Window(2, Rectf(20, 0, 10, 10)), Window(3, Rectf(40, 0, 10, 10))};
    Send(EventAt(InputEventType::Repaint, 0, 0));
    // The static calls take only a state, so the saved manager is put into it first.
    State().windowManager = Manager();
    GUIWindowManager::MoveWindow(State(), 2, Rectf(5, 5, 10, 10));
    // Emptied so that the next event leaves just its two answers, layout and then repaint.
    returned.clear();
    Send(EventAt(InputEventType::Repaint, 0, 0));
    // The layout declaration keeps the moved rect; the repaint's declared rect applies again.
    EXPECT_EQ(returned[2], (std::vector<Rectf>{Rectf(5, 5, 10, 10), Rectf(20, 0, 10, 10)}));

    const int32_t front = Manager()->WindowAt(0)->id;
    State().windowManager = Manager();
    GUIWindowManager::BringToBack(State(), front);
    Send(EventAt(InputEventType::Repaint, 0, 0));
    ASSERT_EQ(Manager()->WindowCount(), 3u);
    EXPECT_EQ(Manager()->WindowAt(2)->id, front);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(Manager()->WindowAt(i)->depth, int32_t(i));
}

TEST_F(GUIWindowTest, MisplacedDeclarationsAndDragsAreReported)
{
    ReportCapture reports;
    declared = {Window(1, Rectf(0, 0, 10, 10)), Window(2, Rectf(20, 0, 10, 10), true),
                Window(3, Rectf(40, 0, 10, 10), true)};
    // Starts non-empty, so the empty rect expected below proves that the nested call ran and
    // answered.
    Rectf inner(1, 1, 1, 1);
    const GUIWindowDeclaration nested = Window(4, Rectf(1, 1, 5, 5));
    SetWindowBody(1, [&](GUIWindow&, GUIState& state) { inner = GUIWindowManager::DoWindow(state, nested); });
    Send(EventAt(InputEventType::Repaint, 0, 0));
    EXPECT_EQ(rects[3], Rectf(40, 0, 10, 10));  // the second modal window: its rect, unchanged
    EXPECT_EQ(Manager()->Modal()->id, 2);
    EXPECT_EQ(inner, Rectf());
    // At least one, because the body runs in more than one pass and each may report.
    EXPECT_GE(reports.CountContaining({"inside a window function"}), 1u);
    EXPECT_GE(reports.CountContaining({"one GUI window can be modal"}), 1u);

    const size_t before = reports.Count();
    // Called outside a window function, which adds exactly one report.
    GUIWindowManager::DragWindow(State(), Rectf(0, 0, 10, 10));
    EXPECT_EQ(reports.Count(), before + 1);
}

}  // namespace
