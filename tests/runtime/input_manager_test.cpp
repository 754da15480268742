// The input manager's state, feeding, queries and per-frame life.

#include "runtime/input_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "core/hash/hash_functions.h"
#include "objects/global_manager_table.h"
#include "tests/runtime/input_manager_fixture.h"
#include "tests/support/report_capture.h"

namespace {

constexpr KeyCode KeyA = 'a';
constexpr KeyCode KeyB = 'b';
constexpr KeyCode KeyC = 'c';
constexpr KeyCode KeyD = 'd';

// No kind is set: the button test below relies on a new axis being KeyOrButton, since
// GetButtonDown answers for it.
InputAxis KeyAxis(const char* name, KeyCode positive, KeyCode negative = 0)
{
    InputAxis axis;
    axis.SetName(name);
    axis.positiveKey = positive;
    axis.negativeKey = negative;
    return axis;
}

}  // namespace

TEST_F(InputManagerTest, ConstructionGivesTheDefaultState)
{
    InputManager* input = Produce();
    // One bit per key code, so codes run from 0 to 569.
    EXPECT_EQ(input->heldKeys.BitCount(), 570u);
    EXPECT_EQ(input->pressedKeys.BitCount(), 570u);
    EXPECT_EQ(input->releasedKeys.BitCount(), 570u);
    EXPECT_EQ(input->heldKeys.Label(), 5);
    ASSERT_EQ(input->joystickAxes.size(), 12u);
    for (const auto& row : input->joystickAxes)
        EXPECT_EQ(row, InputManager::JoystickRow(28, 0.0f));
    EXPECT_EQ(input->platformFlagA, 1);
    EXPECT_EQ(input->platformFlagB, 1);
    EXPECT_EQ(input->platformMode, 0);
    EXPECT_EQ(input->inputResetFlag | input->platformStatus | input->isQuitting | input->quitPending, 0);
    EXPECT_EQ(input->platformSyncA | input->platformSyncB, 0);
    EXPECT_FALSE(input->IsAnyKeyHeld());

    // Axes 0..17, with the name sharing that queries rely on.
    ASSERT_EQ(input->axes.size(), 18u);
    const auto& axes = input->axes;
    // Seven pairs share a name, so 18 axes give 18 - 7 = 11 distinct names; the count below also
    // rules out an unintended eighth match.
    for (const auto& [first, second] : {std::pair{0, 9}, {1, 10}, {2, 11}, {3, 12}, {4, 13}, {5, 14}, {15, 16}})
        EXPECT_EQ(axes[size_t(first)].name, axes[size_t(second)].name) << first << " and " << second;
    std::set<std::string> distinct;
    for (const InputAxis& axis : axes)
        distinct.insert(std::string(axis.name));
    EXPECT_EQ(distinct.size(), 11u);
    EXPECT_EQ(axes[8].kind, AxisKind::MouseMovement);
    EXPECT_EQ(axes[8].axisIndex, 2);
    EXPECT_EQ(axes[10].kind, AxisKind::JoystickAxis);
    EXPECT_EQ(axes[10].invert, 1);
    EXPECT_EQ(axes[16].altPositiveKey, axes[5].positiveKey);
    // Without this check the equality above could hold merely because both codes are 0.
    EXPECT_NE(axes[5].positiveKey, 0);
    EXPECT_EQ(axes[5].altPositiveKey, 0);
    EXPECT_EQ(axes[11].positiveKey, JoystickButtonToKeyCode(0, 0));
    EXPECT_EQ(axes[14].positiveKey, JoystickButtonToKeyCode(0, 3));
    EXPECT_EQ(axes[17].altPositiveKey, JoystickButtonToKeyCode(0, 1));
    for (const InputAxis& axis : axes)
        EXPECT_EQ(axis.nameHash, HashStringFNV1a(axis.name.c_str()));
}

TEST_F(InputManagerTest, RegistrationFillsSlotOneAndTheKeyNameMap)
{
    EXPECT_EQ(TypeRegistry::FindByPersistentID(13), &InputManager::typeRecord);
    EXPECT_EQ(InputManager::typeRecord.base, &GlobalManager::typeRecord);
    EXPECT_NE(KeyNameMap::Get(), nullptr);
    InputManager* input = Produce();
    SetGlobalManager(InputManager::Slot, input);
    EXPECT_EQ(InputManager::Get(), input);
    // Destroying the manager also empties its slot, so Get returns null below. The produced list
    // has to be cleared because TearDown would otherwise destroy the same manager again; it is the
    // single manager made here, so none is left behind.
    NativeObject::Destroy(input);
    produced.clear();
    EXPECT_EQ(InputManager::Get(), nullptr);
}

TEST_F(InputManagerTest, ResetRestoresTheDefaultAxesAndEmptiesTheAuxiliaryText)
{
    // A single custom axis makes the replacement visible: the list ends at 18 entries, not 19.
    InputManager* input = ProduceWith({KeyAxis("only", KeyA)});
    input->auxiliaryText = "aux";
    input->typedText = "typed";
    input->Reset();
    EXPECT_EQ(input->axes.size(), 18u);
    EXPECT_TRUE(input->auxiliaryText.empty());
    EXPECT_EQ(input->typedText, "typed");
}

TEST_F(InputManagerTest, KeyStateTracksPressesAndReleasesAndIgnoresCodesOutsideTheRange)
{
    InputManager* input = Produce();
    ReportCapture reports;
    input->SetKeyState(KeyA, true);
    input->SetKeyState(KeyA, true);  // still down: no new press
    EXPECT_TRUE(input->IsKeyHeld(KeyA));
    EXPECT_TRUE(input->IsKeyPressed(KeyA));
    EXPECT_FALSE(input->IsKeyReleased(KeyA));
    // The pressed and released states go, but the key stays held. The next down call therefore
    // finds it already down and records no press, as a press needs a change from up to down.
    input->ClearFrameState();
    input->SetKeyState(KeyA, true);
    EXPECT_FALSE(input->IsKeyPressed(KeyA));
    input->SetKeyState(KeyA, false);
    EXPECT_TRUE(input->IsKeyReleased(KeyA));
    EXPECT_FALSE(input->IsKeyHeld(KeyA));
    input->SetKeyState(KeyB, false);  // never held: no release
    EXPECT_FALSE(input->IsKeyReleased(KeyB));

    // -1 and 570 lie directly beyond the two ends of the valid range 0 to 569. Such codes are
    // dropped silently, which the report count confirms.
    for (const KeyCode outside : {-1, 570, 100000}) {
        input->SetKeyState(outside, true);
        EXPECT_FALSE(input->IsKeyHeld(outside));
    }
    EXPECT_EQ(reports.Count(), 0u);
}

TEST_F(InputManagerTest, JoystickTableAccessOutsideTheTableDoesNothing)
{
    InputManager* input = Produce();
    input->SetJoystickAxis(11, 27, 0.5f);
    EXPECT_EQ(input->GetJoystickAxis(11, 27), 0.5f);
    for (const auto& [row, axis] : {std::pair{-1, 0}, {12, 0}, {0, -1}, {0, 28}}) {
        input->SetJoystickAxis(row, axis, 0.75f);
        EXPECT_EQ(input->GetJoystickAxis(row, axis), 0.0f) << row << "," << axis;
    }
    // Searches the whole table, since a write with a bad column could land in a neighbouring row
    // and the reads above would not see it.
    for (const auto& row : input->joystickAxes)
        for (const float value : row)
            EXPECT_TRUE(value == 0.0f || value == 0.5f);
}

// Row 0 takes, per axis, the value of largest magnitude; on a tie the lower joystick stays.
TEST_F(InputManagerTest, UpdateCombinesTheJoystickRowsIntoRowZero)
{
    InputManager* input = ProduceWith({});
    input->SetJoystickAxis(0, 0, 0.9f);  // stale: row 0 is rebuilt
    input->SetJoystickAxis(1, 1, 0.5f);
    input->SetJoystickAxis(2, 1, -0.5f);
    input->SetJoystickAxis(3, 2, -0.25f);
    input->SetJoystickAxis(4, 2, 0.75f);
    // Row 5 now ends after column 1, so combining column 2 has to respect each row's own length
    // before reading.
    input->joystickAxes[5].resize(2);  // a shorter row takes part up to its length
    input->joystickAxes[5][0] = -0.1f;
    // Row 0 is rebuilt even with no time elapsed. Column 0 loses the stale 0.9 for row 5's -0.1,
    // column 1 keeps row 1's 0.5 against -0.5, and column 2 takes 0.75 over -0.25.
    input->Update(0.0);
    EXPECT_EQ(input->GetJoystickAxis(0, 0), -0.1f);
    EXPECT_EQ(input->GetJoystickAxis(0, 1), 0.5f);
    EXPECT_EQ(input->GetJoystickAxis(0, 2), 0.75f);
    EXPECT_EQ(input->GetJoystickAxis(0, 3), 0.0f);
}

TEST_F(InputManagerTest, GetAxisTakesTheLargestMagnitudeAndTheEarlierAxisOnATie)
{
    InputManager* input = ProduceWith({KeyAxis("x", KeyA), KeyAxis("x", KeyB), KeyAxis("x", KeyC), KeyAxis("y", KeyD)});
    // Value and raw value are chosen separately: -0.5 wins the first from axis 0, tied with 0.5
    // but earlier, while -1.0 wins the second from axis 1. The sign of the winner is kept.
    input->axes[0].value = -0.5f;
    input->axes[1].value = 0.5f;
    input->axes[2].value = 0.25f;
    input->axes[3].value = 0.9f;
    input->axes[0].rawValue = 0.25f;
    input->axes[1].rawValue = -1.0f;
    EXPECT_EQ(input->GetAxis("x"), -0.5f);
    EXPECT_EQ(input->GetAxisRaw("x"), -1.0f);
    EXPECT_EQ(input->GetAxis("y"), 0.9f);
    EXPECT_EQ(input->GetAxis("missing"), 0.0f);
    EXPECT_EQ(input->GetAxis("X"), 0.0f);  // names match exactly
    EXPECT_EQ(input->GetAxis(""), 0.0f);
}

// GetButton looks at the keys of every kind of axis; GetButtonDown and GetButtonUp only at
// KeyOrButton axes. A key pressed and released within one frame counts for all three.
TEST_F(InputManagerTest, ButtonQueriesCountTheRightKindsOfAxes)
{
    InputAxis mouse = NamedAxis("fire", AxisKind::MouseMovement);
    mouse.positiveKey = KeyA;
    InputAxis joystick = NamedAxis("fire", AxisKind::JoystickAxis);
    joystick.altNegativeKey = KeyB;
    InputAxis keys = KeyAxis("keys", 0);
    keys.altPositiveKey = KeyC;
    InputManager* input = ProduceWith({mouse, joystick, keys});

    input->SetKeyState(KeyA, true);
    EXPECT_TRUE(input->GetButton("fire"));
    EXPECT_FALSE(input->GetButtonDown("fire"));
    input->SetKeyState(KeyA, false);
    EXPECT_FALSE(input->GetButtonUp("fire"));
    EXPECT_TRUE(input->GetButton("fire"));  // still pressed this frame
    // GetButton counts a key held or pressed this frame; KeyA is up already, so clearing its press
    // ends the button.
    input->ClearFrameState();
    EXPECT_FALSE(input->GetButton("fire"));
    input->SetKeyState(KeyB, true);
    EXPECT_TRUE(input->GetButton("fire"));
    input->ClearFrameState();

    input->SetKeyState(KeyC, true);
    input->SetKeyState(KeyC, false);
    EXPECT_TRUE(input->GetButton("keys"));
    EXPECT_TRUE(input->GetButtonDown("keys"));
    EXPECT_TRUE(input->GetButtonUp("keys"));
    EXPECT_FALSE(input->GetButton("nothing"));
}

TEST_F(InputManagerTest, AnyKeyQueriesAndFindPressedKeySkipTheAnyJoystickButtons)
{
    InputManager* input = Produce();
    // A value no key has, to show that a failed search leaves the output unwritten.
    KeyCode found = -7;
    EXPECT_FALSE(input->FindPressedKey(&found));
    EXPECT_EQ(found, -7);

    // These 20 codes count for IsAnyKeyPressed, yet the search passes over them. Both neighbours
    // of the block, 350 and 329, are found later, which fixes its ends.
    for (KeyCode code = 330; code <= 349; ++code)
        input->SetKeyState(code, true);
    EXPECT_TRUE(input->IsAnyKeyPressed());
    EXPECT_FALSE(input->FindPressedKey(&found));
    // Set before 350, yet 350 is found: the search goes by lowest code, not by order of pressing.
    input->SetKeyState(569, true);
    input->SetKeyState(350, true);
    ASSERT_TRUE(input->FindPressedKey(&found));
    EXPECT_EQ(found, 350);
    input->SetKeyState(329, true);
    ASSERT_TRUE(input->FindPressedKey(&found));
    EXPECT_EQ(found, 329);

    input->ClearFrameState();
    EXPECT_FALSE(input->IsAnyKeyPressed());
    EXPECT_TRUE(input->IsAnyKeyHeld());
    // The presses were cleared above, so once no key is down nothing counts as held; the releases
    // this loop records do not.
    for (KeyCode code = 0; code < KeyCodeCount; ++code)
        input->SetKeyState(code, false);
    EXPECT_FALSE(input->IsAnyKeyHeld());
    input->SetKeyState(KeyA, true);
    input->SetKeyState(KeyA, false);
    EXPECT_TRUE(input->IsAnyKeyHeld());  // pressed this frame counts as held
}

TEST_F(InputManagerTest, ClearFrameStateAndResetAllClearExactlyTheirParts)
{
    InputManager* input = Produce();
    const auto fill = [&] {
        // Order matters here: the ClearFrameState call removes KeyA's press and has to precede the
        // deltas and typed text, which it would wipe. The result is KeyA released and KeyB held.
        input->SetKeyState(KeyA, true);
        input->ClearFrameState();
        input->SetKeyState(KeyB, true);
        input->SetKeyState(KeyA, false);
        input->mouseDelta = {1, 2};
        input->scrollDelta = {3, 4};
        input->mousePosition = {5, 6};
        input->typedText = "typed";
        input->auxiliaryText = "aux";
        input->SetJoystickAxis(3, 4, 0.5f);
        input->axes[0].value = 0.5f;
        input->axes[0].rawValue = 1.0f;
    };

    fill();
    input->ClearFrameState();
    EXPECT_FALSE(input->IsAnyKeyPressed());
    EXPECT_FALSE(input->IsKeyReleased(KeyA));
    EXPECT_TRUE(input->heldKeys[uint32_t(KeyB)]);
    EXPECT_EQ(input->mouseDelta, Vector2f());
    EXPECT_EQ(input->scrollDelta, Vector2f());
    EXPECT_TRUE(input->typedText.empty());
    EXPECT_EQ(input->mousePosition, Vector2f(5, 6));
    EXPECT_EQ(input->auxiliaryText, "aux");
    EXPECT_EQ(input->GetJoystickAxis(3, 4), 0.5f);
    EXPECT_EQ(input->axes[0].value, 0.5f);
    EXPECT_EQ(input->axes[0].rawValue, 1.0f);

    // KeyB is still held from the first round, so it gets no new press this time. Unlike
    // ClearFrameState, ResetAll clears held keys, sticks and axis values but keeps the typed text.
    fill();
    input->ResetAll();
    EXPECT_FALSE(input->IsAnyKeyHeld());
    EXPECT_FALSE(input->IsKeyReleased(KeyA));
    EXPECT_EQ(input->GetJoystickAxis(3, 4), 0.0f);
    EXPECT_EQ(input->axes[0].value, 0.0f);
    EXPECT_EQ(input->axes[0].rawValue, 0.0f);
    EXPECT_EQ(input->mouseDelta, Vector2f());
    EXPECT_EQ(input->scrollDelta, Vector2f());
    EXPECT_EQ(input->mousePosition, Vector2f(5, 6));
    EXPECT_EQ(input->typedText, "typed");
    EXPECT_EQ(input->auxiliaryText, "aux");
}

// The default key axis and joystick axis of one name combine in one query; the inverted
// vertical joystick axis reports the negated stick.
TEST_F(InputManagerTest, DefaultAxesCombineKeysAndJoysticksUnderOneName)
{
    InputManager* input = Produce();
    // Both pointers refer to text inside the axes list, so the list must not be rebuilt, as Reset
    // does, while they are in use.
    const char* horizontal = input->axes[0].name.c_str();
    const char* vertical = input->axes[1].name.c_str();
    // The sticks sit in rows 2 and 1, yet one Update brings them to the default axes, so the rows
    // have to be combined before the axes are updated.
    input->SetJoystickAxis(2, 0, -0.6f);
    input->SetJoystickAxis(1, 1, 1.0f);
    input->Update(0.1);
    // A bound instead of an exact value, because the dead zone rescaling shrinks -0.6. A full
    // stick of 1.0 stays 1.0 and is only negated.
    EXPECT_LT(input->GetAxis(horizontal), -0.4f);
    EXPECT_EQ(input->GetAxis(vertical), -1.0f);
    EXPECT_EQ(input->axes[10].rawValue, -1.0f);

    // With this stick centred, its axis drops to 0 in the next Update and the key axis decides the
    // query: one step from 0 is KeyAxisRate * 0.1.
    input->SetJoystickAxis(2, 0, 0.0f);
    input->SetKeyState(input->axes[0].positiveKey, true);
    input->Update(0.1);
    EXPECT_NEAR(input->GetAxis(horizontal), InputAxis::KeyAxisRate * 0.1f, 1e-6);
    EXPECT_EQ(input->GetAxisRaw(horizontal), 1.0f);
}
