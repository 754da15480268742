/*
 * Calls the input system's script entries against an InputManager that the fixture produces and
 * registers as the global manager. Tests write key sets, axes and joystick names straight into
 * that manager, then compare what an entry returns, fills in or raises. Where a refusal is
 * expected, the pending exception is read after the call. Out parameters start with odd values, so
 * an untouched one can be told from one that was written.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/services/process_service_slots.h"
#include "math/quaternion.h"
#include "math/vector3.h"
#include "objects/global_manager_table.h"
#include "runtime/input_manager.h"
#include "runtime/input_sensor_records.h"
#include "runtime/touch_table.h"
#include "tests/scripting/bindings/binding_fixture.h"

namespace {

class InputBindingsTest : public BindingTest {
protected:
    void SetUp() override
    {
        BindingTest::SetUp();
        // A failed assertion in the base set-up only leaves that function, so it has to be tested
        // here before anything is built on its results.
        if (HasFatalFailure())
            return;
        input = static_cast<InputManager*>(
            ProduceObject(&InputManager::typeRecord, 0, LabelCoreRecords, CreateMode::Normal));
        ASSERT_NE(input, nullptr);
        SetGlobalManager(InputManager::Slot, input);
        // Kept as a copy, because the getter gives a reference to the shared slots and a test
        // writes through it.
        formerJoysticks = GetJoystickPlatformSlots();
    }
    void TearDown() override
    {
        GetJoystickPlatformSlots() = formerJoysticks;
        // The table lets go of the manager before it is destroyed, so the slot never holds a
        // dangling pointer.
        SetGlobalManager(InputManager::Slot, nullptr);
        NativeObject::Destroy(input);
        BindingTest::TearDown();
    }

    // The result and the pending exception's kind of one call that takes a code.
    std::string ByCode(const char* name, int32_t code)
    {
        // The call comes first because the exception is pending only after it. A pending kind
        // hides the returned word: code 570 gives "ArgumentException", not "false".
        const int32_t result = Call<int32_t>(name, code);
        const std::string kind = RaisedKind();
        return kind.empty() ? (result ? "true" : "false") : kind;
    }

    InputManager* input = nullptr;
    JoystickPlatformSlots formerJoysticks;
};

// Clears the list before adding its one pad, so names put there beforehand would be lost.
void PlatformNames(CoreStringVector& out)
{
    out.clear();
    out.emplace_back("Pad One");
}

}  // namespace

TEST_F(InputBindingsTest, KeyAndButtonCodesAreCheckedAndReadFromTheKeySets)
{
    input->SetKeyState(KeyCode(97), true);
    input->ClearFrameState();  // held, no longer pressed
    input->pressedKeys.BitAt(98) = true;  // pressed this frame, not yet held
    // Mouse buttons are keys counted from FirstMouseButtonKey, so this holds button 6.
    input->SetKeyState(FirstMouseButtonKey + 6, true);
    // Code 0 is accepted and reads false, while -1 and 570 raise. Key 98 is in the pressed set
    // alone and still counts as down for GetKeyByCode; key 97 is held from before, so
    // GetKeyDownByCode gives false. Button 6 is accepted, and 7 and -1 raise.
    const struct {
        const char* call;
        int32_t code;
        const char* result;
    } cases[] = {
        {"Engine.Core.Input::GetKeyByCode", 0, "false"},
        {"Engine.Core.Input::GetKeyByCode", 570, "ArgumentException"},
        {"Engine.Core.Input::GetKeyByCode", -1, "ArgumentException"},
        {"Engine.Core.Input::GetKeyByCode", 97, "true"},
        {"Engine.Core.Input::GetKeyByCode", 98, "true"},
        {"Engine.Core.Input::GetKeyDownByCode", 97, "false"},
        {"Engine.Core.Input::GetKeyDownByCode", 98, "true"},
        {"Engine.Core.Input::GetKeyUpByCode", 570, "ArgumentException"},
        {"Engine.Core.Input::GetMouseButton", 6, "true"},
        {"Engine.Core.Input::GetMouseButton", 5, "false"},
        {"Engine.Core.Input::GetMouseButton", 7, "ArgumentException"},
        {"Engine.Core.Input::GetMouseButtonDown", -1, "ArgumentException"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ByCode(c.call, c.code), c.result) << c.call << " " << c.code;
}

TEST_F(InputBindingsTest, KeyNamesThatNameNoKeyRaiseWithTheName)
{
    for (const char* name : {"", "nokey"}) {
        Call<int32_t>("Engine.Core.Input::GetKeyByName", Text(name));
        EXPECT_EQ(Raised(), std::string("ArgumentException: There is no input key named \"") + name + "\"");
    }
    input->SetKeyState(KeyNameToCode("a"), true);
    EXPECT_TRUE(Call<int32_t>("Engine.Core.Input::GetKeyByName", Text("a")));
    EXPECT_EQ(Raised(), "");
}

// The value furthest from zero wins and keeps its sign: of 0.3 and -0.8 the answer is -0.8, where
// a plain maximum would give 0.3. An unknown name gives zero or false without raising.
TEST_F(InputBindingsTest, AxesOfOneNameGiveTheLargestMagnitude)
{
    input->axes.clear();
    InputAxis first;
    first.SetName("Steer");
    first.value = 0.3f;
    InputAxis second;
    second.SetName("Steer");
    second.value = -0.8f;
    input->axes.push_back(first);
    input->axes.push_back(second);
    EXPECT_EQ(Call<float>("Engine.Core.Input::GetAxis", Text("Steer")), -0.8f);
    EXPECT_EQ(Call<float>("Engine.Core.Input::GetAxis", Text("Unknown")), 0.0f);
    EXPECT_FALSE(Call<int32_t>("Engine.Core.Input::GetButton", Text("Unknown")));
    EXPECT_EQ(Raised(), "");
}

TEST_F(InputBindingsTest, TouchesOfAPlatformWithoutThemAreOutOfBounds)
{
    EXPECT_EQ(Call<int32_t>("Engine.Core.Input::GetTouchCount"), 0);
    ScriptTouch touch{};
    // With a touch count of 0, index 0 is already out of bounds. The 5 must survive, which shows
    // that a refused call leaves the caller's record alone.
    touch.tapCount = 5;
    Call<void>("Engine.Core.Input::GetTouch", 0, &touch);
    EXPECT_EQ(RaisedKind(), "ArgumentException");
    EXPECT_EQ(touch.tapCount, 5);
    uint32_t extra[4] = {7, 7, 7, 7};
    Call<void>("Engine.Core.Input::GetExtraTouch", 0, extra);
    EXPECT_EQ(RaisedKind(), "ArgumentException");
    EXPECT_EQ(extra[0], 7u);
}

TEST_F(InputBindingsTest, SensorsThisPlatformLacksGiveFixedAnswers)
{
    // The nines cannot pass for an answer, so the entry itself has to write the identity rotation.
    Quaternionf attitude(9, 9, 9, 9);
    Call<void>("Engine.Core.Input::GetAttitude", 0, &attitude);
    EXPECT_EQ(attitude, Quaternionf(0, 0, 0, 1));
    Vector3f acceleration(9, 9, 9);
    Call<void>("Engine.Core.Input::GetAcceleration", &acceleration);
    EXPECT_EQ(acceleration, Vector3f(0, 0, 0));
    EXPECT_EQ(Call<float>("Engine.Core.Input::GetSensorRate"), 0.0f);
    uint8_t location[32];
    // A nonzero pattern in the 32 bytes shows that the entry clears the whole record and not just
    // some fields.
    std::memset(location, 0xAB, sizeof(location));
    Call<void>("Engine.Core.Input::GetLocationData", location);
    for (uint8_t byte : location)
        EXPECT_EQ(byte, 0);
    EXPECT_EQ(Raised(), "");
}

TEST_F(InputBindingsTest, JoystickNamesAreThePlatformsThenTheManagers)
{
    GetJoystickPlatformSlots().PlatformJoystickNames = &PlatformNames;
    // The manager's own name has to come after the platform's, although it is added here before
    // the platform is asked.
    input->joystickNames.emplace_back("Virtual");
    ScriptArrayPtr names = Call<ScriptArrayPtr>("Engine.Core.Input::GetJoystickNames");
    ASSERT_EQ(ScriptArray::Length(names), 2u);
    EXPECT_EQ(TextOf(static_cast<ScriptStringPtr>(ScriptArray::GetRef(names, 0))), "Pad One");
    EXPECT_EQ(TextOf(static_cast<ScriptStringPtr>(ScriptArray::GetRef(names, 1))), "Virtual");
}
