// The GUI event calls on the fake runtime, through their registered addresses: the table's size,
// the null-reference raise of a null or released event, the fields and copies of an event, the
// index-out-of-range raise of a display outside the GUI's eight states, the queue's calls and the
// input manager's GUI flag, which the repaint clears.

#include "modules/ui/bindings/gui_event_bindings.h"

#include <gtest/gtest.h>

#include <string>

#include "modules/ui/gui/gui_manager.h"
#include "modules/ui/gui/gui_state.h"
#include "objects/global_manager_table.h"
#include "runtime/input_event_queue.h"
#include "runtime/input_manager.h"
#include "tests/scripting/bindings/binding_fixture.h"

namespace {

// Script event objects start without a native record; a call to initialise or copy gives them one,
// and a release takes it away. The tests drive such objects through the registered calls and
// compare them with the GUI states, the input queue and the input manager. All of these are shared
// across the process, so the fixture sets them up before each test and clears or destroys them
// afterwards. An event's display index picks the GUI state that the type calls and MakeCurrent
// work on.
std::string Name(const char* call) { return std::string(GUIEventBindings::ClassPrefix) + call; }

class GUIEventBindingsTest : public BindingTest {
protected:
    void SetUp() override
    {
        BindingTest::SetUp();
        if (HasFatalFailure())
            return;
        eventClass = EngineClass("GUIEvent", root);
        fake.AddField(eventClass, "nativeRecord", ScriptFakeRuntime::TypeOf(fake.CoreClass("IntPtr")));
        core->RebuildNativeClassIndex();
        registered = GUIEventBindings::RegisterAll();
        for (int32_t display = 0; display < GUIDisplayCount; ++display)
            ASSERT_TRUE(GUIState::Create(display));
        GUIManager::Create();
        InputEventQueue::Get().Clear();
        // The GUI flag lives on the input manager, so one has to exist. An existing manager is
        // used as it is; otherwise one is made and put into its global slot.
        if (InputManager::Get() == nullptr) {
            madeInput = static_cast<InputManager*>(
                ProduceObject(&InputManager::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
            SetGlobalManager(InputManager::Slot, madeInput);
        }
        // Reports made while the states and managers were being built are dropped, so a test sees
        // its own alone.
        reports.Clear();
    }
    void TearDown() override
    {
        InputEventQueue::Get().Clear();
        GUIManager::Destroy();
        for (int32_t display = 0; display < GUIDisplayCount; ++display)
            GUIState::Destroy(display);
        if (madeInput != nullptr) {
            // The slot is emptied before the object is destroyed, so that a lookup cannot return a
            // manager that is gone.
            SetGlobalManager(InputManager::Slot, nullptr);
            NativeObject::Destroy(madeInput);
        }
        BindingTest::TearDown();
    }

    // Makes a script event and gives it a native record for the display. The caller owns that
    // record and hands it back with ReleaseNative.
    ScriptObjectPtr NewEvent(int32_t display)
    {
        ScriptObjectPtr event = fake.NewObject(eventClass);
        Call<void>(Name("InitNative").c_str(), event, display);
        return event;
    }

    ScriptClassPtr eventClass = nullptr;
    // Stays null when a manager already existed, which tells TearDown to leave that one in place.
    InputManager* madeInput = nullptr;
    uint32_t registered = 0;
};

TEST_F(GUIEventBindingsTest, TheTableHoldsThirtyFourSlotsAndRegistersWhole)
{
    const auto table = GUIEventBindings::Entries();
    ASSERT_EQ(table.size(), 34u);
    EXPECT_EQ(table.back().Name(), nullptr);
    EXPECT_EQ(registered, 33u);
}

// Three receivers lead to the same exception: an event whose record was released, a null
// reference, and an object that was never initialised. The double release comes first and must
// pass quietly.
TEST_F(GUIEventBindingsTest, ANullOrReleasedEventRaisesNullReference)
{
    ScriptObjectPtr event = NewEvent(0);
    Call<void>(Name("ReleaseNative").c_str(), event);
    Call<void>(Name("ReleaseNative").c_str(), event);
    EXPECT_EQ(Raised(), "") << "a second release does nothing";
    for (ScriptObjectPtr receiver : {event, ScriptObjectPtr(nullptr), fake.NewObject(eventClass)}) {
        Call<int32_t>(Name("get_rawType").c_str(), receiver);
        EXPECT_EQ(RaisedKind(), "NullReferenceException");
    }
}

// The copy is taken after the name is set to Copy and before the source changes to Paste and is
// used. Later changes to the source must not show in it: it keeps its name and its Ignore type
// while the source reads Paste and Used.
TEST_F(GUIEventBindingsTest, FieldsRoundTripAndACopyKeepsItsOwnCommandName)
{
    ScriptObjectPtr event = NewEvent(3);
    EXPECT_EQ(Call<int32_t>(Name("get_rawType").c_str(), event), InputEventType::Ignore);
    EXPECT_EQ(Call<int32_t>(Name("get_displayIndex").c_str(), event), 3);
    const Vector2f at(12, 34);
    Call<void>(Name("SetPointerPosition").c_str(), event, &at);
    // Wider than the stored code: 0x1FFFF keeps its low 16 bits and reads back as 0xFFFF.
    Call<void>(Name("set_keyCode").c_str(), event, int32_t(0x1FFFF));
    Call<void>(Name("set_commandName").c_str(), event, Text("Copy"));
    ScriptObjectPtr copy = fake.NewObject(eventClass);
    Call<void>(Name("CopyNative").c_str(), copy, event);
    Call<void>(Name("set_commandName").c_str(), event, Text("Paste"));
    Call<void>(Name("Use").c_str(), event);

    Vector2f read;
    Call<void>(Name("GetPointerPosition").c_str(), copy, &read);
    EXPECT_EQ(read, at);
    EXPECT_EQ(Call<int32_t>(Name("get_keyCode").c_str(), copy), 0xFFFF) << "key codes are 16 bits";
    EXPECT_EQ(TextOf(Call<ScriptStringPtr>(Name("get_commandName").c_str(), copy)), "Copy");
    EXPECT_EQ(TextOf(Call<ScriptStringPtr>(Name("get_commandName").c_str(), event)), "Paste");
    EXPECT_EQ(Call<int32_t>(Name("get_rawType").c_str(), event), InputEventType::Used);
    EXPECT_EQ(Call<int32_t>(Name("get_rawType").c_str(), copy), InputEventType::Ignore);
    EXPECT_EQ(Raised(), "");
    Call<void>(Name("ReleaseNative").c_str(), event);
    // The copy has a record of its own, so releasing the source does not cover it.
    Call<void>(Name("ReleaseNative").c_str(), copy);
}

// The first half shows the three calls working on display 0. The loop then repeats them for an
// index below the range, for 8, the first one past the last state, and for one far outside; each
// call has to check the index for itself.
TEST_F(GUIEventBindingsTest, ADisplayOutsideTheGUIsStatesRaisesIndexOutOfRange)
{
    ScriptObjectPtr event = NewEvent(0);
    Call<void>(Name("set_rawType").c_str(), event, InputEventType::Repaint);
    EXPECT_EQ(Call<int32_t>(Name("get_type").c_str(), event), InputEventType::Repaint);
    EXPECT_EQ(Call<int32_t>(Name("GetTypeForControl").c_str(), event, int32_t(5)), InputEventType::Repaint);
    Call<void>(Name("MakeCurrent").c_str(), event);
    EXPECT_EQ(Raised(), "");
    EXPECT_EQ(GUIState::At(0)->Event().type, InputEventType::Repaint) << "display 0 reads the script's event";
    for (int32_t display : {-1, 8, 1000}) {
        Call<void>(Name("set_displayIndex").c_str(), event, display);
        Call<int32_t>(Name("get_type").c_str(), event);
        EXPECT_EQ(RaisedKind(), "IndexOutOfRangeException") << display;
        Call<int32_t>(Name("GetTypeForControl").c_str(), event, int32_t(5));
        EXPECT_EQ(RaisedKind(), "IndexOutOfRangeException") << display;
        Call<void>(Name("MakeCurrent").c_str(), event);
        EXPECT_EQ(RaisedKind(), "IndexOutOfRangeException") << display;
    }
    // Freeing the script's event leaves the state a copy of its own, which a new event fills.
    Call<void>(Name("set_displayIndex").c_str(), event, int32_t(0));
    Call<void>(Name("ReleaseNative").c_str(), event);
    EXPECT_EQ(GUIState::At(0)->Event().type, InputEventType::Repaint);
    InputEvent next;
    next.Init(0);
    next.type = InputEventType::KeyPress;
    // Shows that the state can still take an event after the script's record has been freed.
    GUIState::At(0)->SetEvent(next);
    EXPECT_EQ(GUIState::At(0)->Event().type, InputEventType::KeyPress);
}

// The press is pushed first and comes out first, overwriting the script event's own fields. The
// second pop brings the key press and empties the queue. The third returns false and leaves the
// key press in the event.
TEST_F(GUIEventBindingsTest, PopTakesTheOldestQueuedEventAndRepaintClearsTheGUIFlag)
{
    for (int32_t type : {InputEventType::PointerPress, InputEventType::KeyPress}) {
        InputEvent queued;
        queued.Init(0);
        queued.type = type;
        InputEventQueue::Get().Push(queued);
    }
    ScriptObjectPtr event = NewEvent(0);
    EXPECT_EQ(Call<int32_t>(Name("GetEventCount").c_str()), 2);
    EXPECT_TRUE(Call<bool>(Name("PopEvent").c_str(), event));
    EXPECT_EQ(Call<int32_t>(Name("get_rawType").c_str(), event), InputEventType::PointerPress);
    EXPECT_TRUE(Call<bool>(Name("PopEvent").c_str(), event));
    EXPECT_FALSE(Call<bool>(Name("PopEvent").c_str(), event));
    EXPECT_EQ(Call<int32_t>(Name("get_rawType").c_str(), event), InputEventType::KeyPress) << "an empty queue leaves it";

    // The call takes a 32-bit integer but keeps its low byte: 0x100 has a low byte of 0 and reads
    // as false, while 1 reads as true.
    Call<void>(Name("set_inputGUIFlag").c_str(), int32_t(0x100));
    EXPECT_FALSE(Call<bool>(Name("get_inputGUIFlag").c_str())) << "only the low byte counts";
    Call<void>(Name("set_inputGUIFlag").c_str(), int32_t(1));
    EXPECT_TRUE(Call<bool>(Name("get_inputGUIFlag").c_str()));
    // The flag is true at this point, so the false that follows can only come from the repaint.
    GUIManager::RepaintDisplay(0);
    EXPECT_FALSE(Call<bool>(Name("get_inputGUIFlag").c_str()));
    Call<void>(Name("ReleaseNative").c_str(), event);
}

}  // namespace
