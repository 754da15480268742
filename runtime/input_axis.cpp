/*
 * Turns key, mouse and joystick input into an axis's smoothed value and its raw value, and sets up
 * axes with default tunings. Update undoes the inversion, runs the one routine that matches the
 * axis kind, then inverts the results again. Key axes depend on the value left by the previous
 * frame, while mouse and joystick axes are computed afresh from the current input. The set-up
 * methods write only the fields their kind needs, so other fields keep what they had.
 */
#include "runtime/input_axis.h"

#include <algorithm>

#include "core/hash/hash_functions.h"
#include "runtime/input_manager.h"

// nameHash has no initializer in the class, so it gets a defined value here before NameMatches can
// read it.
InputAxis::InputAxis() : nameHash(HashStringFNV1a("")) {}

void InputAxis::SetName(std::string_view text)
{
    name.assign(text.data(), text.size());
    RecomputeNameHash();
}

// Must run after every change of name: NameMatches compares the hash first, so a stale one hides
// the axis from queries.
void InputAxis::RecomputeNameHash() { nameHash = HashStringFNV1a(name.c_str()); }

float InputAxis::GetRawValue() const { return kind == AxisKind::KeyOrButton ? rawValue : value; }

// Negative: the negative label, else the positive label (else the name) with the negative
// suffix. Positive: the positive label (else the name), with the positive suffix when the axis
// has a negative key and no negative label says what that direction is.
CoreString InputAxis::GetDirectionLabel(bool negative) const
{
    if (negative) {
        if (!negativeLabel.empty())
            return negativeLabel;
        // Works on a copy, so the stored label stays unchanged. An axis named "Turn" without
        // labels gives "Turn (negative)".
        CoreString label = !positiveLabel.empty() ? positiveLabel : name;
        label += NegativeSuffix;
        return label;
    }
    if (positiveLabel.empty()) {
        CoreString label = name;
        if (negativeKey != 0)
            label += PositiveSuffix;
        return label;
    }
    CoreString label = positiveLabel;
    if (negativeKey != 0 && negativeLabel.empty())
        label += PositiveSuffix;
    return label;
}

// ---- Per-frame update ------------------------------------------------------------------------

void InputAxis::Update(const InputManager& input, double deltaTime)
{
    // The stored value is negated for an inverted axis; the update works on the plain one.
    if (invert != 0)
        value = -value;
    switch (kind) {
        case AxisKind::JoystickAxis:
            UpdateJoystick(input);
            break;
        case AxisKind::MouseMovement:
            UpdateMouse(input);
            break;
        case AxisKind::KeyOrButton:
            UpdateKeys(input, deltaTime);
            break;
    }
    // rawValue is negated only here because each routine writes it afresh, while value was also
    // negated on entry. A stored -0.5 is updated as 0.5 and stored negative again.
    if (invert != 0) {
        value = -value;
        rawValue = -rawValue;
    }
}

void InputAxis::UpdateJoystick(const InputManager& input)
{
    const float raw = input.GetJoystickAxis(joystickIndex, axisIndex);
    rawValue = raw;
    // Sensitivity is applied before the limits and the dead zone, so both act on the scaled value;
    // rawValue stays unscaled.
    const double v = double(sensitivity) * double(raw);
    const double zone = deadZone;
    if (v > double(AxisValueMax)) {
        value = AxisValueMax;
    } else if (v < AxisValueMinDouble) {
        value = AxisValueMin;
    } else if (-zone < v && v < zone) {
        value = 0.0f;
    } else if (v > double(AxisSignSplit)) {
        // Rescales so that the value leaves the dead zone without a jump. With v = 0.6 and a zone
        // of 0.2, t = 0.4 / 0.8 = 0.5, and the value is 0.5; at v = 0.2 it is 0.
        const double t = float((v - zone) / (DeadZoneFullScale - zone));
        value = float((DeadZoneFullScale - t) * DeadZoneBase + t);
    } else {
        // Mirror of the positive branch: v = -0.6 with a zone of 0.2 gives -0.5. A v of 0 with a
        // zero dead zone also lands here and gives 0.
        const double t = float((-v - zone) / (DeadZoneFullScale - zone));
        value = float((DeadZoneFullScale - t) * DeadZoneBase - t);
    }
}

void InputAxis::UpdateMouse(const InputManager& input)
{
    float delta = input.scrollDelta.y;  // index 2 and every index without a source of its own
    if (axisIndex == 0)
        delta = input.mouseDelta.x;
    else if (axisIndex == 1)
        delta = input.mouseDelta.y;
    else if (axisIndex == 3)
        delta = input.scrollDelta.x;
    rawValue = delta;
    // A movement is not limited to -1 to 1 and ignores the dead zone: a delta of 20 at sensitivity
    // 0.1 gives about 2.
    value = float(double(sensitivity) * double(delta));
}

void InputAxis::UpdateKeys(const InputManager& input, double deltaTime)
{
    // Held or pressed: a key pressed and released within the frame still counts for it.
    const bool positive = input.IsKeyHeld(positiveKey) || input.IsKeyHeld(altPositiveKey);
    const bool negative = input.IsKeyHeld(negativeKey) || input.IsKeyHeld(altNegativeKey);
    rawValue = 0.0f;
    double current = value;
    const double sensitivityStep = double(sensitivity) * deltaTime;
    const double gravityStep = double(gravity) * deltaTime;
    // Opposite keys cancel in rawValue, which is already 0, while the smoothed value stays where
    // it was.
    if (positive && negative)
        return;
    if (positive) {
        // Snapping uses up the whole frame: value becomes 0 while rawValue is already 1, and the
        // climb starts on the next update.
        if (snap != 0 && current < 0.0) {
            current = 0.0;
        } else {
            // With both rates at 3 and a frame of 0.02 s, each step is 0.06: from -0.5 the value
            // goes to -0.44, then to -0.38.
            current += sensitivityStep;
            if (current < 0.0)
                current += gravityStep;  // still on the negative side: both pulls act
        }
        rawValue = AxisValueMax;
        value = std::min(float(current), AxisValueMax);
        return;
    }
    if (negative) {
        if (snap != 0 && current > 0.0) {
            current = 0.0;
        } else {
            current -= sensitivityStep;
            if (current > 0.0)
                current -= gravityStep;
        }
        rawValue = AxisValueMin;
        value = std::max(float(current), AxisValueMin);
        return;
    }
    // With no key held, zero gravity means the axis keeps its last value.
    if (gravity == 0.0f)
        return;
    // The bound at 0 stops gravity from overshooting: 0.05 less a step of 0.06 gives 0, not -0.01.
    if (current > 0.0)
        value = float(std::max(current - gravityStep, 0.0));
    else if (current < 0.0)
        value = float(std::min(current + gravityStep, 0.0));
}

// ---- Set-up ------------------------------------------------------------------------------------

void InputAxis::SetupKeyAxis(const char* positive, const char* negative, const char* altPositive,
                             const char* altNegative)
{
    positiveKey = KeyNameToCode(positive);
    negativeKey = KeyNameToCode(negative);
    altPositiveKey = KeyNameToCode(altPositive);
    altNegativeKey = KeyNameToCode(altNegative);
    kind = AxisKind::KeyOrButton;
    gravity = KeyAxisRate;
    sensitivity = KeyAxisRate;
    snap = 1;
}

void InputAxis::SetupButtonAxis(const char* positive, const char* altPositive)
{
    positiveKey = KeyNameToCode(positive);
    altPositiveKey = KeyNameToCode(altPositive);
    negativeKey = 0;
    altNegativeKey = 0;
    kind = AxisKind::KeyOrButton;
    // At 1000 per second, a frame of 1 ms or longer covers the full range in one update, so the
    // axis acts as an on/off switch.
    gravity = ButtonAxisRate;
    sensitivity = ButtonAxisRate;
    snap = 0;
}

void InputAxis::SetupMouseAxis(int32_t index)
{
    kind = AxisKind::MouseMovement;
    axisIndex = index;
    deadZone = 0.0f;
    sensitivity = MouseAxisSensitivity;
}

void InputAxis::SetupJoystickAxis(int32_t index)
{
    kind = AxisKind::JoystickAxis;
    axisIndex = index;
    sensitivity = AxisValueMax;
    deadZone = JoystickDeadZone;
    // Gravity and snap are read only by UpdateKeys, so clearing them does not alter joystick
    // values. joystickIndex is left as it was.
    gravity = 0.0f;
    snap = 0;
    invert = 0;
}
