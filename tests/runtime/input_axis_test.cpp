// One axis's per-frame update for each kind, its direction labels and its set-up.

#include "runtime/input_axis.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/hash/hash_functions.h"
#include "tests/runtime/input_manager_fixture.h"

namespace {

// Distinct codes let a test hold one key field of an axis without touching the other three.
constexpr KeyCode Positive = 'p';
constexpr KeyCode Negative = 'n';
constexpr KeyCode AltPositive = 'q';
constexpr KeyCode AltNegative = 'm';

// Tests on this fixture build their axis as a local and pass input to Update as the source of
// keys, deltas and sticks. That manager holds no axes of its own.
class InputAxisTest : public InputManagerTest {
protected:
    void SetUp() override
    {
        InputManagerTest::SetUp();
        input = ProduceWith({});
    }

    InputAxis KeyAxis(float sensitivity, float gravity, bool snap)
    {
        InputAxis axis = NamedAxis("keys", AxisKind::KeyOrButton);
        axis.positiveKey = Positive;
        axis.negativeKey = Negative;
        axis.altPositiveKey = AltPositive;
        axis.altNegativeKey = AltNegative;
        axis.sensitivity = sensitivity;
        axis.gravity = gravity;
        axis.snap = snap ? 1 : 0;
        return axis;
    }
    // Exactly these keys down, none pressed or released before.
    void Hold(KeyCode positive, KeyCode negative)
    {
        // ResetAll drops what an earlier row left held, pressed or released. Code 0 stands for no
        // key in that direction and is skipped.
        input->ResetAll();
        for (const KeyCode code : {positive, negative}) {
            if (code != 0)
                input->SetKeyState(code, true);
        }
    }

    InputManager* input = nullptr;
};

}  // namespace

// Joystick values: sensitivity times the stick, clamped beyond the bounds, zero strictly inside
// the dead zone, and rescaled from t = 0 at its edge towards full scale.
TEST_F(InputAxisTest, JoystickAxisAppliesClampDeadZoneAndRescale)
{
    // Expected value for a stick already scaled and not inside the zone. t is narrowed to float
    // before the blend, which runs in double. For a negative v only the t term changes sign: at
    // -0.25 with a zone of 0.25, t is 0 and the result equals that for 0.25.
    const auto rescaled = [](double v, double zone) {
        const double t = float((std::fabs(v) - zone) / (InputAxis::DeadZoneFullScale - zone));
        const double magnitude = (InputAxis::DeadZoneFullScale - t) * InputAxis::DeadZoneBase + t;
        return float(v > 0 ? magnitude : (InputAxis::DeadZoneFullScale - t) * InputAxis::DeadZoneBase - t);
    };
    struct Case {
        float stick;
        float sensitivity;
        float expected;
    };
    const float zone = 0.25f;
    // The zone is compared with the scaled stick: 0.5 at sensitivity 0.5 gives 0.25, which lies on
    // the edge and is rescaled, while 0.4 at sensitivity 3 gives 1.2 and is clamped.
    const Case cases[] = {
        {0.0f, 1.0f, 0.0f},
        {0.2499f, 1.0f, 0.0f},
        {-0.2499f, 1.0f, 0.0f},
        {0.25f, 1.0f, rescaled(0.25, zone)},    // at the edge: t = 0
        {-0.25f, 1.0f, rescaled(-0.25, zone)},
        {0.625f, 1.0f, rescaled(0.625, zone)},  // half way
        {-0.625f, 1.0f, rescaled(-0.625, zone)},
        {1.0f, 1.0f, 1.0f},
        {3.0f, 1.0f, InputAxis::AxisValueMax},  // clamped, not rescaled
        {-3.0f, 1.0f, InputAxis::AxisValueMin},
        {0.4f, 3.0f, InputAxis::AxisValueMax},  // the sensitivity scales before the clamp
        {0.5f, 0.5f, rescaled(0.25, zone)},
    };
    for (const Case& c : cases) {
        InputAxis axis = NamedAxis("stick", AxisKind::JoystickAxis);
        axis.joystickIndex = 3;
        axis.axisIndex = 7;
        axis.deadZone = zone;
        axis.sensitivity = c.sensitivity;
        // Row and column must match joystickIndex and axisIndex above, or the axis would read
        // another cell.
        input->SetJoystickAxis(3, 7, c.stick);
        axis.Update(*input, 0.016);
        EXPECT_FLOAT_EQ(axis.value, c.expected) << "stick " << c.stick << " sensitivity " << c.sensitivity;
        // rawValue keeps the stick before scaling and clamping, so 3.0 stays 3.0, but GetRawValue
        // returns the processed value for a joystick axis. Key axes differ: there it returns
        // rawValue.
        EXPECT_EQ(axis.rawValue, c.stick);
        EXPECT_EQ(axis.GetRawValue(), axis.value);
    }
    EXPECT_EQ(rescaled(0.25, zone), float(InputAxis::DeadZoneBase));
    EXPECT_EQ(rescaled(0.625, zone), 0.5f);
}

TEST_F(InputAxisTest, MouseAxisReadsItsDeltaByIndex)
{
    // Four different numbers show which component an index reads: 0 and 1 take the mouse delta's
    // first and second, 3 the scroll's first, and 2, 5 and -1 the scroll's second.
    input->mouseDelta = {1.0f, 2.0f};
    input->scrollDelta = {3.0f, 4.0f};
    const std::pair<int32_t, float> cases[] = {{0, 1.0f}, {1, 2.0f}, {2, 4.0f}, {3, 3.0f}, {5, 4.0f}, {-1, 4.0f}};
    for (const auto& [index, delta] : cases) {
        InputAxis axis = NamedAxis("pointer", AxisKind::MouseMovement);
        axis.SetupMouseAxis(index);
        axis.sensitivity = 0.5f;
        axis.value = 9.0f;
        axis.Update(*input, 1.0);
        EXPECT_EQ(axis.rawValue, delta) << "index " << index;
        EXPECT_EQ(axis.value, 0.5f * delta) << "index " << index;
    }
}

TEST_F(InputAxisTest, KeyAxisWithBothDirectionsHeldKeepsItsValue)
{
    // Gravity alone would bring 0.4 down to 0.1, so the unchanged value shows that opposing keys
    // suspend it. One main and one alternative key are held, as either counts for its direction.
    InputAxis axis = KeyAxis(3.0f, 3.0f, true);
    axis.value = 0.4f;
    axis.rawValue = 1.0f;
    Hold(AltPositive, Negative);
    axis.Update(*input, 0.1);
    EXPECT_EQ(axis.value, 0.4f);
    EXPECT_EQ(axis.rawValue, 0.0f);
}

// Each row: the state before, the keys, dt, and the value after one update.
TEST_F(InputAxisTest, KeyAxisMovesBySensitivityAndGravity)
{
    struct Case {
        const char* what;
        bool snap;
        float gravity;
        float before;
        KeyCode positive;
        KeyCode negative;
        float expected;
        float expectedRaw;
    };
    // One step is 3 * 0.1 = 0.3 for sensitivity and 2 * 0.1 = 0.2 for gravity. Without snap, -0.6
    // moves by both to -0.1, whereas -0.1 is carried past zero to 0.2 by sensitivity alone and
    // gets no gravity. After release, 0.1 is less than one gravity step and stops at 0.
    const Case cases[] = {
        {"rises by sensitivity", true, 2.0f, 0.0f, Positive, 0, 0.3f, 1.0f},
        {"falls by sensitivity", true, 2.0f, 0.0f, 0, AltNegative, -0.3f, -1.0f},
        {"clamped at the top", true, 2.0f, 0.9f, Positive, 0, 1.0f, 1.0f},
        {"clamped at the bottom", true, 2.0f, -0.9f, 0, Negative, -1.0f, -1.0f},
        {"snap: reversal jumps to 0", true, 2.0f, -0.6f, Positive, 0, 0.0f, 1.0f},
        {"snap: negative reversal", true, 2.0f, 0.6f, 0, Negative, 0.0f, -1.0f},
        {"no snap: both pulls act", false, 2.0f, -0.6f, Positive, 0, -0.6f + 0.3f + 0.2f, 1.0f},
        {"no snap: crossing zero uses only sensitivity", false, 2.0f, -0.1f, Positive, 0, 0.2f, 1.0f},
        {"released: gravity towards 0", true, 2.0f, 0.5f, 0, 0, 0.3f, 0.0f},
        {"released: no overshoot", true, 2.0f, 0.1f, 0, 0, 0.0f, 0.0f},
        {"released: no overshoot below", true, 2.0f, -0.1f, 0, 0, 0.0f, 0.0f},
        {"released: no gravity keeps the value", true, 0.0f, 0.5f, 0, 0, 0.5f, 0.0f},
    };
    for (const Case& c : cases) {
        InputAxis axis = KeyAxis(3.0f, c.gravity, c.snap);
        axis.value = c.before;
        // Hold calls ResetAll, which zeroes the values of the manager's own axes; this axis is not
        // among them, so its starting value survives.
        Hold(c.positive, c.negative);
        axis.Update(*input, 0.1);
        EXPECT_NEAR(axis.value, c.expected, 1e-6) << c.what;
        EXPECT_EQ(axis.rawValue, c.expectedRaw) << c.what;
        EXPECT_EQ(axis.GetRawValue(), c.expectedRaw) << c.what;
    }
}

// With snap the reversed value sits at 0 for the frame of the reversal and rises from the next.
TEST_F(InputAxisTest, SnappedAxisRisesFromTheFrameAfterTheReversal)
{
    InputAxis axis = KeyAxis(3.0f, 3.0f, true);
    axis.value = -0.5f;
    Hold(Positive, 0);
    // The first update spends its whole step on the snap: -0.5 becomes 0, not -0.5 + 0.3 = -0.2.
    axis.Update(*input, 0.1);
    EXPECT_EQ(axis.value, 0.0f);
    axis.Update(*input, 0.1);
    EXPECT_NEAR(axis.value, 0.3f, 1e-6);
}

// A key pressed and released within one frame still moves the axis in that frame.
TEST_F(InputAxisTest, KeyTappedWithinTheFrameCounts)
{
    InputAxis axis = KeyAxis(3.0f, 3.0f, true);
    input->SetKeyState(Positive, true);
    // The release ends the hold but leaves the press recorded until ClearFrameState, so Update
    // still sees the key.
    input->SetKeyState(Positive, false);
    axis.Update(*input, 0.1);
    EXPECT_NEAR(axis.value, 0.3f, 1e-6);
    EXPECT_EQ(axis.rawValue, 1.0f);
}

// The stored value of an inverted axis is negated; the update works on the plain value.
TEST_F(InputAxisTest, InvertedAxisNegatesValueAndRawValue)
{
    InputAxis axis = KeyAxis(3.0f, 0.0f, false);
    axis.invert = 1;
    Hold(Positive, 0);
    axis.Update(*input, 0.1);
    EXPECT_NEAR(axis.value, -0.3f, 1e-6);
    EXPECT_EQ(axis.rawValue, -1.0f);
    // The stored -0.3 is turned back to 0.3 before the step and the result 0.6 is negated again.
    // Stepping the stored value itself would give -0.3 + 0.3 = 0.
    axis.Update(*input, 0.1);
    EXPECT_NEAR(axis.value, -0.6f, 1e-6);
}

TEST_F(InputAxisTest, UnknownKindKeepsItsValue)
{
    InputAxis axis = NamedAxis("odd", static_cast<AxisKind>(7));
    axis.value = 0.25f;
    axis.Update(*input, 0.1);
    EXPECT_EQ(axis.value, 0.25f);
}

TEST(InputAxisLabels, DirectionLabelsFallBackToTheNameWithSuffixes)
{
    struct Case {
        const char* positiveLabel;
        const char* negativeLabel;
        KeyCode negativeKey;
        std::string positive;
        std::string negative;
    };
    const std::string pos = InputAxis::PositiveSuffix;
    const std::string neg = InputAxis::NegativeSuffix;
    // The positive label gets its suffix only when a negative key is set and at least one of the
    // two labels is empty; the fifth row has both and stays plain. An empty negative label is
    // built from the positive label, or else the name, even without a negative key.
    const Case cases[] = {
        {"", "", 0, "axis", "axis" + neg},
        {"", "", 5, "axis" + pos, "axis" + neg},
        {"Up", "", 0, "Up", "Up" + neg},
        {"Up", "", 5, "Up" + pos, "Up" + neg},
        {"Up", "Down", 5, "Up", "Down"},
        {"", "Down", 5, "axis" + pos, "Down"},
    };
    for (const Case& c : cases) {
        InputAxis axis;
        axis.SetName("axis");
        axis.positiveLabel = c.positiveLabel;
        axis.negativeLabel = c.negativeLabel;
        axis.negativeKey = c.negativeKey;
        EXPECT_EQ(std::string(axis.GetDirectionLabel(false)), c.positive);
        EXPECT_EQ(std::string(axis.GetDirectionLabel(true)), c.negative);
    }
}

TEST(InputAxisDefaults, NewAxisAndSetUpOperations)
{
    InputAxis axis;
    EXPECT_EQ(axis.nameHash, HashStringFNV1a(""));
    EXPECT_EQ(axis.deadZone, InputAxis::DefaultDeadZone);
    EXPECT_EQ(axis.sensitivity, InputAxis::MouseAxisSensitivity);
    axis.SetName("abc");
    // Fixed numbers catch a change in the hash function itself, which a comparison with
    // HashStringFNV1a would let through.
    EXPECT_EQ(axis.nameHash, 0x02062503u);
    EXPECT_EQ(InputAxis().nameHash, 0x5902879Eu);

    InputAxis joystick;
    joystick.snap = 1;
    joystick.invert = 1;
    joystick.gravity = 5.0f;
    // Clears snap, invert and gravity and replaces sensitivity and dead zone, so a caller that
    // wants other values has to set them afterwards.
    joystick.SetupJoystickAxis(4);
    EXPECT_EQ(joystick.kind, AxisKind::JoystickAxis);
    EXPECT_EQ(joystick.axisIndex, 4);
    EXPECT_EQ(joystick.sensitivity, InputAxis::AxisValueMax);
    EXPECT_EQ(joystick.deadZone, InputAxis::JoystickDeadZone);
    EXPECT_EQ(joystick.gravity + joystick.snap + joystick.invert, 0.0f);
}
